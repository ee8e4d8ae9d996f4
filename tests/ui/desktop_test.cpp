// The window as a desktop application: its class and icon, files named on
// the command line.
#include <chrono>
#include <thread>

#include "files_test_support.h"
#include "support/child.h"

namespace prevadel::testing {
namespace {

using DesktopTest = FilesTabTest;

#ifndef _WIN32
// Runs `program` (found in PATH) with `args` and returns its standard output.
std::string run_output(const std::string& program, const std::vector<std::string>& args) {
  ChildOptions options;
  options.collect_err = false;
  ChildProcess child(program, args, options);
  EXPECT_TRUE(child.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60))) << program;
  return child.out();
}
#endif

TEST_F(DesktopTest, TheRealProgramShowsItsClassAndIconToTheWindowManager) {
#ifdef _WIN32
  GTEST_SKIP() << "the class and icon as X properties (xdotool, xprop); Windows keeps a window's own elsewhere";
#else
  EXPECT_EQ(tcl({"winfo", "class", "."}), "Prevadel");
  // The program as a desktop starts it; xprop reads its top window's
  // properties over X (this test's own window has the same class).
  const unsigned long own = std::stoul(tcl({"wm", "frame", "."}), nullptr, 16);
  ChildOptions quiet;
  quiet.collect_out = quiet.collect_err = false;
  ChildProcess program(PREVADEL_APP_BINARY, {}, quiet);
  std::string id;
  for (int i = 0; i < 100 && id.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string ids = run_output("xdotool", {"search", "--onlyvisible", "--class", "Prevadel"});
    for (size_t pos = 0, end; (end = ids.find('\n', pos)) != std::string::npos; pos = end + 1) {
      std::string one = ids.substr(pos, end - pos);
      if (std::stoul(one) != own) id = one;
    }
  }
  std::string props;
  if (!id.empty()) props = run_output("xprop", {"-id", id, "WM_CLASS", "_NET_WM_ICON"});
  program.kill();
  // The instance name is Tk's application name, "prevadel #2" while this
  // test's window holds "prevadel"; the class is what desktops match.
  const std::string wm_class = props.substr(0, props.find('\n') + 1);
  EXPECT_EQ(wm_class.rfind("WM_CLASS(STRING) = \"prevadel", 0), 0u) << wm_class;
  EXPECT_NE(wm_class.find("\", \"Prevadel\"\n"), std::string::npos) << wm_class;
  for (const char* size : {"Icon (128 x 128)", "Icon (64 x 64)", "Icon (32 x 32)"}) {
    EXPECT_NE(props.find(size), std::string::npos) << size;
  }
#endif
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
