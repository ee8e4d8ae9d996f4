// A subtitle pack laid out as an archive can lay it out, by an attacker who
// controls it: links out of the folder (relative and absolute) to the user's
// files, a secret, /proc/self/environ and /dev/zero; a pipe named like an
// input and one named like an output; a planted link at an output name; a
// link whose target name is too long; a tree deeper than PATH_MAX; names in
// GBK bytes and with a line break and terminal escapes. Beside it the user's
// own files, which nothing may change.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "abuse_support.h"

namespace prevadel_abuse {

// One file of the pack that is cleaned (or fails) and its expected line.
struct PackFile {
  std::string name;         // bytes of the file name
  std::string output_name;  // bytes of the output name
  bool ok;                  // false: "[FAIL] {name} -> 不是普通文件"
};

class HostilePack {
 public:
  // Builds under `root`: root/pack/<the pack>, root/home/.ssh/id_ed25519,
  // root/work/{notes.txt,victim.txt,ep01_clean.srt}.
  explicit HostilePack(const std::filesystem::path& root);
  ~HostilePack();  // removes the tree deeper than PATH_MAX, which remove_all cannot
  HostilePack(const HostilePack&) = delete;
  HostilePack& operator=(const HostilePack&) = delete;

  const std::filesystem::path& pack() const { return pack_; }
  // The pack's files that a search lists, in no particular order.
  const std::vector<PackFile>& listed() const;
  // The links a search passes over as leading outside, by name.
  const std::vector<std::string>& outside_links() const;
  // The entries a search passes over because the file system fails on them.
  const std::vector<std::string>& failing_entries() const;
  // Everything outside the pack (the user's files), to compare before and after.
  std::map<std::string, EntryInfo> outside() const;
  // The pack's own top-level entries: their kinds and link targets.
  std::map<std::string, EntryInfo> top_level() const;

 private:
  std::filesystem::path root_;
  std::filesystem::path pack_;
};

}  // namespace prevadel_abuse
