// The cleaning pipeline's tables and lookups, and its behaviour as tables of
// {input, options, expected} rows run through clean_text and through the
// reference engine.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cleaning/clean_text_reference.h"
#include "cleaning/cleaning.h"
#include "cleaning/cleaning_preview.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace prevadel {
namespace {

enum Rule { ALL, MARKS, BRACKETS };
enum Mode { COMMON, END };

CleaningOptions make_options(Rule rule, bool squeeze, bool brk, Mode mode, bool remove) {
  CleaningOptions o;
  o.rule = rule == ALL ? BracketRule::all_spans : rule == MARKS ? BracketRule::time_marks : BracketRule::all_brackets;
  o.squeeze_blanks = squeeze;
  o.break_lines = brk;
  o.break_marks = mode == COMMON ? BreakMarks::common : BreakMarks::sentence_end;
  o.remove_break_marks = remove;
  return o;
}

struct Case {
  const char* input;
  Rule rule;
  bool squeeze;
  bool brk;
  Mode mode;
  bool remove;
  const char* expected;
};

// Runs every row through clean_text and the reference engine.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const CleaningOptions o = make_options(c.rule, c.squeeze, c.brk, c.mode, c.remove);
    SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\" rule " << c.rule << " squeeze "
                                    << c.squeeze << " break " << c.brk << " mode " << c.mode
                                    << " remove " << c.remove);
    EXPECT_EQ(clean_text(c.input, o), c.expected) << "clean_text";
    EXPECT_EQ(clean_text_reference(c.input, o), c.expected) << "reference engine";
  }
}

constexpr bool ON = true, OFF = false;

// ---------------------------------------------------------------- tables

TEST(CleaningTables, RowsInTableOrder) {
  ASSERT_EQ(bracket_rules().size(), 3u);
  EXPECT_EQ(bracket_rules()[0].rule, BracketRule::all_spans);
  EXPECT_EQ(bracket_rules()[0].pattern, R"(\[[^\]\n]*\])");
  EXPECT_EQ(bracket_rules()[1].rule, BracketRule::time_marks);
  EXPECT_EQ(bracket_rules()[1].pattern, R"(\[\.\.\.[^\]\n]*\])");
  EXPECT_EQ(bracket_rules()[2].rule, BracketRule::all_brackets);
  EXPECT_EQ(bracket_rules()[2].pattern, R"(\[[^\]\n]*\]|【[^】\n]*】|\([^)\n]*\)|（[^）\n]*）)");

  ASSERT_EQ(break_mark_sets().size(), 2u);
  EXPECT_EQ(break_mark_sets()[0].set, BreakMarks::sentence_end);
  EXPECT_EQ(break_mark_sets()[0].class_pattern, "[。！？.!?]+");
  EXPECT_EQ(break_mark_sets()[0].marks, U"。！？.!?");
  EXPECT_EQ(break_mark_sets()[1].set, BreakMarks::common);
  EXPECT_EQ(break_mark_sets()[1].class_pattern, "[，。！？；：,.!?;:]+");
  EXPECT_EQ(break_mark_sets()[1].marks, U"，。！？；：,.!?;:");
}

TEST(CleaningTables, BracketPrefixes) {
  EXPECT_EQ(bracket_prefix(BracketRule::all_spans), "");
  EXPECT_EQ(bracket_prefix(BracketRule::time_marks), "...");
  EXPECT_EQ(bracket_prefix(BracketRule::all_spans), bracket_rules()[0].prefix);
  EXPECT_EQ(bracket_prefix(BracketRule::time_marks), bracket_rules()[1].prefix);
}

