// The main window: one object that owns every widget and every piece of state
// for the life of the event loop. Its operations read as the window's actions;
// the Tcl plumbing lives in tk_binding.h.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cleaning/cleaning_options.h"
#include "files/batch_runner.h"
#include "files/file_batch.h"  // SUPPORTED_EXTS, PathIndex
#include "ui/context_menu.h"
#include "ui/dialogs.h"
#include "ui/edit_actions.h"
#include "ui/option_labels.h"
#include "ui/log_pane.h"
#include "ui/native_drop.h"
#include "ui/tab_options.h"
#include "ui/tk_binding.h"

namespace prevadel {

// "Prevadel", two blanks, then the publisher's web address (a build setting).
extern const std::string APP_TITLE;

// The application's name; the main window's class is "Prevadel" after it
// (WM_CLASS, matched by the desktop entry's StartupWMClass).
inline constexpr std::string_view APP_NAME = "prevadel";

// SUPPORTED_EXTS comes from files/file_batch.h: ".txt", ".srt", ".vtt".

// Whether the main window takes drops: tkdnd loaded into it, or the platform
// has a native drop target (Windows); false until create_main_window's probe
// succeeds.
extern bool DND_AVAILABLE;

// The automatic text of the batch output directory entry. (The text paste
// tab's default export folder is platform's default_export_directory().)
inline constexpr std::string_view FILE_OUTPUT_DIR_AUTO_TEXT = "（自动：跟随源文件目录）";

// How create_main_window starts; for tests only (the program takes no options).
struct StartupOptions {
  // Makes the tkdnd probe fail as if the package were missing.
  bool force_dnd_probe_failure = false;
};

// Creates the interpreter with Tk's main window and probes tkdnd by loading it
// into that window (`package require tkdnd`); sets DND_AVAILABLE. Any failure
// of the probe leaves DND_AVAILABLE false and the plain window in use. Throws
// tk::TclError when Tk cannot start (no display).
std::unique_ptr<tk::Interp> create_main_window(const StartupOptions& options = {});

// The payload of a drop event; absent when the event carried no data.
struct DropEvent {
  std::optional<std::string> data;
};

// The directory a batch run writes to: `entry` (the output directory entry's
// text) taken as typed, or, when it is blank or begins with "（自动", the
// folder of the first of `listed` (the current directory when none is
// listed). Not resolved.
std::filesystem::path effective_file_output_dir(std::string_view entry,
                                                const std::vector<std::filesystem::path>& listed);

// The directory the text paste tab exports to: `entry` (the export directory
// entry's text) trimmed, or default_export_directory() when that is blank.
// Not resolved.
std::filesystem::path effective_text_output_dir(std::string_view entry);

// The window. Its widgets carry fixed Tk path names (".outer.nb.files",
// ".outer.nb.text.toolbar.clean", ...), by which tests and tools reach them as
// a user would; its state is its own.
class BracketCleanerApp {
 public:
  // Builds the whole window content and state on `root`, in the documented
  // order. `dialogs` is the seam for dialogs and opening paths; null means
  // Tk's own (TkDialogs). Throws tk::TclError when a widget cannot be made.
  explicit BracketCleanerApp(tk::Widget root, std::unique_ptr<Dialogs> dialogs = nullptr);
  ~BracketCleanerApp();
  BracketCleanerApp(const BracketCleanerApp&) = delete;
  BracketCleanerApp& operator=(const BracketCleanerApp&) = delete;

  // Adds the files and folders named by `words` (the program's arguments, as
  // UTF-8) to the file list as a drop on the list would: each word resolved
  // like a dropped one, then added with the log line or the hint. No words:
  // nothing happens.
  void open_paths(const std::vector<std::string>& words);

  // Returns the files a batch run would clean, in the list's order (absolute,
  // links resolved); the list view shows the same paths as rows.
  const std::vector<std::filesystem::path>& listed_files() const { return file_items; }
  // Returns the real path of the file last imported into the input box, or
  // nothing when none was imported since the boxes were last cleared; it
  // names the export file.
  const std::optional<std::filesystem::path>& imported_file() const { return last_text_import_path; }
  // Returns the edit pop-up menu shared by the entries, selectors and boxes.
  const ContextMenu& edit_menu() const { return *ctx; }
  // Returns true from the start of a batch run ("开始处理") until its last
  // line is in the log and the controls are enabled again.
  bool batch_running() const { return batch_run != nullptr; }
  // For tests: `hook` is called on a worker just before each file of later
  // runs is read, with the file's position in the list (to make one slow).
  void set_batch_file_hook(std::function<void(std::size_t index)> hook) { batch_file_hook = std::move(hook); }

