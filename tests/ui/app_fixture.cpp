/*
 * Drives the real main window from inside a test process: it starts the interpreter, builds the
 * window with scripted dialogs in place of real ones, and then acts on widgets and reads them back
 * through Tcl calls. One interpreter is shared by the window, the widget handles and the variable
 * handles, so it is created first and destroyed last. Nothing here runs a standing event loop;
 * every wait, whether for a batch, a resize or a child program, is a loop that pumps events
 * itself. Dialog answers are queued before the action that asks for them, and the calls made are
 * read afterwards.
 */
#include "app_fixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "support/child.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace prevadel::testing {

// Answers come from the front of the queue in the order the test pushed them. An empty queue gives
// nullopt, as when the user cancels, so a dialog nobody scripted does not block the test. The call
// is recorded either way.
std::optional<std::filesystem::path> ScriptedDialogs::ask_open_file(const std::string& title,
                                                                    const std::vector<FileFilter>& filters) {
  calls.push_back({"open_file", title, "", filters});
  if (file_answers.empty()) return std::nullopt;
  auto answer = file_answers.front();
  file_answers.pop_front();
  return answer;
}

// One queued entry answers one dialog and holds its whole selection; an empty queue gives an empty
// selection.
std::vector<std::filesystem::path> ScriptedDialogs::ask_open_files(const std::string& title,
                                                                   const std::vector<FileFilter>& filters) {
  calls.push_back({"open_files", title, "", filters});
  if (files_answers.empty()) return {};
  auto answer = files_answers.front();
  files_answers.pop_front();
  return answer;
}

std::optional<std::filesystem::path> ScriptedDialogs::ask_directory(const std::string& title) {
  calls.push_back({"directory", title, "", {}});
  if (directory_answers.empty()) return std::nullopt;
  auto answer = directory_answers.front();
  directory_answers.pop_front();
  return answer;
}

// The call is recorded before `on_box` runs, so the hook receives the stored entry and `calls`
// already counts this box.
void ScriptedDialogs::show_info(const std::string& title, const std::string& text) {
  calls.push_back({"info", title, text, {}});
  if (on_box) on_box(calls.back());
}

void ScriptedDialogs::show_error(const std::string& title, const std::string& text) {
  calls.push_back({"error", title, text, {}});
  if (on_box) on_box(calls.back());
}

// `calls` records every attempt, while `opened` gets only the paths that did not run into
// `open_failure`.
void ScriptedDialogs::open_path(const std::filesystem::path& path) {
  calls.push_back({"open_path", "", path.string(), {}});
  if (open_failure) throw std::runtime_error(*open_failure);
  opened.push_back(path);
}

namespace {

// Sets `name` to `value`, or removes it when absent.
void set_env(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
  // The C runtime's copy and the process's own (which children inherit)
  // both; an empty value removes the variable.
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
#endif
}

}  // namespace

// The old value is copied before the variable is changed, because the pointer from getenv may not
// survive the change. If the variable was not set, `saved_` stays empty and the destructor removes
// the variable instead of leaving an empty one.
ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) saved_ = old;
  set_env(name_, value);
}
ScopedEnv::~ScopedEnv() { set_env(name_, saved_); }

// Tcl's `set` with a name alone reads the variable; with a value it writes it. The value goes as a
// word of its own, not spliced into a script.
std::string StringVarRef::get() const { return interp_->call({"set", name_}).str(); }
void StringVarRef::set(std::string_view value) const { interp_->call({"set", name_, value}); }

// Accepts the spellings Tcl counts as true, such as 1, yes or on. With -strict an empty value
// counts as false; without it, an empty string would pass the test.
bool BoolVarRef::get() const {
  const tk::Obj value = interp_->call({"set", name_});
  return interp_->call({"string", "is", "true", "-strict", value}).str() == "1";
}
void BoolVarRef::set(bool value) const { interp_->call({"set", name_, value ? 1 : 0}); }

namespace {

// A missing widget is reported with its path but does not stop the construction, so one run can
// list every path that has moved.
template <class W>
W widget(tk::Interp& interp, const std::string& path) {
  EXPECT_EQ(interp.call({"winfo", "exists", path}).str(), "1") << path;
  return W(interp, path);
}

}  // namespace

