/*
 * Tests code points against the white-space set and trims it from UTF-8 text bytewise, without
 * decoding.
 */
#include "unicode/white_space.h"

#include "unicode/utf8.h"

namespace prevadel {

bool is_white_space(char32_t c) {
  // The same set is spelled out as bytes in white_space_len(); change both together.
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  using namespace unicode;
  const unsigned char* begin = bytes(s);
  const unsigned char* end = begin + s.size();
  while (begin < end) {
    const std::size_t n = white_space_len(begin, end);
    if (n == 0) break;
    begin += n;
  }
  // Text of white space alone leaves begin == end above, so this loop is skipped and the view is
  // empty.
  while (begin < end) {
    const std::size_t n = trailing_white_space_len(begin, end);
    if (n == 0) break;
    end -= n;
  }
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

}  // namespace prevadel
