// The UI test harness: the real window's contents on a real Tk main window (under Xvfb),
// with a scripted dialog seam, and helpers that act as a user would.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/line_ends.h"
#include "support/scratch.h"
#include "support/scratch.h"
#include "ui/main_window.h"
#include "ui/option_labels.h"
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

// A Tcl global variable that a control is bound to (-variable or
// -textvariable), read and set as the control would.
class VarRef {
 public:
  VarRef() = default;
  VarRef(tk::Interp& interp, tk::Obj name) : interp_(&interp), name_(std::move(name)) {}
  tk::Obj name() const { return name_; }

 protected:
  tk::Interp* interp_ = nullptr;
  tk::Obj name_;
};

class StringVarRef : public VarRef {
 public:
  using VarRef::VarRef;
  std::string get() const;
  void set(std::string_view value) const;
};

// A check box's variable: read as a Tcl boolean, set to 1 or 0.
class BoolVarRef : public VarRef {
 public:
  using VarRef::VarRef;
  bool get() const;
  void set(bool value) const;
};

// The window as a user meets it: its widgets found by their Tk path names,
// and the variables behind its controls found through those controls.
struct Window {
  explicit Window(tk::Interp& interp);

  tk::Widget root;
  tk::Notebook nb;
  tk::Frame tab_files;
  tk::Frame tab_text;

  // The file batch tab.
  tk::Combobox cb_rule;
  tk::Checkbutton chk_squeeze_blanks;
  tk::Checkbutton chk_break_lines;
  tk::Combobox cb_break_marks;
  tk::Checkbutton chk_remove_break_marks;
  tk::Entry ent_out;
  tk::Treeview tree;
  tk::Menu tree_menu;
  tk::Text log;

  // The text paste tab.
  tk::Combobox cb_text_rule;
  tk::Checkbutton chk_text_squeeze_blanks;
  tk::Checkbutton chk_text_break_lines;
  tk::Combobox cb_text_break_marks;
  tk::Checkbutton chk_text_remove_break_marks;
  tk::Entry ent_text_out;
  tk::Text txt_in;
  tk::Text txt_out;

  StringVarRef rule_var;
  BoolVarRef squeeze_blanks_var;
  BoolVarRef break_lines_var;
  StringVarRef break_marks_var;
  BoolVarRef remove_break_marks_var;
  StringVarRef file_output_dir_var;

  StringVarRef text_rule_var;
  BoolVarRef text_squeeze_blanks_var;
  BoolVarRef text_break_lines_var;
  StringVarRef text_break_marks_var;
  BoolVarRef text_remove_break_marks_var;
  StringVarRef text_output_dir_var;
};

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Restarts the window from scratch with the given start-up options.
  void restart(const StartupOptions& options);
  // Restarts it with the default options, running `prepare` on the new
  // interpreter before the window's contents are built (to make a part of
  // Tk fail, say); returns what building them wrote on standard error.
  std::string restart_reporting(const std::function<void()>& prepare);

  // Evaluates one Tcl command made of the given words; returns its result text.
  std::string tcl(std::initializer_list<tk::Obj> words);
  // Processes every pending event.
  void pump();
  // Asks for the main window's size `width`x`height` and processes events
  // until it has it, at most two seconds (a window manager, and Wine, apply
  // it some time later). Returns whether the window took that size.
  bool resize_window(int width, int height);
  // Presses "开始处理" and processes events until the run has ended (its
  // last line is in the log), at most `limit`; fails the test beyond it.
  void process_files(std::chrono::seconds limit = std::chrono::seconds(60));
  // Processes events until the batch run in progress has ended, at most `limit`.
  void wait_for_batch(std::chrono::seconds limit = std::chrono::seconds(60));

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
  // Brings `tab` to the front as a click on its notebook tab would.
  void select_tab(const tk::Frame& tab);
  // Clicks `check` when its value differs from `on`, running its command.
  void set_check(const tk::Checkbutton& check, bool on);
  std::string log_text();
  // Writes `msg` to the window's log pane with the pane's own writer.
  void write_log(std::string_view msg);
  // The clipboard as another program gets it, while this window keeps
  // serving the request: over X as UTF8_STRING (xclip), on Windows as
  // CF_UNICODETEXT (the clipboard peer, tests/ui/clipboard_peer_main.cpp),
  // in UTF-8. Its lines end as text on the clipboard ends them there (CR LF
  // on Windows: native_line_ends). Tk's own `clipboard get` is no witness:
  // it reads Tk's internal form back as it wrote it.
  std::string clipboard() { return system_clipboard(); }
  std::string system_clipboard();
  // Makes another program the clipboard's owner (xclip; on Windows the
  // clipboard peer), serving the UTF-8 `bytes` as text.
  void set_system_clipboard(std::string_view bytes);
#ifndef _WIN32
  // The clipboard as xclip gets it over X in the form `target`.
  std::string x_clipboard(const char* target);
#endif
  // Runs `program` (no shell; a name without a folder is looked for in
  // PATH) with `args` and `input` on its standard input, serving this
  // window's events meanwhile; returns its standard output. Fails the test
  // unless it exits with status 0 within a minute. Without
  // `collect_output` its outputs go to the null device and the result is
  // empty (for a program that leaves a process behind holding them).
  std::string run_serving(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::string input = {}, bool collect_output = true);
  // Gives `w` the keyboard focus and generates the key event `sequence`
  // ("<Control-c>", "<Return>") there, as a key press would.
  void press(const tk::Widget& w, std::string_view sequence);
  // Generates a mouse click at (x, y) in `w` ("<Button-1>", "<Button-3>", ...).
  void click(const tk::Widget& w, std::string_view sequence, int x = 5, int y = 5);

  std::unique_ptr<tk::Interp> interp;
  // create_main_window's finding for the window in use: whether it takes drops.
  bool drops_available = false;
  ScriptedDialogs* dialogs = nullptr;
  std::unique_ptr<MainWindow> app;
  std::unique_ptr<Window> window;
#ifdef _WIN32
  tk::Command end_menu_;  // closes a posted menu (click)
#endif
  // The window's widgets and variables; valid after SetUp and restart.
  Window& ui() { return *window; }

 private:
  // Creates Tk's main window with `options` (interp, drops_available).
  void start(const StartupOptions& options);
  // Builds the window's contents on `interp` with scripted dialogs.
  void build_app();
  // Destroys the window and its interpreter, the parts that use it first.
  void close_window();
};

// The window's tests name the scoped current directory so.
using CurrentDir = ScopedCwd;

// Sets the environment variable `name` to `value` for its life, then puts the
// earlier value (or its absence) back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace prevadel::testing
