// Reading the encodings after UTF-8: every real fixture of every family is
// named right and reads as another decoder (iconv, else ICU) reads it; the
// edges of the order (marks, UTF-16 without one, what stays GB 18030, what
// fails), a chosen encoding, and a large Big5 file read as it is streamed.
#include "files/text_decoding.h"
#include "files/text_reading.h"

#include "cleaning/cleaning.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "support/child.h"
#include "support/file_fixtures.h"
#include "icu_reference_decoder.h"

namespace prevadel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

const fs::path FIXTURES = PREVADEL_ENCODING_FIXTURES;

// The family a fixture's name begins with: the encoding it must read as,
// the name iconv knows it by, the name ICU knows it by where iconv is
// missing (when it differs), and the length of its byte-order mark.
struct Family {
  std::string prefix;
  Encoding encoding;
  std::string reference;
  std::size_t mark = 0;
  std::string icu_name = reference;
};

const std::vector<Family> FAMILIES = {
    {"big5-hkscs_", Encoding::big5_hkscs, "BIG5-HKSCS"},
    {"big5_", Encoding::big5, "BIG5-HKSCS"},
    {"gb18030_", Encoding::gb18030, "GB18030"},
    {"gbk_", Encoding::gb18030, "GB18030"},  // GBK reads as GB 18030, its superset, as it always did
    {"shift_jis_", Encoding::shift_jis, "CP932"},
    {"euc-jp_", Encoding::euc_jp, "EUC-JP"},
    {"euc-kr_", Encoding::euc_kr, "CP949", 0, "windows-949"},  // the Windows build's data has no "CP949" alias
    {"windows-1252_", Encoding::windows_1252, "CP1252"},
    {"utf-16le-bom_", Encoding::utf16le, "UTF-16LE", 2},
    {"utf-16be-bom_", Encoding::utf16be, "UTF-16BE", 2},
    {"utf-16le_", Encoding::utf16le, "UTF-16LE"},
    {"utf-16be_", Encoding::utf16be, "UTF-16BE"},
};

using reference::lf_line_ends;  // byte-wise: right for iconv's UTF-8

// `bytes` in `encoding` as UTF-8 with LF line ends, by iconv when this
// system has it (another program's reading), else by ICU's converter
// `icu_name`.
std::string reference_text(const std::string& bytes, const std::string& encoding, const std::string& icu_name) {
  try {
    const testing::ChildResult iconv = testing::run_child("iconv", {"-f", encoding, "-t", "UTF-8"}, bytes);
    if (iconv.exit_status == 0) return lf_line_ends(iconv.out);
    ADD_FAILURE() << "iconv -f " << encoding << " failed: " << iconv.err;
    return {};
  } catch (const std::system_error&) {
    // No iconv here (Windows): ICU's converter, the opposite of the decoder
    // it checks only in its strictness.
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(icu_name.c_str(), &status), ucnv_close);
  EXPECT_TRUE(U_SUCCESS(status)) << icu_name;
  std::u16string units(bytes.size() * 2 + 2, u'\0');
  const int32_t count = ucnv_toUChars(converter.get(), units.data(), static_cast<int32_t>(units.size()),
                                      bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  std::string text(static_cast<std::size_t>(count) * 3, '\0');
  int32_t length = 0;
  u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &length, units.data(), count, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << encoding;
  text.resize(static_cast<std::size_t>(length));
  return lf_line_ends(text);
}

TEST(EncodingDetection, EveryFixtureReadsAsItsFamilyAndAsAnotherDecoderReadsIt) {
  std::size_t seen = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(FIXTURES)) {
    const std::string name = entry.path().filename().string();
    if (name == "README.md" || name.starts_with(".")) continue;
    SCOPED_TRACE(name);
    const auto family = std::find_if(FAMILIES.begin(), FAMILIES.end(),
                                     [&](const Family& f) { return name.starts_with(f.prefix); });
    ASSERT_NE(family, FAMILIES.end()) << "a fixture of no known family";
    ++seen;
    const std::string bytes = read_bytes(entry.path());
    const DecodedText read = read_text_smart(entry.path());
    EXPECT_EQ(encoding_name(read.encoding), encoding_name(family->encoding));
    EXPECT_TRUE(read.text == reference_text(bytes.substr(family->mark), family->reference, family->icu_name));
    // The one cue of Cantonese is Big5 by its bytes alone: no detector named it.
    EXPECT_EQ(read.doubtful, name == "big5-hkscs_yue-HK_short.txt");
  }
  EXPECT_GE(seen, 29u);
}