// The paths must match the names the main window gives its widgets, and the window must already be
// built, since each path is checked for existence here.
Window::Window(tk::Interp& interp) {
  const std::string tabs = ".outer.nb";
  const std::string files = tabs + ".files";
  const std::string text = tabs + ".text";
  root = interp.root();
  nb = widget<tk::Notebook>(interp, tabs);
  tab_files = widget<tk::Frame>(interp, files);
  tab_text = widget<tk::Frame>(interp, text);

  cb_rule = widget<tk::Combobox>(interp, files + ".toolbar.rule");
  chk_squeeze_blanks = widget<tk::Checkbutton>(interp, files + ".options.squeeze");
  chk_break_lines = widget<tk::Checkbutton>(interp, files + ".options.break");
  cb_break_marks = widget<tk::Combobox>(interp, files + ".options.punct_mode");
  chk_remove_break_marks = widget<tk::Checkbutton>(interp, files + ".options.remove_punct");
  ent_out = widget<tk::Entry>(interp, files + ".output_dir.entry");
  tree = widget<tk::Treeview>(interp, files + ".list.tree");
  tree_menu = widget<tk::Menu>(interp, ".tree_menu");
  log = widget<tk::Text>(interp, files + ".log.text");

  cb_text_rule = widget<tk::Combobox>(interp, text + ".toolbar.rule");
  chk_text_squeeze_blanks = widget<tk::Checkbutton>(interp, text + ".options.squeeze");
  chk_text_break_lines = widget<tk::Checkbutton>(interp, text + ".options.break");
  cb_text_break_marks = widget<tk::Combobox>(interp, text + ".options.punct_mode");
  chk_text_remove_break_marks = widget<tk::Checkbutton>(interp, text + ".options.remove_punct");
  ent_text_out = widget<tk::Entry>(interp, text + ".export_dir.entry");
  txt_in = widget<tk::Text>(interp, text + ".input.text");
  txt_out = widget<tk::Text>(interp, text + ".output.text");

  // The variable's name is read from the widget's own option, so the handle reaches the very
  // variable that the widget shows, whatever the application calls it.
  auto var = [&interp](const tk::Widget& w, std::string_view option) { return tk::Obj(w.cget(option)); };
  rule_var = StringVarRef(interp, var(cb_rule, "-textvariable"));
  squeeze_blanks_var = BoolVarRef(interp, var(chk_squeeze_blanks, "-variable"));
  break_lines_var = BoolVarRef(interp, var(chk_break_lines, "-variable"));
  break_marks_var = StringVarRef(interp, var(cb_break_marks, "-textvariable"));
  remove_break_marks_var = BoolVarRef(interp, var(chk_remove_break_marks, "-variable"));
  file_output_dir_var = StringVarRef(interp, var(ent_out, "-textvariable"));
  text_rule_var = StringVarRef(interp, var(cb_text_rule, "-textvariable"));
  text_squeeze_blanks_var = BoolVarRef(interp, var(chk_text_squeeze_blanks, "-variable"));
  text_break_lines_var = BoolVarRef(interp, var(chk_text_break_lines, "-variable"));
  text_break_marks_var = StringVarRef(interp, var(cb_text_break_marks, "-textvariable"));
  text_remove_break_marks_var = BoolVarRef(interp, var(chk_text_remove_break_marks, "-variable"));
  text_output_dir_var = StringVarRef(interp, var(ent_text_out, "-textvariable"));
}

void AppTest::SetUp() { restart({}); }

void AppTest::restart(const StartupOptions& options) {
  close_window();
  start(options);
  build_app();
}

// `prepare` runs when the interpreter exists but the main window does not, so it can change what
// the window will meet while being built. Capturing starts after it, so the returned text covers
// the building only.
std::string AppTest::restart_reporting(const std::function<void()>& prepare) {
  close_window();
  start({});
  prepare();
  ::testing::internal::CaptureStderr();
  build_app();
  return ::testing::internal::GetCapturedStderr();
}

void AppTest::start(const StartupOptions& options) {
  Startup started = create_main_window(options);
  interp = std::move(started.interp);
  drops_available = started.drops_available;
}

