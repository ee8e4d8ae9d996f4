// The third rule and "数字中不断行" in both tabs' option rows, the live
// preview of the text paste tab (count line and marks after the debounce) and
// the file batch tab's preview window.

#include <chrono>
#include <thread>

#include "cleaning/cleaning.h"
#include "files_test_support.h"
#include "ui/option_labels.h"

namespace prevadel::testing {
namespace {

// Acts on real Tk widgets as a user would, then compares label texts, tagged ranges and box
// contents with fixed strings or with a direct call of clean_text. The live preview is refreshed
// from the event loop after a delay, so a test that changes the input or an option calls
// pump_past_debounce before it reads preview_line or tagged. The file preview tests select a row,
// invoke the tree menu's entry and look for the .file_preview window or an error box.
class CleaningPreviewTest : public FilesTabTest {
 protected:
  TempDir tmp;
  // Initialised from tmp, so it must stay declared after it: members are constructed in
  // declaration order.
  const fs::path f = tmp.path();

  // Processes events until the preview's debounce has certainly passed.
  void pump_past_debounce() {
    // One pump runs only what is already due, and a timer still counting down is not. Pumping
    // every 10 ms for 400 ms lets it expire and its script run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    while (std::chrono::steady_clock::now() < until) {
      pump();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Runs whatever came due during the last sleep.
    pump();
  }

  // Types `text` at the end of the input box, as a keyboard or paste would.
  void type(std::string_view text) { ui().txt_in.call({"insert", "end", text}); }

  // The texts that `tag` covers in `box`, range by range.
  std::vector<std::string> tagged(const tk::Text& box, std::string_view tag) {
    std::vector<std::string> out;
    // Tk returns a flat list of start and end indices in turn. Two ranges give four elements, so
    // the loop below takes the pairs at 0 and 2; an unused tag gives an empty list and no texts.
    std::vector<tk::Obj> ranges = interp->list_elements(box.call({"tag", "ranges", tag}));
    for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
      out.push_back(box.call({"get", ranges[i], ranges[i + 1]}).str());
    return out;
  }

  std::string preview_line() { return tcl({".outer.nb.text.input.preview", "cget", "-text"}); }

