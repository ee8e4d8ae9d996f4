// Decoding and cleaning a file's bytes a piece at a time, on several threads,
// gives exactly the bytes of decoding the whole and cleaning it with
// clean_text: UTF-8 with every kind of line end and a byte-order mark, the
// encodings tried after UTF-8, and the failure of bytes nothing decodes.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cleaning/cleaning.h"
#include "cleaning/cleaning_option_sets.h"
#include "files/text_reading.h"
#include "files/text_decoding.h"
#include "support/file_fixtures.h"
#include "platform/platform.h"

namespace prevadel {
namespace {

namespace fs = std::filesystem;
using testing::all_option_sets;

// Subtitle-like bytes whose line ends are CR LF, LF and lone CR, often
// between ASCII letters or digits (where pieces may end).
std::string generate_raw(std::mt19937& rng, std::size_t size) {
  static const char* const pieces[] = {"a", "Z", "7", "00:01", "[", "]", "[...1.7s]", "[music]", " ", "\t",
                                       "\u3000", "。", "，", "!", ".", ":", "你好", "😀", "\r\n", "\r\n", "\n",
                                       "\r", "\r\r\n", "(", ")", "【", "】", "3", ",", "3.5", "x\r\ny", "x\ny"};
  std::string text;
  while (text.size() < size) text += pieces[rng() % std::size(pieces)];
  return text;
}

struct Decoded {
  std::optional<Encoding> encoding;  // none: the decoding failed
  std::string cleaned;
};

// What reading `bytes` whole and cleaning the text with the defaults gives:
// the encoding and the cleaned text, or the message it fails with.
std::pair<Decoded, std::string> read_whole_and_clean(const std::string& bytes) {
  try {
    auto [text, encoding, doubtful] = decode_text_smart(bytes);
    return {{encoding, clean_text(text, CleaningOptions{})}, ""};
  } catch (const TextFileError& e) {
    return {{}, e.what()};
  }
}

Decoded decode_and_clean_all(std::string bytes, const CleaningOptions& options, unsigned threads,
                             std::size_t piece_bytes) {
  Decoded d;
  d.encoding = decode_and_clean(
      bytes, options, [&d](std::string_view cleaned, std::size_t) { d.cleaned += cleaned; }, threads, piece_bytes)
      .encoding;
  return d;
}

TEST(DecodeAndClean, EqualsDecodingThenCleaningUnderEveryOptionSet) {
  std::mt19937 rng(14);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"UTF-8 with mixed line ends", generate_raw(rng, 6000)},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + generate_raw(rng, 6000)},
      {"a byte-order mark alone", "\xEF\xBB\xBF"},
      {"empty", ""},
      // Not UTF-8: read as GB 18030, then cleaned in pieces too.
      {"GB 18030", "\xD6\xD0\xCE\xC4\r\n" + std::string(3000, 'a') + "\r\nb [x] \xD7\xD6\xC4\xBB\r\nc\r\n"},
  };
  for (const Case& c : cases) {
    const auto [text, encoding, doubtful] = decode_text_smart(c.bytes);
    for (const CleaningOptions& options : all_option_sets()) {
      const std::string expected = clean_text(text, options);
      for (std::size_t piece : {16, 700}) {
        for (unsigned threads : {1u, 2u, 3u}) {
          const Decoded got = decode_and_clean_all(c.bytes, options, threads, piece);
          ASSERT_EQ(got.encoding, encoding) << c.name;
          ASSERT_EQ(got.cleaned, expected) << c.name << ", pieces of " << piece << ", " << threads << " threads";
        }
      }
    }
  }
}

// Input of several MiB is checked in parts by several threads: a fault in a
// later part is reported at its offset in the whole, and the encodings after
// UTF-8 are still tried on the unchanged bytes.
TEST(DecodeAndClean, LargeInputFailsAndFallsBackAsTheWholeDoes) {
  std::mt19937 rng(2);
  const std::string valid = generate_raw(rng, std::size_t{5} << 20);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"valid", valid},
      {"GB 18030 bytes late", valid.substr(0, 4 << 20) + "\xD6\xD0\xCE\xC4" + valid.substr(4 << 20)},
      {"nothing decodes late", valid.substr(0, 4 << 20) + "\x80\xFF" + valid.substr(4 << 20)},
      {"cut off at the end", valid + "\xE4\xB8"},
  };
  for (const Case& c : cases) {
    const auto [expected, expected_error] = read_whole_and_clean(c.bytes);
    for (unsigned threads : {1u, 2u, 4u}) {
      std::string bytes = c.bytes;
      Decoded got;
      try {
        got.encoding = decode_and_clean(
            bytes, CleaningOptions{}, [&got](std::string_view cleaned, std::size_t) { got.cleaned += cleaned; },
            threads).encoding;
        EXPECT_EQ(expected_error, "") << c.name;
        EXPECT_EQ(got.encoding, expected.encoding) << c.name;
        EXPECT_TRUE(got.cleaned == expected.cleaned) << c.name << ", " << threads << " threads";
      } catch (const TextFileError& e) {
        EXPECT_EQ(e.what(), expected_error) << c.name << ", " << threads << " threads";
        EXPECT_TRUE(got.cleaned.empty()) << c.name;
        EXPECT_TRUE(bytes == c.bytes) << c.name << ": the bytes were changed";
      }
    }
  }
}

