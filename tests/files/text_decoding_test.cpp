// The table-driven GB 18030 and code page 936 decoders against ICU's strict
// converters, and the UTF-8 check and line-end translation.
#include "files/text_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/file_fixtures.h"
#include "icu_reference_decoder.h"

namespace prevadel::decoding {
namespace {

using reference::Decoded;
using reference::IcuDecoder;
using testing::hex_bytes;

Decoded decode_with_tables(std::string_view bytes, ChineseCode code, std::size_t piece_bytes = 1 << 20) {
  Decoded result;
  DecodeFailure failure;
  result.ok = decode_chinese(bytes, code, result.text, failure, piece_bytes);
  if (result.ok) return result;
  return Decoded{false, "", failure.offset, failure.byte, failure.at_end};
}

struct Code {
  const char* name;
  ChineseCode code;
  bool cp936;
};
const Code CODES[] = {{"gb18030", ChineseCode::gb18030, false}, {"cp936", ChineseCode::cp936, true}};

// Every sequence of one and two bytes, each alone and between ASCII (so that a
// cut-off sequence is seen both at the end and in the middle).
TEST(ChineseDecoder, MatchesIcuOnEveryOneAndTwoByteSequence) {
  for (const Code& c : CODES) {
    IcuDecoder icu(c.cp936);
    int mismatches = 0;
    for (unsigned a = 0; a < 256 && mismatches < 5; ++a) {
      for (int b = -1; b < 256 && mismatches < 5; ++b) {
        std::string bytes(1, static_cast<char>(a));
        if (b >= 0) bytes += static_cast<char>(b);
        for (const std::string& s : {bytes, "x" + bytes + "\r\ny"}) {
          const Decoded expected = icu.decode(s);
          const Decoded got = decode_with_tables(s, c.code);
          if (got != expected) {
            ++mismatches;
            ADD_FAILURE() << c.name << ": " << hex_bytes(s) << " ok " << got.ok << "/" << expected.ok << " offset "
                          << got.offset << "/" << expected.offset << " at_end " << got.at_end << "/"
                          << expected.at_end;
          }
        }
      }
    }
  }
}

// Every four-byte form (lead, digit, lead, digit), and every three-byte
// beginning of one followed by any byte or by nothing.
TEST(ChineseDecoder, MatchesIcuOnEveryFourByteSequence) {
  for (const Code& c : CODES) {
    IcuDecoder icu(c.cp936);
    int mismatches = 0;
    auto check = [&](const std::string& s) {
      const Decoded expected = icu.decode(s);
      const Decoded got = decode_with_tables(s, c.code);
      if (got != expected && ++mismatches <= 5) {
        ADD_FAILURE() << c.name << ": " << hex_bytes(s) << " ok " << got.ok << "/" << expected.ok << " offset "
                      << got.offset << "/" << expected.offset << " at_end " << got.at_end << "/" << expected.at_end;
      }
    };
    std::string s(4, '\0');
    for (unsigned b1 = 0x81; b1 <= 0xFE; ++b1) {
      s[0] = static_cast<char>(b1);
      for (unsigned b2 = 0x30; b2 <= 0x39; ++b2) {
        s[1] = static_cast<char>(b2);
        for (unsigned b3 = 0; b3 < 256; ++b3) {
          s[2] = static_cast<char>(b3);
          s.resize(3);
          check(s);
          if (b3 < 0x81 || b3 > 0xFE) continue;
          s.resize(4);
          for (unsigned b4 = 0; b4 < 256; ++b4) {
            // All four-byte forms; of the other last bytes a sample.
            if ((b4 < 0x30 || b4 > 0x39) && (b4 + b3 + b1) % 61 != 0) continue;
            s[3] = static_cast<char>(b4);
            check(s);
          }
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << c.name;
  }
}

// Random strings made of the bytes that matter (ASCII, CR, LF, lead bytes,
// digits, 0x80, 0xFF), decoded whole and in pieces of a few bytes: the same
// text, or the same failure with its true offset, as ICU.
TEST(ChineseDecoder, MatchesIcuOnRandomBytesWholeAndInSmallPieces) {
  const unsigned char alphabet[] = {'a', '0', '5', '\r', '\n', 0x30, 0x39, 0x40, 0x7F, 0x80, 0x81, 0x84, 0x90,
                                    0xA1, 0xB0, 0xD6, 0xE3, 0xFE, 0xFF, 0x31, 0xA4, 0x95, 0x82, 0x35};
  std::mt19937 rng(936);
  for (const Code& c : CODES) {
    IcuDecoder icu(c.cp936);
    for (int round = 0; round < 20000; ++round) {
      std::string s;
      const std::size_t length = rng() % 24;
      for (std::size_t i = 0; i < length; ++i) {
        // Mostly well-formed characters, so that failures come late too.
        switch (rng() % 4) {
          case 0: s += static_cast<char>(alphabet[rng() % sizeof alphabet]); break;
          case 1: s += "\xD6\xD0"; break;
          case 2: s += "\x81\x30\x81\x30"; s[s.size() - 1] = static_cast<char>(0x30 + rng() % 10); break;
          default: s += "\x95\x32\x82\x36"; break;
        }
      }
      const Decoded expected = icu.decode(s);
      ASSERT_EQ(decode_with_tables(s, c.code), expected) << c.name << ": " << hex_bytes(s);
      for (std::size_t piece : {1, 2, 3, 5, 7}) {
        ASSERT_EQ(decode_with_tables(s, c.code, piece), expected) << c.name << " in pieces of " << piece << ": "
                                                                  << hex_bytes(s);
      }
    }
  }
}

// Runs of ASCII longer than sixteen bytes (copied sixteen at a time) between
// Chinese runs, with CR, CR LF and faults at every place against those
// sixteen-byte steps, decoded whole and in pieces: the same as ICU.
TEST(ChineseDecoder, MatchesIcuOnLongAsciiRunsBetweenChineseRuns) {
  const char* const specials[] = {"\r", "\r\n", "\n", "\x80", "\xFF", "\x81", "\x81\x30", "\xD6", "\x7F"};
  std::mt19937 rng(1636);
  for (const Code& c : CODES) {
    IcuDecoder icu(c.cp936);
    for (int round = 0; round < 4000; ++round) {
      std::string s;
      for (int run = 0; run < 4; ++run) {
        for (std::size_t n = rng() % 40; n > 0; --n) s += static_cast<char>('a' + rng() % 26);
        if (rng() % 3 == 0) s += "\r\n";
        for (std::size_t n = rng() % 12; n > 0; --n) s += rng() % 8 ? "\xD6\xD0" : "\x95\x32\x82\x36";
      }
      // Mostly one special byte sequence somewhere, else none.
      if (rng() % 4 != 0) s.insert(rng() % (s.size() + 1), specials[rng() % std::size(specials)]);
      const Decoded expected = icu.decode(s);
      for (std::size_t piece : {std::size_t{1} << 20, std::size_t{7}, std::size_t{16}, std::size_t{33}}) {
        ASSERT_EQ(decode_with_tables(s, c.code, piece), expected) << c.name << " in pieces of " << piece << ": "
                                                                  << hex_bytes(s);
      }
    }
  }
}

// A long text whose characters and CR LF pairs straddle piece ends at every
// offset: the true offset of a failure far into it.
TEST(ChineseDecoder, ReportsTrueOffsetsAcrossPieces) {
  std::string s;
  for (int i = 0; i < 500; ++i) s += i % 3 ? "\xD6\xD0\r\n" : "ab\x95\x32\x82\x36\r";
  const std::size_t bad = s.size();
  s += "\xFF tail";
  for (const Code& c : CODES) {
    IcuDecoder icu(c.cp936);
    const Decoded expected = icu.decode(s);
    EXPECT_FALSE(expected.ok);
    for (std::size_t piece : {1, 2, 3, 4, 5, 64, 1 << 20}) {
      const Decoded got = decode_with_tables(s, c.code, piece);
      EXPECT_EQ(got, expected) << c.name << " in pieces of " << piece;
    }
    if (!c.cp936) {
      EXPECT_EQ(expected.offset, bad);
    }
  }
}

// A large input is decoded in parts on two threads, each part ending after
// an LF: faults on either side of the LF that ends the first part, in both
// parts, and a lead byte cut off at the very end read exactly as ICU reads
// the whole.
TEST(ChineseDecoder, LargeInputsReadAsAWholeAroundTheSplit) {
  std::string base;
  while (base.size() < (std::size_t{5} << 20)) base += "\xD6\xD0\xCE\xC4 x\x95\x32\x82\x36\r\n";
  const std::size_t split = base.find('\n', CHINESE_PART_BYTES - 1);  // the last byte of the first part
  ASSERT_EQ(base.substr(split - 5, 6), std::string("\x95\x32\x82\x36\r\n"));
  struct Row {
    const char* name;
    std::vector<std::pair<std::size_t, char>> changes;  // offset, new byte
  };
  const Row rows[] = {
      {"no fault", {}},
      {"a lead byte before the split LF", {{split - 1, '\x81'}}},
      {"a four-byte form cut by the split LF", {{split - 2, '\x32'}, {split - 1, '\x81'}}},
      {"a fault as the first byte after the split", {{split + 1, '\xFF'}}},
      {"a fault in each part: the first counts", {{split - 1, '\x81'}, {split + 1, '\xFF'}}},
      {"a lead byte cut off at the very end", {{base.size() - 1, '\x81'}}},
  };
  for (const Code& c : CODES) {
    IcuDecoder icu(c.cp936);
    for (const Row& row : rows) {
      std::string s = base;
      for (const auto& [offset, byte] : row.changes) s[offset] = byte;
      const Decoded expected = icu.decode(s);
      EXPECT_EQ(decode_with_tables(s, c.code), expected) << c.name << ": " << row.name;
      if (!c.cp936) {
        EXPECT_EQ(expected.ok, row.changes.empty()) << row.name;
      }
    }
  }
}

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool ok;
  std::string text;        // when ok
  std::size_t offset = 0;  // when not
  bool at_end = false;
};

TEST(Utf8Decoding, CheckTranslateAndAppend) {
  const std::vector<Utf8Case> cases = {
      {"empty", "", true, ""},
      {"no CR", "plain text 中文 and more text here", true, "plain text 中文 and more text here"},
      {"CR in a block before Chinese", "0123456789\rabcd中文", true, "0123456789\nabcd中文"},
      {"CR in a block after Chinese", "中文0123456789abcdef\r", true, "中文0123456789abcdef\n"},
      {"line ends", "a\r\nb\rc\n\r\n", true, "a\nb\nc\n\n"},
      {"CR LF pairs past 16 bytes", std::string(17, 'x') + "\r\n中文\r\r\n", true, std::string(17, 'x') + "\n中文\n\n"},
      {"lines of every length around 16 bytes",
       [] {
         std::string s;
         for (int n = 0; n < 40; ++n) s += std::string(static_cast<std::size_t>(n), 'a' + n % 26) + (n % 3 ? "\r\n" : "\r");
         return s;
       }(),
       true,
       [] {
         std::string s;
         for (int n = 0; n < 40; ++n) s += std::string(static_cast<std::size_t>(n), 'a' + n % 26) + "\n";
         return s;
       }()},
      {"ill-formed after translation", "a\r\nb\xC0\x80", false, "", 4, false},
      {"cut off at the end", "ab\r\n\xE4\xB8", false, "", 4, true},
      {"surrogate", "\xED\xA0\x80", false, "", 0, false},
  };
  for (const Utf8Case& c : cases) {
    DecodeFailure checked;
    bool has_cr = false;
    ASSERT_EQ(validate_utf8(c.bytes.data(), c.bytes.size(), checked, &has_cr), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(has_cr, c.bytes.find('\r') != std::string::npos) << c.name;
    }
    std::string appended = "x";
    DecodeFailure failure;
    ASSERT_EQ(append_utf8_translated(c.bytes, appended, failure), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(appended, "x" + c.text) << c.name;
      // Valid text: the line ends alone, in place, with and without a
      // skipped prefix.
      std::string in_place = c.bytes;
      in_place.resize(translate_line_ends_in_place(in_place.data(), in_place.size(), 0));
      EXPECT_EQ(in_place, c.text) << c.name;
      std::string prefixed = "\xEF\xBB\xBF" + c.bytes;
      prefixed.resize(translate_line_ends_in_place(prefixed.data(), prefixed.size(), 3));
      EXPECT_EQ(prefixed, c.text) << c.name;
    } else {
      EXPECT_EQ(checked.offset, c.offset) << c.name;
      EXPECT_EQ(checked.at_end, c.at_end) << c.name;
      EXPECT_EQ(failure.offset, c.offset) << c.name;
      EXPECT_EQ(failure.at_end, c.at_end) << c.name;
    }
  }
}

}  // namespace
}  // namespace prevadel::decoding
