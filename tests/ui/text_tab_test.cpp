// The text paste tab: layout, the option row, the click-anywhere selectors,
// "去除 →", "复制结果" and "清空".
#include <set>

#include "cleaning/cleaning.h"
#include "app_fixture.h"

namespace prevadel::testing {
namespace {

// Every test here begins with the text tab in front and its events pumped, so sizes, states and
// focus are read from a tab that is on show. Set-up and teardown mirror each other: the base class
// comes first on the way in and last on the way out.
class TextTabTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    select_tab(ui().tab_text);
    pump();
  }
  // Unposting goes through Tcl's catch, so an error for one selector stops neither the other one
  // nor the base teardown.
  void TearDown() override {
    // A posted list holds a global grab; let it go before the window does.
    for (const tk::Combobox* cb : {&ui().cb_text_rule, &ui().cb_text_break_marks})
      tcl({"catch", tk::Obj::list({"ttk::combobox::Unpost", *cb})});
    AppTest::TearDown();
  }
  // Returns Tcl's own "0" or "1". Ttk creates the popdown window when a list is first posted, so a
  // list that was never opened has no such window. That counts as "0" here, because winfo ismapped
  // raises an error for a path that does not exist.
  std::string popdown_mapped(const tk::Combobox& cb) {
    std::string popdown = cb.path() + ".popdown";
    if (tcl({"winfo", "exists", popdown}) != "1") return "0";
    return tcl({"winfo", "ismapped", popdown});
  }
};

// Where one widget must sit. Padding is kept as Tcl reports it: "0 10" is left then right, and a
// single "0" stands for both sides.
struct GridCase {
  const char* kind_class;
  const char* text;
  int row;
  int column;
  const char* padx;
  const char* sticky;
};

// Widgets are looked up by class and visible text. Row and column count within the widget's own
// parent frame, which is why three cases share row 0, column 0. The gaps in the column numbers are
// filled by the two selectors and the directory entry, checked further down.
TEST_F(TextTabTest, ToolbarAndExportRowLayout) {
  const GridCase cases[] = {
      {"TButton", "从TXT导入到输入框", 0, 0, "0 10", ""},
      {"TLabel", "去除规则：", 0, 1, "0", "w"},
      {"TButton", "去除 →", 0, 3, "0 6", ""},
      {"TButton", "复制结果", 0, 4, "0 6", ""},
      {"TButton", "导出结果", 0, 5, "0 6", ""},
      {"TButton", "清空", 0, 6, "0", ""},
      {"TLabel", "导出目录：", 0, 0, "0", "w"},
      {"TButton", "选择...", 0, 2, "0 6", ""},
      {"TButton", "恢复默认", 0, 3, "0", ""},
      {"TCheckbutton", "压缩多余空格", 0, 0, "0 10", ""},
      {"TCheckbutton", "按标点换行", 0, 1, "0 6", ""},
      {"TCheckbutton", "换行后去除标点", 0, 3, "0 10", ""},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.text);
    tk::Widget w = find_by_text(ui().tab_text, c.kind_class, c.text);
    // Stops the test at the first missing widget, since asking the grid about an empty path would
    // only hide the real cause.
    ASSERT_FALSE(w.empty());
    auto info = grid_info(w);
    EXPECT_EQ(info["-row"], std::to_string(c.row));
    EXPECT_EQ(info["-column"], std::to_string(c.column));
    EXPECT_EQ(info["-padx"], c.padx);
    EXPECT_EQ(info["-sticky"], c.sticky);
  }
  // The selectors carry no caption to search for, so they are reached through ui() and held by
  // pointer.
  struct SelectorCase {
    const tk::Widget* widget;
    int column;
    const char* padx;
  };
  for (const auto& c : {SelectorCase{&ui().cb_text_rule, 2, "6 10"}, SelectorCase{&ui().cb_text_break_marks, 2, "0 10"}}) {
    auto info = grid_info(*c.widget);
    EXPECT_EQ(info["-column"], std::to_string(c.column));
    EXPECT_EQ(info["-padx"], c.padx);
  }
  auto entry = grid_info(ui().ent_text_out);
  EXPECT_EQ(entry["-column"], "1");
  EXPECT_EQ(entry["-padx"], "6 8");
  EXPECT_EQ(entry["-sticky"], "ew");
  // Comparing variable names proves the entry is tied to the shared directory variable, not merely
  // showing the same text.
  EXPECT_EQ(option(ui().ent_text_out, "-textvariable"), ui().text_output_dir_var.name().str());
}

