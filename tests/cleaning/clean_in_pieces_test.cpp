// Cleaning in place a piece at a time gives exactly what clean_text gives for
// the whole text: generated texts full of places where a piece may end, cut
// into pieces of a few bytes, under every option combination.
#include "cleaning/clean_in_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
      for (std::size_t piece : {1, 2, 5, 16, 1 << 20}) {
        std::string in_place = text;
        clean_text_in_place(in_place, options, piece);
        ASSERT_EQ(in_place, expected) << "pieces of " << piece << ", text: " << text;
      }
    }
  }
}

// Many pieces cleaned by several threads at once are delivered in order, the
// cleaned text the same as one thread's, whatever the piece size.
TEST(CleanTextInPlace, ThreadsGiveTheSameBytesAsOneThread) {
  const std::vector<CleaningOptions> sets = all_option_sets();
  std::mt19937 rng(77);
  for (int round = 0; round < 6; ++round) {
    std::string text;
    while (text.size() < 20000) text += generate(rng) + "x\ny";
    for (const CleaningOptions& options : sets) {
      const std::string expected = clean_text(text, options);
      for (std::size_t piece : {16, 700}) {
        for (unsigned threads : {2u, 3u}) {
          std::string in_place = text;
          clean_text_in_place(in_place, options, piece, threads);
          ASSERT_EQ(in_place, expected) << "pieces of " << piece << ", " << threads << " threads, round " << round;
        }
      }
    }
  }
}

// A failing piece stops the workers and reaches the caller; nothing after it
// is delivered.
TEST(CleanPieces, PassesAPreparingFailureOnAfterThePiecesBeforeIt) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  for (unsigned threads : {1u, 2u}) {
    std::string copy = text;
    std::string delivered;
    const std::size_t failing_at = copy.find("line 300");
    EXPECT_THROW(clean_pieces(
                     copy, CleaningOptions{},
                     [&](char* data, std::size_t size, bool) -> std::size_t {
                       if (data == copy.data() + failing_at) throw std::runtime_error("bad piece");
                       return size;
                     },
                     [&](std::string_view cleaned, std::size_t) { delivered += cleaned; }, 1, threads),
                 std::runtime_error);
    EXPECT_EQ(delivered, text.substr(0, failing_at)) << threads << " threads";
  }
}

// A sink that fails (a full disk) ends the run with its exception; the
// helpers stop and nothing more is delivered.
TEST(CleanPieces, PassesTheSinksFailureOn) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + "\n";
  for (unsigned threads : {1u, 2u, 3u}) {
    int delivered = 0;
    EXPECT_THROW(clean_pieces(
                     text, CleaningOptions{}, {},
                     [&](std::string_view, std::size_t) {
                       if (++delivered == 3) throw std::runtime_error("disk full");
                     },
                     1, threads),
                 std::runtime_error);
    EXPECT_EQ(delivered, 3) << threads << " threads";
  }
}

// Reads `text` as a file is read, from any offset; the reads may come from
// several threads at once.
RangeReader file_of(std::string_view text) {
  return [text](std::size_t offset, char* into, std::size_t size) {
    if (offset >= text.size()) return std::size_t{0};
    const std::size_t n = std::min(size, text.size() - offset);
    std::memcpy(into, text.data() + offset, n);
    return n;
  };
}

// Translates CR LF and lone CR to LF where the bytes lie, as a file's reader
// does before cleaning.
std::size_t translate_line_ends(char* data, std::size_t size, bool) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\r') {
      data[out++] = '\n';
      if (i + 1 < size && data[i + 1] == '\n') ++i;
    } else {
      data[out++] = data[i];
    }
  }
  return out;
}

std::string with_lf_only(std::string text) {
  text.resize(translate_line_ends(text.data(), text.size(), true));
  return text;
}

// A file read a piece at a time, each piece by the thread that cleans it,
// cleans to the bytes the whole text cleans to: each piece moves its start
// and end to a place to cut, reads on past its end until there is one, and
// is empty when its bytes hold none; with line ends translated a piece may
// end after a CR LF.
TEST(CleanFilePieces, EqualsCleaningTheWholeText) {
  const std::vector<CleaningOptions> sets = all_option_sets();
  std::mt19937 rng(2027);
  for (int round = 0; round < 120; ++round) {
    std::string text;
    for (int lines = 0; lines < 8; ++lines) text += generate(rng) + (rng() % 2 ? "x\r\ny" : "x\ny");
    // Long stretches without a place to cut make pieces read on and leave empty pieces behind.
    const bool long_stretch = round % 4 == 0;
    if (long_stretch) text += std::string(5000 + rng() % 9000, 'x') + "\n" + generate(rng) + "x\ny";
    const std::string translated = with_lf_only(text);
    for (std::size_t set = 0; set < sets.size(); ++set) {
      // Where the pieces end does not depend on the options: a long stretch takes a few sets only.
      if (long_stretch && set % 12 != 0) continue;
      const CleaningOptions& options = sets[set];
      const std::string expected = clean_text(translated, options);
      for (std::size_t piece : {5, 64, 1 << 20}) {
        // Each tiny piece of a long stretch reads a few KiB past its end: a waste of the test's time.
        if (long_stretch && piece < 64) continue;
        // Threads only where pieces are many and not tiny: the handing over is tested, not the thread start.
        for (unsigned threads = 1; threads <= (piece == 64 ? 2u : 1u); ++threads) {
          std::string cleaned;
          std::size_t last_end = 0;
          clean_file_pieces(file_of(text), text.size(), options, translate_line_ends,
                            [&](std::string_view piece, std::size_t end) {
                              cleaned += piece;
                              EXPECT_GE(end, last_end);
                              last_end = end;
                            },
                            piece, threads);
          ASSERT_EQ(cleaned, expected) << "pieces of " << piece << ", " << threads << " threads, text: " << text;
          ASSERT_EQ(last_end, text.size());
        }
      }
    }
  }
}

// A failed read (a disk error halfway) reaches the caller after the pieces
// before the one that met it; nothing after it is delivered.
TEST(CleanFilePieces, PassesAReadFailureOnAfterThePiecesBeforeIt) {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + "\n";
  const std::size_t failing_at = text.find("line 3000");
  const RangeReader file = file_of(text);
  for (unsigned threads : {1u, 2u, 3u}) {
    std::string delivered;
    EXPECT_THROW(clean_file_pieces(
                     [&](std::size_t offset, char* into, std::size_t size) -> std::size_t {
                       if (offset + size > failing_at) throw std::runtime_error("read error");
                       return file(offset, into, size);
                     },
                     text.size(), CleaningOptions{}, {},
                     [&](std::string_view cleaned, std::size_t) { delivered += cleaned; }, 16, threads),
                 std::runtime_error);
    // Whole pieces before the failure, short of it by the read past a piece's end (a few KiB) at most.
    EXPECT_EQ(delivered, text.substr(0, delivered.size())) << threads << " threads";
    EXPECT_TRUE(delivered.empty() || delivered.back() == '\n');
    EXPECT_LE(delivered.size(), failing_at);
    EXPECT_GT(delivered.size() + 2 * 4096, failing_at) << threads << " threads";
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
