// Support for the abuse tests: running a program as a child process without
// a shell, and a listing of a tree with sizes and content hashes to compare
// before and after.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/scratch.h"

namespace prevadel_abuse {

// The shared scratch folder and whole-file bytes, by the names the abuse
// tests know them.
using ScratchDir = prevadel::testing::TempDir;
using prevadel::testing::read_bytes;
using prevadel::testing::write_bytes;

struct ChildResult {
  int exit_code = -1;  // the exit status, or -1 when the child did not exit
  int signal = 0;      // the signal that ended the child, or 0
  std::string out;     // everything the child wrote to standard output
  std::string err;     // and to standard error
};

struct ChildOptions {
  std::filesystem::path cwd;               // the child's working directory
  std::optional<rlim_t> file_size_limit;   // RLIMIT_FSIZE in bytes; SIGXFSZ ignored
  std::string stdin_data;                  // fed to standard input, then closed
  unsigned time_limit_seconds = 0;         // when set, SIGALRM ends a child that runs longer
};

// Runs `argv[0]` with the arguments `argv` directly (execv, no shell, no PATH
// search) and waits for it. Returns what it wrote and how it ended.
ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options);

// One entry of a tree listing, links not followed.
struct EntryInfo {
  char kind = '?';          // 'f' file, 'd' directory, 'l' link, 'o' other
  std::uintmax_t size = 0;  // files only
  std::uint64_t hash = 0;   // files only: FNV-1a of the content
  unsigned mode = 0;        // permission bits
  std::string link_target;  // links only
  bool operator==(const EntryInfo&) const = default;
};

// Every entry below `root` (not `root` itself), by its path relative to
// `root`, with links listed and not followed. Unreadable files are listed
// with their size and no hash.
std::map<std::string, EntryInfo> list_tree(const std::filesystem::path& root);

// Human-readable differences between two listings, one line each; empty when
// they are the same.
std::string diff_listings(const std::map<std::string, EntryInfo>& before,
                          const std::map<std::string, EntryInfo>& after);

// Every path below `root` whose last component is exactly `name`.
std::vector<std::filesystem::path> find_named(const std::filesystem::path& root,
                                              std::string_view name);

// Empty when `got` and `want` are equal; else where they first differ, with a
// little context of each, for a readable failure message on large texts.
std::string first_difference(std::string_view got, std::string_view want);

// Number of lines of `text` that begin with `prefix`.
int count_lines_starting_with(std::string_view text, std::string_view prefix);

}  // namespace prevadel_abuse
