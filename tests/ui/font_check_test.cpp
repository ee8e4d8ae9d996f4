// The start-up hint when no font for Chinese is installed.
#include <chrono>
#include <thread>

#include "app_fixture.h"
#include "support/child.h"
#include "ui/font_check.h"

namespace prevadel::testing {
namespace {

namespace fs = std::filesystem;

// Checks the detection of a Chinese font, and the hint printed without one, against font sets the
// tests choose. config_with writes a private fontconfig file for one font folder; a test hands it
// to has_cjk_font directly, or to the real program through FONTCONFIG_FILE. Tests skip themselves
// on Windows or where the font folders they need are missing.
const fs::path LATIN_FONTS = "/usr/share/fonts/truetype/dejavu";
const fs::path CJK_FONTS = "/usr/share/fonts/truetype/wqy";

// A fontconfig file that knows the fonts of `dir` only.
fs::path config_with(const TempDir& tmp, const fs::path& dir) {
  return tmp.write("fonts.conf", "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig><dir>" +
                                     dir.string() + "</dir><cachedir>" + (tmp.path() / "cache").string() +
                                     "</cachedir></fontconfig>\n");
}

#ifdef _WIN32
const char* const NO_FONTCONFIG = "fontconfig chooses the fonts only outside Windows";
#endif

TEST(FontCheckTest, FindsAChineseFontOnlyWhereOneIsInstalled) {
#ifdef _WIN32
  GTEST_SKIP() << NO_FONTCONFIG;
#endif
  if (!fs::is_directory(LATIN_FONTS) || !fs::is_directory(CJK_FONTS)) GTEST_SKIP() << "needs DejaVu and WenQuanYi";
  // Two folders, because config_with uses the same file and cache names each time: in a shared one
  // the second config would replace the first.
  TempDir latin, cjk;
  EXPECT_FALSE(has_cjk_font(config_with(latin, LATIN_FONTS).string()));
  EXPECT_TRUE(has_cjk_font(config_with(cjk, CJK_FONTS).string()));
  EXPECT_TRUE(has_cjk_font()) << "the test machine has the font of scripts/packages.txt";
}

TEST(FontCheckTest, TheProgramNamesThePackageOnStandardErrorWithoutAChineseFont) {
#ifdef _WIN32
  GTEST_SKIP() << NO_FONTCONFIG;
#endif
  if (!fs::is_directory(LATIN_FONTS)) GTEST_SKIP() << "needs DejaVu";
  TempDir tmp;
  const fs::path config = config_with(tmp, LATIN_FONTS);
  // Set before the child starts, since a process takes over the environment at its start.
  ScopedEnv fonts("FONTCONFIG_FILE", config.string());
  ChildOptions errors_only;
  errors_only.collect_out = false;
  ChildProcess program(PREVADEL_APP_BINARY, {}, errors_only);
  const std::string want = "prevadel: " + MISSING_CJK_FONT_HINT + "\n";
  // The window stays open: read what it has said until the line is there.
  for (int i = 0; i < 100 && program.err().find(want) == std::string::npos; ++i) {
    // At most 100 rounds of 100 ms, so about ten seconds of sleeping; after that the check below
    // fails and prints what was read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    program.poll();
  }
  program.kill();
  EXPECT_NE(program.err().find(want), std::string::npos) << program.err();
  EXPECT_NE(MISSING_CJK_FONT_HINT.find("fonts-wqy-microhei"), std::string::npos);
}

TEST_F(AppTest, WithAChineseFontTheLogStaysEmpty) { EXPECT_EQ(log_text(), ""); }

}  // namespace
}  // namespace prevadel::testing
