// The hostile tree shared by the abuse tests of the companion and of the
// window: file names that hold shell and Tcl syntax, blanks, line breaks, a
// leading dash, Chinese and emoji; contents in each encoding, cut and broken
// byte sequences; a directory named like a file, loops of links, a dangling
// link, a link to a folder and a file without read permission.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace prevadel_abuse {

// An .srt cue with every step of the cleaning pipeline in play, CR LF line ends.
extern const std::string SAMPLE;

enum class Outcome { ok, fail };

struct FileCase {
  std::string name;
  std::string bytes;
  Outcome outcome;
  std::string_view encoding = {};  // the name an "[OK]" line shows
  const char* decoded = nullptr;   // the text the bytes must decode to, when pinned
};

// The regular files directly in the tree, each with a stem of its own so that
// no two share an output name.
const std::vector<FileCase>& file_cases();

// The file inside the directory "dir.txt".
const FileCase& nested_case();

// The file without read permission; only in a tree built by a user other
// than root, who reads every file.
const FileCase& unreadable_case();

// Links that name nothing: two loops and a dangling link.
const std::vector<std::string>& broken_links();

// Builds the tree in `dir` (which must exist). Returns whether the file
// without read permission is in it; when not, says so on standard output.
bool build_hostile_tree(const std::filesystem::path& dir);

// The regular files that a search of the built tree finds, the unreadable one
// included when it is there.
std::vector<FileCase> searched_cases(bool with_unreadable);

}  // namespace prevadel_abuse
