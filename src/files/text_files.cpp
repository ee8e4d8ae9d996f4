// Reading: the file's bytes are read once and the decoders are tried on the
// buffer in the order of the encoding table. UTF-8 is validated and its line
// ends translated in one pass of our own; GB 18030 and code page 936 go
// through ICU converters that stop at the first byte they cannot map.
#include "files/text_files.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform.h"
#include "unicode/utf8.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

// Where decoding stopped: the offset of the first byte that could not be
// decoded, and whether the bytes ran out in the middle of a sequence.
struct DecodeFailure {
  std::size_t offset = 0;
  unsigned char byte = 0;
  bool at_end = false;
};

std::string describe(std::string_view encoding, const DecodeFailure& failure) {
  char text[96];
  std::snprintf(text, sizeof text, ": cannot decode byte 0x%02X at offset %zu%s", failure.byte, failure.offset,
                failure.at_end ? " (incomplete sequence at the end)" : "");
  return std::string(encoding) + text;
}

std::string describe(const std::error_code& reason, const fs::path& path) {
  return reason.message() + ": '" + path_to_utf8(path) + "'";
}

// ---------------------------------------------------------------- UTF-8

constexpr std::string_view BOM = "\xEF\xBB\xBF";

inline DecodeFailure utf8_failure(const unsigned char* begin, const unsigned char* at, int length) {
  return DecodeFailure{static_cast<std::size_t>(at - begin), *at, length < 0};
}

// Length of the run of ASCII bytes other than CR at p, looked at 16 bytes at a
// time; stops at or before `end`.
inline const unsigned char* skip_plain_ascii(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int stop = _mm_movemask_epi8(v) | _mm_movemask_epi8(_mm_cmpeq_epi8(v, cr));
    if (stop != 0) return p + __builtin_ctz(static_cast<unsigned>(stop));
    p += 16;
  }
#endif
  while (p < end && *p < 0x80 && *p != '\r') ++p;
  return p;
}

// Validates [p, end) up to the first CR. Returns the CR's position, or `end`
// when there is none; sets `failure` and returns nullptr on an ill-formed
// sequence.
const unsigned char* utf8_validate_until_cr(const unsigned char* begin, const unsigned char* p,
                                            const unsigned char* end, DecodeFailure& failure) {
  for (;;) {
    p = skip_plain_ascii(p, end);
    // Non-ASCII text such as Chinese comes in runs: stay here until ASCII.
    while (p < end && *p >= 0x80) {
      // Most of it is three-byte characters whose lead byte allows any
      // continuation bytes (E1..EC, EE, EF): checked without the table.
      if (end - p >= 3 && static_cast<unsigned char>(*p - 0xE1) <= 0x0E && *p != 0xED &&
          (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
        p += 3;
        continue;
      }
      const int length = unicode::sequence_length(p, end);
      if (length <= 0) {
        failure = utf8_failure(begin, p, length);
        return nullptr;
      }
      p += length;
    }
    if (p == end || *p == '\r') return p;
  }
}

// Validates [p, end) and appends it to `out`, each CR LF and each lone CR
// becoming LF. Returns false with `failure` set on an ill-formed sequence.
bool utf8_translate(const unsigned char* begin, const unsigned char* p, const unsigned char* end, std::string& out,
                    DecodeFailure& failure) {
  while (p < end) {
    const unsigned char* cr = utf8_validate_until_cr(begin, p, end, failure);
    if (cr == nullptr) return false;
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(cr - p));
    p = cr;
    if (p < end) {
      out += '\n';
      ++p;
      if (p < end && *p == '\n') ++p;
    }
  }
  return true;
}

// Decodes UTF-8, dropping one leading byte-order mark when `drop_bom`. When
// `owned` holds the very bytes of `bytes` and there is no CR to translate, its
// buffer becomes the text without a copy. Returns false with `failure` set
// when the bytes are not valid UTF-8.
bool decode_utf8(std::string_view bytes, bool drop_bom, std::string* owned, std::string& text,
                 DecodeFailure& failure) {
  const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = begin + bytes.size();
  const std::size_t skip = drop_bom && bytes.substr(0, BOM.size()) == BOM ? BOM.size() : 0;
  const unsigned char* cr = utf8_validate_until_cr(begin, begin + skip, end, failure);
  if (cr == nullptr) return false;
  if (cr == end) {
    if (owned != nullptr) {
      text = std::move(*owned);
      text.erase(0, skip);
    } else {
      text.assign(bytes.substr(skip));
    }
    return true;
  }
  // Line ends to translate: the part before the first CR is already valid.
  // The bytes stay as they are, for the next decoder should this one fail.
  std::string out;
  out.reserve(bytes.size() - skip);
  out.append(bytes.data() + skip, static_cast<std::size_t>(cr - begin) - skip);
  if (!utf8_translate(begin, cr, end, out, failure)) return false;
  text = std::move(out);
  return true;
}