// Each rule's pattern is one alternative per bracket kind: the opening mark,
// the prefix, a run of anything but the kind's closing mark and LF, the
// closing mark (the patterns write "[", "]" and "(" escaped).
TEST(CleaningTables, BracketPatternsFollowThePairs) {
  auto escape = [](std::string_view mark) {
    return mark == "[" || mark == "]" || mark == "(" || mark == ")" ? "\\" + std::string(mark) : std::string(mark);
  };
  for (const BracketRuleRow& row : bracket_rules()) {
    std::string pattern;
    for (const BracketPair& pair : bracket_pairs(row.rule)) {
      if (!pattern.empty()) pattern += "|";
      std::string prefix;
      for (char c : row.prefix) prefix += c == '.' ? "\\." : std::string(1, c);
      const std::string inner_close = pair.close == "]" ? "\\]" : std::string(pair.close);
      pattern += escape(pair.open) + prefix + "[^" + inner_close + "\\n]*" + escape(pair.close);
    }
    EXPECT_EQ(row.pattern, pattern);
  }
  ASSERT_EQ(bracket_pairs(BracketRule::all_brackets).size(), 4u);
  EXPECT_EQ(bracket_pairs(BracketRule::all_brackets)[1].open, "【");
  EXPECT_EQ(bracket_pairs(BracketRule::all_brackets)[3].close, "）");
  EXPECT_EQ(bracket_prefix(BracketRule::all_brackets), "");
}

TEST(CleaningTables, BreakPatternsAndMarks) {
  EXPECT_EQ(break_mark_sets()[1].break_pattern, R"(([，。！？；：,.!?;:]+)\s*)");
  EXPECT_EQ(break_marks(BreakMarks::common), U"，。！？；：,.!?;:");
  EXPECT_EQ(break_mark_sets()[0].break_pattern, R"(([。！？.!?]+)\s*)");
  EXPECT_EQ(break_marks(BreakMarks::sentence_end), U"。！？.!?");
  // Each break pattern is its class as group 1, then the white space after it.
  for (const BreakMarksRow& row : break_mark_sets())
    EXPECT_EQ(row.break_pattern, "(" + std::string(row.class_pattern) + ")\\s*");
}

// ------------------------------------------------------------ white space

TEST(CleaningWhiteSpace, SetBoundaries) {
  struct {
    char32_t c;
    bool white;
  } const cases[] = {
      {0x08, false},   {0x09, true},    {0x0A, true},    {0x0D, true},   {0x0E, false},
      {0x1B, false},   {0x1C, true},    {0x1F, true},    {0x20, true},   {0x21, false},
      {0x84, false},   {0x85, true},    {0x86, false},   {0x9F, false},  {0xA0, true},
      {0x167F, false}, {0x1680, true},  {0x180E, false}, {0x1FFF, false}, {0x2000, true},
      {0x200A, true},  {0x200B, false}, {0x2027, false}, {0x2028, true}, {0x2029, true},
      {0x202E, false}, {0x202F, true},  {0x205F, true},  {0x2060, false}, {0x3000, true},
      {0x3001, false}, {0xFEFF, false}, {0x10000, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_white_space(c.c), c.white) << std::hex << unsigned(c.c);
}

std::string utf8(char32_t c) {
  std::string s;
  unicode::append(s, c);
  return s;
}

// The trim works on UTF-8 bytes; every code point must trim exactly when it
// is in the set, at either end.
TEST(CleaningWhiteSpace, TrimAgreesWithTheSetForEveryCodePoint) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string ch = utf8(c);
    const bool white = is_white_space(c);
    ASSERT_EQ(trim_white_space(ch).empty(), white) << std::hex << unsigned(c);
    ASSERT_EQ(trim_white_space("x" + ch), white ? "x" : "x" + ch) << std::hex << unsigned(c);
    ASSERT_EQ(trim_white_space(ch + "x"), white ? "x" : ch + "x") << std::hex << unsigned(c);
  }
}