 private:
  // --- Main window and log pane ---
  void build_ui();
  void log_write(std::string_view msg) { log.write(msg); }
  // Bring a tab to the front.
  void switch_to_files_tab();
  void switch_to_text_tab();

  // --- Shared by both tabs ---
  // Builds a tab's option row (row 1) in `tab` for `options`: "压缩多余空格",
  // "按标点换行" (syncing the two dependent controls after each toggle), the
  // punctuation mode selector and "换行后去除标点"; sets the options' widgets.
  void build_option_row(const tk::Frame& tab, TabOptions& options);
  // Places the label "去除规则：" in column `label_column` of `toolbar` and the
  // rule selector bound to `rule` in the next column; returns the selector.
  tk::Combobox build_rule_selector(const tk::Frame& toolbar, int label_column, const tk::StringVar& rule);
  // Builds a directory row (row 2) in `tab`: a label, an entry bound to `dir`
  // taking all extra width, "选择..." and the reset button; returns the entry.
  struct DirRow {
    const char* frame_name;
    const char* label;
    const char* reset_text;
    void (BracketCleanerApp::*on_choose)();
    void (BracketCleanerApp::*on_reset)();
    bool reset_has_padx;
  };
  tk::Entry build_dir_row(const tk::Frame& tab, const DirRow& row, const tk::StringVar& dir);
  // Binds the click-anywhere opening of the list to `cb`'s left click.
  void make_combobox_click_anywhere_post(const tk::Combobox& cb);
  // Returns a callback script that runs `handler` on this app.
  tk::Obj command_for(void (BracketCleanerApp::*handler)());
  // Returns a callback script that runs `fn` with the given percent fields
  // ("%X", "%D", ...) as its words; for `bind` and -command options.
  tk::Obj command_for(tk::Callback fn, std::initializer_list<std::string_view> percent_fields = {});

  // --- File batch tab (file list, batch run, output directory) ---
  void build_files_tab();
  int add_file_item(const std::filesystem::path& path);
  // The list view's row appender of one add action (batches of rows).
  struct RowInsert;
  void list_add_paths(const std::vector<std::filesystem::path>& paths);
  void on_add_files();
  void on_add_folder();
  void on_remove_selected();
  void on_clear_list();
  void update_file_output_dir_auto();
  std::filesystem::path get_effective_file_output_dir();
  void on_choose_output_dir();
  void on_reset_output_dir();
  void on_open_output_dir();
  void on_process_files();
  // Lets the files in progress finish and starts no other; the run ends
  // with the "[取消]" line.
  void on_cancel_batch();
  // The window's close button: a run in progress is cancelled and its files
  // in progress are waited for (their writes finish whole), then the window goes.
  void on_close_window();
  // Steps of a run, on the Tk thread, posted by the run's thread.
  void on_batch_file_started(std::size_t index, const std::filesystem::path& source);
  void on_batch_file_finished(const FileResult& result);
  void on_batch_done(const BatchSummary& summary, const std::string& failure);
  // Enables or disables the controls that would change a run: adding,
  // removing, the tab's options, the output directory row and "开始处理";
  // "取消" the other way round.
  void set_batch_controls(bool running);
  // Cancels a run in progress and waits for its thread; the run's last
  // steps are not shown.
  void stop_batch_and_wait();

  // --- Text paste tab ---
  void build_text_tab();
  void on_clean_text();
  void on_copy_output_text();
  void on_clear_text_boxes();

  // --- Text import and export ---
  void on_import_txt_to_input();
  void import_text_file(const std::filesystem::path& path);
  std::filesystem::path get_effective_text_output_dir();
  void set_text_output_dir(const std::filesystem::path& d);
  void on_choose_text_output_dir();
  void on_reset_text_output_dir();
  void on_export_output_text();

