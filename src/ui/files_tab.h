// The file batch tab ("文件批处理"): the file list and its menu, the batch
// run with its progress, the output folder row and the file preview window.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "files/batch_runner.h"
#include "ui/command_set.h"
#include "ui/control_group.h"
#include "ui/dialogs.h"
#include "ui/file_list.h"
#include "ui/folder_row.h"
#include "ui/log_pane.h"
#include "ui/option_row.h"
#include "ui/tab_options.h"
#include "ui/tk_binding.h"

namespace prevadel {

// The output entry's text while it follows the list and no file is listed.
inline constexpr std::string_view FILE_OUTPUT_DIR_AUTO_TEXT = "（自动：跟随源文件目录）";

// The directory a batch run writes to when the output entry holds the typed
// text `typed`: taken as typed, or, when it is blank or still begins with
// "（自动" (the automatic text, edited), the folder of the first of `listed`
// (the current directory when none is listed). Not resolved.
std::filesystem::path effective_file_output_dir(std::string_view typed,
                                                const std::vector<std::filesystem::path>& listed);

class FilesTab {
 public:
  // Adds the tab to `notebook` as its frame "files" and builds it, the log
  // pane aside (the window puts it in row 5). Requires `dialogs` and `log`
  // to outlive the tab. Throws tk::TclError.
  FilesTab(const tk::Notebook& notebook, Dialogs& dialogs, const LogPane& log);
  // Cancels a run in progress and waits for its files in progress.
  ~FilesTab();
  FilesTab(const FilesTab&) = delete;
  FilesTab& operator=(const FilesTab&) = delete;

  // Adds the files of `paths` (folders searched) to the list, with the log
  // line or the hint, and brings the tab to the front when one was added.
  // Nothing happens while a run is in progress.
  void add_paths(const std::vector<std::filesystem::path>& paths);

  // Returns the files a batch run would clean, in the list's order (absolute,
  // links resolved); the list view shows the same paths as rows.
  const std::vector<std::filesystem::path>& listed_files() const { return list_.files(); }
  // Returns true from the start of a batch run ("开始处理") until its last
  // line is in the log and the controls are enabled again.
  bool batch_running() const { return batch_run_ != nullptr; }
  // For tests: `hook` is called on a worker just before each file of later
  // runs is read, with the file's position in the list (to make one slow).
  void set_batch_file_hook(std::function<void(std::size_t index)> hook) { batch_file_hook_ = std::move(hook); }
  // Cancels a run in progress and waits for its thread; the run's last
  // steps are not shown.
  void stop_batch_and_wait();

  // Delete and keypad Delete remove the selected rows of the list.
  void bind_keys();

  const tk::Frame& frame() const { return frame_; }
  const tk::Treeview& list_view() const { return list_.view(); }
  // The entry and the selectors, which take the edit menu.
  std::vector<tk::Widget> edit_targets() const;

 private:
  void build();
  void on_add_files();
  void on_add_folder();
  void on_remove_selected();
  void on_clear_list();
  // After the list changed: the output row follows the first listed file's
  // folder unless a folder was chosen.
  void list_changed();
  // Shows the automatic folder in the output row: the first listed file's.
  void show_automatic_output_dir();
  // The directory the next run writes to.
  std::filesystem::path output_dir() const;
  void on_choose_output_dir();
  void on_reset_output_dir();
  void on_open_output_dir();
  void on_process_files();
  // Lets the files in progress finish and starts no other; the run ends
  // with the "[取消]" line.
  void on_cancel_batch();
  // Steps of a run, on the Tk thread, posted by the run's thread.
  void on_batch_file_started(std::size_t index, const std::filesystem::path& source);
  void on_batch_file_finished(const FileResult& result);
  void on_batch_done(const BatchSummary& summary, const std::string& failure);
  // Enables or disables the controls that would change a run: adding,
  // removing, the tab's options, the output folder row and "开始处理";
  // "取消" the other way round.
  void set_batch_controls(bool running);
  // Opens the preview window for the selected row.
  void on_preview_selected_file();

  tk::Notebook notebook_;
  tk::Frame frame_;
  Dialogs& dialogs_;
  const LogPane& log_;
  CommandSet commands_;
  TabOptions options_;
  OptionRow option_row_;
  FolderRow output_row_;
  FileList list_;
  // The toolbar's buttons that a run disables ("开始处理" among them).
  ControlGroup run_disables_;
  tk::Menu list_menu_;
  tk::Progressbar batch_progress_;
  tk::Label batch_progress_label_;
  tk::Button batch_cancel_;

  // The batch run in progress (null when none) and the queue by which its
  // thread hands results to the Tk thread. The run's thread runs the batch
  // (with the runner's workers) and posts each step; all else here belongs
  // to the Tk thread.
  struct BatchRun {
    std::stop_source stop;
    std::vector<std::filesystem::path> files;  // the list as it was at the start
    std::vector<tk::Obj> rows;                 // the list view's row of each file
    std::size_t done = 0;
    std::thread thread;  // joined by on_batch_done or stop_batch_and_wait
  };
  std::unique_ptr<BatchRun> batch_run_;
  std::unique_ptr<tk::UiThreadQueue> ui_queue_;
  std::function<void(std::size_t)> batch_file_hook_;
};

}  // namespace prevadel
