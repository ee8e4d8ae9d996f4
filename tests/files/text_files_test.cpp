// Reading files in an undeclared encoding and writing UTF-8.
#include "files/text_reading.h"
#include "files/text_decoding.h"
#include "files/text_writing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/file_fixtures.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace prevadel {
namespace {

// How the platform words a missing file, a missing folder on the way and a
// folder opened as a file: Windows by its own error codes.
#ifdef _WIN32
const std::string NO_SUCH_FILE = std::system_category().message(ERROR_FILE_NOT_FOUND);
const std::string NO_SUCH_FOLDER = std::system_category().message(ERROR_PATH_NOT_FOUND);
const std::string IS_A_FOLDER = std::system_category().message(ERROR_ACCESS_DENIED);
#else
const std::string NO_SUCH_FILE = testing::reason(ENOENT);
const std::string NO_SUCH_FOLDER = testing::reason(ENOENT);
const std::string IS_A_FOLDER = testing::reason(EISDIR);
#endif

using testing::list_names;
using testing::read_bytes;
using testing::reason;
using testing::TempDir;
using testing::write_bytes;

// "中文字幕" in GBK, which GB 18030 contains.
constexpr std::string_view GBK_CHINESE = "\xD6\xD0\xCE\xC4\xD7\xD6\xC4\xBB";

struct ReadCase {
  const char* name;
  std::string bytes;
  std::string text;
  Encoding encoding;
};

TEST(ReadTextSmart, DecodesEachEncodingAndTranslatesLineEnds) {
  const std::string long_line(15, 'x');  // puts CRs on and around a 16-byte boundary
  const std::vector<ReadCase> cases = {
      {"empty file", "", "", Encoding::utf8_sig},
      {"plain ASCII", "Hello, world.", "Hello, world.", Encoding::utf8_sig},
      {"byte-order mark dropped", "\xEF\xBB\xBFHello", "Hello", Encoding::utf8_sig},
      {"only a byte-order mark", "\xEF\xBB\xBF", "", Encoding::utf8_sig},
      {"second mark kept as U+FEFF", "\xEF\xBB\xBF\xEF\xBB\xBFHi", "\xEF\xBB\xBFHi", Encoding::utf8_sig},
      {"mark after the start kept", "a\xEF\xBB\xBF", "a\xEF\xBB\xBF", Encoding::utf8_sig},
      {"Chinese and emoji", "第01集 [音乐] 😀", "第01集 [音乐] 😀", Encoding::utf8_sig},
      {"CR LF", "a\r\nb\r\n", "a\nb\n", Encoding::utf8_sig},
      {"lone CR", "a\rb\r", "a\nb\n", Encoding::utf8_sig},
      {"mixed CR LF, CR and LF", "a\r\nb\rc\nd\r\r\ne\n\rf", "a\nb\nc\nd\n\ne\n\nf", Encoding::utf8_sig},
      {"CR LF across 16-byte blocks", long_line + "\r\n" + long_line + "y\r" + long_line + "\r\r\n",
       long_line + "\n" + long_line + "y\n" + long_line + "\n\n", Encoding::utf8_sig},
      {"mark then CR LF", "\xEF\xBB\xBF字幕\r\n第二行", "字幕\n第二行", Encoding::utf8_sig},
      {"GBK Chinese", std::string(GBK_CHINESE), "中文字幕", Encoding::gb18030},
      {"GB 18030 four-byte emoji", "\x94\x39\xFC\x36", "😀", Encoding::gb18030},
      {"GB 18030 with CR LF and CR", "\xD6\xD0\r\n\xCE\xC4\r\xD7\xD6", "中\n文\n字", Encoding::gb18030},
      // Valid UTF-8 with CR LF until late: the UTF-8 attempt has begun to
      // translate when it fails, and GB 18030 must still see the raw bytes.
      {"GB 18030 after a long UTF-8-valid start", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n" + std::string(GBK_CHINESE),
       "1\n00:00:01,000 --> 00:00:02,000\nHi\n中文字幕", Encoding::gb18030},
  };
  TempDir dir;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "in.srt";
    write_bytes(path, c.bytes);
    const auto [text, encoding, doubtful] = read_text_smart(path);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(encoding, c.encoding);
    // The in-memory entry point decodes the same way.
    EXPECT_EQ(decode_text_smart(c.bytes), (DecodedText{c.text, c.encoding}));
  }
}