TEST(CleaningWhiteSpace, TrimBothEnds) {
  struct {
    const char* input;
    const char* expected;
  } const cases[] = {
      {"", ""},
      {" \t\n\r\v\f", ""},
      {"\u3000\u00a0a b\u2029\u0085", "a b"},
      {"\u200ba\u200b", "\u200ba\u200b"},  // zero-width space is not white space
      {"\xe3\x80", "\xe3\x80"},           // a cut-off sequence is left alone
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
}

// ------------------------------------------------------- worked examples

TEST(CleaningPipeline, WorkedExamples) {
  const char* music = "[music] Hello [...1.7s] world";
  const char* hello = "你好，世界。Hi, there! OK";
  run_cases({
      {music, ALL, OFF, OFF, COMMON, ON, "Hello  world\n"},
      {music, MARKS, OFF, OFF, COMMON, ON, "[music] Hello  world\n"},
      {music, ALL, ON, OFF, COMMON, ON, "Hello world\n"},
      {music, MARKS, ON, OFF, COMMON, ON, "[music] Hello world\n"},
      {hello, ALL, ON, ON, COMMON, ON, "你好\n世界\nHi\nthere\nOK\n"},
      {hello, ALL, ON, ON, COMMON, OFF, "你好，\n世界。\nHi,\nthere!\nOK\n"},
      {hello, ALL, ON, ON, END, ON, "你好，世界\nHi, there\nOK\n"},
      {hello, ALL, ON, ON, END, OFF, "你好，世界。\nHi, there!\nOK\n"},
      {"好！！！真的？？", ALL, ON, ON, COMMON, ON, "好\n真的\n"},
      {"好！！！真的？？", ALL, ON, ON, COMMON, OFF, "好！！！\n真的？？\n"},
      {"第一行\n\n\n第二行", ALL, ON, ON, COMMON, ON, "第一行\n第二行\n"},
      {"第一行\n\n\n第二行", ALL, ON, OFF, COMMON, ON, "第一行\n\n\n第二行\n"},
  });
}

TEST(CleaningPipeline, SrtCue) {
  const char* cue = "1\n00:00:01,000 --> 00:00:02,500\n[music] Hello, world.\n";
  run_cases({
      {cue, ALL, ON, ON, COMMON, ON, "1\n00\n00\n01\n000 --> 00\n00\n02\n500\n Hello\nworld\n"},
      {cue, ALL, ON, ON, END, ON, "1\n00:00:01,000 --> 00:00:02,500\n Hello, world\n"},
      {cue, ALL, ON, OFF, COMMON, ON, "1\n00:00:01,000 --> 00:00:02,500\n Hello, world.\n"},
  });
}

// ------------------------------------------------------------ edge cases

TEST(CleaningPipeline, BracketSpans) {
  run_cases({
      {"[a[b]c]", ALL, OFF, OFF, COMMON, ON, "c]\n"},
      {"x [a [b] y", ALL, OFF, OFF, COMMON, ON, "x  y\n"},
      {"[a\nb]", ALL, OFF, OFF, COMMON, ON, "[a\nb]\n"},
      {"[a\n[b]", ALL, OFF, OFF, COMMON, ON, "[a\n"},
      {"a[]b", ALL, OFF, OFF, COMMON, ON, "ab\n"},
      {"a ] b", ALL, OFF, OFF, COMMON, ON, "a ] b\n"},
      {"[a] [b]", ALL, OFF, OFF, COMMON, ON, ""},
      {"[[[[x\n[[y]", ALL, OFF, OFF, COMMON, ON, "[[[[x\n"},
      {"a[b", ALL, OFF, OFF, COMMON, ON, "a[b\n"},
      {"x[😀]y", ALL, OFF, OFF, COMMON, ON, "xy\n"},
  });
}

// Each kind on its own, as the remove-all rule treats "[ ]": leftmost first,
// a span ends at the first closing mark of its own kind, marks of the other
// kinds inside are text of the span, no span crosses a line.
TEST(CleaningPipeline, AllBracketKinds) {
  run_cases({
      {"【音乐】你好（笑）(laughs) [x] 好", BRACKETS, ON, OFF, COMMON, ON, "你好 好\n"},
      // nested marks of one kind: the first closing mark ends the span
      {"[a[b]c]", BRACKETS, OFF, OFF, COMMON, ON, "c]\n"},
      {"(a(b)c)", BRACKETS, OFF, OFF, COMMON, ON, "c)\n"},
      {"【a【b】c】", BRACKETS, OFF, OFF, COMMON, ON, "c】\n"},
      {"（a（b）c）", BRACKETS, OFF, OFF, COMMON, ON, "c）\n"},
      // other kinds inside a span are its text; the leftmost opening wins
      {"(a[b)c]", BRACKETS, OFF, OFF, COMMON, ON, "c]\n"},
      {"[a(b]c)", BRACKETS, OFF, OFF, COMMON, ON, "c)\n"},
      {"【a（b】c）", BRACKETS, OFF, OFF, COMMON, ON, "c）\n"},
      {"x(a】y", BRACKETS, OFF, OFF, COMMON, ON, "x(a】y\n"},
      {"(a）b) ", BRACKETS, OFF, OFF, COMMON, ON, ""},
      // unclosed marks of each kind stay; a later one of the kind may close
      {"(a [b] c", BRACKETS, OFF, OFF, COMMON, ON, "(a  c\n"},
      {"【a (b) c", BRACKETS, OFF, OFF, COMMON, ON, "【a  c\n"},
      {"（a 【b】 c", BRACKETS, OFF, OFF, COMMON, ON, "（a  c\n"},
      {"x (a (b) y", BRACKETS, OFF, OFF, COMMON, ON, "x  y\n"},
      {"(a\nb)", BRACKETS, OFF, OFF, COMMON, ON, "(a\nb)\n"},
      {"【a\nb】", BRACKETS, OFF, OFF, COMMON, ON, "【a\nb】\n"},
      {"（a\n（b）", BRACKETS, OFF, OFF, COMMON, ON, "（a\n"},
      {"a()b【】c（）d", BRACKETS, OFF, OFF, COMMON, ON, "abcd\n"},
      {"((((x\n((y)", BRACKETS, OFF, OFF, COMMON, ON, "((((x\n"},
      {"x(😀)y（𠀀）z", BRACKETS, OFF, OFF, COMMON, ON, "xyz\n"},
      // the other rules leave the new kinds alone
      {"【音乐】(a)", ALL, OFF, OFF, COMMON, ON, "【音乐】(a)\n"},
      {"【音乐】[...1s]", MARKS, OFF, OFF, COMMON, ON, "【音乐】\n"},
      // a removed span joins runs of blanks and of marks, as "[ ]" does
      {"a （笑） b", BRACKETS, ON, OFF, COMMON, ON, "a b\n"},
      {"好！（笑）？b", BRACKETS, OFF, ON, COMMON, OFF, "好！？\nb\n"},
      {"a\n【x】\nb", BRACKETS, OFF, ON, COMMON, ON, "a\nb\n"},
      // marks inside a removed span are gone before the break
      {"(Hi, there.) ok", BRACKETS, ON, ON, COMMON, ON, "ok\n"},
  });
}

struct NumberCase {
  const char* input;
  Mode mode;
  bool remove;
  const char* expected;
};

// Keep numbers whole: the break and the squeeze on, the rule remove-all.
void run_number_cases(const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    CleaningOptions o = make_options(BRACKETS, ON, ON, c.mode, c.remove);
    o.keep_numbers = true;
    SCOPED_TRACE(testing::Message() << "input \"" << c.input << "\" mode " << c.mode << " remove " << c.remove);
    EXPECT_EQ(clean_text(c.input, o), c.expected) << "clean_text";
    EXPECT_EQ(clean_text_reference(c.input, o), c.expected) << "reference engine";
  }
}

