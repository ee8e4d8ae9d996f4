// How names are shown: control characters and bytes that are not UTF-8 are
// escaped, everything else is kept.
#include "files/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace prevadel {
namespace {

TEST(DisplayText, EscapesWhatMustNotBeShownRaw) {
  struct Case {
    const char* name;
    // A std::string, so that the NUL case can give its length, 4; a bare literal would end at the
    // NUL.
    std::string text;
    std::string shown;
  } const cases[] = {
      {"plain text, CJK, emoji, a backslash", "第一季 ep01 😀 C:\\x", "第一季 ep01 😀 C:\\x"},
      {"line breaks and a tab", "a\nb\r\tc", "a\\nb\\r\\tc"},
      {"a forged log line", "x\n[完成] 成功 9 个", "x\\n[完成] 成功 9 个"},
      {"a terminal escape sequence and DEL", "\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
      {"NUL and the other C0", std::string("a\0b\x01", 4), "a\\x00b\\x01"},
      {"C1 controls", "\xC2\x80\xC2\x9B", "\\u0080\\u009b"},
      {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", "a\\u2028b\\u2029"},
      {"GBK bytes", "\xD6\xD0\xCE\xC4.txt", "\\xd6\\xd0\\xce\\xc4.txt"},
      {"an overlong NUL", "a\xC0\x80", "a\\xc0\\x80"},
      {"a sequence cut off at the end", "ok\xE4\xB8", "ok\\xe4\\xb8"},
      {"U+3000 at the end stays", "第一季　", "第一季　"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_text(c.text), c.shown) << c.name;
}

}  // namespace
}  // namespace prevadel
