// Support for the abuse tests: running the companion as a child, and a listing of a tree with sizes and content hashes to compare
// before and after.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/child.h"
#include "support/scratch.h"

namespace prevadel_abuse {

// The shared scratch folder and whole-file bytes, by the names the abuse
// tests know them.
using ScratchDir = prevadel::testing::TempDir;
using prevadel::testing::read_bytes;
using prevadel::testing::write_bytes;

// Children run by the shared runner (support/child.h): no shell, with a
// file size limit or a time limit when a test needs one.
using prevadel::testing::ChildOptions;
using prevadel::testing::ChildResult;

// Runs `argv[0]` (a path: no PATH search) with the rest of `argv` in `cwd`
// and waits for it; ended by SIGKILL after `time_limit` when that is not zero.
ChildResult run_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                      std::chrono::seconds time_limit = std::chrono::seconds{0},
                      std::optional<std::uintmax_t> file_size_limit = std::nullopt);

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