// ---------------------------------------------------------------- ICU

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's names for the table's encodings. None of ICU's code page 936 tables
// ("windows-936-2000", alias GBK/CP936/MS936, and "ibm-1386") leaves out the
// single-byte euro sign 0x80, and "windows-936-2000" also maps a lone 0xFF to
// a private-use character. So code page 936 is read with Microsoft's table and
// a character may only start on an ASCII byte or a GBK lead byte 0x81..0xFE
// (see gbk_bad_start). What that accepts is also valid GB 18030.
constexpr const char* ICU_GB18030 = "gb18030";
constexpr const char* ICU_CP936 = "windows-936-2000";

Converter open_converter(const char* icu_name, std::string_view encoding) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(icu_name, &status));
  if (U_SUCCESS(status)) {
    // Strict: stop at any illegal, irregular or unmappable sequence.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  if (U_FAILURE(status)) {
    throw TextFileError(std::string(encoding) + ": no converter available (" + u_errorName(status) + ")");
  }
  return converter;
}

// The first character in [0, limit) that starts on a byte which is neither
// ASCII nor a GBK lead byte, walking GBK's one- and two-byte structure. Up to
// the first byte the converter rejects, that structure is exactly the one the
// converter followed.
std::optional<std::size_t> gbk_bad_start(std::string_view bytes, std::size_t limit) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < limit;) {
    if (p[i] < 0x80) {
      ++i;
    } else if (p[i] >= 0x81 && p[i] <= 0xFE) {
      i += 2;
    } else {
      return i;
    }
  }
  return std::nullopt;
}

constexpr std::size_t CHUNK = 4096;

// Appends the UTF-8 form of up to CHUNK `units` (well-formed UTF-16 from ICU)
// to `text`, each CR LF and each lone CR becoming LF. `pending_cr` and
// `pending_high` carry a CR or a high surrogate over to the next chunk.
void append_utf16(const UChar* units, std::size_t count, std::string& text, bool& pending_cr,
                  UChar& pending_high, std::string_view encoding) {
  // At most three bytes per unit, plus a pair begun in the last chunk.
  char buffer[3 * CHUNK + 4];
  char* out = buffer;
  auto malformed = [&encoding]() {
    return TextFileError(std::string(encoding) + ": the converter gave malformed text");
  };
  std::size_t k = 0;
  if (pending_high != 0 && count > 0) {
    if (!U16_IS_TRAIL(units[0])) throw malformed();
    out = unicode::encode(out, U16_GET_SUPPLEMENTARY(pending_high, units[0]));
    pending_high = 0;
    pending_cr = false;
    k = 1;
  }
  for (; k < count; ++k) {
    const std::uint32_t c = units[k];
    if (c < 0x80) {
      if (c == '\r') {
        *out++ = '\n';
        pending_cr = true;
        continue;
      }
      if (c != '\n' || !pending_cr) *out++ = static_cast<char>(c);
      pending_cr = false;
      continue;
    }
    pending_cr = false;
    if (!U16_IS_SURROGATE(c)) {
      out = unicode::encode(out, c);
    } else if (!U16_IS_SURROGATE_LEAD(c)) {
      throw malformed();
    } else if (k + 1 == count) {
      pending_high = static_cast<UChar>(c);
    } else if (U16_IS_TRAIL(units[k + 1])) {
      out = unicode::encode(out, U16_GET_SUPPLEMENTARY(c, units[k + 1]));
      ++k;
    } else {
      throw malformed();
    }
  }
  text.append(buffer, static_cast<std::size_t>(out - buffer));
}

