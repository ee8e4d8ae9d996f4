// The main window: the notebook with the file batch tab and the text paste
// tab, the log pane both write to, the window-wide keys, closing, the drop
// targets and the dialog seam. Its widgets carry fixed Tk path names
// (".outer.nb.files", ".outer.nb.text.toolbar.clean", ...), by which tests
// and tools reach them as a user would.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/command_set.h"
#include "ui/context_menu.h"
#include "ui/dialogs.h"
#include "ui/drop_targets.h"
#include "ui/edit_actions.h"
#include "ui/files_tab.h"
#include "ui/log_pane.h"
#include "ui/text_tab.h"
#include "ui/tk_binding.h"

namespace prevadel {

// "Prevadel", or, when the build names the publisher's web address (a build
// setting, empty by default), "Prevadel", two blanks and that address.
extern const std::string APP_TITLE;

// The application's name; the main window's class is "Prevadel" after it
// (WM_CLASS, matched by the desktop entry's StartupWMClass).
inline constexpr std::string_view APP_NAME = "prevadel";

// How create_main_window starts; for tests only (the program's own
// options, --help and --version, never reach it).
struct StartupOptions {
  // Makes the tkdnd probe fail as if the package were missing.
  bool force_dnd_probe_failure = false;
};

// What create_main_window started.
struct Startup {
  std::unique_ptr<tk::Interp> interp;  // with Tk's main window "."
  // Whether the main window takes drops: tkdnd loaded into it, or the
  // platform has a native drop target (Windows).
  bool drops_available = false;
};

// Creates the interpreter with Tk's main window and probes tkdnd by loading it
// into that window (`package require tkdnd`). Any failure of the probe leaves
// the plain window, without drops. Throws tk::TclError when Tk cannot start
// (no display).
Startup create_main_window(const StartupOptions& options = {});

class MainWindow {
 public:
  // Builds the whole window on `root`, taking drops when `drops_available`
  // (create_main_window's finding). `dialogs` is the seam for dialogs and
  // opening paths; null means Tk's own (TkDialogs). Throws tk::TclError when
  // a widget cannot be made.
  MainWindow(tk::Widget root, bool drops_available, std::unique_ptr<Dialogs> dialogs = nullptr);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Adds the files and folders named by `words` (the program's arguments, as
  // UTF-8) to the file list as a drop on the list would: each word resolved
  // like a dropped one, then added with the log line or the hint. No words:
  // nothing happens.
  void open_paths(const std::vector<std::string>& words);

  FilesTab& files_tab() { return *files_; }
  const FilesTab& files_tab() const { return *files_; }
  TextTab& text_tab() { return *text_; }
  const TextTab& text_tab() const { return *text_; }
  // Returns the edit pop-up menu shared by the entries, selectors and boxes.
  const ContextMenu& edit_menu() const { return *edit_menu_; }

 private:
  // The theme and the notebook in its outer frame.
  void build_frame();
  // Return and keypad Enter press the focused button; then each tab's keys.
  void bind_keys();
  // The window's close button: a run in progress is cancelled and its files
  // in progress are waited for (their writes finish whole), then the window goes.
  void on_close();

  tk::Widget root_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<tk::Clipboard> clipboard_;
  std::unique_ptr<EditActions> edit_;
  CommandSet commands_;
  tk::Notebook notebook_;
  LogPane log_;
  std::unique_ptr<FilesTab> files_;
  std::unique_ptr<TextTab> text_;
  std::unique_ptr<ContextMenu> edit_menu_;
  std::unique_ptr<DropTargets> drops_;
};

}  // namespace prevadel