TEST(CleaningPipeline, NumbersKeptWhole) {
  run_number_cases({
      {"3.5 元，1,000 次。10:30 到", COMMON, ON, "3.5 元\n1,000 次\n10:30 到\n"},
      {"3.5 元，1,000 次。10:30 到", COMMON, OFF, "3.5 元，\n1,000 次。\n10:30 到\n"},
      {"1\n00:00:01,000 --> 00:00:02,500\nHello, world.", COMMON, ON,
       "1\n00:00:01,000 --> 00:00:02,500\nHello\nworld\n"},
      {"00:01:02.500", END, ON, "00:01:02.500\n"},
      // numbers at the text's ends
      {"3.5", COMMON, ON, "3.5\n"},
      {".5", COMMON, ON, "5\n"},
      {"3.", COMMON, ON, "3\n"},
      {"3.5.", COMMON, ON, "3.5\n"},
      // beside letters, blanks, other marks: a break as before
      {"a.5 3.b", COMMON, ON, "a\n5 3\nb\n"},
      {"a.5 3.b", COMMON, OFF, "a.\n5 3.\nb\n"},
      {"3. 5", COMMON, ON, "3\n5\n"},
      {"3 .5", COMMON, ON, "3\n5\n"},
      {"3..5", COMMON, ON, "3\n5\n"},
      {"3.,5", COMMON, ON, "3\n5\n"},
      {"3;5 3!5 3?5", COMMON, ON, "3\n5 3\n5 3\n5\n"},
      {"3。5 3，5 3：5", COMMON, ON, "3\n5 3\n5 3\n5\n"},
      {"３.５", COMMON, ON, "３\n５\n"},  // full-width digits are not ASCII digits
      // "," and ":" are no break marks of the sentence ends at all
      {"1,000:3.5!", END, ON, "1,000:3.5\n"},
      // spans removed first: the digits they bring together count
      {"3[x].5 3.(y)5 3【a】,（b）5", COMMON, ON, "3.5 3.5 3,5\n"},
      {"3.[x].5", COMMON, ON, "3\n5\n"},
      // a span after the mark that is looked up ahead, then an opening mark
      // without its span: the spans before it are still removed
      {"0,[x][y]( z", COMMON, OFF, "0,\n( z\n"},
      {"0,[...1s][...1s][... z", COMMON, OFF, "0,\n[...\nz\n"},
  });
}