// A file read a piece at a time cleans to what its bytes decoded whole and
// cleaned give; a file that proves not to be UTF-8 late is decoded whole by
// the next encodings, and one nothing decodes fails with the whole's message,
// nothing delivered.
TEST(DecodeAndCleanFile, StreamedFilesEqualDecodingThenCleaning) {
  std::mt19937 rng(15);
  const std::string valid = generate_raw(rng, 40000);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"UTF-8 with mixed line ends", valid},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + valid},
      {"a byte-order mark alone", "\xEF\xBB\xBF"},
      {"empty", ""},
      // ASCII is GB 18030 too: only the late line tells.
      {"GB 18030 bytes late", std::string(30000, 'a') + "\r\n\xD6\xD0\xCE\xC4\r\nb [x]\r\n"},
      {"GB 18030 bytes first", "\xD6\xD0\xCE\xC4\r\n" + valid.substr(0, 5000)},
      {"nothing decodes late", valid.substr(0, 30000) + "\x80\xFF" + valid.substr(30000)},
      {"cut off at the end", valid + "\xE4\xB8"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const fs::path path = dir / "file.txt";
    testing::write_bytes(path, c.bytes);
    const auto [expected, expected_error] = read_whole_and_clean(c.bytes);
    for (std::size_t piece : {16, 700, 1 << 16}) {
      for (unsigned threads : {1u, 2u}) {
        // Checked whole before any is delivered, or delivered as it comes and taken back.
        for (bool taken_back : {false, true}) {
          SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece) + ", " +
                       std::to_string(threads) + " threads" + (taken_back ? ", delivered as it comes" : ""));
          InputFile file = open_text_file(path);
          std::string buffer = "left from another file";
          Decoded got;
          int restarts = 0;
          ReadCleanSettings settings;
          settings.threads = threads;
          settings.piece_bytes = piece;
          settings.streamed_bytes = 0;
          if (taken_back) {
            settings.restart = [&] {
              ++restarts;
              got.cleaned.clear();
            };
          }
          try {
            got.encoding = decode_and_clean_file(
                file, path, buffer, settings,
                [&got](std::string_view cleaned, std::size_t) { got.cleaned += cleaned; }).encoding;
            EXPECT_EQ(expected_error, "");
            EXPECT_EQ(got.encoding, expected.encoding);
            EXPECT_TRUE(got.cleaned == expected.cleaned);
          } catch (const TextFileError& e) {
            EXPECT_EQ(e.what(), expected_error);
            EXPECT_TRUE(got.cleaned.empty());
          }
          // Taken back exactly when UTF-8 was given up on.
          EXPECT_EQ(restarts, taken_back && got.encoding != Encoding::utf8_sig ? 1 : 0);
        }
      }
    }
  }
}

// A file checked whole and then changed under the cleaning is not cleaned
// from bytes that were never checked: what was delivered stands, and the
// rest fails with a message that says why.
TEST(DecodeAndCleanFile, FileChangedAfterItsCheckFailsWithoutCleaningUncheckedBytes) {
  std::string bytes;
  for (int i = 0; bytes.size() < 4000; ++i) bytes += "line " + std::to_string(i) + " [x] text\n";
  testing::TempDir dir;
  const fs::path path = dir / "file.txt";
  testing::write_bytes(path, bytes);
  InputFile file = open_text_file(path);
  std::string buffer, cleaned;
  int pieces = 0;
  const auto spoil_the_end = [&](std::string_view piece, std::size_t) {
    cleaned += piece;
    if (++pieces > 1) return;
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(bytes.size() - 100));
    f.write("\xFF\xFE", 2);
  };
  try {
    ReadCleanSettings settings;
    settings.piece_bytes = 256;
    settings.streamed_bytes = 0;
    decode_and_clean_file(file, path, buffer, settings, spoil_the_end);
    ADD_FAILURE() << "no failure";
  } catch (const TextFileError& e) {
    EXPECT_EQ(std::string(e.what()), "the file changed while it was read: '" + path_to_utf8(path) + "'");
  }
  EXPECT_GE(pieces, 1);
  EXPECT_TRUE(clean_text(bytes, CleaningOptions{}).starts_with(cleaned));
}

#ifndef _WIN32
// A file that reports no size (as those of /proc do) is read to its end.
TEST(DecodeAndCleanFile, ReadsAFileWithoutASizeToItsEnd) {
  const fs::path path = "/proc/self/cmdline";  // the same bytes at each read, within this process
  const auto [expected, expected_error] = read_whole_and_clean(read_file_bytes(path));
  ASSERT_FALSE(expected.cleaned.empty());
  InputFile file = open_text_file(path);
  std::string buffer, cleaned;
  decode_and_clean_file(file, path, buffer, ReadCleanSettings{},
                        [&cleaned](std::string_view piece, std::size_t) { cleaned += piece; });
  EXPECT_EQ(cleaned, expected.cleaned);
}
#endif

}  // namespace
}  // namespace prevadel
