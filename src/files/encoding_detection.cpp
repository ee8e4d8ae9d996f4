// The detector's verdict comes from uchardet, which tells the CJK families
// apart even in one cue; ICU's charset detector is weaker there and costs
// ten times as much, so it serves only to confirm Latin text, which is
// asked only when GB 18030 does not fit.
#include "files/encoding_detection.h"

#include <unicode/uchar.h>
#include <unicode/ucsdet.h>
#include <uchardet.h>

#include <array>
#include <cstring>
#include <memory>

#include "unicode/utf8.h"

namespace prevadel::detection {

namespace {

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Whether `sample` reads as clean UTF-16 in the byte order `big_endian`;
// sets `line_end` when it holds a CR or LF.
bool clean_utf16(std::string_view sample, bool big_endian, bool& line_end) {
  const unsigned char* p = bytes_of(sample);
  const std::size_t units = sample.size() / 2;
  auto unit = [&](std::size_t i) -> char32_t {
    return big_endian ? (p[2 * i] << 8 | p[2 * i + 1]) : (p[2 * i] | p[2 * i + 1] << 8);
  };
  line_end = false;
  for (std::size_t i = 0; i < units; ++i) {
    char32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDFFF) {
      if (cp >= 0xDC00) return false;                   // a trail without its lead
      if (i + 1 == units) return true;                  // the pair cut off by the sample's end
      const char32_t trail = unit(++i);
      if (trail < 0xDC00 || trail > 0xDFFF) return false;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (trail - 0xDC00);
    }
    if (cp == '\n' || cp == '\r') {
      line_end = true;
      continue;
    }
    if ((cp < 0x20 && cp != '\t') || (cp >= 0x80 && cp <= 0x9F)) return false;
    if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return false;
    // The strong test: a byte-swapped line end or letter is unassigned.
    if (u_charType(static_cast<UChar32>(cp)) == U_UNASSIGNED) return false;
  }
  return true;
}

struct UchardetCloser {
  void operator()(uchardet_t detector) const { uchardet_delete(detector); }
};

struct DetectorCloser {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// Calls `see` with each code point of the valid UTF-8 `text` (which may end
// in a character cut off by a sample's end), until it returns true.
template <typename See>
bool any_code_point(std::string_view text, See&& see) {
  const unsigned char* p = bytes_of(text);
  const unsigned char* const end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      if (see(static_cast<char32_t>(*p++))) return true;
      continue;
    }
    char32_t cp = 0;
    const std::size_t length = unicode::decode(p, end, cp);
    if (cp == unicode::INVALID_BYTE) return false;  // the cut character at the end
    if (see(cp)) return true;
    p += length;
  }
  return false;
}

bool is_private_use(char32_t cp) { return (cp >= 0xE000 && cp <= 0xF8FF) || cp >= 0xF0000; }

}  // namespace

std::optional<UnicodeMark> unicode_mark(std::string_view bytes) {
  // UTF-32 LE's mark begins with UTF-16 LE's: it is asked first.
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return UnicodeMark{Encoding::utf32le, 4};
  if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return UnicodeMark{Encoding::utf32be, 4};
  if (bytes.starts_with("\xFF\xFE")) return UnicodeMark{Encoding::utf16le, 2};
  if (bytes.starts_with("\xFE\xFF")) return UnicodeMark{Encoding::utf16be, 2};
  return std::nullopt;
}

std::optional<Encoding> utf16_without_mark(std::string_view sample) {
  sample = sample.substr(0, sample.size() & ~std::size_t{1});
  if (std::memchr(sample.data(), 0, sample.size()) == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < sample.size(); i += 2) {
    if (sample[i] == 0 && sample[i + 1] == 0) return std::nullopt;  // NUL: no text
  }
  bool le_line_end = false, be_line_end = false;
  const bool le = clean_utf16(sample, false, le_line_end);
  const bool be = clean_utf16(sample, true, be_line_end);
  if (le && be) {
    if (le_line_end == be_line_end) return std::nullopt;
    return le_line_end ? Encoding::utf16le : Encoding::utf16be;
  }
  if (le) return Encoding::utf16le;
  if (be) return Encoding::utf16be;
  return std::nullopt;
}

DetectorVerdict detector_verdict(std::string_view sample) {
  const std::unique_ptr<uchardet, UchardetCloser> detector(uchardet_new());
  if (!detector || uchardet_handle_data(detector.get(), sample.data(), sample.size()) != 0) {
    return DetectorVerdict::none;  // no verdict: GB 18030 and the byte-level evidence decide
  }
  uchardet_data_end(detector.get());
  const std::string_view name = uchardet_get_charset(detector.get());
  if (name == "GB18030" || name == "GB2312") return DetectorVerdict::gb18030;
  if (name == "BIG5") return DetectorVerdict::big5;
  if (name == "SHIFT_JIS") return DetectorVerdict::shift_jis;
  if (name == "EUC-JP") return DetectorVerdict::euc_jp;
  if (name == "EUC-KR" || name == "UHC") return DetectorVerdict::euc_kr;
  return name.empty() ? DetectorVerdict::none : DetectorVerdict::other;
}

std::optional<int> latin_confidence(std::string_view sample) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return std::nullopt;
  ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
  const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
  if (U_FAILURE(status) || match == nullptr) return std::nullopt;
  const std::string_view name = ucsdet_getName(match, &status);
  const int confidence = ucsdet_getConfidence(match, &status);
  if (U_FAILURE(status)) return std::nullopt;
  static constexpr std::array<std::string_view, 6> LATIN = {"ISO-8859-1",   "ISO-8859-2",   "ISO-8859-9",
                                                            "windows-1250", "windows-1252", "windows-1254"};
  for (std::string_view latin : LATIN) {
    if (name == latin) return confidence;
  }
  return std::nullopt;
}

bool is_clean(std::string_view text) {
  return !any_code_point(text, [](char32_t cp) {
    return (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x80 && cp <= 0x9F) || is_private_use(cp);
  });
}

bool holds_private_use_or_nul(std::string_view text) {
  return any_code_point(text, [](char32_t cp) { return cp == 0 || is_private_use(cp); });
}

bool holds_gbk_user_defined(std::string_view text) {
  return any_code_point(text, [](char32_t cp) { return cp >= 0xE000 && cp <= 0xE765; });
}

double gb2312_core_share(std::string_view bytes) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t size = bytes.size();
  std::size_t multi = 0, core = 0;
  for (std::size_t i = 0; i < size;) {
    if (p[i] < 0x80 || i + 1 == size) {
      ++i;
      continue;
    }
    ++multi;
    if (p[i + 1] >= 0x30 && p[i + 1] <= 0x39) {  // four bytes
      i += 4;
      continue;
    }
    if (p[i] >= 0xA1 && p[i + 1] >= 0xA1) ++core;
    i += 2;
  }
  return multi == 0 ? 1.0 : static_cast<double>(core) / static_cast<double>(multi);
}

bool needs_hkscs(std::string_view bytes) {
  const unsigned char* p = bytes_of(bytes);
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i + 1 < size;) {
    const unsigned lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    const unsigned trail = p[i + 1];
    // The supplement's rows beyond code page 950: leads 0x87..0xA0 and
    // 0xFA..0xFE, C6A1..C8FE, and F9FE.
    if ((lead >= 0x87 && lead <= 0xA0) || lead >= 0xFA || (lead == 0xC6 && trail >= 0xA1) || lead == 0xC7 ||
        lead == 0xC8 || (lead == 0xF9 && trail == 0xFE)) {
      return true;
    }
    i += 2;
  }
  return false;
}

}  // namespace prevadel::detection
