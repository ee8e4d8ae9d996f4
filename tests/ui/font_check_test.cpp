// The start-up hint when no font for Chinese is installed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "app_fixture.h"
#include "ui/font_check.h"

extern char** environ;

namespace prevadel::testing {
namespace {

namespace fs = std::filesystem;

const fs::path LATIN_FONTS = "/usr/share/fonts/truetype/dejavu";
const fs::path CJK_FONTS = "/usr/share/fonts/truetype/wqy";

// A fontconfig file that knows the fonts of `dir` only.
fs::path config_with(const TempDir& tmp, const fs::path& dir) {
  return tmp.write("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" +
                                     dir.string() + "</dir><cachedir>" + (tmp.path() / "cache").string() +
                                     "</cachedir></fontconfig>\n");
}

TEST(FontCheckTest, FindsAChineseFontOnlyWhereOneIsInstalled) {
  if (!fs::is_directory(LATIN_FONTS) || !fs::is_directory(CJK_FONTS)) GTEST_SKIP() << "needs DejaVu and WenQuanYi";
  TempDir latin, cjk;
  EXPECT_FALSE(has_cjk_font(config_with(latin, LATIN_FONTS).string()));
  EXPECT_TRUE(has_cjk_font(config_with(cjk, CJK_FONTS).string()));
  EXPECT_TRUE(has_cjk_font()) << "the test machine has the font of scripts/packages.txt";
}

TEST(FontCheckTest, TheProgramNamesThePackageOnStandardErrorWithoutAChineseFont) {
  if (!fs::is_directory(LATIN_FONTS)) GTEST_SKIP() << "needs DejaVu";
  TempDir tmp;
  const fs::path config = config_with(tmp, LATIN_FONTS);
  const std::string err = (tmp.path() / "stderr").string();
  ScopedEnv fonts("FONTCONFIG_FILE", config.string());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string binary = PREVADEL_APP_BINARY;
  char* args[] = {binary.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, args[0], &actions, nullptr, args, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const std::string want = "prevadel: " + MISSING_CJK_FONT_HINT + "\n";
  std::string got;
  for (int i = 0; i < 100 && got.find(want) == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    got = read_bytes(err);
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  EXPECT_NE(got.find(want), std::string::npos) << got;
  EXPECT_NE(MISSING_CJK_FONT_HINT.find("fonts-wqy-microhei"), std::string::npos);
}

TEST_F(AppTest, WithAChineseFontTheLogStaysEmpty) { EXPECT_EQ(log_text(), ""); }

}  // namespace
}  // namespace prevadel::testing