TEST_F(TextTabTest, RowsWeightsAndFrames) {
  EXPECT_EQ(grid_weight(ui().tab_text, "columnconfigure", 0), 1);
  // Rows 3 and 5 have equal weight and the others none, so extra height is split between the two
  // text boxes.
  for (int row = 0; row <= 5; ++row)
    EXPECT_EQ(grid_weight(ui().tab_text, "rowconfigure", row), (row == 3 || row == 5) ? 1 : 0) << "row " << row;
  // Row 4 is a gap in the numbering and must hold no widget.
  EXPECT_EQ(tcl({"grid", "slaves", ui().tab_text, "-row", 4}), "");

  struct RowCase {
    int row;
    const char* pady;
    const char* sticky;
    int stretch_column;  // -1: a labelled frame with a box inside
  };
  // The controls end at column 6 at the latest, so giving the weight to the empty column 40 keeps
  // rows 0 and 1 packed to the left. In row 2 the weight is on column 1, where the directory entry
  // sits with sticky "ew" and so grows with the window.
  const RowCase rows[] = {{0, "0", "ew", 40}, {1, "6 0", "ew", 40}, {2, "10 8", "ew", 1}, {3, "12 8", "nesw", -1},
                          {5, "0", "nesw", -1}};
  for (const RowCase& r : rows) {
    SCOPED_TRACE(r.row);
    // grid slaves returns a list. With one frame in the row, that list reads as the bare path; a
    // second widget there would make the path invalid.
    tk::Widget frame(*interp, tcl({"grid", "slaves", ui().tab_text, "-row", r.row}));
    auto info = grid_info(frame);
    EXPECT_EQ(info["-pady"], r.pady);
    EXPECT_EQ(info["-sticky"], r.sticky);
    if (r.stretch_column >= 0) {
      // Every column up to 40 is checked, so a stray weight on another column, which would take a
      // share of the spare width, fails too.
      for (int column = 0; column <= 40; ++column)
        EXPECT_EQ(grid_weight(frame, "columnconfigure", column), column == r.stretch_column ? 1 : 0);
    }
  }

  struct BoxCase {
    const tk::Text* box;
    const char* caption;
  };
  for (const BoxCase& b : {BoxCase{&ui().txt_in, "输入（支持右键粘贴 / Ctrl+V）"}, BoxCase{&ui().txt_out, "输出（支持右键复制）"}}) {
    SCOPED_TRACE(b.caption);
    tk::Widget frame(*interp, tcl({"winfo", "parent", *b.box}));
    EXPECT_EQ(option(frame, "-text"), b.caption);
    EXPECT_EQ(option(frame, "-padding"), "10 8");
    EXPECT_EQ(option(*b.box, "-wrap"), "none");  // a long single line stays fast
    EXPECT_EQ(option(*b.box, "-state"), "normal");
    EXPECT_EQ(grid_info(*b.box)["-sticky"], "nesw");
    EXPECT_EQ(grid_weight(frame, "rowconfigure", 0), 1);
    EXPECT_EQ(grid_weight(frame, "columnconfigure", 0), 1);
    tk::Widget sb(*interp, frame.path() + ".scroll");
    EXPECT_EQ(grid_info(sb)["-column"], "1");
    EXPECT_EQ(grid_info(sb)["-sticky"], "ns");
    // Scrolling needs both links: the bar moves the box through yview, and the box reports its
    // position back through set.
    EXPECT_EQ(option(sb, "-command"), b.box->path() + " yview");
    EXPECT_EQ(option(*b.box, "-yscrollcommand"), sb.path() + " set");
  }
}

// The drop-down lists must hold the labels of the cleaning tables in the same order. "readonly"
// lets a user pick a label but not type one that the tables do not know.
TEST_F(TextTabTest, SelectorsListTheTablesReadOnly) {
  std::vector<std::string> rules, modes;
  for (const RuleChoice& r : prevadel::rule_choices()) rules.emplace_back(r.label);
  for (const BreakMarksChoice& m : prevadel::break_mark_choices()) modes.emplace_back(m.label);
  struct SelectorCase {
    const tk::Combobox* cb;
    const StringVarRef* var;
    std::vector<std::string> values;
  };
  for (const SelectorCase& c : {SelectorCase{&ui().cb_text_rule, &ui().text_rule_var, rules},
                                SelectorCase{&ui().cb_text_break_marks, &ui().text_break_marks_var, modes}}) {
    SCOPED_TRACE(c.cb->path());
    EXPECT_EQ(option(*c.cb, "-state"), "readonly");
    EXPECT_EQ(option(*c.cb, "-width"), "22");
    EXPECT_EQ(option(*c.cb, "-textvariable"), c.var->name().str());
    std::vector<std::string> shown;
    // Splitting as a Tcl list keeps a label with blanks in it as one element.
    for (const tk::Obj& v : interp->list_elements(c.cb->cget("-values"))) shown.push_back(v.str());
    EXPECT_EQ(shown, c.values);
  }
}