  // Window holds no member for this check box, so it is reached by its path, which has the same
  // ending below either tab.
  tk::Checkbutton keep_numbers_check(const tk::Frame& tab) {
    return tk::Checkbutton(*interp, tab.path() + ".options.keep_numbers");
  }
};

TEST_F(CleaningPreviewTest, RuleSelectorsListThreeRulesInOrder) {
  const std::vector<std::string> want = {std::string(RULE_ALL_LABEL), std::string(RULE_MARKS_LABEL),
                                         "去除所有括号内容（[] 【】 () （））"};
  for (const tk::Combobox* cb : {&ui().cb_rule, &ui().cb_text_rule}) {
    std::vector<std::string> values;
    for (const tk::Obj& v : interp->list_elements(cb->cget("-values"))) values.push_back(v.str());
    EXPECT_EQ(values, want) << cb->path();
  }
  EXPECT_EQ(ui().rule_var.get(), RULE_ALL_LABEL) << "the default stays";
}

TEST_F(CleaningPreviewTest, KeepNumbersFollowsTheBreakInBothTabs) {
  struct TabCase {
    const tk::Frame* tab;
    const tk::Checkbutton* brk;
  };
  for (const TabCase& t : {TabCase{&ui().tab_files, &ui().chk_break_lines},
                           TabCase{&ui().tab_text, &ui().chk_text_break_lines}}) {
    SCOPED_TRACE(t.tab->path());
    const tk::Checkbutton keep = keep_numbers_check(*t.tab);
    EXPECT_EQ(option(keep, "-text"), "数字中不断行");
    EXPECT_EQ(grid_info(keep)["-column"], "4");
    // The variable is found through the control itself, so the test reads what the check box
    // really shows.
    const BoolVarRef var(*interp, keep.cget("-variable"));
    EXPECT_FALSE(var.get()) << "off by default";
    EXPECT_EQ(option(keep, "-state"), "normal");
    set_check(*t.brk, false);
    EXPECT_EQ(option(keep, "-state"), "disabled");
    set_check(*t.brk, true);
    EXPECT_EQ(option(keep, "-state"), "normal");
  }
}

TEST_F(CleaningPreviewTest, TextTabCleansWithTheNewOptions) {
  select_tab(ui().tab_text);
  const std::string input = "【音乐】价格 3.5 元，时间 10:30。(笑)";
  ui().text_rule_var.set(label_of(BracketRule::all_brackets));
  set_check(keep_numbers_check(ui().tab_text), true);
  set_text(ui().txt_in, input);
  invoke_button(ui().tab_text, "去除 →");
  CleaningOptions o;
  o.rule = BracketRule::all_brackets;
  o.keep_numbers = true;
  EXPECT_EQ(ui().txt_out.get_all(), clean_text(input, o));
  // The literal pins the result apart from clean_text: both bracket spans go, the lines end at ，
  // and 。, and 3.5 and 10:30 stay whole.
  EXPECT_EQ(ui().txt_out.get_all(), "价格 3.5 元\n时间 10:30\n");
}

// Characters beyond the BMP (an emoji, CJK Extension B) before the spans
// must not shift the marks: the box counts each as two.
TEST_F(CleaningPreviewTest, LivePreviewMarksSpansAndBreaksAfterTyping) {
  select_tab(ui().tab_text);
  pump();
  EXPECT_EQ(preview_line(), "");
  type("😀𠀀[a]好，世界。");
  type("\n[...1s] ok😀!");
  // Nothing has run the event loop since the typing, so a delayed refresh cannot have happened
  // yet.
  EXPECT_EQ(preview_line(), "") << "nothing before the debounce";
  pump_past_debounce();
  // The spans are [a] and [...1s], the breaks ，, 。 and !. The dots inside [...1s] go with their
  // span and are not counted. The emoji and the Extension B character take two columns each, so
  // [a] starts at column 4, not 2.
  EXPECT_EQ(preview_line(), "将去除 2 处括号内容，在 3 处断行");
  EXPECT_EQ(tagged(ui().txt_in, "preview_removed"), (std::vector<std::string>{"[a]", "[...1s]"}));
  EXPECT_EQ(tagged(ui().txt_in, "preview_break"), (std::vector<std::string>{"，", "。", "!"}));
  EXPECT_EQ(ui().txt_in.get_all(), "😀𠀀[a]好，世界。\n[...1s] ok😀!") << "the marks change no text";

  // An option of the tab: the rule and the break.
  ui().text_rule_var.set(label_of(BracketRule::time_marks));
  set_check(ui().chk_text_break_lines, false);
  pump_past_debounce();
  // time_marks takes only [...1s] and leaves [a]; with breaking off no mark counts.
  EXPECT_EQ(preview_line(), "将去除 1 处括号内容，在 0 处断行");
  EXPECT_EQ(tagged(ui().txt_in, "preview_removed"), (std::vector<std::string>{"[...1s]"}));
  EXPECT_TRUE(tagged(ui().txt_in, "preview_break").empty());

  // Numbers kept whole are no break points.
  set_check(ui().chk_text_break_lines, true);
  // Must follow the line above: this check box is disabled while breaking is off, and a disabled
  // one ignores a click.
  set_check(keep_numbers_check(ui().tab_text), true);
  ui().text_rule_var.set(label_of(BracketRule::all_brackets));
  set_text(ui().txt_in, "（笑）3.5 元，10:30【音乐】");
  pump_past_debounce();
  EXPECT_EQ(preview_line(), "将去除 2 处括号内容，在 1 处断行");
  EXPECT_EQ(tagged(ui().txt_in, "preview_removed"), (std::vector<std::string>{"（笑）", "【音乐】"}));
  EXPECT_EQ(tagged(ui().txt_in, "preview_break"), (std::vector<std::string>{"，"}));

  // Clearing empties the line.
  invoke_button(ui().tab_text, "清空");
  pump_past_debounce();
  EXPECT_EQ(preview_line(), "");
  // An error in a timer or event script does not reach the call that pumped it, so it is looked
  // for here, after all the steps.
  EXPECT_TRUE(interp->background_errors().empty());
}

TEST_F(CleaningPreviewTest, PreviewWindowShowsTheFileBeforeAndAfter) {
  const std::string content = "【音乐】你好，世界。[x] 3.5 元\n";
  const fs::path file = write_file(f / "ep1.srt", content);
  add_files({write_file(f / "other.txt", "x\n"), file});
  // Drops what adding the files recorded, so the final check concerns the previews alone.
  dialogs->calls.clear();
  ui().rule_var.set(label_of(BracketRule::all_brackets));
  const std::vector<std::string> ids = row_ids();
  ASSERT_EQ(ids.size(), 2u);
  // Picks the second row, so a preview that took the first one regardless would show other.txt and
  // fail.
  ui().tree.call({"selection", "set", ids[1]});
  tcl({ui().tree_menu.path(), "invoke", "预览"});

  ASSERT_EQ(tcl({"winfo", "exists", ".file_preview"}), "1");
  const tk::Text before(*interp, ".file_preview.before.text");
  const tk::Text after(*interp, ".file_preview.after.text");
  CleaningOptions o;
  o.rule = BracketRule::all_brackets;
  EXPECT_EQ(before.get_all(), content.substr(0, content.size() - 1) + "\n");
  EXPECT_EQ(after.get_all(), clean_text(content, o));
  EXPECT_EQ(option(before, "-state"), "disabled");
  EXPECT_EQ(option(after, "-state"), "disabled");
  EXPECT_EQ(tagged(before, "preview_removed"), (std::vector<std::string>{"【音乐】", "[x]"}));
  EXPECT_NE(tcl({"wm", "title", ".file_preview"}).find("ep1.srt"), std::string::npos);

  // A double click on the other row opens that one instead.
  ui().tree.call({"see", ids[0]});
  // bbox is empty for a row that is not in view, so the scrolling has to take effect before it is
  // asked for.
  pump();
  const std::vector<tk::Obj> box = interp->list_elements(ui().tree.call({"bbox", ids[0]}));
  ASSERT_EQ(box.size(), 4u);
  const std::string x = std::to_string(std::stoi(box[0].str()) + 5);
  const std::string y = std::to_string(std::stoi(box[1].str()) + 3);
  // The binding's script with %x and %y filled in, as Tk runs it.
  const std::string script = tcl({"bind", ui().tree, "<Double-Button-1>"});
  // Tk evaluates binding scripts at global level, hence uplevel #0.
  tcl({"uplevel", "#0", tcl({"string", "map", tk::Obj::list({"%x", x, "%y", y}), script})});
  // The window path is the same as before, so a new wrapper on it reads what the box holds now.
  EXPECT_EQ(tk::Text(*interp, ".file_preview.before.text").get_all(), "x\n");
  EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(CleaningPreviewTest, UnreadableFileIsReportedInABox) {
  const fs::path file = write_file(f / "gone.txt", "x\n");
  add_files({file});
  dialogs->calls.clear();
  // Removed only after its row exists, so the failure comes when the preview reads the file.
  fs::remove(file);
  ui().tree.call({"selection", "set", row_ids()[0]});
  tcl({ui().tree_menu.path(), "invoke", "预览"});
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].kind, "error");
  EXPECT_NE(dialogs->calls[0].text.find("gone.txt"), std::string::npos) << dialogs->calls[0].text;
  EXPECT_EQ(tcl({"winfo", "exists", ".file_preview"}), "0");
}

}  // namespace
}  // namespace prevadel::testing
