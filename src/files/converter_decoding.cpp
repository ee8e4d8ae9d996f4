// The encodings without a table of our own (UTF-16, UTF-32, Big5, Shift_JIS,
// EUC-JP, EUC-KR, windows-1252) go through ICU's converters with the stop
// callback: none of them is read in the common case, so ICU's speed serves.
#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "files/text_decoding.h"
#include "unicode/utf8.h"

namespace prevadel::decoding {

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

const char* converter_name(Converter converter) {
  switch (converter) {
    case Converter::utf16le: return "UTF-16LE";
    case Converter::utf16be: return "UTF-16BE";
    case Converter::utf32le: return "UTF-32LE";
    case Converter::utf32be: return "UTF-32BE";
    // HKSCS-2008 over Big5: plain Big5 text reads as under code page 950,
    // and the supplement's characters as real Unicode instead of private use.
    case Converter::big5_hkscs: return "Big5-HKSCS";
    // Windows' code page 932: 0x5C and 0x7E stay ASCII, as subtitles need.
    case Converter::shift_jis: return "Shift_JIS";
    case Converter::euc_jp: return "EUC-JP";
    // Korean files are code page 949 (UHC), a superset of EUC-KR.
    case Converter::euc_kr: return "windows-949";
    case Converter::windows_1252: return "windows-1252";
  }
  throw std::invalid_argument("unknown converter");
}

// Appends the UTF-16 `units` to `out` as UTF-8; they come from a converter,
// so every surrogate is paired.
void append_utf16(const UChar* units, std::size_t count, std::string& out) {
  for (std::size_t i = 0; i < count;) {
    char32_t cp = 0;
    U16_NEXT_UNSAFE(units, i, cp);
    unicode::append(out, cp);
  }
}

}  // namespace

bool decode_with_converter(std::string_view bytes, Converter converter, std::string& out, DecodeFailure& failure,
                           bool whole) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, ConverterCloser> icu(ucnv_open(converter_name(converter), &status));
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("ICU has no converter ") + converter_name(converter) + ": " +
                             u_errorName(status));
  }
  ucnv_setToUCallBack(icu.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const std::size_t start = out.size();
  std::vector<UChar> units(std::size_t{1} << 15);
  std::size_t kept = 0;  // a lead surrogate held back for its trail
  const char* source = bytes.data();
  const char* const limit = bytes.data() + bytes.size();
  for (;;) {
    UChar* target = units.data() + kept;
    status = U_ZERO_ERROR;
    ucnv_toUnicode(icu.get(), &target, units.data() + units.size(), &source, limit, nullptr, whole, &status);
    std::size_t count = static_cast<std::size_t>(target - units.data());
    kept = count != 0 && U16_IS_LEAD(units[count - 1]) && status == U_BUFFER_OVERFLOW_ERROR ? 1 : 0;
    append_utf16(units.data(), count - kept, out);
    if (kept != 0) units[0] = units[count - 1];
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) {
      char invalid[32];
      int8_t length = sizeof invalid;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidChars(icu.get(), invalid, &length, &ignored);
      failure.offset = static_cast<std::size_t>(source - bytes.data()) - (U_SUCCESS(ignored) ? length : 0);
      failure.byte = static_cast<unsigned char>(bytes[failure.offset]);
      failure.at_end = status == U_TRUNCATED_CHAR_FOUND;
      return false;
    }
    break;
  }
  // A lead surrogate still held is the end of a sample that cut its pair: dropped.
  out.resize(start + translate_line_ends_in_place(out.data() + start, out.size() - start, 0));
  return true;
}

}  // namespace prevadel::decoding