TEST_F(TextTabTest, BreakToggleGreysThePunctuationControlsKeepingTheirValues) {
  tk::Widget brk = find_by_text(ui().tab_text, "TCheckbutton", "按标点换行");
  // Both values are set beforehand so that they can be found unchanged after each toggle.
  ui().text_break_marks_var.set(std::string(MODE_END_LABEL));
  ui().text_remove_break_marks_var.set(false);
  struct Step {
    bool break_on;
    const char* mode_state;
    const char* remove_state;
  };
  // The option starts switched on, so the first invoke turns it off and the second turns it on
  // again. The selector must come back as "readonly", because "normal" would let the user type
  // into it.
  for (const Step& s : {Step{false, "disabled", "disabled"}, Step{true, "readonly", "normal"}}) {
    brk.call({"invoke"});  // a user's toggle: the value flips, then the sync runs
    EXPECT_EQ(ui().text_break_lines_var.get(), s.break_on);
    EXPECT_EQ(option(ui().cb_text_break_marks, "-state"), s.mode_state);
    EXPECT_EQ(option(ui().chk_text_remove_break_marks, "-state"), s.remove_state);
    EXPECT_EQ(tcl({ui().cb_text_break_marks.path(), "get"}), MODE_END_LABEL);
    EXPECT_FALSE(ui().text_remove_break_marks_var.get());
  }
  // The file batch tab's own break option is another value.
  EXPECT_TRUE(ui().break_lines_var.get());
}

TEST_F(TextTabTest, ClickOnTheTextPartOfASelectorOpensItsList) {
  // Position 5,5 is near the top left corner, over the text and away from the arrow at the right
  // end.
  click(ui().cb_text_rule, "<Button-1>", 5, 5);
  pump();
  EXPECT_EQ(popdown_mapped(ui().cb_text_rule), "1");
  EXPECT_EQ(tcl({ui().cb_text_rule.path(), "instate", "pressed"}), "1");
  // The list is closed without a choice, so the selector must still show the label it had before.
  tcl({"ttk::combobox::Unpost", ui().cb_text_rule});
  EXPECT_EQ(tcl({ui().cb_text_rule.path(), "get"}), RULE_ALL_LABEL);
}

TEST_F(TextTabTest, ClickOnADisabledSelectorOnlyMovesTheFocus) {
  find_by_text(ui().tab_text, "TCheckbutton", "按标点换行").call({"invoke"});
  // The click proves nothing unless the selector really is disabled, so the test stops here
  // otherwise.
  ASSERT_EQ(option(ui().cb_text_break_marks, "-state"), "disabled");
  click(ui().cb_text_break_marks, "<Button-1>", 5, 5);
  pump();
  EXPECT_EQ(popdown_mapped(ui().cb_text_break_marks), "0");
  EXPECT_EQ(tcl({"focus"}), ui().cb_text_break_marks.path());
}

// One full set of the tab's options. The mode and rule are held as the labels the selectors show,
// and the test turns them into option values.
struct CleanCase {
  const char* name;
  std::string input;
  bool squeeze;
  bool punct_break;
  std::string_view mode;
  bool remove;
  std::string_view rule;
};

