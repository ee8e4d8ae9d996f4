// The main window as the UI benchmarks drive it: through its widgets, as a
// user would, with the folder dialog answered by the benchmark and every other
// dialog closed at once. Needs an X display.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/main_window.h"

namespace prevadel_bench {

// Answers the folder dialog with `folder`; nothing else opens.
class FolderDialogs : public prevadel::Dialogs {
 public:
  std::filesystem::path folder;
  std::optional<std::filesystem::path> ask_open_file(const std::string&,
                                                     const std::vector<prevadel::FileFilter>&) override {
    return std::nullopt;
  }
  std::vector<std::filesystem::path> ask_open_files(const std::string&,
                                                    const std::vector<prevadel::FileFilter>&) override {
    return {};
  }
  std::optional<std::filesystem::path> ask_directory(const std::string&) override { return folder; }
  void show_info(const std::string&, const std::string&) override {}
  void show_error(const std::string&, const std::string&) override {}
  void open_path(const std::filesystem::path&) override {}
};

struct BenchWindow {
  prevadel::Startup started = prevadel::create_main_window();
  prevadel::tk::Interp* interp = started.interp.get();
  FolderDialogs* dialogs = new FolderDialogs;  // owned by app
  std::unique_ptr<prevadel::MainWindow> app = std::make_unique<prevadel::MainWindow>(
      interp->root(), started.drops_available, std::unique_ptr<prevadel::Dialogs>(dialogs));
  const std::string toolbar = ".outer.nb.files.toolbar";
  const std::string tree = ".outer.nb.files.list.tree";
  const std::string log = ".outer.nb.files.log.text";
  const std::string output_entry = ".outer.nb.files.output_dir.entry";

  // Presses the files tab's toolbar button `button` ("clear", "process", ...).
  void invoke(const std::string& button) { interp->call({toolbar + "." + button, "invoke"}); }
  void clear_list() { invoke("clear"); }
  // "添加文件夹" answered with `folder`.
  void add_folder(const std::filesystem::path& folder) {
    dialogs->folder = folder;
    invoke("add_folder");
  }
  void set_output_dir(const std::filesystem::path& folder) {
    interp->call({output_entry, "delete", "0", "end"});
    interp->call({output_entry, "insert", "0", prevadel::path_to_utf8(folder)});
  }
  std::size_t rows() { return interp->list_elements(interp->call({tree, "children", ""})).size(); }
  std::string log_text() { return interp->call({log, "get", "1.0", "end-1c"}).str(); }
  // The log pane only grows; emptied between iterations, outside the timing.
  void clear_log() {
    interp->call({log, "configure", "-state", "normal"});
    interp->call({log, "delete", "1.0", "end"});
    interp->call({log, "configure", "-state", "disabled"});
  }
};

}  // namespace prevadel_bench