// The preview's positions on small texts (byte offsets; "【", "。" and CJK
// characters are three bytes each). A break swallows the white space and the
// spans after its marks. Its agreement with the cleaning on generated
// texts is in the differential test.
TEST(CleaningPreview, Positions) {
  CleaningOptions brackets;
  brackets.rule = BracketRule::all_brackets;
  CleaningOptions kept = brackets;
  kept.keep_numbers = true;
  CleaningOptions no_break;
  no_break.break_lines = false;
  struct {
    const char* input;
    CleaningOptions options;
    std::vector<ByteRange> removed;
    std::vector<BreakPoint> breaks;
  } const cases[] = {
      {"【音乐】好。 (x)ok", brackets, {{0, 12}, {19, 22}}, {{15, 18, 22}}},
      {"【音乐】好。 (x)ok", CleaningOptions{}, {}, {{15, 18, 19}}},
      {"a![x]? (y) b", CleaningOptions{}, {{2, 5}}, {{1, 6, 7}}},
      {"a![x]? [y] b", CleaningOptions{}, {{2, 5}, {7, 10}}, {{1, 6, 11}}},
      {"3.5, 3.[z]5", kept, {{7, 10}}, {{3, 4, 5}}},
      {"3.5, 3.[z]5", brackets, {{7, 10}}, {{1, 2, 2}, {3, 4, 5}, {6, 7, 10}}},
      {"a. [b]", no_break, {{3, 6}}, {}},
      {"(a\nb)", brackets, {}, {}},
  };
  for (const auto& c : cases) {
    const CleaningPreview p = preview_cleaning(c.input, c.options);
    EXPECT_EQ(p.removed, c.removed) << c.input;
    EXPECT_EQ(p.breaks, c.breaks) << c.input;
  }
}

TEST(CleaningPipeline, TimeMarksNeedThreeFullStops) {
  run_cases({
      {"a[...]b", MARKS, OFF, OFF, COMMON, ON, "ab\n"},
      {"a[....5s]b", MARKS, OFF, OFF, COMMON, ON, "ab\n"},
      {"a[ ...1.7s]b", MARKS, OFF, OFF, COMMON, ON, "a[ ...1.7s]b\n"},
      {"a[…1.7s]b", MARKS, OFF, OFF, COMMON, ON, "a[…1.7s]b\n"},
      {"a[..1.7s]b", MARKS, OFF, OFF, COMMON, ON, "a[..1.7s]b\n"},
      {"[x[...1s]y", MARKS, OFF, OFF, COMMON, ON, "[xy\n"},
      {"[...a\n...]b", MARKS, OFF, OFF, COMMON, ON, "[...a\n...]b\n"},
      {"[...", MARKS, OFF, OFF, COMMON, ON, "[...\n"},
      // Punctuation inside a span the rule leaves is broken like any other.
      {"[Music!]", MARKS, OFF, ON, COMMON, ON, "[Music\n]\n"},
  });
}

