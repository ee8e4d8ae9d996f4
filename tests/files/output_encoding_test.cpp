// Writing in each output encoding: the bytes another encoder (iconv, else
// ICU) makes of the same text, whole or piece by piece, the byte-order mark
// once; and every code point fits each encoding, so no write can fail for a
// character.
#include "files/text_writing.h"

#include <gtest/gtest.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "files/text_decoding.h"
#include "support/file_fixtures.h"
#include "platform/platform.h"
#include "support/child.h"
#include "unicode/utf8.h"

namespace prevadel {
namespace {

using testing::read_bytes;
using testing::TempDir;

// `text` (UTF-8) in `encoding`, by iconv when this system has it, else ICU.
std::string reference_bytes(const std::string& text, const std::string& encoding) {
  try {
    const testing::ChildResult iconv = testing::run_child("iconv", {"-f", "UTF-8", "-t", encoding}, text);
    if (iconv.exit_status == 0) return iconv.out;
    ADD_FAILURE() << "iconv -t " << encoding << " failed: " << iconv.err;
    return {};
  } catch (const std::system_error&) {
    // No iconv here (Windows): ICU's converter.
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UConverter, void (*)(UConverter*)> converter(ucnv_open(encoding.c_str(), &status), ucnv_close);
  std::u16string units(text.size() + 1, u'\0');
  int32_t count = 0;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &count, text.data(),
                static_cast<int32_t>(text.size()), &status);
  std::string out(text.size() * 4 + 4, '\0');
  const int32_t length = ucnv_fromUChars(converter.get(), out.data(), static_cast<int32_t>(out.size()),
                                         units.data(), count, &status);
  EXPECT_TRUE(U_SUCCESS(status)) << encoding;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

struct Output {
  OutputEncoding encoding;
  std::string name;       // in the log
  std::string reference;  // iconv's name
  std::string mark;
};

const std::vector<Output> OUTPUTS = {
    {OutputEncoding::utf8, "utf-8", "UTF-8", ""},
    {OutputEncoding::utf8_bom, "utf-8-sig", "UTF-8", "\xEF\xBB\xBF"},
    {OutputEncoding::gb18030, "gb18030", "GB18030", ""},
    {OutputEncoding::utf16le, "utf-16le", "UTF-16LE", "\xFF\xFE"},
};

TEST(OutputEncoding, FilesHoldWhatAnotherEncoderMakesWholeOrInPieces) {
  // Chinese, an emoji and CJK Extension B (four bytes in GB 18030, a pair
  // in UTF-16), Latin, line ends.
  const std::string text = "第一句，中文。\n😀 𠀀 café\n\nend";
  std::string native;
  append_with_native_line_ends(text, native);
  TempDir dir;
  for (const Output& o : OUTPUTS) {
    SCOPED_TRACE(o.name);
    EXPECT_EQ(output_encoding_name(o.encoding), o.name);
    const std::string expected = o.mark + reference_bytes(native, o.reference);
    write_valid_text_utf8(dir / "whole.txt", text, o.encoding);
    EXPECT_EQ(read_bytes(dir / "whole.txt"), expected);
    {
      TextFileWriter writer(dir / "pieces.txt", o.encoding);
      writer.write("forgotten");
      writer.restart();  // the mark comes again with the first piece after
      for (std::size_t at = 0; at < text.size();) {
        std::size_t end = std::min(text.size(), at + 5);
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
        writer.write(std::string_view(text).substr(at, end - at));
        at = end;
      }
      writer.finish();
    }
    EXPECT_EQ(read_bytes(dir / "pieces.txt"), expected);
    write_valid_text_utf8(dir / "empty.txt", "", o.encoding);
    EXPECT_EQ(read_bytes(dir / "empty.txt"), o.mark);  // an empty text is its mark alone
  }
}

// The contract that no character fails to fit: every code point but the
// surrogates, encoded in each encoding, reads back the same.
TEST(OutputEncoding, EveryCodePointFitsEachEncoding) {
  std::string all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp == 0xD800) cp = 0xE000;
    if (cp == '\r') continue;  // would read back as LF
    unicode::append(all, cp);
  }
  for (const Output& o : OUTPUTS) {
    SCOPED_TRACE(o.name);
    std::string bytes;
    append_encoded(all, o.encoding, true, bytes);
    std::string body = bytes.substr(o.mark.size());
    const Encoding read = o.encoding == OutputEncoding::gb18030   ? Encoding::gb18030
                          : o.encoding == OutputEncoding::utf16le ? Encoding::utf16le
                                                                  : Encoding::utf8;
    // Native CR LF line ends read back as LF.
    EXPECT_TRUE(decode_text_as(body, read) == all);
  }
}

}  // namespace
}  // namespace prevadel
