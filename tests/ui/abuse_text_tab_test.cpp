// The text paste tab against hostile input: pasted text full of Tcl syntax,
// NUL characters and characters beyond the BMP, and every file of the hostile
// tree imported, cleaned and exported into a directory with a hostile name.
// Text must cross the Tcl boundary unchanged in both directions, and nothing
// in a text or a name may be evaluated.
#include "abuse_support.h"
#include "app_fixture.h"
#include "hostile_tree.h"
#include "cleaning/cleaning.h"
#include "files/display_text.h"
#include "files/file_batch.h"
#include "platform/platform.h"
#include "files/text_decoding.h"

namespace prevadel::testing {
namespace {

namespace fs = std::filesystem;
using prevadel_abuse::FileCase;
using prevadel_abuse::Outcome;

class AbuseTextTabTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    select_tab(ui().tab_text);
    pump();
  }
};

struct PasteCase {
  const char* name;
  std::string text;
};

TEST_F(AbuseTextTabTest, PastedTextCrossesTheTclBoundaryUnchanged) {
  using namespace std::string_literals;
  std::string many_lines;
  for (int i = 0; i < 500; ++i) {
    many_lines += std::to_string(i) + "\n00:00:01,000 --> 00:00:02,500\n[music] Hello,  world. {" +
                  std::to_string(i) + "} $x [exec touch PWNED]\n你好，世界！😀\t\tOK\n\n";
  }
  const PasteCase cases[] = {
      {"tcl syntax", "[exec touch PWNED] $env(HOME) ${x} {unbalanced \\ \"q\" ; \\n \\u0041 [a]"},
      {"unbalanced braces and quotes", "}}{ \" {{ \\{ [list a b] \"[exec touch PWNED]\""},
      {"nul characters", "a\0b [x]\0 c。\0"s},
      {"beyond the BMP", "😀🎬 𠀀𪚥 [笑] 好！！！真的？？ 🇨🇳"},
      {"percent fields", "%W %D %x %% [%s]"},
      {"many lines", many_lines},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_text(ui().txt_in, c.text);
    EXPECT_EQ(prevadel_abuse::first_difference(ui().txt_in.get_all(), c.text), "")
        << "the input box changed the text";
    invoke_button(ui().tab_text, "去除 →");
    const std::string want = clean_text(c.text, CleaningOptions{});
    EXPECT_EQ(prevadel_abuse::first_difference(ui().txt_out.get_all(), want), "");
    invoke_button(ui().tab_text, "复制结果");
    // Read back by another program, as any paste elsewhere would.
    const std::string pasted = system_clipboard();
    EXPECT_EQ(prevadel_abuse::first_difference(pasted, want), "");
  }
  for (const auto& call : dialogs->calls) {
    if (call.title != "已复制") ADD_FAILURE() << "unexpected box " << call.title << ": " << call.text;
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
}

// Each file of the tree through "从TXT导入到输入框", "去除 →" and "导出结果"
// into an export directory whose name is Tcl and shell syntax.
TEST_F(AbuseTextTabTest, EveryHostileFileImportsCleansAndExports) {
  prevadel_abuse::ScratchDir scratch;
  const fs::path src = real_path(scratch.path()) / "src";
  const fs::path export_dir = real_path(scratch.path()) / "export [exec touch PWNED] {x $HOME";
  fs::create_directories(src);
  const bool with_unreadable = prevadel_abuse::build_hostile_tree(src);
  const auto before = prevadel_abuse::list_tree(src);
  ui().text_output_dir_var.set(path_to_utf8(export_dir));

  std::vector<std::string> want_exports;
  std::string earlier_input;
  for (const FileCase& c : prevadel_abuse::searched_cases(with_unreadable)) {
    SCOPED_TRACE(c.name);
    const fs::path path =
        c.name == prevadel_abuse::nested_case().name ? src / "dir.txt" / path_from_utf8(c.name) : src / path_from_utf8(c.name);
    dialogs->calls.clear();
    dialogs->file_answers.push_back(path);
    invoke_button(ui().tab_text, "从TXT导入到输入框");
    if (c.outcome == Outcome::fail) {
      ASSERT_EQ(dialogs->calls.size(), 2u);  // the file dialog, then the error box
      EXPECT_EQ(dialogs->calls[1].kind, "error");
      EXPECT_EQ(dialogs->calls[1].title, "读取失败");
      EXPECT_EQ(dialogs->calls[1].text.rfind(path_to_utf8(path) + "\n", 0), 0u) << dialogs->calls[1].text;
      EXPECT_GT(dialogs->calls[1].text.size(), path_to_utf8(path).size() + 1) << "no reason given";
      EXPECT_EQ(ui().txt_in.get_all(), earlier_input);
      continue;
    }
    const std::string text = decode_text_smart(c.bytes).text;
    ASSERT_EQ(dialogs->calls.size(), 1u) << dialogs->calls.back().title << ": " << dialogs->calls.back().text;
    EXPECT_EQ(ui().txt_in.get_all(), text);
    EXPECT_NE(log_text().find("[文本导入] " + display_text(c.name) + " (read:" + std::string(c.encoding) + ")\n"),
              std::string::npos)
        << log_text();
    earlier_input = text;

    invoke_button(ui().tab_text, "去除 →");
    const std::string cleaned = clean_text(text, CleaningOptions{});
    if (cleaned.empty()) continue;  // nothing to export (a hint box, tested elsewhere)
    EXPECT_EQ(ui().txt_out.get_all(), cleaned);

    dialogs->calls.clear();
    invoke_button(ui().tab_text, "导出结果");
    const std::string name = path_stem(path_from_utf8(c.name)) + "_clean.txt";
    const fs::path exported = export_dir / path_from_utf8(name);
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].title, "导出完成");
    EXPECT_EQ(dialogs->calls[0].text, "已导出：" + path_display_text(exported));
    EXPECT_EQ(prevadel_abuse::read_bytes(exported), cleaned);
    want_exports.push_back(name);
  }

  std::vector<std::string> got_exports;
  for (const auto& [name, info] : prevadel_abuse::list_tree(export_dir)) got_exports.push_back(name);
  std::sort(want_exports.begin(), want_exports.end());
  EXPECT_EQ(got_exports, want_exports);
  EXPECT_EQ(prevadel_abuse::diff_listings(before, prevadel_abuse::list_tree(src)), "");
  EXPECT_TRUE(prevadel_abuse::find_named(scratch.path(), "PWNED").empty());
  EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
}

}  // namespace
}  // namespace prevadel::testing
