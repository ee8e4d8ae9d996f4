// Scratch folders and whole-file bytes for tests and benchmarks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace prevadel::testing {

// A fresh folder under the system's temporary directory (mkdtemp, or on
// Windows CreateDirectoryW of a new name, so no other process can have made
// it), removed with everything in it when the object goes. `path()` has its links resolved, so it compares equal to what the
// code under test resolves. Permissions a test took away are given back
// before the removal; links are never followed, so a loop of links or a link
// to elsewhere cannot make it touch anything outside.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rest) const { return path_ / rest; }
  // Writes `bytes` to `name` (UTF-8 text, may hold folders) under the folder,
  // creating the folders on the way; returns the file's path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// The whole content of `path`. Throws std::runtime_error naming the path when
// it cannot be opened or read (a missing file is an error, not "").
std::string read_bytes(const std::filesystem::path& path);

// Replaces the content of `path` with `bytes`, creating its parent folders
// first; returns `path`. Throws std::runtime_error naming the path when the
// write fails.
std::filesystem::path write_bytes(const std::filesystem::path& path, std::string_view bytes);

// Makes `dir` the current directory for one scope, restoring the old one.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir);
  ~ScopedCwd();
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace prevadel::testing
