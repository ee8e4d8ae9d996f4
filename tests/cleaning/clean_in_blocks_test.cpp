// Cleaning in place a block at a time gives exactly what clean_text gives for
// the whole text: generated texts full of places where a block may end, cut
// into blocks of a few bytes, under every option combination.
#include "cleaning/clean_in_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cleaning/cleaning.h"

namespace prevadel {
namespace {

std::vector<CleaningOptions> all_option_sets() {
  std::vector<CleaningOptions> sets;
  for (BracketRule rule : {BracketRule::all_spans, BracketRule::time_marks, BracketRule::all_brackets}) {
    for (BreakMarks marks : {BreakMarks::common, BreakMarks::sentence_end}) {
      for (int bits = 0; bits < 16; ++bits) {
        CleaningOptions o;
        o.rule = rule;
        o.break_marks = marks;
        o.squeeze_blanks = bits & 1;
        o.break_lines = bits & 2;
        o.remove_break_marks = bits & 4;
        o.keep_numbers = bits & 8;
        sets.push_back(o);
      }
    }
  }
  return sets;
}

// Lines of subtitle-like pieces; many line ends sit between ASCII letters or
// digits, next to marks, blanks, brackets and blank lines.
std::string generate(std::mt19937& rng) {
  static const char* const pieces[] = {"a", "Z", "7", "00:01", "[", "]", "[...1.7s]", "[music]", " ", "\t", "\u3000",
                                       "\u00a0", "。", "，", "!", ".", ":", "你好", "😀", "\n", "\n", "\n\n", "\r",
                                       "(", ")", "【", "】", "（", "）", "3", ",", "3.5"};
  std::string text;
  const std::size_t n = rng() % 60;
  for (std::size_t i = 0; i < n; ++i) text += pieces[rng() % std::size(pieces)];
  return text;
}

TEST(CleanTextInPlace, EqualsCleaningTheWholeText) {
  const std::vector<CleaningOptions> sets = all_option_sets();
  std::mt19937 rng(2026);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = generate(rng);
    for (const CleaningOptions& options : sets) {
      const std::string expected = clean_text(text, options);
      for (std::size_t block : {1, 2, 5, 16, 1 << 20}) {
        std::string in_place = text;
        clean_text_in_place(in_place, options, block);
        ASSERT_EQ(in_place, expected) << "blocks of " << block << ", text: " << text;
      }
    }
  }
}

TEST(CleanTextInPlace, HandlesTextsWithoutCutsAndEmptyResults) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"only a span per line", "[a]\n[b]\n[c]\n"},
      {"one long line", std::string(100, 'x')},
      {"cuts only", "a\nb\nc\nd"},
      {"blank lines between", "a\n\n\nb\n \nc"},
  };
  for (const Case& c : cases) {
    for (const CleaningOptions& options : all_option_sets()) {
      std::string in_place = c.text;
      clean_text_in_place(in_place, options, 1);
      EXPECT_EQ(in_place, clean_text(c.text, options)) << c.name;
    }
  }
}

}  // namespace
}  // namespace prevadel
