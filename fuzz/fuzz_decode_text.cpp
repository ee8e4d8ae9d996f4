// Every byte string through decode_text_smart, the in-memory half of
// read_text_smart. Either it throws TextFileError in Chinese (and then
// neither UTF-8 nor GB 18030 accepts the bytes: what GB 18030 decodes never
// fails, whatever the detection), or it returns valid UTF-8 without CR and
// the name of the encoding that read it, and the text is exactly the input
// with one leading byte-order mark dropped (UTF-8), encodes back to the input
// (GB 18030), or is the strict decoding in the encoding named (after its
// byte-order mark), with no control character but TAB and LF where no mark
// named it; CR LF and lone CR read as LF in every case. The in-place entry
// point gives the same. And the table-driven GB 18030 and code page 936
// decoders give exactly what ICU's strict converters give (text, or the
// failing byte, its offset and whether the input ended inside a character),
// whole and in pieces of a few bytes. Every UTF-8 block kernel the processor
// runs reads UTF-8 exactly as the portable code does.
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "../tests/files/icu_reference_decoder.h"
#include "cpu/kernel.h"
#include "files/text_decoding.h"
#include "files/utf8_blocks.h"
#include "fuzz_util.h"

namespace {

using prevadel_fuzz::fail;

using prevadel::reference::lf_line_ends;

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

Converter open_strict_gb18030() {
  UErrorCode status = U_ZERO_ERROR;
  Converter conv(ucnv_open("gb18030", &status));
  if (U_FAILURE(status)) fail("cannot open the gb18030 converter");
  ucnv_setToUCallBack(conv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(conv.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) fail("cannot make the gb18030 converter strict");
  return conv;
}

// True when ICU's gb18030 converter, strict, accepts every byte.
bool strict_gb18030_accepts(std::string_view bytes) {
  Converter conv = open_strict_gb18030();
  UErrorCode status = U_ZERO_ERROR;
  const int32_t need = ucnv_toUChars(conv.get(), nullptr, 0, bytes.data(),
                                     static_cast<int32_t>(bytes.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) status = U_ZERO_ERROR;
  if (U_FAILURE(status)) return false;
  std::u16string units(static_cast<std::size_t>(need) + 1, u'\0');
  ucnv_resetToUnicode(conv.get());
  ucnv_toUChars(conv.get(), units.data(), need + 1, bytes.data(),
                static_cast<int32_t>(bytes.size()), &status);
  return U_SUCCESS(status);
}

// The UTF-8 text `utf8` encoded as GB 18030.
std::string encode_gb18030(std::string_view utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::u32string cps = *prevadel_fuzz::decode_utf8(utf8);
  std::u16string units;
  for (char32_t c : cps) {
    if (c < 0x10000) {
      units += static_cast<char16_t>(c);
    } else {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  Converter conv = open_strict_gb18030();
  std::string out(units.size() * 4 + 16, '\0');
  const int32_t len =
      ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()), units.data(),
                      static_cast<int32_t>(units.size()), &status);
  if (U_FAILURE(status)) fail("decoded text does not encode back to gb18030", utf8);
  out.resize(static_cast<std::size_t>(len));
  return out;
}

// The table-driven decoders against ICU on `bytes`.
void compare_chinese_decoders(std::string_view bytes) {
  static prevadel::reference::IcuDecoder icu_gb18030(false);
  static prevadel::reference::IcuDecoder icu_cp936(true);
  for (const bool cp936 : {false, true}) {
    const prevadel::reference::Decoded expected = (cp936 ? icu_cp936 : icu_gb18030).decode(bytes);
    const auto code = cp936 ? prevadel::decoding::ChineseCode::cp936 : prevadel::decoding::ChineseCode::gb18030;
    // Pieces of 1 to 7 bytes, chosen by the input, and the default.
    for (const std::size_t piece : {bytes.empty() ? std::size_t{1} : 1 + bytes[0] % 7u, std::size_t{1} << 20}) {
      prevadel::reference::Decoded got;
      prevadel::decoding::DecodeFailure failure;
      got.ok = prevadel::decoding::decode_chinese(bytes, code, got.text, failure, piece);
      if (!got.ok) got = {false, "", failure.offset, failure.byte, failure.at_end};
      if (!(got == expected)) fail(cp936 ? "cp936 decoder differs from ICU" : "gb18030 decoder differs from ICU", bytes);
    }
  }
}

// What the UTF-8 check and the appending decoder give on `bytes` with the
// kernel in use: the text, or the failure.
prevadel::reference::Decoded read_utf8(std::string_view bytes) {
  prevadel::decoding::DecodeFailure checked;
  const bool valid = prevadel::decoding::validate_utf8(bytes.data(), bytes.size(), checked);
  prevadel::reference::Decoded got;
  prevadel::decoding::DecodeFailure failure;
  got.ok = prevadel::decoding::append_utf8_translated(bytes, got.text, failure);
  if (got.ok != valid) fail("the UTF-8 check and the UTF-8 decoder disagree", bytes);
  if (got.ok) return got;
  if (checked.offset != failure.offset || checked.at_end != failure.at_end)
    fail("the UTF-8 check and the UTF-8 decoder fail differently", bytes);
  return {false, "", failure.offset, failure.byte, failure.at_end};
}

// At every kernel level of this processor the UTF-8 block kernels give what
// the portable code gives.
void compare_utf8_kernels(std::string_view bytes) {
  namespace cpu = prevadel::cpu;
  const prevadel::reference::Decoded expected = [&] {
    const cpu::ScopedKernel portable(cpu::Kernel::portable);
    return read_utf8(bytes);
  }();
  for (cpu::Kernel kernel : cpu::processor_kernels().subspan(1)) {
    const cpu::ScopedKernel level(kernel);
    if (!(read_utf8(bytes) == expected)) fail("a UTF-8 block kernel differs from the portable code", bytes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid_utf8 = prevadel_fuzz::is_valid_utf8(bytes);
  compare_chinese_decoders(bytes);
  compare_utf8_kernels(bytes);

  prevadel::DecodedText got;
  try {
    got = prevadel::decode_text_smart(bytes);
  } catch (const prevadel::TextFileError& e) {
    const std::string_view what = e.what();
    if (valid_utf8) fail("valid UTF-8 was refused", bytes);
    if (strict_gb18030_accepts(bytes)) fail("valid GB 18030 was refused", bytes);
    if (!what.starts_with("无法识别编码（已尝试 UTF-8、GB 18030、Big5 等）：第 ") && !what.starts_with("无法按 "))
      fail("a decoding failure is not the Chinese message of what was tried", what);
    return 0;
  }
  const std::string& text = got.text;
  const prevadel::Encoding enc = got.encoding;
  // Throws, and so fails, for a value that is no encoding.
  const std::string_view enc_name = prevadel::encoding_name(enc);
  std::string in_place(bytes);
  if (prevadel::decode_text_in_place(in_place).encoding != enc || in_place != text) {
    fail("decoding in place differs from decode_text_smart", bytes);
  }

  if (!prevadel_fuzz::is_valid_utf8(text)) fail("the text is not valid UTF-8", text);
  if (text.find('\r') != std::string::npos) fail("the text keeps a CR", text);

  if (valid_utf8) {
    if (enc != prevadel::Encoding::utf8_sig) fail("valid UTF-8 not named utf-8-sig", enc_name);
    std::string_view body = bytes;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (text != lf_line_ends(body)) fail("UTF-8 text differs from the input", bytes);
  } else if (enc == prevadel::Encoding::gb18030) {
    if (encode_gb18030(text) != lf_line_ends(bytes))
      fail("the gb18030 text does not encode back to the input", bytes);
  } else {
    if (enc == prevadel::Encoding::utf8_sig || enc == prevadel::Encoding::utf8 || enc == prevadel::Encoding::cp936)
      fail("bytes that are not UTF-8 read as UTF-8 or code page 936 rather than gb18030", enc_name);
    std::size_t mark = 0;
    for (std::string_view m : {std::string_view("\xFF\xFE\0\0", 4), std::string_view("\0\0\xFE\xFF", 4),
                               std::string_view("\xFF\xFE"), std::string_view("\xFE\xFF")}) {
      if (bytes.starts_with(m)) {
        mark = m.size();
        break;
      }
    }
    if (prevadel::decode_text_as(bytes.substr(mark), enc) != text)
      fail("the text is not the strict decoding in the encoding named", enc_name);
    if (mark == 0) {
      for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\n') fail("a detected text holds a control character", enc_name);
      }
      // A C1 control (U+0080..U+009F) is 0xC2 then 0x80..0x9F.
      for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\xC2' && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
          fail("a detected text holds a C1 control", enc_name);
      }
    }
  }
  return 0;
}