TEST(ReadTextSmart, FailureNamesTheReasonAndThePath) {
  TempDir dir;
  write_bytes(dir / "ff.txt", "ab\xFF" "cd");
  write_bytes(dir / "euro.txt", "\xD6\xD0\x80");
  write_bytes(dir / "cut.txt", "abc\xD6");
  std::filesystem::create_directory(dir / "folder.srt");
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing file", dir / "missing.txt", NO_SUCH_FILE + ": '" + path_to_utf8(dir / "missing.txt") + "'"},
      {"missing folder", dir / "nope" / "a.txt", NO_SUCH_FOLDER + ": '" + path_to_utf8(dir / "nope" / "a.txt") + "'"},
      {"a directory", dir / "folder.srt", "不是普通文件"},
      // No encoding fits: the message names what was tried, the byte counted from 1.
      {"lone 0xFF between letters", dir / "ff.txt", "无法识别编码（已尝试 UTF-8、GB 18030、Big5 等）：第 3 字节 0xFF 无效"},
      {"single-byte 0x80 after Chinese", dir / "euro.txt",
       "无法识别编码（已尝试 UTF-8、GB 18030、Big5 等）：第 3 字节 0x80 无效"},
      {"lead byte cut off by the end", dir / "cut.txt",
       "无法识别编码（已尝试 UTF-8、GB 18030、Big5 等）：第 4 字节 0xD6 起的字符不完整（文件在此结束）"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      read_text_smart(c.path);
      ADD_FAILURE() << "read succeeded";
    } catch (const TextFileError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

// A regular file that reports no size (as those of /proc do) is read to its
// end; one buffer serves file after file.
TEST(ReadTextSmart, ReadsFilesWithoutASizeAndReusesTheBuffer) {
  TempDir dir;
  write_bytes(dir / "long.txt", std::string(100000, 'x'));
  write_bytes(dir / "short.txt", "ab\r\n");
  std::string text;
  EXPECT_EQ(read_text_smart(dir / "long.txt", text).encoding, Encoding::utf8_sig);
  EXPECT_EQ(text, std::string(100000, 'x'));
  EXPECT_EQ(read_text_smart(dir / "short.txt", text).encoding, Encoding::utf8_sig);
  EXPECT_EQ(text, "ab\n");
#ifndef _WIN32
  const auto [status, encoding, doubtful] = read_text_smart("/proc/self/status");
  EXPECT_NE(status.find("Pid:"), std::string::npos);
#endif
}

struct DecodeCase {
  Encoding encoding;
  std::string bytes;
  bool ok;
  std::string expected;  // the text, or the failure message
};

TEST(DecodeTextAs, StrictDecodersStopAtTheFirstBadByte) {
  const std::vector<DecodeCase> cases = {
      // UTF-8 as Unicode defines it: the edges of each range.
      {Encoding::utf8, "\x7F", true, "\x7F"},
      {Encoding::utf8, "\xC2\x80\xDF\xBF", true, "\xC2\x80\xDF\xBF"},
      {Encoding::utf8, "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", true, "\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"},
      {Encoding::utf8, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true, "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
      {Encoding::utf8, "\xEF\xBB\xBFx", true, "\xEF\xBB\xBFx"},
      {Encoding::utf8_sig, "\xEF\xBB\xBFx", true, "x"},
      {Encoding::utf8, "ab\x80", false, "utf-8: cannot decode byte 0x80 at offset 2"},
      {Encoding::utf8, "\xC0\x80", false, "utf-8: cannot decode byte 0xC0 at offset 0"},
      {Encoding::utf8, "\xC1\xBF", false, "utf-8: cannot decode byte 0xC1 at offset 0"},
      {Encoding::utf8, "\xE0\x9F\xBF", false, "utf-8: cannot decode byte 0xE0 at offset 0"},
      {Encoding::utf8, "\xED\xA0\x80", false, "utf-8: cannot decode byte 0xED at offset 0"},
      {Encoding::utf8, "\xF0\x8F\xBF\xBF", false, "utf-8: cannot decode byte 0xF0 at offset 0"},
      {Encoding::utf8, "\xF4\x90\x80\x80", false, "utf-8: cannot decode byte 0xF4 at offset 0"},
      {Encoding::utf8, "\xF5\x80\x80\x80", false, "utf-8: cannot decode byte 0xF5 at offset 0"},
      {Encoding::utf8, "\xE4\xB8x", false, "utf-8: cannot decode byte 0xE4 at offset 0"},
      {Encoding::utf8, "x\xE4\xB8", false, "utf-8: cannot decode byte 0xE4 at offset 1 (incomplete sequence at the end)"},
      {Encoding::utf8_sig, "\xEF\xBB\xBFok\r\n\xFF", false, "utf-8-sig: cannot decode byte 0xFF at offset 7"},
      // GB 18030 through ICU.
      {Encoding::gb18030, std::string(GBK_CHINESE) + "\r\n", true, "中文字幕\n"},
      {Encoding::gb18030, "a\xFF", false, "gb18030: cannot decode byte 0xFF at offset 1"},
      {Encoding::gb18030, "\xD6\xD0\xD6", false, "gb18030: cannot decode byte 0xD6 at offset 2 (incomplete sequence at the end)"},
      {Encoding::gb18030, "\x81\x30\x81", false, "gb18030: cannot decode byte 0x81 at offset 0 (incomplete sequence at the end)"},
      // Code page 936 read as GBK: no single-byte euro, no lone 0xFF.
      {Encoding::cp936, std::string(GBK_CHINESE), true, "中文字幕"},
      {Encoding::cp936, "\x81\x80", true, "\xE4\xBA\x90"},  // 0x80 as a trail byte is fine
      {Encoding::cp936, "\x80", false, "cp936: cannot decode byte 0x80 at offset 0"},
      {Encoding::cp936, "ab\xFF", false, "cp936: cannot decode byte 0xFF at offset 2"},
      {Encoding::cp936, "\x94\x39\xFC\x36", false, "cp936: cannot decode byte 0x94 at offset 0"},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(encoding_name(c.encoding)) + " " + ::testing::PrintToString(c.bytes));
    try {
      const std::string text = decode_text_as(c.bytes, c.encoding);
      EXPECT_TRUE(c.ok) << "decoded to " << ::testing::PrintToString(text);
      if (c.ok) {
        EXPECT_EQ(text, c.expected);
      }
    } catch (const TextFileError& error) {
      EXPECT_FALSE(c.ok);
      EXPECT_EQ(error.what(), c.expected);
    }
  }
  EXPECT_THROW(decode_text_as("x", static_cast<Encoding>(-1)), std::invalid_argument);  // no encoding
}

// Every one- and two-byte sequence that code page 936 accepts must also be
// valid GB 18030, and GBK's double-byte range must be read.
TEST(DecodeTextAs, CodePage936AcceptsOnlyWhatGb18030Accepts) {
  auto accepts = [](Encoding encoding, const std::string& bytes) {
    try {
      decode_text_as(bytes, encoding);
      return true;
    } catch (const TextFileError&) {
      return false;
    }
  };
  int accepted_pairs = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    const std::string single(1, static_cast<char>(lead));
    EXPECT_FALSE(accepts(Encoding::cp936, single)) << "single byte " << lead;
    for (int trail = 0x00; trail <= 0xFF; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      if (!accepts(Encoding::cp936, pair)) continue;
      ++accepted_pairs;
      EXPECT_TRUE(accepts(Encoding::gb18030, pair)) << std::hex << lead << " " << trail;
    }
  }
  // GBK has 21,886 assigned double-byte codes plus its user-defined areas.
  EXPECT_GT(accepted_pairs, 21886);
}

struct WriteCase {
  const char* name;
  std::string text;
  std::string bytes;
};

TEST(WriteTextUtf8, WritesUtf8WithNativeLineEndsAndNoMark) {
  const std::string nl(NATIVE_LINE_END);
  const std::vector<WriteCase> cases = {
      {"two lines", "a\nb", "a" + nl + "b"},
      {"empty text", "", ""},
      {"Chinese and emoji", "第01集\n😀\n", "第01集" + nl + "😀" + nl},
      {"short over long", "hi", "hi"},
  };
  TempDir dir;
  const auto path = dir / "out.txt";
  write_bytes(path, std::string(4096, 'L'));
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    write_text_utf8(path, c.text);
    EXPECT_EQ(read_bytes(path), c.bytes);
  }
#ifndef _WIN32
  write_text_utf8(path, "a\nb");
  EXPECT_EQ(read_bytes(path), std::string("\x61\x0A\x62"));
#endif
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"out.txt"});
}