TEST(EncodingDetection, EdgesOfTheOrder) {
  struct Case {
    const char* name;
    std::string bytes;
    DecodedText expected;
  };
  const std::string gb_only_four_byte = "\x95\x32\x82\x36";  // 𠀀, no GB 2312 character at all
  const std::vector<Case> cases = {
      {"UTF-16 LE mark, CR LF", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), {"a\n", Encoding::utf16le}},
      {"UTF-16 BE mark, a pair", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), {"😀", Encoding::utf16be}},
      {"UTF-32 LE mark is not UTF-16's", std::string("\xFF\xFE\0\0" "A\0\0\0", 8), {"A", Encoding::utf32le}},
      {"UTF-32 BE mark", std::string("\0\0\xFE\xFF\0\x01\xF6\x00", 8), {"😀", Encoding::utf32be}},
      // Valid UTF-8 comes before UTF-16 without a mark, as it always did.
      {"UTF-16 of ASCII alone is valid UTF-8", std::string("a\0b\0", 4), {std::string("a\0b\0", 4), Encoding::utf8_sig}},
      {"UTF-16 LE without a mark", std::string("\x2D\x4E\x87\x65\n\0", 6), {"中文\n", Encoding::utf16le}},
      {"UTF-16 BE without a mark", std::string("\x4E\x2D\x65\x87\0\n", 6), {"中文\n", Encoding::utf16be}},
      {"an Extension B character alone in GB 18030 stays GB 18030", gb_only_four_byte, {"𠀀", Encoding::gb18030}},
      {"a cut UTF-8 character that GB 18030 takes", "abc \xE4\xBD", {"abc 浣", Encoding::gb18030}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_text_smart(c.bytes), c.expected);
  }
}

TEST(EncodingDetection, FailuresNameWhatWasTriedOrTheEncodingAMarkNames) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"binary noise", std::string("\x01\x02\xFF\x03", 4),
       "无法识别编码（已尝试 UTF-8、GB 18030、Big5 等）：第 3 字节 0xFF 无效"},
      {"a lone surrogate after a UTF-16 mark", std::string("\xFF\xFE" "a\0\x00\xD8" "b\0", 8),
       "无法按 UTF-16LE 解码：第 5 字节 0x00 无效"},
      {"a UTF-16 text cut in a unit", std::string("\xFE\xFF\0a\0", 5),
       "无法按 UTF-16BE 解码：第 5 字节 0x00 起的字符不完整（文件在此结束）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decode_text_smart(c.bytes);
      ADD_FAILURE() << "decoded";
    } catch (const TextFileError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(EncodingDetection, AChosenEncodingIsTheOnlyOneTried) {
  const std::string big5 = read_bytes(FIXTURES / "big5_zh-TW_short.txt");
  const std::string gb = read_bytes(FIXTURES / "gb18030_zh-CN_short.txt");
  struct Case {
    const char* name;
    EncodingChoice choice;
    std::string bytes;
    Encoding encoding;
    std::string message;  // empty: it decodes
  };
  const std::vector<Case> cases = {
      {"GB 18030 chosen for Big5 bytes", EncodingChoice::gb18030, big5, Encoding::gb18030, ""},
      {"Big5 chosen for Big5", EncodingChoice::big5, big5, Encoding::big5, ""},
      {"UTF-8 chosen for GB bytes", EncodingChoice::utf8, gb, Encoding::utf8_sig, "无法按 UTF-8 解码：第 1 字节 0x"},
      {"UTF-16 without a mark is little-endian", EncodingChoice::utf16, std::string("a\0", 2), Encoding::utf16le, ""},
      {"UTF-16 follows a big-endian mark", EncodingChoice::utf16, std::string("\xFE\xFF\0a", 4), Encoding::utf16be,
       ""},
      {"Shift_JIS chosen for noise", EncodingChoice::shift_jis, "ab\xFF", Encoding::shift_jis,
       "无法按 Shift_JIS 解码：第 3 字节 0xFF 无效"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const DecodedText read = decode_text_smart(c.bytes, c.choice);
      EXPECT_EQ(c.message, "");
      EXPECT_EQ(read.encoding, c.encoding);
      EXPECT_FALSE(read.doubtful);
      if (c.choice == EncodingChoice::utf16) {
        EXPECT_EQ(read.text, "a");
      } else {
        EXPECT_EQ(read.text, decode_text_as(c.bytes, c.encoding));
      }
    } catch (const TextFileError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message) && !c.message.empty()) << e.what();
    }
  }
}

// A Big5 file beyond the streamed size reads as the same bytes read whole,
// whether its pieces are delivered at once (and forgotten when it proves not
// to be UTF-8) or only after the whole was checked.
TEST(EncodingDetection, ALargeBig5FileReadsAsWhole) {
  const std::string one = read_bytes(FIXTURES / "big5_zh-TW_coreutils.srt");
  std::string bytes;
  while (bytes.size() < STREAMED_FILE_BYTES + one.size()) bytes += one;
  TempDir dir;
  const fs::path path = write_bytes(dir / "big5.txt", bytes);
  const DecodedText whole = decode_text_smart(bytes);
  ASSERT_EQ(whole.encoding, Encoding::big5);
  const std::string expected = clean_text(whole.text, CleaningOptions{});
  for (const bool with_restart : {false, true}) {
    SCOPED_TRACE(with_restart ? "delivered at once" : "checked first");
    std::string cleaned, buffer;
    ReadCleanSettings settings;
    settings.threads = 2;
    if (with_restart) settings.restart = [&cleaned] { cleaned.clear(); };
    InputFile file = open_text_file(path);
    const ReadEncoding read = decode_and_clean_file(
        file, path, buffer, settings, [&cleaned](std::string_view piece, std::size_t) { cleaned += piece; });
    EXPECT_EQ(read.encoding, Encoding::big5);
    EXPECT_FALSE(read.doubtful);
    EXPECT_TRUE(cleaned == expected);
  }
}

}  // namespace
}  // namespace prevadel
