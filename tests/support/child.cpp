// What the two platforms' child processes share (child_posix.cpp,
// child_windows.cpp).
#include "support/child.h"

#include <sstream>

namespace prevadel::testing {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace prevadel::testing
