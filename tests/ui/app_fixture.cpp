#include "app_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <random>
#include <sstream>

extern char** environ;

namespace prevadel::testing {

std::optional<std::filesystem::path> ScriptedDialogs::ask_open_file(const std::string& title,
                                                                    const std::vector<FileFilter>& filters) {
  calls.push_back({"open_file", title, "", filters});
  if (file_answers.empty()) return std::nullopt;
  auto answer = file_answers.front();
  file_answers.pop_front();
  return answer;
}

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

void ScriptedDialogs::show_info(const std::string& title, const std::string& text) {
  calls.push_back({"info", title, text, {}});
  if (on_box) on_box(calls.back());
}

void ScriptedDialogs::show_error(const std::string& title, const std::string& text) {
  calls.push_back({"error", title, text, {}});
  if (on_box) on_box(calls.back());
}

void ScriptedDialogs::open_path(const std::filesystem::path& path) {
  calls.push_back({"open_path", "", path.string(), {}});
  if (open_failure) throw std::runtime_error(*open_failure);
  opened.push_back(path);
}

TempDir::TempDir() {
  std::random_device rd;
  path_ = std::filesystem::temp_directory_path() / ("prevadel-ui-" + std::to_string(rd()) + std::to_string(rd()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, std::string_view bytes) const {
  std::filesystem::path p = path_ / std::filesystem::path(std::u8string(name.begin(), name.end()));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return p;
}

std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

CurrentDir::CurrentDir(const std::filesystem::path& dir) : saved_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}
CurrentDir::~CurrentDir() {
  std::error_code ec;
  std::filesystem::current_path(saved_, ec);
}

void AppTest::SetUp() { restart({}); }

void AppTest::restart(const StartupOptions& options) {
  app.reset();
  interp.reset();
  interp = create_main_window(options);
  auto scripted = std::make_unique<ScriptedDialogs>();
  dialogs = scripted.get();
  app = std::make_unique<BracketCleanerApp>(interp->root(), std::move(scripted));
  pump();
}

void AppTest::TearDown() {
  if (interp) {
    EXPECT_TRUE(interp->background_errors().empty())
        << "a handler failed: " << (interp->background_errors().empty() ? "" : interp->background_errors()[0]);
  }
  app.reset();
  interp.reset();
}

std::string AppTest::tcl(std::initializer_list<tk::Obj> words) { return interp->call(words).str(); }

void AppTest::pump() { interp->update(); }

std::string AppTest::option(const tk::Widget& w, std::string_view name) { return w.cget(name).str(); }

std::map<std::string, std::string> AppTest::grid_info(const tk::Widget& w) {
  std::vector<tk::Obj> items = interp->list_elements(interp->call({"grid", "info", w}));
  std::map<std::string, std::string> info;
  for (size_t i = 0; i + 1 < items.size(); i += 2) info[items[i].str()] = items[i + 1].str();
  return info;
}

int AppTest::grid_weight(const tk::Widget& container, std::string_view kind, int index) {
  return std::stoi(tcl({"grid", kind, container, index, "-weight"}));
}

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
      if (w.widget_class() == kind_class && option(w, "-text") == text) found.push_back(c);
    }
  }
  EXPECT_EQ(found.size(), 1u) << kind_class << " \"" << text << "\" under " << under.path();
  return found.empty() ? tk::Widget() : tk::Widget(*interp, found[0]);
}

void AppTest::invoke_button(const tk::Widget& under, std::string_view text) {
  tk::Widget b = find_by_text(under, "TButton", text);
  ASSERT_FALSE(b.empty());
  b.call({"invoke"});
}

void AppTest::set_text(const tk::Text& box, std::string_view text) { box.set_all(text); }

std::string AppTest::selected_tab() { return tcl({"winfo", "name", tcl({app->nb.path(), "select"})}); }

std::string AppTest::log_text() { return app->log.get_all(); }

std::string AppTest::clipboard() { return tcl({"clipboard", "get"}); }

std::string AppTest::system_clipboard() {
  TempDir dir;
  const std::string out = (dir.path() / "clipboard").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  char reader[] = PREVADEL_CLIPBOARD_READER;
  char* argv[] = {reader, nullptr};
  pid_t pid = 0;
  int rc = posix_spawn(&pid, reader, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  EXPECT_EQ(rc, 0) << "cannot start " << reader;
  if (rc != 0) return {};
  // The reader asks this window for the selection: keep serving events.
  int status = 0;
  for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "clipboard reader failed";
  return read_bytes(out);
}

void AppTest::click(const tk::Widget& w, std::string_view sequence, int x, int y) {
  int rx = std::stoi(tcl({"winfo", "rootx", w})) + x;
  int ry = std::stoi(tcl({"winfo", "rooty", w})) + y;
  w.event_generate(sequence, {"-x", x, "-y", y, "-rootx", rx, "-rooty", ry});
}

}  // namespace prevadel::testing