void AppTest::build_app() {
  auto scripted = std::make_unique<ScriptedDialogs>();
  // The raw pointer is taken before ownership moves into the main window; it is good only while
  // `app` lives.
  dialogs = scripted.get();
  app = std::make_unique<MainWindow>(interp->root(), drops_available, std::move(scripted));
  pump();
  window = std::make_unique<Window>(*interp);
}

// Handles go first, then the window that uses the interpreter, then the interpreter itself. Safe
// to call when nothing has been started, as the first `restart` does.
void AppTest::close_window() {
  window.reset();
  app.reset();
#ifdef _WIN32
  end_menu_ = tk::Command();  // its interpreter goes next
#endif
  interp.reset();
}

void AppTest::TearDown() {
  // Errors raised in event handlers do not reach the test body, so they are checked here, before
  // the interpreter that holds them is destroyed.
  if (interp) {
    EXPECT_TRUE(interp->background_errors().empty())
        << "a handler failed: " << (interp->background_errors().empty() ? "" : interp->background_errors()[0]);
  }
  close_window();
}

std::string AppTest::tcl(std::initializer_list<tk::Obj> words) { return interp->call(words).str(); }

void AppTest::pump() { interp->update(); }

// The new size takes effect only once the window system's events have been handled, so it is
// polled for up to two seconds. False means the size was never reached, for instance because a
// window manager refused it; the caller decides what that means.
bool AppTest::resize_window(int width, int height) {
  tcl({"wm", "geometry", ".", std::to_string(width) + "x" + std::to_string(height)});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    pump();
    if (std::stoi(tcl({"winfo", "width", "."})) == width && std::stoi(tcl({"winfo", "height", "."})) == height) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Pumping lets the window handle its events while the batch runs. Past the limit the test is
// marked failed but goes on. The last pump handles what is still queued when the run is reported
// over.
void AppTest::wait_for_batch(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (app->files_tab().batch_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the batch run did not end within " << limit.count() << " s";
      return;
    }
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  pump();
}

void AppTest::process_files(std::chrono::seconds limit) {
  invoke_button(ui().tab_files, "开始处理");
  wait_for_batch(limit);
}

std::string AppTest::option(const tk::Widget& w, std::string_view name) { return w.cget(name).str(); }

// Tcl returns a flat list of options and values: "-row 0 -column 1" becomes {-row: 0, -column: 1}.
// A widget that is not gridded gives an empty map.
std::map<std::string, std::string> AppTest::grid_info(const tk::Widget& w) {
  std::vector<tk::Obj> items = interp->list_elements(interp->call({"grid", "info", w}));
  std::map<std::string, std::string> info;
  for (size_t i = 0; i + 1 < items.size(); i += 2) info[items[i].str()] = items[i + 1].str();
  return info;
}

// `kind` is the grid subcommand, rowconfigure or columnconfigure; naming -weight without a value
// queries it.
int AppTest::grid_weight(const tk::Widget& container, std::string_view kind, int index) {
  return std::stoi(tcl({"grid", kind, container, index, "-weight"}));
}

// Walks all descendants of `under`, but does not test `under` itself. Anything but exactly one
// match fails the test; with several, the first one found is still returned.
tk::Widget AppTest::find_by_text(const tk::Widget& under, std::string_view kind_class, std::string_view text) {
  std::vector<std::string> found;
  std::vector<std::string> todo{under.path()};
  while (!todo.empty()) {
    std::string path = todo.back();
    todo.pop_back();
    for (const tk::Obj& child : interp->list_elements(interp->call({"winfo", "children", path}))) {
      std::string c = child.str();
      todo.push_back(c);
      tk::Widget w(*interp, c);
      // The class is compared first because asking a widget without a -text option for it is a Tcl
      // error.
      if (w.widget_class() == kind_class && option(w, "-text") == text) found.push_back(c);
    }
  }
  EXPECT_EQ(found.size(), 1u) << kind_class << " \"" << text << "\" under " << under.path();
  return found.empty() ? tk::Widget() : tk::Widget(*interp, found[0]);
}

void AppTest::invoke_button(const tk::Widget& under, std::string_view text) {
  tk::Widget b = find_by_text(under, "TButton", text);
  // This leaves only this function; the caller carries on after the failure.
  ASSERT_FALSE(b.empty());
  b.call({"invoke"});
}

void AppTest::set_text(const tk::Text& box, std::string_view text) { box.set_all(text); }

// The notebook answers with the full path, and `winfo name` keeps its last part: ".outer.nb.files"
// gives "files".
std::string AppTest::selected_tab() { return tcl({"winfo", "name", tcl({ui().nb.path(), "select"})}); }

void AppTest::select_tab(const tk::Frame& tab) { ui().nb.select(tab); }

// Invokes the button rather than writing its variable, so its command runs as on a click. Invoking
// toggles, hence the check of the current state first.
void AppTest::set_check(const tk::Checkbutton& check, bool on) {
  const BoolVarRef var(*interp, check.cget("-variable"));
  if (var.get() != on) check.invoke();
}

std::string AppTest::log_text() { return ui().log.get_all(); }

void AppTest::write_log(std::string_view msg) { LogPane(ui().log).write(msg); }

// Failure to start or to end in time marks the test failed and returns an empty string. A nonzero
// exit status is also a failure, but the output is still returned.
std::string AppTest::run_serving(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 std::string input, bool collect_output) {
  ChildOptions options;
  options.input = std::move(input);
  options.collect_out = options.collect_err = collect_output;
  std::optional<ChildProcess> child;
  try {
    child.emplace(program, args, std::move(options));
  } catch (const std::system_error& e) {
    ADD_FAILURE() << "cannot start " << program << ": " << e.what();
    return {};
  }
  // The program may ask this window for the clipboard: keep serving events.
  if (!child->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60), [this] { pump(); })) {
    ADD_FAILURE() << program << " did not end within a minute";
    return {};
  }
  EXPECT_EQ(child->exit_status(), 0) << program << " failed: " << child->err();
  return child->out();
}

