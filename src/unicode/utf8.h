// The one UTF-8 reader and writer of the system: strict decoding (Unicode's
// table of well-formed sequences: no overlong forms, no surrogates, nothing
// above U+10FFFF) and encoding. Depends on nothing else of ours.
//
// Every reader takes the end of the buffer and never reads past it, so bytes
// that are not valid UTF-8 are safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace prevadel::unicode {

// Returns the length (1 to 4) of the well-formed UTF-8 sequence at `p`; 0 when
// the bytes are ill-formed; -1 when they are a valid start cut off by `end`.
// Requires p < end.
inline int sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned b0 = p[0];
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2 || b0 > 0xF4) return 0;
  const int length = b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  // The second byte's range depends on the lead; the others are 80..BF.
  unsigned lo = 0x80, hi = 0xBF;
  if (b0 == 0xE0) lo = 0xA0;
  else if (b0 == 0xED) hi = 0x9F;
  else if (b0 == 0xF0) lo = 0x90;
  else if (b0 == 0xF4) hi = 0x8F;
  const std::ptrdiff_t available = end - p;
  for (int k = 1; k < length; ++k) {
    if (k >= available) return -1;
    const unsigned b = p[k];
    if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return 0;
  }
  return length;
}

// What decode() stores for a byte that starts no well-formed sequence.
inline constexpr char32_t INVALID_BYTE = 0xFFFFFFFF;

// Decodes the sequence at `p`. Returns its length and stores the code point in
// `cp`; for a byte that starts no well-formed sequence returns 1 and stores
// INVALID_BYTE. Requires p < end.
inline std::size_t decode(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const int length = sequence_length(p, end);
  switch (length) {
    case 1:
      cp = p[0];
      return 1;
    case 2:
      cp = (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      return 2;
    case 3:
      cp = (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
      return 3;
    case 4:
      cp = (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
           (p[3] & 0x3F);
      return 4;
    default:
      cp = INVALID_BYTE;
      return 1;
  }
}

// Writes the UTF-8 form of `cp` (a Unicode scalar value) at `out`, which must
// have room for 4 bytes. Returns the end of what was written.
inline char* encode(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
    return out;
  }
  if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  }
  *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  return out;
}

// Appends the UTF-8 form of `cp` (a Unicode scalar value) to `out`.
inline void append(std::string& out, char32_t cp) {
  char buffer[4];
  out.append(buffer, static_cast<std::size_t>(encode(buffer, cp) - buffer));
}

// The bytes of `s`, for the readers above.
inline const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace prevadel::unicode
