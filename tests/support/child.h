// Running a program as a child without a shell, on POSIX and on Windows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prevadel::testing {

struct ChildResult {
  int exit_status = -1;  // -1 when the child did not exit normally (POSIX)
  std::string out;
  std::string err;
};

// Runs `program` with `args` (UTF-8; no shell: each argument reaches it as is,
// on Windows quoted by the rules its C runtime reads them back with) in `cwd`
// (the current directory when absent), feeding `input` to its standard input
// while draining its outputs. Returns its exit status and everything it
// wrote. Throws std::system_error when it cannot start.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      std::string_view input = {}, const std::optional<std::filesystem::path>& cwd = {});

// Splits output into its lines (without their LF).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace prevadel::testing
