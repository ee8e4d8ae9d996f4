// Byte-level helpers over UTF-8 for the cleaning engines: the white-space set
// as fixed byte sequences, and a strict decoder. Internal to the text core.
//
// Every helper takes the end of the buffer and never reads past it, so bytes
// that are not valid UTF-8 are safe (they are simply not white space).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace prevadel::cleaning_detail {

// Returns the length in bytes (1 to 3) of the white-space character that
// starts at `p`, or 0 when none does. Requires p < end.
// By first byte: 1 for an ASCII white-space character, 2 for a byte that may
// start a longer one, 0 otherwise. One lookup settles most bytes.
struct WhiteSpaceFirstByte {
  unsigned char kind[256] = {};
  constexpr WhiteSpaceFirstByte() {
    for (int b = 0x09; b <= 0x0D; ++b) kind[b] = 1;
    for (int b = 0x1C; b <= 0x20; ++b) kind[b] = 1;
    kind[0xC2] = kind[0xE1] = kind[0xE2] = kind[0xE3] = 2;
  }
};
inline constexpr WhiteSpaceFirstByte WHITE_SPACE_FIRST_BYTE{};

inline std::size_t white_space_len(const unsigned char* p, const unsigned char* end) {
  const unsigned char b = p[0];
  const unsigned char kind = WHITE_SPACE_FIRST_BYTE.kind[b];
  if (kind != 2) return kind;
  const std::ptrdiff_t left = end - p;
  switch (b) {
    case 0xC2:  // U+0085, U+00A0
      return left >= 2 && (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    case 0xE1:  // U+1680
      return left >= 3 && p[1] == 0x9A && p[2] == 0x80 ? 3 : 0;
    case 0xE2:  // U+2000..U+200A, U+2028, U+2029, U+202F, U+205F
      if (left < 3) return 0;
      if (p[1] == 0x80)
        return p[2] <= 0x8A && p[2] >= 0x80 ? 3
               : (p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF) ? 3
                                                                : 0;
      return p[1] == 0x81 && p[2] == 0x9F ? 3 : 0;
    case 0xE3:  // U+3000
      return left >= 3 && p[1] == 0x80 && p[2] == 0x80 ? 3 : 0;
    default:
      return 0;
  }
}

// Returns the length in bytes of the white-space character that ends at `end`,
// or 0 when none does. Requires begin < end.
inline std::size_t trailing_white_space_len(const unsigned char* begin, const unsigned char* end) {
  const std::ptrdiff_t avail = end - begin;
  const unsigned char last = end[-1];
  if (last < 0x80) return white_space_len(end - 1, end);
  // A multi-byte white-space character is 2 or 3 bytes long; its lead byte
  // is never a continuation byte, so at most one reading can match.
  if (avail >= 2 && end[-2] == 0xC2) return white_space_len(end - 2, end);
  if (avail >= 3 && end[-3] >= 0xE1 && end[-3] <= 0xE3) return white_space_len(end - 3, end);
  return 0;
}

// Decodes one strictly valid UTF-8 sequence at `p` (no overlong forms, no
// surrogates, nothing above U+10FFFF). Returns its length and stores the code
// point in `cp`; for an invalid byte returns 1 and stores INVALID_BYTE.
inline constexpr char32_t INVALID_BYTE = 0xFFFFFFFF;
inline std::size_t decode_utf8(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned char b = p[0];
  const std::ptrdiff_t left = end - p;
  auto cont = [&](std::ptrdiff_t i) { return i < left && (p[i] & 0xC0) == 0x80; };
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  if (b >= 0xC2 && b <= 0xDF && cont(1)) {
    cp = (char32_t(b & 0x1F) << 6) | (p[1] & 0x3F);
    return 2;
  }
  if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
    const char32_t c = (char32_t(b & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      cp = c;
      return 3;
    }
  }
  if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    const char32_t c = (char32_t(b & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) |
                       (char32_t(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
    if (c >= 0x10000 && c <= 0x10FFFF) {
      cp = c;
      return 4;
    }
  }
  cp = INVALID_BYTE;
  return 1;
}

// Appends the UTF-8 form of `cp` (a Unicode scalar value) to `out`.
inline void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

inline const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace prevadel::cleaning_detail
