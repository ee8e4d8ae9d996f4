// The white-space set that every trim and white-space test of the system uses
// (Unicode Zs, or bidi class WS, B or S), as code points and as the fixed byte
// sequences that the fast cleaning engine scans for. Depends only on utf8.h.
#pragma once

#include <cstddef>
#include <string_view>

namespace prevadel {

// True when `c` is in the white-space set.
bool is_white_space(char32_t c);

// Returns `s` without the white space (the set above) at both ends. Bytes that
// are not valid UTF-8 are never white space.
std::string_view trim_white_space(std::string_view s);

namespace unicode {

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

// Returns the length in bytes (1 to 3) of the white-space character that
// starts at `p`, or 0 when none does. Requires p < end.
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

}  // namespace unicode

}  // namespace prevadel
