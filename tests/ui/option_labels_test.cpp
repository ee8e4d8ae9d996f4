// The selector labels of the cleaning options: their texts and order, the
// map to the core's enums and the fall-backs for a text that is no label.
#include "ui/option_labels.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cleaning/clean_text_reference.h"
#include "cleaning/cleaning.h"

namespace prevadel {
namespace {

// Pins the labels of the rule and break-mark selectors and ties them to the core's enums, without
// opening a window. The tests move from the tables themselves to the lookups in both directions,
// then to texts that match no label. The last test carries such texts through to cleaned output,
// where clean_text and clean_text_reference must both give the expected result.
TEST(OptionLabels, RowsAndLabelsInTableOrder) {
  // An assertion, as the lines below index the table and must not run past a shorter one.
  ASSERT_EQ(rule_choices().size(), 3u);
  EXPECT_EQ(rule_choices()[0].label, "去除所有 [ ... ]（含括号）");
  EXPECT_EQ(rule_choices()[0].rule, BracketRule::all_spans);
  EXPECT_EQ(rule_choices()[1].label, "仅去除时间标记 [...1.7s]（以...开头）");
  EXPECT_EQ(rule_choices()[1].rule, BracketRule::time_marks);
  EXPECT_EQ(rule_choices()[2].label, "去除所有括号内容（[] 【】 () （））");
  EXPECT_EQ(rule_choices()[2].rule, BracketRule::all_brackets);
  // The literals above pin the wording; this holds the named constants to the same texts and
  // order.
  EXPECT_EQ(rule_labels(), (std::vector<std::string>{std::string(RULE_ALL_LABEL), std::string(RULE_MARKS_LABEL),
                                                     std::string(RULE_BRACKETS_LABEL)}));

  ASSERT_EQ(break_mark_choices().size(), 2u);
  EXPECT_EQ(break_mark_choices()[0].label, "句末标点（。！？.!?）");
  EXPECT_EQ(break_mark_choices()[0].marks, BreakMarks::sentence_end);
  EXPECT_EQ(break_mark_choices()[1].label, "常用标点（，。！？；：,.!?;:）");
  EXPECT_EQ(break_mark_choices()[1].marks, BreakMarks::common);
  EXPECT_EQ(break_mark_labels(),
            (std::vector<std::string>{std::string(MODE_END_LABEL), std::string(MODE_COMMON_LABEL)}));

  // The core's tables list the same values in the same order.
  for (std::size_t i = 0; i < rule_choices().size(); ++i) EXPECT_EQ(rule_choices()[i].rule, bracket_rules()[i].rule);
  for (std::size_t i = 0; i < break_mark_choices().size(); ++i)
    EXPECT_EQ(break_mark_choices()[i].marks, break_mark_sets()[i].set);
}

// Checks each row in both directions, so two rows sharing a label but not a value would fail.
TEST(OptionLabels, LabelsMapBothWays) {
  for (const RuleChoice& row : rule_choices()) {
    EXPECT_EQ(rule_from_label(row.label), row.rule) << row.label;
    EXPECT_EQ(label_of(row.rule), row.label);
  }
  for (const BreakMarksChoice& row : break_mark_choices()) {
    EXPECT_EQ(break_marks_from_label(row.label), row.marks) << row.label;
    EXPECT_EQ(label_of(row.marks), row.label);
  }
  const CleaningOptions defaults;
  EXPECT_EQ(label_of(defaults.rule), RULE_ALL_LABEL);
  // The default set is the common one, whereas an unknown label gives the sentence-end set: the
  // fall-back is not the default here.
  EXPECT_EQ(label_of(defaults.break_marks), MODE_COMMON_LABEL);
}

TEST(OptionLabels, RuleFallsBackToRemoveAll) {
  // Matching is exact: a shortened label falls back, and so does the full time-mark label with one
  // blank added at its end.
  for (std::string_view other : {"", "去除所有", "仅去除时间标记 [...1.7s]（以...开头） ", "all"})
    EXPECT_EQ(rule_from_label(other), BracketRule::all_spans) << other;
}

TEST(OptionLabels, BreakMarksFallBackToSentenceEnds) {
  // The second text is the start of the common label and still gives the sentence-end set, so the
  // beginning of a label is not enough.
  for (std::string_view other : {"", "常用标点", "common", "句末标点（。！？.!?） "})
    EXPECT_EQ(break_marks_from_label(other), BreakMarks::sentence_end) << other;
}

// An unknown rule label removes every span; an unknown mode label breaks at
// the sentence-end marks only.
TEST(OptionLabels, UnknownLabelsFallBackInTheCleaning) {
  // Row 1: both spans go, and the two blanks between the words stay because squeezing is off. Row
  // 2: the text breaks at 。 and ! only, which are removed, while both commas stay, so it gives
  // three lines. Row 3: only the full stop breaks, and it is kept, so "a;b: c.d" becomes "a;b: c."
  // and "d".
  struct Case {
    const char* input;
    std::string_view rule;
    bool squeeze;
    bool brk;
    std::string_view mode;
    bool remove;
    const char* expected;
  } const cases[] = {
      {"[music] Hello [...1.7s] world", "去除所有", false, false, MODE_COMMON_LABEL, true, "Hello  world\n"},
      {"你好，世界。Hi, there! OK", RULE_ALL_LABEL, true, true, "常用标点", true, "你好，世界\nHi, there\nOK\n"},
      {"a;b: c.d", "去除所有", true, true, "常用标点", false, "a;b: c.\nd\n"},
  };
  for (const Case& c : cases) {
    CleaningOptions o;
    o.rule = rule_from_label(c.rule);
    o.squeeze_blanks = c.squeeze;
    o.break_lines = c.brk;
    o.break_marks = break_marks_from_label(c.mode);
    o.remove_break_marks = c.remove;
    EXPECT_EQ(clean_text(c.input, o), c.expected) << c.input << " (clean_text)";
    // The same expectation for the second engine, so the two cannot drift apart on these inputs.
    EXPECT_EQ(clean_text_reference(c.input, o), c.expected) << c.input << " (reference engine)";
  }
}

}  // namespace
}  // namespace prevadel
