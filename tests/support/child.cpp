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
  // Zero seconds stands for no limit in the overload below, so this call blocks until the child is
  // done.
  return run_child(program, args, std::move(options), std::chrono::seconds{0});
}

ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      ChildOptions options, std::chrono::seconds time_limit) {
  ChildProcess child(program, args, std::move(options));
  if (time_limit.count() == 0) {
    child.wait();
  } else if (!child.wait_until(std::chrono::steady_clock::now() + time_limit)) {
    // The kill only sends the signal. The wait after it reaps the child and gathers what it had
    // already written, so on POSIX the result has signal SIGKILL and exit status -1.
    child.kill();
    child.wait();
  }
  return {child.exit_status(), child.out(), child.err(), child.signal()};
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // A last line without LF still counts, and empty lines are kept: "a\n\nb" gives "a", "" and "b".
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

}  // namespace prevadel::testing