  // --- Cleaning preview: live in the text tab, a window for a listed file ---
  // Builds the count line under the input box (in `input_frame`, row 1), the
  // two marking tags of the box, and the triggers: edits of the box and
  // changes of the text tab's options.
  void build_text_preview(const tk::Widget& input_frame);
  // Schedules a refresh of the preview after the debounce, replacing any
  // scheduled one; `text_changed` false only re-marks (after a scroll).
  void schedule_text_preview(bool text_changed);
  // Recomputes the positions when the text or the options changed, updates
  // the count line and marks the spans and breaks around the visible lines.
  void on_refresh_text_preview();
  void mark_text_preview();
  // Opens the preview window for the selected row (the context menu's
  // "预览") or for the row under (x, y) (a double click).
  void on_preview_selected_file();
  void open_file_preview(const std::filesystem::path& path);

  // --- Edit context menu ---
  // --- Edit context menu, clipboard and keyboard ---
  void attach_context_menus();
  // Return and keypad Enter press the focused button; Ctrl+Return in the
  // input box cleans; undo and redo in the input box; Delete removes the
  // selected rows of the file list.
  void bind_keys();

  // --- Drag and drop ---
  void enable_dnd();
  void on_drop_files(const DropEvent& event);
  void on_drop_to_text_input(const DropEvent& event);
  void on_drop_text_output_dir(const DropEvent& event);

  // --- State ---
  tk::Widget root;
  std::unique_ptr<Dialogs> dialogs;

  bool file_user_set_output = false;
  // A directory shown in an entry: the path itself and the display text the
  // entry was given. While the entry still holds that text, the path is used
  // (a name that is not UTF-8, or ends in blanks, stays exact); a text the
  // user typed is read back from the entry.
  struct ShownDir {
    std::filesystem::path path;
    std::string text;
  };
  ShownDir file_output_dir_shown;
  ShownDir text_output_dir_shown;
  // Shows `dir` in the entry bound to `var`, remembering it in `shown`.
  static void show_dir(const tk::StringVar& var, ShownDir& shown, const std::filesystem::path& dir);
  // The path of `shown` while `var` still holds its text, else nothing.
  static std::optional<std::filesystem::path> shown_dir_if_unchanged(const tk::StringVar& var,
                                                                      const ShownDir& shown);
  std::vector<std::filesystem::path> file_items;
  PathIndex file_index;  // the paths of file_items, for the duplicate test
  std::optional<std::filesystem::path> last_text_import_path;

  TabOptions files_options;  // the file batch tab's
  TabOptions text_options;   // the text paste tab's
  tk::StringVar file_output_dir_var;
  tk::StringVar text_output_dir_var;

  std::array<RuleChoice, 3> rule_map;
  std::array<BreakMarksChoice, 2> punct_modes;

  std::unique_ptr<tk::Clipboard> clipboard;
  std::unique_ptr<EditActions> edit;
  std::unique_ptr<ContextMenu> ctx;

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
  std::unique_ptr<BatchRun> batch_run;
  std::unique_ptr<tk::UiThreadQueue> ui_queue;
  std::function<void(std::size_t)> batch_file_hook;

  // Widgets, set while the window is built.
  tk::Notebook nb;
  tk::Frame tab_files;
  tk::Frame tab_text;
  tk::Combobox cb_rule;
  tk::Entry ent_out;
  tk::Treeview tree;
  tk::Menu tree_menu;
  tk::Progressbar batch_progress;
  tk::Label batch_progress_label;
  tk::Button batch_cancel;
  LogPane log;
  tk::Combobox cb_text_rule;
  tk::Entry ent_text_out;
  tk::Text txt_in;
  tk::Text txt_out;

  // The live preview's state: the scheduled refresh (a Tcl `after` id), what
  // changed since the last one, and the last positions as box indices.
  struct TextPreviewState {
    std::string after_id;
    bool text_changed = true;
    std::vector<tk::TextIndex> removed;  // [first, last) pairs
    std::vector<tk::TextIndex> breaks;   // [first, last) pairs over the marks
    std::vector<tk::Obj> traces;         // {variable, script} of each trace
    tk::Obj refresh_script;
  };
  TextPreviewState text_preview;
  tk::Label lbl_text_preview;

  // The Tcl commands bound to this app's handlers; deleted with the app.
  std::vector<tk::Command> commands_;

  // Windows' own drop target on the main window (no tkdnd there).
  std::unique_ptr<NativeDropTarget> native_drop_;
};

}  // namespace prevadel
