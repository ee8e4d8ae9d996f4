// Helpers of the Windows suite: a temporary folder, whole-file bytes, and a
// child process run with pipes through the wide API.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace prevadel::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::wstring_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path` (created or truncated). Throws on failure.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
// Returns the whole file's bytes. Throws on failure.
std::string read_bytes(const std::filesystem::path& path);

// What a finished child process left: its exit code and its two outputs.
struct ChildResult {
  unsigned long exit_code = 0;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` (each quoted by the rules the C runtime
// reads them back with), feeding it `input`, in `directory` (the current
// one when empty). Returns what it left. Throws std::runtime_error when it
// cannot start.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::wstring>& arguments,
                      std::string_view input = {}, const std::filesystem::path& directory = {});

}  // namespace prevadel::testing
