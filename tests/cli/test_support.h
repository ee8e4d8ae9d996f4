// Helpers of the file batch and companion tests: running a program as a child
// without a shell, scratch folders and whole-file bytes, all from support/.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "support/child.h"
#include "support/scratch.h"

namespace prevadel::testing {

namespace fs = std::filesystem;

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
