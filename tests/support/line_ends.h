// The platform's line ends in expected texts: what text files and the
// companion's output end their lines with here (CR LF on Windows).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace prevadel::testing {

// `text` with each LF as text files and the companion's output end lines on
// this platform (CR LF on Windows).
inline std::string native_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\n') out += NATIVE_LINE_END;
    else out += c;
  }
  return out;
}

// `text` with each line end of this platform as LF (the same text on POSIX).
inline std::string from_native_line_ends(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, NATIVE_LINE_END.size()) == NATIVE_LINE_END) {
      out += '\n';
      i += NATIVE_LINE_END.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace prevadel::testing