TEST(CleaningPipeline, BreakPoints) {
  run_cases({
      {"1.5", ALL, OFF, ON, END, ON, "1\n5\n"},
      {"1.5", ALL, OFF, ON, COMMON, ON, "1\n5\n"},
      {"00:01:02.500", ALL, OFF, ON, END, ON, "00:01:02\n500\n"},
      {"a、b…c", ALL, ON, ON, COMMON, ON, "a、b…c\n"},
      {"a“b”c—d", ALL, ON, ON, COMMON, ON, "a“b”c—d\n"},
      // The break takes every kind of white space after the marks.
      {"Hi。\u3000\u3000there", ALL, ON, ON, COMMON, ON, "Hi\nthere\n"},
      {"a!\t\n\r\v\f\u00a0\u2028\u3000\u0085 b", ALL, OFF, ON, END, ON, "a\nb\n"},
      {"a!\t\n\u3000 b", ALL, OFF, ON, END, OFF, "a!\nb\n"},
      // White space before the marks is not taken; the squeeze removes it.
      {"a ! b", ALL, OFF, ON, END, ON, "a \nb\n"},
      {"a ! b", ALL, ON, ON, END, ON, "a\nb\n"},
      {"a ! b", ALL, ON, ON, END, OFF, "a !\nb\n"},
      // A run of marks broken by white space is two runs.
      {"a! !b", ALL, OFF, ON, END, OFF, "a!\n!\nb\n"},
      {"a! !b", ALL, OFF, ON, END, ON, "a\nb\n"},
      // A removed span joins two runs of marks into one.
      {"a![x]?b", ALL, OFF, ON, END, OFF, "a!?\nb\n"},
      {"a! [x] \u3000b", ALL, OFF, ON, END, OFF, "a!\nb\n"},
      {"a，b", ALL, OFF, ON, END, ON, "a，b\n"},
      {"😀！😀", ALL, OFF, ON, COMMON, ON, "😀\n😀\n"},
  });
}

TEST(CleaningPipeline, SqueezeBlanksAndTabs) {
  run_cases({
      {"a\u3000\u3000b", ALL, ON, OFF, COMMON, ON, "a\u3000\u3000b\n"},
      {"a\u00a0\u00a0b", ALL, ON, OFF, COMMON, ON, "a\u00a0\u00a0b\n"},
      {"a\tb", ALL, ON, OFF, COMMON, ON, "a\tb\n"},
      {"a\t\tb", ALL, ON, OFF, COMMON, ON, "a b\n"},
      {"a \tb", ALL, ON, OFF, COMMON, ON, "a b\n"},
      {"a\t\nb", ALL, ON, OFF, COMMON, ON, "a\t\nb\n"},
      {"a \t\nb", ALL, ON, OFF, COMMON, ON, "a\nb\n"},
      {"a  \nb", ALL, ON, OFF, COMMON, ON, "a\nb\n"},
      {"a\n    b", ALL, ON, OFF, COMMON, ON, "a\n b\n"},
      {"a  b", ALL, OFF, OFF, COMMON, ON, "a  b\n"},
      // Blanks that a removed span brings together are one run.
      {"a [x] b", ALL, ON, OFF, COMMON, ON, "a b\n"},
      {"a [x]\t[y]\tb", ALL, ON, OFF, COMMON, ON, "a b\n"},
      {"a\n [x]b", ALL, ON, OFF, COMMON, ON, "a\n b\n"},
      {"a [x]\nb", ALL, ON, OFF, COMMON, ON, "a\nb\n"},
      // A blank before the LF a removing break puts in goes; kept marks keep it.
      {"a !b", ALL, ON, ON, COMMON, ON, "a\nb\n"},
      {"a !b", ALL, ON, ON, COMMON, OFF, "a !\nb\n"},
      {"a\t!b", ALL, ON, ON, COMMON, ON, "a\t\nb\n"},
  });
}

