// "字幕处理" in both tabs' option rows: the selector, the text paste tab
// taking its input for SRT or WebVTT by content, and the file batch tab
// cleaning .srt files by the mode (a transcript named <stem>_clean.txt).
#include "cleaning/cleaning.h"
#include "files_test_support.h"

namespace prevadel::testing {
namespace {

using SubtitlesSelectorTest = FilesTabTest;

// The selector of one tab and the variable behind it, found through the
// widget as a user would find them.
struct Selector {
  tk::Combobox cb;
  // Setting this stands for the user's choice in the box. Tk sends no <<ComboboxSelected>> event
  // for it, so what follows has to read the variable.
  StringVarRef var;
};

// Takes the variable's name from the widget's own option, so a selector wired to another variable
// shows up in the tests.
Selector selector_of(tk::Interp& interp, const tk::Frame& tab) {
  tk::Combobox cb(interp, tab.path() + ".options.subtitles");
  return {cb, StringVarRef(interp, tk::Obj(cb.cget("-textvariable")))};
}

// Numbers start at 7 and the middle cue holds nothing but a bracketed note, so a result that keeps
// the structure has to drop that cue and count again from 1.
const char* const SRT =
    "7\n00:00:01,000 --> 00:00:02,000\n<i>Hello, world.</i>\n\n"
    "8\n00:00:03,000 --> 00:00:04,000\n[music]\n\n"
    "9\n00:00:05,000 --> 00:00:06,000\nBye.\n";

TEST_F(SubtitlesSelectorTest, BothTabsListTheModesWithPlainTextFirst) {
  const std::vector<std::string> labels = {"按普通文本处理", "保留字幕结构", "只保留字幕文字"};
  for (const tk::Frame* tab : {&ui().tab_files, &ui().tab_text}) {
    SCOPED_TRACE(tab->path());
    const Selector s = selector_of(*interp, *tab);
    // "readonly" lets the user pick from the list but not type, so no other text can be entered by
    // hand.
    EXPECT_EQ(option(s.cb, "-state"), "readonly");
    std::vector<std::string> shown;
    for (const tk::Obj& v : interp->list_elements(s.cb.cget("-values"))) shown.push_back(v.str());
    EXPECT_EQ(shown, labels);
    EXPECT_EQ(s.var.get(), labels[0]);
    EXPECT_EQ(option(tk::Widget(*interp, tab->path() + ".options.subtitles_label"), "-text"), "字幕处理：");
  }
  // Each tab needs a variable of its own; with a shared one, a choice in one tab would change the
  // other.
  EXPECT_NE(selector_of(*interp, ui().tab_files).var.name().str(),
            selector_of(*interp, ui().tab_text).var.name().str());
}

// The SRT sample loses its [music] cue, and cues 7 and 9 become 1 and 2; as a transcript it leaves
// three lines of words. The WebVTT sample, known by its first line, comes back unchanged with
// header and note in one mode, and as "Tom & Jerry" with the entity decoded in the other. Input
// without cues is cleaned as plain text even when a subtitle mode is chosen.
TEST_F(SubtitlesSelectorTest, TextTabTakesTheInputForASubtitleByItsContent) {
  select_tab(ui().tab_text);
  const Selector s = selector_of(*interp, ui().tab_text);
  const std::string vtt = "WEBVTT\n\nNOTE kept\n\n00:01.000 --> 00:02.000\nTom &amp; Jerry\n";
  const struct {
    const char* name;
    std::string mode;
    std::string input;
    std::string expected;
  } cases[] = {
      {"plain: today's cleaning", "按普通文本处理", SRT, clean_text(SRT, {})},
      {"SRT kept valid", "保留字幕结构", SRT,
       "1\n00:00:01,000 --> 00:00:02,000\n<i>Hello\nworld\n\n2\n00:00:05,000 --> 00:00:06,000\nBye\n"},
      {"SRT transcript", "只保留字幕文字", SRT, "Hello\nworld\nBye\n"},
      {"WebVTT by its signature", "只保留字幕文字", vtt, "Tom & Jerry\n"},
      {"WebVTT kept valid", "保留字幕结构", vtt, vtt},
      {"no cues: plain text", "保留字幕结构", "a,  b\n\nc\n", clean_text("a,  b\n\nc\n", {})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    s.var.set(c.mode);
    // The other tab's selector must not count.
    selector_of(*interp, ui().tab_files).var.set(c.mode == "按普通文本处理" ? "保留字幕结构" : "按普通文本处理");
    set_text(ui().txt_in, c.input);
    invoke_button(ui().tab_text, "去除 →");
    EXPECT_EQ(ui().txt_out.get_all(), c.expected);
  }
}

// Both files hold the same subtitle text, so any difference between the results comes from the
// extension: the mode applies to ep1.srt, while notes.txt is cleaned as plain text. The other tab
// is set to a different mode to show that it does not count.
TEST_F(SubtitlesSelectorTest, FilesTabCleansSubtitleFilesByTheMode) {
  TempDir tmp;
  // Resolved first, because the summary line in the log is compared with this folder as text.
  const fs::path f = real_path(tmp.path());
  add_files({write_file(f / "ep1.srt", SRT), write_file(f / "notes.txt", SRT)});
  selector_of(*interp, ui().tab_files).var.set("只保留字幕文字");
  selector_of(*interp, ui().tab_text).var.set("按普通文本处理");
  // Anything logged while the files were added is left out of the comparison below.
  const size_t lines_before = log_lines().size();

  process_files();

  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(lines_before), lines.end()),
            (std::vector<std::string>{"[OK] ep1.srt (read:utf-8-sig) -> ep1_clean.txt (write:utf-8)",
                                      "[OK] notes.txt (read:utf-8-sig) -> notes_clean.txt (write:utf-8)",
                                      "[完成] 成功 2 个，失败 0 个。输出目录：" + path_to_utf8(f)}));
  EXPECT_EQ(read_bytes(f / "ep1_clean.txt"), native_line_ends("Hello\nworld\nBye\n"));
  EXPECT_EQ(read_bytes(f / "notes_clean.txt"), native_line_ends(clean_text(SRT, {}))) << ".txt is always plain text";
  // The transcript takes the place of a cleaned .srt; the two are not written side by side.
  EXPECT_FALSE(fs::exists(f / "ep1_clean.srt"));
}

}  // namespace
}  // namespace prevadel::testing