// The expected text comes from clean_text itself, so this checks that the button passes the right
// options and input, not the cleaning rules. The input mixes bracket spans, repeated blanks, marks
// of both scripts and a second line, so that each option has something to act on.
TEST_F(TextTabTest, CleanReadsTheTabsOptionsAfreshEachTime) {
  const std::string input = "[...1.2s] 你好，世界。  Hello,   world! [note] 😀 end\nsecond   line";
  // "marks_only" differs from "defaults" in the rule alone, "no_break" in line breaking alone, and
  // "no_squeeze" differs from "no_break" in squeezing alone. "sentence_end_keep_punct" changes the
  // mode and the removal of marks together.
  const CleanCase cases[] = {
      {"defaults", input, true, true, MODE_COMMON_LABEL, true, RULE_ALL_LABEL},
      {"marks_only", input, true, true, MODE_COMMON_LABEL, true, RULE_MARKS_LABEL},
      {"no_break", input, true, false, MODE_COMMON_LABEL, true, RULE_ALL_LABEL},
      {"sentence_end_keep_punct", input, true, true, MODE_END_LABEL, false, RULE_ALL_LABEL},
      {"no_squeeze", input, false, false, MODE_COMMON_LABEL, true, RULE_ALL_LABEL},
  };
  std::set<std::string> outputs;
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.name);
    ui().text_squeeze_blanks_var.set(c.squeeze);
    ui().text_break_lines_var.set(c.punct_break);
    ui().text_break_marks_var.set(c.mode);
    ui().text_remove_break_marks_var.set(c.remove);
    ui().text_rule_var.set(c.rule);
    // The other tab's options must not count.
    ui().rule_var.set(c.rule == RULE_ALL_LABEL ? RULE_MARKS_LABEL : RULE_ALL_LABEL);
    ui().squeeze_blanks_var.set(!c.squeeze);
    set_text(ui().txt_in, c.input);
    invoke_button(ui().tab_text, "去除 →");
    CleaningOptions expected_options{rule_from_label(c.rule), c.squeeze, c.punct_break, break_marks_from_label(c.mode), c.remove};
    std::string expected = clean_text(c.input, expected_options);
    EXPECT_EQ(ui().txt_out.get_all(), expected);
    // back() needs a non-empty string, so this has to stop the test. The next two checks then ask
    // for exactly one final line feed.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(expected.back(), '\n');
    EXPECT_NE(expected.substr(0, expected.size() - 1).back(), '\n');
    outputs.insert(expected);
  }
  // Each option set gives its own result, so a wrong option read would show.
  EXPECT_EQ(outputs.size(), std::size(cases));
  // Nothing is cleared inside the loop, so this covers every round: a successful clean opens no
  // box and writes no log line.
  EXPECT_TRUE(dialogs->calls.empty());
  EXPECT_EQ(log_text(), "");
}

TEST_F(TextTabTest, CleanOfWhiteSpaceOnlyInputHintsAndKeepsTheOutput) {
  // The last input holds an ideographic space and a no-break space, so blanks beyond ASCII must
  // count as empty input too.
  const char* inputs[] = {"", "   \n\n  ", "\t　\u00a0\n"};
  for (const char* input : inputs) {
    SCOPED_TRACE(input);
    // Cleared for each input, so that the count of one below belongs to this round.
    dialogs->calls.clear();
    set_text(ui().txt_out, "earlier result\n");
    set_text(ui().txt_in, input);
    invoke_button(ui().tab_text, "去除 →");
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "info");
    EXPECT_EQ(dialogs->calls[0].title, "提示");
    EXPECT_EQ(dialogs->calls[0].text, "输入为空。请粘贴文本或导入 TXT。");
    EXPECT_EQ(ui().txt_out.get_all(), "earlier result\n");
  }
}

// The counterpart of the blank input test: this text is not blank, so it is cleaned, and the empty
// result replaces the earlier output. The line feeds between the spans must go as well.
TEST_F(TextTabTest, InputOfOnlyBracketSpansGivesAnEmptyOutputAndNoMessage) {
  set_text(ui().txt_out, "earlier result\n");
  set_text(ui().txt_in, "[a]\n[...1.7s]\n[第01集 {v2}]");
  invoke_button(ui().tab_text, "去除 →");
  EXPECT_EQ(ui().txt_out.get_all(), "");
  EXPECT_TRUE(dialogs->calls.empty());
}

// When copied is false, the clipboard must keep its old text and no box may open.
struct CopyCase {
  const char* name;
  std::string output;
  bool copied;
};

