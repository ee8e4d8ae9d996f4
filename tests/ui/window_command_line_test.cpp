// The window's command line: "--help" and "--version" print and exit before
// any window; every other word, and every word after "--", is a file.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "support/child.h"
#include "ui/window_command_line.h"

namespace prevadel::testing {
namespace {

using Request = WindowCommandLine::Request;

TEST(WindowCommandLineTest, HelpAndVersionAreRequestsAndEverythingElseAFile) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Request request;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"nothing: the window with an empty list", {}, Request::open_window, {}},
      {"files and folders in order", {"b.srt", "folder", "a.txt"}, Request::open_window, {"b.srt", "folder", "a.txt"}},
      {"--version", {"--version"}, Request::show_version, {}},
      {"--help among files", {"a.srt", "--help"}, Request::show_help, {"a.srt"}},
      {"--help wins over --version", {"--version", "--help"}, Request::show_help, {}},
      {"after --, both are files", {"--", "--version", "--help"}, Request::open_window, {"--version", "--help"}},
      {"only the first -- ends them", {"a.txt", "--", "--", "--help"}, Request::open_window, {"a.txt", "--", "--help"}},
      {"other words with dashes are files",
       {"-", "-h", "--verbose", "--version=2", "--Help", "-x.srt"},
       Request::open_window,
       {"-", "-h", "--verbose", "--version=2", "--Help", "-x.srt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WindowCommandLine line = parse_window_command_line(c.args);
    EXPECT_EQ(line.request, c.request);
    EXPECT_EQ(line.paths, c.paths);
  }
}

TEST(WindowCommandLineTest, TheProgramPrintsHelpAndVersionWithoutAWindow) {
  // The version as the companion gives its own: the name, a blank, the version.
  EXPECT_TRUE(std::regex_match(window_version_text(), std::regex("prevadel [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << window_version_text();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {"--version", {"--version"}, window_version_text()},
      {"--help, beside a file", {"a.srt", "--help"}, window_usage_text()},
  };
#ifndef _WIN32
  // No display to open a window on: only a program that never tries succeeds.
  ScopedEnv no_display("DISPLAY", "");
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildProcess program(PREVADEL_APP_BINARY, c.args);
    // A window would stay open: the program is ended after the wait.
    ASSERT_TRUE(program.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60)))
        << "still running: " << program.err();
    EXPECT_EQ(program.exit_status(), 0) << program.err();
    EXPECT_EQ(program.out(), c.out);
    EXPECT_EQ(program.err(), "");
  }
}

TEST(WindowCommandLineTest, AfterTheEndOfOptionsTheProgramOpensTheWindow) {
#ifdef _WIN32
  GTEST_SKIP() << "shown by a window that fails to open without an X display; on Windows it would open";
#else
  ScopedEnv no_display("DISPLAY", "");
  ChildProcess program(PREVADEL_APP_BINARY, {"--", "--version"});
  ASSERT_TRUE(program.wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(60)));
  EXPECT_EQ(program.exit_status(), 1);
  EXPECT_EQ(program.out(), "");
  EXPECT_NE(program.err().find("prevadel: Tcl/Tk could not start"), std::string::npos) << program.err();
#endif
}

}  // namespace
}  // namespace prevadel::testing