#ifdef _WIN32

std::string AppTest::system_clipboard() { return run_serving(PREVADEL_CLIPBOARD_PEER, {"get"}); }

void AppTest::set_system_clipboard(std::string_view bytes) {
  run_serving(PREVADEL_CLIPBOARD_PEER, {"set"}, std::string(bytes));
}

#else

std::string AppTest::system_clipboard() { return x_clipboard("UTF8_STRING"); }

std::string AppTest::x_clipboard(const char* target) {
  return run_serving("xclip", {"-o", "-selection", "clipboard", "-t", target});
}

void AppTest::set_system_clipboard(std::string_view bytes) {
  // xclip stays in the background as the owner until another takes over
  // (so its outputs are not collected: they stay open with it); it takes
  // the clipboard after its first process has exited.
  run_serving("xclip", {"-i", "-selection", "clipboard", "-t", "UTF8_STRING"}, std::string(bytes), false);
  // Up to 50 reads with pauses of 100 ms, so at least five seconds before giving up. Each read
  // goes through `run_serving`, which also keeps this window's events moving.
  for (int i = 0; i < 50; ++i) {
    if (system_clipboard() == bytes) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ADD_FAILURE() << "xclip did not take the clipboard";
}

#endif

// Key events go to the widget with the focus, so the focus is forced and settled first. "-when
// now" handles the event before the call returns.
void AppTest::press(const tk::Widget& w, std::string_view sequence) {
  tcl({"focus", "-force", w});
  pump();
  w.event_generate(sequence, {"-when", "now"});
  pump();
}

void AppTest::click(const tk::Widget& w, std::string_view sequence, int x, int y) {
#ifdef _WIN32
  // A menu posted on Windows is the system's modal menu loop
  // (TrackPopupMenu), which returns only once the menu closes; Tk serves its
  // timers meanwhile, so one closes the menu as a user's Escape would.
  if (end_menu_.empty()) {
    end_menu_ = interp->function([](tk::Words) {
      EndMenu();
      return std::string();
    });
  }
  // Must be set before the event is generated: if the click posts a menu, that call does not
  // return until the menu closes.
  tcl({"after", 300, end_menu_.script()});
#endif
  // Handlers may read either widget or screen coordinates, so both are supplied: a widget at
  // screen x 100 clicked at x 5 gets -rootx 105.
  int rx = std::stoi(tcl({"winfo", "rootx", w})) + x;
  int ry = std::stoi(tcl({"winfo", "rooty", w})) + y;
  w.event_generate(sequence, {"-x", x, "-y", y, "-rootx", rx, "-rooty", ry});
}

}  // namespace prevadel::testing
