// The window as a desktop application: its class and icon, files named on
// the command line.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "files_test_support.h"

extern char** environ;

namespace prevadel::testing {
namespace {

using DesktopTest = FilesTabTest;

// Runs `argv` (no shell) and returns its standard output; fails the test on a
// spawn failure.
std::string run_output(const std::vector<std::string>& argv) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  EXPECT_EQ(rc, 0) << argv[0];
  if (rc == 0) ::waitpid(pid, nullptr, 0);
  return out;
}

TEST_F(DesktopTest, TheRealProgramShowsItsClassAndIconToTheWindowManager) {
  EXPECT_EQ(tcl({"winfo", "class", "."}), "Prevadel");
  // The program as a desktop starts it; xprop reads its top window's
  // properties over X (this test's own window has the same class).
  const unsigned long own = std::stoul(tcl({"wm", "frame", "."}), nullptr, 16);
  pid_t pid = 0;
  std::string binary = PREVADEL_APP_BINARY;
  char* args[] = {binary.data(), nullptr};
  ASSERT_EQ(::posix_spawn(&pid, args[0], nullptr, nullptr, args, environ), 0);
  std::string id;
  for (int i = 0; i < 100 && id.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string ids = run_output({"xdotool", "search", "--onlyvisible", "--class", "Prevadel"});
    for (size_t pos = 0, end; (end = ids.find('\n', pos)) != std::string::npos; pos = end + 1) {
      std::string one = ids.substr(pos, end - pos);
      if (std::stoul(one) != own) id = one;
    }
  }
  std::string props;
  if (!id.empty()) props = run_output({"xprop", "-id", id, "WM_CLASS", "_NET_WM_ICON"});
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // The instance name is Tk's application name, "prevadel #2" while this
  // test's window holds "prevadel"; the class is what desktops match.
  const std::string wm_class = props.substr(0, props.find('\n') + 1);
  EXPECT_EQ(wm_class.rfind("WM_CLASS(STRING) = \"prevadel", 0), 0u) << wm_class;
  EXPECT_NE(wm_class.find("\", \"Prevadel\"\n"), std::string::npos) << wm_class;
  for (const char* size : {"Icon (128 x 128)", "Icon (64 x 64)", "Icon (32 x 32)"}) {
    EXPECT_NE(props.find(size), std::string::npos) << size;
  }
}

TEST_F(DesktopTest, FilesNamedOnTheCommandLineAreAddedAsADropWould) {
  TempDir tmp;
  const fs::path base = real_path(tmp.path());
  const fs::path emoji = write_file(base / u8path("😀 𠀀 [x] {y}.srt"), "1\n");
  const fs::path in_folder = write_file(base / "folder" / "a.txt", "1\n");
  write_file(base / "folder" / "skip.doc", "1\n");
  CurrentDir cwd(base);
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> listed;
    std::string log;
  };
  const Case cases[] = {
      {"no arguments: as today", {}, {}, ""},
      {"a file by absolute name and a folder by relative name",
       {path_to_utf8(emoji), "folder"},
       {path_to_utf8(emoji), path_to_utf8(in_folder)},
       "[添加] 共新增 2 个文件。\n"},
      {"nothing usable: the hint", {"missing.txt", "folder/skip.doc"}, {}, "[提示] 未找到可处理文件（仅支持 .txt / .srt / .vtt）。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart({});
    app->open_paths(c.words);
    EXPECT_EQ(row_paths(), c.listed);
    EXPECT_EQ(log_text(), c.log);
  }
}

}  // namespace
}  // namespace prevadel::testing
