// Helpers shared by the file batch tab's tests: reading the list as the user
// sees it, writing fixture files, and delivering drops the way tkdnd (on
// Windows the shell) does.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#else
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_fixture.h"
#ifdef _WIN32
#include "support/shell_drop_windows.h"
#endif
#include "files/display_text.h"
#include "platform/platform.h"

namespace prevadel::testing {

namespace fs = std::filesystem;

// A path from UTF-8 text, whatever the test's source encoding of names.
inline fs::path u8path(std::string_view utf8) { return path_from_utf8(utf8); }

// write_bytes, by the name the file tab's tests know it.
inline fs::path write_file(const fs::path& path, std::string_view bytes) { return write_bytes(path, bytes); }

// "你好，世界。" in GB 18030 (not valid UTF-8), behind a bracket span.
inline constexpr std::string_view GB18030_LINE = "[x] \xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3\n";

#ifndef _WIN32
inline bool running_as_root() { return ::geteuid() == 0; }
#endif

class FilesTabTest : public AppTest {
 protected:
  struct Row {
    std::string path;
    std::string status;
    bool operator==(const Row&) const = default;
  };

  // The list's rows in display order: {path text, status}.
  std::vector<Row> rows() {
    std::vector<Row> out;
    for (const tk::Obj& id : interp->list_elements(ui().tree.call({"children", ""}))) {
      std::vector<tk::Obj> values = interp->list_elements(ui().tree.call({"item", id, "-values"}));
      out.push_back({values.size() > 0 ? values[0].str() : "", values.size() > 1 ? values[1].str() : ""});
    }
    return out;
  }

  std::vector<std::string> row_paths() {
    std::vector<std::string> out;
    for (const Row& r : rows()) out.push_back(r.path);
    return out;
  }

  std::vector<std::string> row_statuses() {
    std::vector<std::string> out;
    for (const Row& r : rows()) out.push_back(r.status);
    return out;
  }

  // The list view's row identifiers in display order.
  std::vector<std::string> row_ids() {
    std::vector<std::string> out;
    for (const tk::Obj& id : interp->list_elements(ui().tree.call({"children", ""}))) out.push_back(id.str());
    return out;
  }

  // file_items and the rows show the same paths in the same order, each row
  // the display text of its path.
  void expect_parallel() {
    std::vector<std::string> items;
    for (const fs::path& p : app->files_tab().listed_files()) items.push_back(path_display_text(p));
    EXPECT_EQ(items, row_paths()) << "file_items and the list's rows differ";
  }

  // The log pane's lines (without the final line break).
  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::string text = log_text();
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // Adds `paths` through the "添加文件" dialog.
  void add_files(std::vector<fs::path> paths) {
    dialogs->files_answers.push_back(std::move(paths));
    invoke_button(ui().tab_files, "添加文件");
  }

  // Adds `folder` through the "添加文件夹" dialog.
  void add_folder(const fs::path& folder) {
    dialogs->directory_answers.push_back(folder);
    invoke_button(ui().tab_files, "添加文件夹");
  }

#ifdef _WIN32
  // Delivers a drop of `paths` on the middle of `target` as the shell does:
  // a DROPFILES block posted to the window that accepted files.
  void drop(const tk::Widget& target, const std::vector<fs::path>& paths) {
    tcl({"update", "idletasks"});
    const HWND window = reinterpret_cast<HWND>(std::strtoull(tcl({"winfo", "id", "."}).c_str(), nullptr, 16));
    ASSERT_TRUE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the window takes no drops";
    auto number = [&](std::string_view what) { return std::stoi(tcl({"winfo", what, target})); };
    POINT point{number("rootx") + number("width") / 2, number("rooty") + number("height") / 2};
    ScreenToClient(window, &point);
    ASSERT_TRUE(post_shell_drop(window, point, paths));
    pump();
  }
#else
  // Delivers a drop of `paths` on `target` as tkdnd does: the data is a Tcl
  // list of the paths; tkdnd takes the widget's "<<Drop>>" binding script,
  // replaces %D with that data as one list element and evaluates the result
  // at global level. Done here with the same Tcl commands.
  void drop(const tk::Widget& target, const std::vector<fs::path>& paths) {
    std::vector<tk::Obj> items;
    for (const fs::path& p : paths) items.emplace_back(path_to_utf8(p));
    drop_data(target, tk::Obj::list(items).str());
  }

  void drop_data(const tk::Widget& target, const std::string& data) {
    tk::Obj script = interp->call({"bind", target, "<<Drop>>"});
    ASSERT_FALSE(script.str().empty()) << target.path() << " has no <<Drop>> binding";
    tk::Obj command = interp->call({"string", "map", tk::Obj::list({"%D", tk::Obj::list({data})}), script});
    interp->call({"uplevel", "#0", command});
  }
#endif
};

}  // namespace prevadel::testing