// Each failure leaves what was there byte for byte, creates nothing and leaves
// no temporary file behind.
// Pieces written as they are made give the file the joined text gives, from
// the last restart on; a writer given up before finish() leaves no trace and
// the old file as it was.
TEST(TextFileWriter, PiecesGiveTheJoinedFileAndAnUnfinishedWriterLeavesNoTrace) {
  const std::string nl(NATIVE_LINE_END);
  const std::string RESTART = "<restart>";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    bool finished;
    std::string bytes;  // of out.txt afterwards
  };
  const std::vector<Case> cases = {
      {"pieces joined", {"第01集\n", "", "a\nb", "\n😀"}, true, "第01集" + nl + "a" + nl + "b" + nl + "😀"},
      {"no piece at all", {}, true, ""},
      {"given up after pieces", {"new\n", "text"}, false, "old"},
      {"given up before any piece", {}, false, "old"},
      // RESTART stands for restart(): what came before it is forgotten.
      {"restarted", {"first try, longer\n", RESTART, "b\n"}, true, "b" + nl},
      {"restarted before any piece", {RESTART, "b"}, true, "b"},
      {"restarted, then nothing", {"a", RESTART}, true, ""},
      {"restarted and given up", {"a", RESTART, "b"}, false, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_bytes(dir / "out.txt", "old");
    {
      TextFileWriter writer(dir / "out.txt");
      for (const std::string& piece : c.pieces) {
        if (piece == RESTART) writer.restart();
        else writer.write(piece);
      }
      if (c.finished) writer.finish();
    }
    EXPECT_EQ(read_bytes(dir / "out.txt"), c.bytes);
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"out.txt"});
  }
}

TEST(WriteTextUtf8, FailedWritesLeaveEverythingAsItWas) {
  TempDir dir;
  const std::string old = "old content\r\nkept\n";
  write_bytes(dir / "existing.txt", old);
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"missing directory", dir / "missing" / "out.txt", "x",
       NO_SUCH_FOLDER + ": '" + path_to_utf8(dir / "missing" / "out.txt") + "'"},
      {"target is a directory", dir / "folder", "x", "不是普通文件"},
      {"text that is not UTF-8", dir / "existing.txt", "ok\xED\xA0\x80",
       "cannot encode the text as UTF-8 (byte 0xED at offset 2): '" + path_to_utf8(dir / "existing.txt") + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      write_text_utf8(c.path, c.text);
      ADD_FAILURE() << "write succeeded";
    } catch (const TextFileError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"existing.txt", "folder"}));
    EXPECT_TRUE(list_names(dir / "folder").empty());
    EXPECT_EQ(read_bytes(dir / "existing.txt"), old);
  }
}

}  // namespace
}  // namespace prevadel