TEST_F(TextTabTest, CopyPutsTheOutputBoxTextOnTheClipboard) {
  // A lone blank still counts as output; only an empty box is refused. "-displayof ." is also an
  // option of Tcl's clipboard command, so the text must not be read as one.
  const CopyCase cases[] = {
      {"cleaned_with_final_break", "line one\nline two\n", true},
      {"single_blank", " ", true},
      {"edited_by_hand_no_final_break", "手改的 😀 [x] {y} $z", true},
      {"looks_like_an_option", "-displayof .\n", true},
      {"large_with_emoji", [] {
         // Grows to at least 200000 bytes. Each line starts with its own number, so a lost or
         // swapped piece changes the text.
         std::string big;
         for (int i = 0; big.size() < 200000; ++i) big += std::to_string(i) + " 😀 第一句 [x] {y} $z\n";
         return big;
       }(), true},
      {"empty_box_does_nothing", "", false},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // append adds to what is there, so the clear comes first; "before" then shows whether the
    // button touched the clipboard.
    tcl({"clipboard", "clear"});
    tcl({"clipboard", "append", "before"});
    dialogs->calls.clear();
    std::string at_box_time;
    // What other applications get, read while the box is open.
    dialogs->on_box = [&](const ScriptedDialogs::Call&) { at_box_time = system_clipboard(); };
    set_text(ui().txt_out, c.output);
    invoke_button(ui().tab_text, "复制结果");
    if (c.copied) {
      // Compared inside EXPECT_TRUE, so a mismatch in the large case does not print both texts.
      // The expected text is converted first, as the system clipboard uses the platform's line
      // ends.
      EXPECT_TRUE(at_box_time == native_line_ends(c.output)) << "the system clipboard differs";
      ASSERT_EQ(dialogs->calls.size(), 1u);
      EXPECT_EQ(dialogs->calls[0].title, "已复制");
      EXPECT_EQ(dialogs->calls[0].text, "输出内容已复制到剪贴板。");
    } else {
      EXPECT_EQ(clipboard(), "before");
      EXPECT_TRUE(dialogs->calls.empty());
    }
  }
}

TEST_F(TextTabTest, ClearEmptiesBothBoxesAndForgetsTheImportOnly) {
  TempDir dir;
  std::filesystem::path file = dir.write("a.srt", "[x] text\n");
  // The answer must be queued before the import button asks for a file.
  dialogs->file_answers.push_back(file);
  invoke_button(ui().tab_text, "从TXT导入到输入框");
  ASSERT_TRUE(app->text_tab().imported_file().has_value());
  invoke_button(ui().tab_text, "去除 →");
  ui().text_output_dir_var.set("/somewhere/else");
  ui().text_squeeze_blanks_var.set(false);
  // A snapshot is compared instead of an empty log, so lines from the import and the clean do not
  // matter.
  std::string log_before = log_text();
  dialogs->calls.clear();

  invoke_button(ui().tab_text, "清空");
  EXPECT_EQ(ui().txt_in.get_all(), "");
  EXPECT_EQ(ui().txt_out.get_all(), "");
  EXPECT_FALSE(app->text_tab().imported_file().has_value());
  EXPECT_EQ(ui().text_output_dir_var.get(), "/somewhere/else");
  EXPECT_FALSE(ui().text_squeeze_blanks_var.get());
  EXPECT_EQ(log_text(), log_before);
  EXPECT_TRUE(dialogs->calls.empty());
}

// The new size leaves 200 px to spare each way. The height is split 100 and 100 between the two
// equally weighted rows, while the whole 200 px of width goes to the directory entry.
TEST_F(TextTabTest, SpareHeightGoesToBothBoxesEquallyAndSpareWidthToTheEntry) {
#ifdef _WIN32
  // The weights checked here are the same code on every platform.
  GTEST_SKIP() << "under Wine + Xvfb (no window manager) the window stops some 50 px short of a size asked with "
                  "wm geometry, and Wine's X11 driver fails when the window goes while that resize is pending";
#endif
  auto size = [&](const tk::Widget& w, const char* what) { return std::stoi(tcl({"winfo", what, w})); };
  tk::Widget in_frame(*interp, tcl({"winfo", "parent", ui().txt_in}));
  tk::Widget out_frame(*interp, tcl({"winfo", "parent", ui().txt_out}));
  tk::Widget clear = find_by_text(ui().tab_text, "TButton", "清空");
  int in_h = size(in_frame, "height"), out_h = size(out_frame, "height");
  int entry_w = size(ui().ent_text_out, "width");
  int clear_x = size(clear, "x");
  int cb_w = size(ui().cb_text_break_marks, "width");
  // If the window manager refuses the size, the differences below mean nothing, so the test stops.
  ASSERT_TRUE(resize_window(1180, 880)) << "the window did not take the size asked";
  EXPECT_EQ(size(in_frame, "height") - in_h, 100);
  EXPECT_EQ(size(out_frame, "height") - out_h, 100);
  EXPECT_EQ(size(ui().ent_text_out, "width") - entry_w, 200);
  // The toolbar's spare width lands in an empty column to the right, so its last button stays put.
  EXPECT_EQ(size(clear, "x"), clear_x);
  EXPECT_EQ(size(ui().cb_text_break_marks, "width"), cb_w);
}

}  // namespace
}  // namespace prevadel::testing
