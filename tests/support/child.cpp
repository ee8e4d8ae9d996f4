// What the two platforms' child processes share (child_posix.cpp,
// child_windows.cpp).
#include "support/child.h"

#include <sstream>

namespace prevadel::testing {

ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      std::string_view input, const std::optional<std::filesystem::path>& cwd) {
  ChildOptions options;
  options.input = std::string(input);
  options.cwd = cwd;
  ChildProcess child(program, args, std::move(options));
  child.wait();
  return {child.exit_status(), child.out(), child.err()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace prevadel::testing
