// The UI test harness: the real app on a real Tk main window (under Xvfb),
// with a scripted dialog seam, and helpers that act as a user would.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/bracket_cleaner_app.h"
#include "ui/dialogs.h"
#include "ui/tk_binding.h"

namespace prevadel::testing {

// Records every dialog the app opens and answers from queues; an empty queue
// answers "cancelled".
class ScriptedDialogs : public Dialogs {
 public:
  struct Call {
    std::string kind;  // "open_file", "open_files", "directory", "info", "error", "open_path"
    std::string title;
    std::string text;
    std::vector<FileFilter> filters;
  };

  std::vector<Call> calls;
  std::deque<std::optional<std::filesystem::path>> file_answers;
  std::deque<std::vector<std::filesystem::path>> files_answers;
  std::deque<std::optional<std::filesystem::path>> directory_answers;
  std::vector<std::filesystem::path> opened;
  std::optional<std::string> open_failure;  // open_path throws this when set
  // Runs when an info or error box "opens", before it is closed (to check
  // what has happened by then).
  std::function<void(const Call&)> on_box;

  std::optional<std::filesystem::path> ask_open_file(const std::string& title,
                                                     const std::vector<FileFilter>& filters) override;
  std::vector<std::filesystem::path> ask_open_files(const std::string& title,
                                                    const std::vector<FileFilter>& filters) override;
  std::optional<std::filesystem::path> ask_directory(const std::string& title) override;
  void show_info(const std::string& title, const std::string& text) override;
  void show_error(const std::string& title, const std::string& text) override;
  void open_path(const std::filesystem::path& path) override;
};

// A fresh directory under the system temp dir, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to `name` under the directory; returns the file's path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// Reads a whole file's bytes.
std::string read_bytes(const std::filesystem::path& path);

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Restarts the window from scratch with the given start-up options.
  void restart(const StartupOptions& options);

  // Evaluates one Tcl command made of the given words; returns its result text.
  std::string tcl(std::initializer_list<tk::Obj> words);
  // Processes every pending event.
  void pump();

  // Widget helpers.
  std::string option(const tk::Widget& w, std::string_view name);
  std::map<std::string, std::string> grid_info(const tk::Widget& w);
  int grid_weight(const tk::Widget& container, std::string_view kind, int index);
  // The ttk::button (or checkbutton, label) of `kind` whose -text is `text`
  // below `under`; fails the test when there is not exactly one.
  tk::Widget find_by_text(const tk::Widget& under, std::string_view kind_class, std::string_view text);
  void invoke_button(const tk::Widget& under, std::string_view text);
  void set_text(const tk::Text& box, std::string_view text);
  std::string selected_tab();
  std::string log_text();
  // The clipboard as this process sees it (Tk's `clipboard get`); fine for
  // small texts.
  std::string clipboard();
  // The clipboard as another application gets it over X, while this window
  // keeps serving the request; exact for texts of any size.
  std::string system_clipboard();
  // Generates a mouse click at (x, y) in `w` ("<Button-1>", "<Button-3>", ...).
  void click(const tk::Widget& w, std::string_view sequence, int x = 5, int y = 5);

  std::unique_ptr<tk::Interp> interp;
  ScriptedDialogs* dialogs = nullptr;
  std::unique_ptr<BracketCleanerApp> app;
};

// Runs the test body in `dir` as the current directory, restoring it after.
class CurrentDir {
 public:
  explicit CurrentDir(const std::filesystem::path& dir);
  ~CurrentDir();

 private:
  std::filesystem::path saved_;
};

}  // namespace prevadel::testing