// Decodes `bytes` with an ICU converter in chunks. Returns false with
// `failure` set at the first byte that cannot be decoded.
bool decode_icu(std::string_view bytes, const char* icu_name, std::string_view encoding, bool gbk_starts,
                std::string& text, DecodeFailure& failure) {
  Converter converter = open_converter(icu_name, encoding);
  const char* source = bytes.data();
  const char* const end = source + bytes.size();
  std::string out;
  // Two bytes of GB 18030 give at most three of UTF-8, four give at most four.
  out.reserve(bytes.size() + bytes.size() / 2);
  UChar units[CHUNK];
  bool pending_cr = false;
  UChar pending_high = 0;
  std::optional<std::size_t> rejected;
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UChar* target = units;
    ucnv_toUnicode(converter.get(), &target, units + CHUNK, &source, end, nullptr, /*flush=*/true, &status);
    append_utf16(units, static_cast<std::size_t>(target - units), out, pending_cr, pending_high, encoding);
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) {
      // The source has moved past the bytes that could not be converted.
      char invalid[32];
      int8_t length = sizeof invalid;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter.get(), invalid, &length, &ignored);
      if (U_FAILURE(ignored)) length = 0;
      rejected = static_cast<std::size_t>(source - bytes.data()) - static_cast<std::size_t>(length);
      failure.at_end = status == U_TRUNCATED_CHAR_FOUND;
    }
    break;
  }
  if (gbk_starts) {
    if (auto bad = gbk_bad_start(bytes, rejected.value_or(bytes.size()))) {
      rejected = bad;
      failure.at_end = false;
    }
  }
  if (rejected) {
    failure.offset = *rejected;
    failure.byte = static_cast<unsigned char>(bytes[*rejected]);
    return false;
  }
  text = std::move(out);
  return true;
}

// Tries the encodings of the table in order on the one buffer of bytes.
std::pair<std::string, std::string> decode_smart(std::string_view bytes, std::string* owned) {
  std::string text;
  DecodeFailure failure;
  if (decode_utf8(bytes, /*drop_bom=*/true, owned, text, failure)) return {std::move(text), std::string(ENC_UTF8_SIG)};
  // "utf-8" reads exactly as "utf-8-sig" except that it keeps a leading mark,
  // which is itself valid UTF-8, so on these bytes it fails at the same byte:
  // its attempt is decided without another pass.
  if (decode_icu(bytes, ICU_GB18030, ENC_GB18030, false, text, failure)) {
    return {std::move(text), std::string(ENC_GB18030)};
  }
  if (decode_icu(bytes, ICU_CP936, ENC_CP936, true, text, failure)) return {std::move(text), std::string(ENC_CP936)};
  throw TextFileError(describe(ENC_CP936, failure));
}

}  // namespace

std::string decode_text_as(std::string_view bytes, std::string_view encoding) {
  std::string text;
  DecodeFailure failure;
  bool ok = false;
  if (encoding == ENC_UTF8_SIG || encoding == ENC_UTF8) {
    ok = decode_utf8(bytes, encoding == ENC_UTF8_SIG, nullptr, text, failure);
  } else if (encoding == ENC_GB18030) {
    ok = decode_icu(bytes, ICU_GB18030, encoding, false, text, failure);
  } else if (encoding == ENC_CP936) {
    ok = decode_icu(bytes, ICU_CP936, encoding, true, text, failure);
  } else {
    throw std::invalid_argument("unknown encoding: " + std::string(encoding));
  }
  if (!ok) throw TextFileError(describe(encoding, failure));
  return text;
}

std::pair<std::string, std::string> decode_text_smart(std::string_view bytes) {
  return decode_smart(bytes, nullptr);
}

std::pair<std::string, std::string> read_text_smart(const fs::path& path) {
  std::string bytes;
  try {
    bytes = read_file_bytes(path);
  } catch (const fs::filesystem_error& error) {
    throw TextFileError(describe(error.code(), path));
  }
  return decode_smart(bytes, &bytes);
}

void write_text_utf8(const fs::path& path, std::string_view text) {
  // Text that is not valid UTF-8 cannot be written as UTF-8; refuse it before
  // anything on disk is touched.
  const auto* begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = begin + text.size();
  for (const unsigned char* p = begin; p < end;) {
    p = skip_plain_ascii(p, end);
    if (p == end) break;
    if (*p < 0x80) {
      ++p;  // a CR: written as it is
      continue;
    }
    const int length = unicode::sequence_length(p, end);
    if (length <= 0) {
      char reason[96];
      std::snprintf(reason, sizeof reason, "cannot encode the text as UTF-8 (byte 0x%02X at offset %zu)", *p,
                    static_cast<std::size_t>(p - begin));
      throw TextFileError(std::string(reason) + ": '" + path_to_utf8(path) + "'");
    }
    p += length;
  }
  try {
    if (NATIVE_LINE_END == "\n") {
      replace_file_contents(path, text);
    } else {
      std::string bytes;
      bytes.reserve(text.size() + text.size() / 16);
      for (char c : text) {
        if (c == '\n') bytes += NATIVE_LINE_END;
        else bytes += c;
      }
      replace_file_contents(path, bytes);
    }
  } catch (const NotRegularFileError& error) {
    throw TextFileError(error.what());
  } catch (const fs::filesystem_error& error) {
    throw TextFileError(describe(error.code(), path));
  }
}

}  // namespace prevadel
