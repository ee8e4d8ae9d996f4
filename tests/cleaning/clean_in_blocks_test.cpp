// Cleaning in place a block at a time gives exactly what clean_text gives for
// the whole text: generated texts full of places where a block may end, cut
// into blocks of a few bytes, under every option combination.
#include "cleaning/clean_in_blocks.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "cleaning/cleaning.h"
#include "cleaning_option_sets.h"

namespace prevadel {
namespace {

using testing::all_option_sets;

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

// Many blocks cleaned by several threads at once are delivered in order, the
// cleaned text the same as one thread's, whatever the block size.
TEST(CleanTextInPlace, ThreadsGiveTheSameBytesAsOneThread) {
  const std::vector<CleaningOptions> sets = all_option_sets();
  std::mt19937 rng(77);
  for (int round = 0; round < 6; ++round) {
    std::string text;
    while (text.size() < 20000) text += generate(rng) + "x\ny";
    for (const CleaningOptions& options : sets) {
      const std::string expected = clean_text(text, options);
      for (std::size_t block : {16, 700}) {
        for (unsigned threads : {2u, 3u}) {
          std::string in_place = text;
          clean_text_in_place(in_place, options, block, threads);
          ASSERT_EQ(in_place, expected) << "blocks of " << block << ", " << threads << " threads, round " << round;
        }
      }
    }
  }
}

// A failing block stops the workers and reaches the caller; nothing after it
// is delivered.
TEST(CleanBlocks, PassesAPreparingFailureOnAfterTheBlocksBeforeIt) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  for (unsigned threads : {1u, 2u}) {
    std::string copy = text;
    std::string delivered;
    const std::size_t failing_at = copy.find("line 300");
    EXPECT_THROW(clean_blocks(
                     copy, CleaningOptions{},
                     [&](char* data, std::size_t size, bool) -> std::size_t {
                       if (data == copy.data() + failing_at) throw std::runtime_error("bad block");
                       return size;
                     },
                     [&](std::string_view cleaned, std::size_t) { delivered += cleaned; }, 1, threads),
                 std::runtime_error);
    EXPECT_EQ(delivered, text.substr(0, failing_at)) << threads << " threads";
  }
}

// A sink that fails (a full disk) ends the run with its exception; the
// helpers stop and nothing more is delivered.
TEST(CleanBlocks, PassesTheSinksFailureOn) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  for (unsigned threads : {1u, 2u, 3u}) {
    int delivered = 0;
    EXPECT_THROW(clean_blocks(
                     text, CleaningOptions{}, {},
                     [&](std::string_view, std::size_t) {
                       if (++delivered == 3) throw std::runtime_error("disk full");
                     },
                     1, threads),
                 std::runtime_error);
    EXPECT_EQ(delivered, 3) << threads << " threads";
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
