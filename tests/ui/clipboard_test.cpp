// The clipboard with another program (xclip over X; on Windows the clipboard
// peer through CF_UNICODETEXT): byte for byte both ways, characters beyond
// the BMP and large texts included.
#include "app_fixture.h"

namespace prevadel::testing {
namespace {

using ClipboardTest = AppTest;

// `size` bytes of mixed text: ASCII, CJK, Extension B, emoji and a ZWJ
// sequence, line breaks; cut only between characters.
std::string mixed_text(size_t size) {
  const std::string pieces[] = {"abc [x] 123 ", "第一句。", "𠀀𠀁", "😀", "👩‍👩‍👧", "é ü\n", "\t{v2} $HOME\n"};
  std::string out;
  for (size_t i = 0; out.size() < size; ++i) out += pieces[i % std::size(pieces)];
  return out;
}

const std::string EMOJI = "😀";
const std::string EXT_B = "𠀀";

TEST_F(ClipboardTest, CopyResultServesRealUtf8ToAnotherProgram) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"emoji", EMOJI},
      {"Extension B", EXT_B},
      {"one 4-byte character at every offset of a transfer chunk", std::string(3999, 'a') + EMOJI + std::string(4001, 'b') + EXT_B},
      {"5 MB mixed", mixed_text(5 << 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_text(ui().txt_out, c.text);
    invoke_button(ui().tab_text, "复制结果");
    const std::string got = system_clipboard();
    const std::string want = native_line_ends(c.text);
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "first difference at "
                             << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
  }
}

TEST_F(ClipboardTest, OldXProgramsGetLatin1) {
#ifdef _WIN32
  GTEST_SKIP() << "X's STRING form; Windows programs all read CF_UNICODETEXT, which the test above reads";
#else
  // STRING: Latin-1, with what it cannot hold left out.
  set_text(ui().txt_out, "é ü");
  invoke_button(ui().tab_text, "复制结果");
  EXPECT_EQ(x_clipboard("STRING"), "\xE9 \xFC");
#endif
}

TEST_F(ClipboardTest, CtrlCAndTheMenuCopyTheSelectionExactly) {
  const std::string text = "前 " + EMOJI + EXT_B + " 后";
  select_tab(ui().tab_text);  // keys go to widgets of the tab in front
  set_text(ui().txt_in, text);
  ui().txt_in.call({"tag", "add", "sel", "1.2", "end-1c"});
  press(ui().txt_in, "<Control-c>");
  EXPECT_EQ(system_clipboard(), EMOJI + EXT_B + " 后");
  // An entry: Ctrl+X cuts the selected characters (Tk 8.6 counts a
  // character beyond the BMP as two).
  ui().text_output_dir_var.set("/a/" + EMOJI + "/" + EXT_B);
  ui().ent_text_out.call({"selection", "range", 3, 5});
  press(ui().ent_text_out, "<Control-x>");
  EXPECT_EQ(system_clipboard(), EMOJI);
  EXPECT_EQ(ui().text_output_dir_var.get(), "/a//" + EXT_B);
}

TEST_F(ClipboardTest, PasteFromAnotherProgramIsExactAtAnySize) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {
      {"emoji and Extension B", EMOJI + EXT_B},
      {"1 MB", mixed_text(1 << 20)},
      {"5 MB", mixed_text(5 << 20)},
      {"20 MB", mixed_text(20 << 20)},
  };
  // The box in front, as a user sees it (Tk on Windows gives an event to
  // no widget that has never been mapped).
  select_tab(ui().tab_text);
  pump();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_system_clipboard(c.text);
    set_text(ui().txt_in, "");
    ui().txt_in.focus();
    ui().txt_in.event_generate("<<Paste>>");
    const std::string got = ui().txt_in.get_all();
    EXPECT_EQ(got.size(), c.text.size());
    EXPECT_TRUE(got == c.text);
  }
}

TEST_F(ClipboardTest, PastedBytesThatAreNotUtf8BecomeReplacementCharacters) {
#ifdef _WIN32
  GTEST_SKIP() << "bytes that are not UTF-8 come only through X's UTF8_STRING; Windows clipboard text is UTF-16";
#else
  set_system_clipboard("a\xFF" "b\xED\xA0\xBD\xED\xB8\x80" "c\xED\xA0\xBD");
  ui().txt_in.focus();
  ui().txt_in.event_generate("<<Paste>>");
  // A CESU-8 pair is its character; a lone half and a stray byte are not text.
  EXPECT_EQ(ui().txt_in.get_all(), "a\uFFFDb" + EMOJI + "c\uFFFD\uFFFD\uFFFD");
#endif
}

}  // namespace
}  // namespace prevadel::testing
