/*
 * Copies text code point by code point, putting an escape in place of whatever could break a line
 * or steer a terminal; a path becomes UTF-8 first and takes the same walk.
 */
#include "files/display_text.h"

#include <cstdio>

#include "platform/platform.h"
#include "unicode/utf8.h"

namespace prevadel {

namespace {

void append_hex_byte(std::string& out, unsigned char byte) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\x%02x", byte);
  out += buffer;
}

// The caller passes at most 0x2029, so six characters and the terminator fit.
void append_code_point(std::string& out, char32_t cp) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(cp));
  out += buffer;
}

}  // namespace

std::string display_text(std::string_view text) {
  const unsigned char* p = unicode::bytes(text);
  const unsigned char* const end = p + text.size();
  std::string out;
  // Only a starting size: escapes lengthen the text, as when ESC's one byte becomes the four
  // characters \x1b.
  out.reserve(text.size());
  while (p < end) {
    char32_t cp = 0;
    const std::size_t length = unicode::decode(p, end, cp);
    if (cp == unicode::INVALID_BYTE) {
      append_hex_byte(out, *p);
    } else if (cp == U'\n') {
      out += "\\n";
    } else if (cp == U'\r') {
      out += "\\r";
    } else if (cp == U'\t') {
      out += "\\t";
    } else if (cp < 0x20 || cp == 0x7F) {
      append_hex_byte(out, static_cast<unsigned char>(cp));
    } else if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
      append_code_point(out, cp);
    } else {
      // A backslash is copied single, so a name holding a literal \n looks like an escaped line
      // feed.
      out.append(reinterpret_cast<const char*>(p), length);
    }
    p += length;
  }
  return out;
}

std::string path_display_text(const std::filesystem::path& path) { return display_text(path_to_utf8(path)); }

}  // namespace prevadel
