// The main window: one object that owns every widget and every piece of state
// for the life of the event loop. Its operations read as the window's actions;
// the Tcl plumbing lives in tk_binding.h.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/cleaning_options.h"
#include "files/file_batch.h"  // SUPPORTED_EXTS, PathIndex
#include "ui/context_menu.h"
#include "ui/dialogs.h"
#include "ui/option_labels.h"
#include "ui/log_pane.h"
#include "ui/tab_options.h"
#include "ui/tk_binding.h"

namespace prevadel {

// "Prevadel", two blanks, then the publisher's web address (a build setting).
extern const std::string APP_TITLE;

// SUPPORTED_EXTS comes from files/file_batch.h: ".txt", ".srt", ".vtt".

// Whether the drag-and-drop layer (tkdnd) loaded into the main window; false
// until create_main_window's probe succeeds.
extern bool DND_AVAILABLE;

// The default export directory of the text paste tab, and the automatic text
// of the batch output directory entry.
inline constexpr std::string_view DEFAULT_TEXT_OUTPUT_DIR = "D:\\FFOutput";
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
// entry's text) trimmed, or DEFAULT_TEXT_OUTPUT_DIR when that is blank. Not
// resolved.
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

  // Returns the files a batch run would clean, in the list's order (absolute,
  // links resolved); the list view shows the same paths as rows.
  const std::vector<std::filesystem::path>& listed_files() const { return file_items; }
  // Returns the real path of the file last imported into the input box, or
  // nothing when none was imported since the boxes were last cleared; it
  // names the export file.
  const std::optional<std::filesystem::path>& imported_file() const { return last_text_import_path; }
  // Returns the edit pop-up menu shared by the entries, selectors and boxes.
  const ContextMenu& edit_menu() const { return *ctx; }

 private:
  // --- Main window and log pane ---
  void _build_ui();
  void log_write(std::string_view msg) { log.write(msg); }
  // Bring a tab to the front.
  void _switch_to_files_tab();
  void _switch_to_text_tab();

  // --- Shared by both tabs ---
  // Builds a tab's option row (row 1) in `tab` for `options`: "压缩多余空格",
  // "按标点换行" (syncing the two dependent controls after each toggle), the
  // punctuation mode selector and "换行后去除标点"; sets the options' widgets.
  void _build_option_row(const tk::Frame& tab, TabOptions& options);
  // Places the label "去除规则：" in column `label_column` of `toolbar` and the
  // rule selector bound to `rule` in the next column; returns the selector.
  tk::Combobox _build_rule_selector(const tk::Frame& toolbar, int label_column, const tk::StringVar& rule);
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
  tk::Entry _build_dir_row(const tk::Frame& tab, const DirRow& row, const tk::StringVar& dir);
  // Binds the click-anywhere opening of the list to `cb`'s left click.
  void _make_combobox_click_anywhere_post(const tk::Combobox& cb);
  // Returns a callback script that runs `handler` on this app.
  tk::Obj _command(void (BracketCleanerApp::*handler)());
  // Returns a callback script that runs `fn` with the given percent fields
  // ("%X", "%D", ...) as its words; for `bind` and -command options.
  tk::Obj _command(tk::Callback fn, std::initializer_list<std::string_view> percent_fields = {});

  // --- File batch tab (file list, batch run, output directory) ---
  void _build_files_tab();
  int _add_file_item(const std::filesystem::path& path);
  // The list view's row appender of one add action (batches of rows).
  struct RowInsert;
  void _list_add_paths(const std::vector<std::filesystem::path>& paths);
  void on_add_files();
  void on_add_folder();
  void on_remove_selected();
  void on_clear_list();
  void _update_file_output_dir_auto();
  std::filesystem::path _get_effective_file_output_dir();
  void on_choose_output_dir();
  void on_reset_output_dir();
  void on_open_output_dir();
  void on_process_files();

  // --- Text paste tab ---
  void _build_text_tab();
  void on_clean_text();
  void on_copy_output_text();
  void on_clear_text_boxes();

  // --- Text import and export ---
  void on_import_txt_to_input();
  void _import_text_file(const std::filesystem::path& path);
  std::filesystem::path _get_effective_text_output_dir();
  void _set_text_output_dir(const std::filesystem::path& d);
  void on_choose_text_output_dir();
  void on_reset_text_output_dir();
  void on_export_output_text();

  // --- Edit context menu ---
  void _attach_context_menus();

  // --- Drag and drop ---
  void _enable_dnd();
  void on_drop_files(const DropEvent& event);
  void on_drop_to_text_input(const DropEvent& event);
  void on_drop_text_output_dir(const DropEvent& event);

  // --- State ---
  tk::Widget root;
  std::unique_ptr<Dialogs> dialogs;

  bool file_user_set_output = false;
  std::vector<std::filesystem::path> file_items;
  PathIndex file_index;  // the paths of file_items, for the duplicate test
  std::optional<std::filesystem::path> last_text_import_path;

  TabOptions files_options;  // the file batch tab's
  TabOptions text_options;   // the text paste tab's
  tk::StringVar file_output_dir_var;
  tk::StringVar text_output_dir_var;

  std::array<RuleChoice, 2> rule_map;
  std::array<BreakMarksChoice, 2> punct_modes;

  std::unique_ptr<ContextMenu> ctx;

  // Widgets, set while the window is built.
  tk::Notebook nb;
  tk::Frame tab_files;
  tk::Frame tab_text;
  tk::Combobox cb_rule;
  tk::Entry ent_out;
  tk::Treeview tree;
  tk::Menu tree_menu;
  LogPane log;
  tk::Combobox cb_text_rule;
  tk::Entry ent_text_out;
  tk::Text txt_in;
  tk::Text txt_out;

  // The Tcl commands bound to this app's handlers; deleted with the app.
  std::vector<tk::Command> commands_;
};

}  // namespace prevadel