// The collapse runs before the squeeze, over the whole text.
TEST(CleaningPipeline, EmptyLines) {
  run_cases({
      {"a\n  \nb", ALL, ON, ON, COMMON, ON, "a\n\nb\n"},
      {"a\n \n!b", ALL, ON, ON, COMMON, ON, "a\n\nb\n"},
      {"a\n\n[x]\n\nb", ALL, OFF, ON, COMMON, ON, "a\nb\n"},
      {"a\n\n[x]\n\nb", ALL, OFF, OFF, COMMON, ON, "a\n\n\n\nb\n"},
      {"a.\n\n\nb", ALL, OFF, ON, COMMON, OFF, "a.\nb\n"},
      {"a\n!\nb", ALL, OFF, ON, COMMON, ON, "a\nb\n"},
      {"a\n!\nb", ALL, OFF, ON, COMMON, OFF, "a\n!\nb\n"},
      {"a\t\n\n\tb", ALL, ON, ON, COMMON, ON, "a\t\n\tb\n"},
  });
}

TEST(CleaningPipeline, BothEnds) {
  run_cases({
      {"\n\n  Title\n", ALL, OFF, OFF, COMMON, ON, "Title\n"},
      {"end.\n\n\n", ALL, OFF, ON, COMMON, OFF, "end.\n"},
      {"。a", ALL, OFF, ON, COMMON, ON, "a\n"},
      {"[x] a", ALL, ON, OFF, COMMON, ON, "a\n"},
      {"\u3000a\u3000", ALL, ON, ON, COMMON, ON, "a\n"},
      {"", ALL, ON, ON, COMMON, ON, ""},
      {"", MARKS, OFF, OFF, END, OFF, ""},
      {" \t\n\u3000\u00a0\u2029", ALL, ON, ON, COMMON, ON, ""},
      {"!!!", ALL, ON, ON, COMMON, ON, ""},
      {"!!!", ALL, ON, ON, COMMON, OFF, "!!!\n"},
      {"\u200bx", ALL, OFF, OFF, COMMON, ON, "\u200bx\n"},
  });
}

// Bytes that are not UTF-8 are not the engines' input, but neither may fail
// or read past the text: every cut-off sequence, at the end and inside.
TEST(CleaningPipeline, InvalidBytesAreSurvived) {
  const char* pieces[] = {"\xe3", "\xe3\x80", "\xef\xbc", "\xc2", "\xe2\x80", "\xe1\x9a",
                          "\x80", "\xff", "\xf0\x9f\x98", "["};
  for (const char* a : pieces)
    for (const char* b : pieces) {
      const std::string text = std::string("x!") + a + " " + b;
      for (int bits = 0; bits < 32; ++bits) {
        const CleaningOptions o = make_options(bits & 1 ? MARKS : ALL, bits & 2, bits & 4,
                                               bits & 8 ? END : COMMON, bits & 16);
        for (const std::string& r : {clean_text(text, o), clean_text_reference(text, o)}) {
          ASSERT_FALSE(r.empty());
          EXPECT_EQ(r.back(), '\n');
          EXPECT_EQ(r.substr(0, 1), "x");
        }
      }
    }
}

// The same cut-off sequences where the engines' 16-, 32- and 64-byte
// blocks begin and end, with text after them long enough for its whole-block
// copies: the result still starts with the text's first letter and ends in
// one LF, and is never longer than the text and its line breaks allow.
TEST(CleaningPipeline, InvalidBytesAtBlockEdgesAreSurvived) {
  const char* pieces[] = {"\xe3", "\xe3\x80", "\xef\xbc", "\xc2", "\xe2\x80", "\xf0\x9f\x98", "\x80", "\xff"};
  for (std::size_t offset : {0, 1, 13, 14, 15, 16, 29, 30, 31, 32, 61, 62, 63, 64, 65, 127, 128})
    for (const char* a : pieces)
      for (const char* b : pieces) {
        const std::string text = std::string(offset, 'x') + "x!" + a + " " + b + "[a]" + a + std::string(200, 'y') + b;
        for (int bits = 0; bits < 32; ++bits) {
          const CleaningOptions o = make_options(bits & 1 ? MARKS : ALL, bits & 2, bits & 4,
                                                 bits & 8 ? END : COMMON, bits & 16);
          const std::string r = clean_text(text, o);
          ASSERT_FALSE(r.empty());
          EXPECT_EQ(r.back(), '\n');
          EXPECT_EQ(r.substr(0, 1), "x");
          EXPECT_LE(r.size(), text.size() + 2);
        }
      }
}

}  // namespace
}  // namespace prevadel
