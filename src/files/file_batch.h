// The parts of a batch run that need no window: supported extensions, output
// names, the recursive folder search, an index of listed paths, and cleaning
// one file into the output directory. Shared by the file batch tab and the
// command-line companion.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "cleaning/cleaning_options.h"
#include "files/encoding.h"
#include "files/text_writing.h"

namespace prevadel {

// The accepted input extensions, lower case, in search order.
inline constexpr std::array<std::string_view, 3> SUPPORTED_EXTS = {".txt", ".srt", ".vtt"};

// The extension of the last component, from its last dot on, when that dot is
// neither its first nor its last character; else empty. Letter case kept.
std::string path_extension(const std::filesystem::path& path);

// The last component without its extension.
std::string path_stem(const std::filesystem::path& path);

// True when the extension, lower-cased, is one of SUPPORTED_EXTS.
bool has_supported_extension(const std::filesystem::path& path);

// The output name for `source`, a bare name without folder:
// `<stem>_clean<suffix>`, the suffix being path_extension(source) in its own
// letter case: Ep01.SRT -> Ep01_clean.SRT, movie.en.srt -> movie.en_clean.srt,
// .txt -> .txt_clean, README -> README_clean.
std::filesystem::path output_file_name(const std::filesystem::path& source);

// The output name for `source` cleaned under `mode`: `<stem>_clean.txt` for
// the transcript of a subtitle file (.srt or .vtt in any letter case:
// ep1.srt -> ep1_clean.txt), else output_file_name(source).
std::filesystem::path output_file_name(const std::filesystem::path& source, SubtitleMode mode);

// Told of an entry that a folder search passed over because the file system
// failed on it (a name or link target too long, a loop, no permission, …),
// with the system's reason. A folder passed over takes everything below it.
using SearchFailureFn = std::function<void(const std::filesystem::path& entry, const std::error_code& reason)>;

// Searches `folder` for files whose names end with `ext` (ignoring letter case
// only on Windows; the name may be `ext` alone), calling `visit` for each in
// the file system's listing order: a folder's own files first, then each
// subfolder completely, depth first. A file is a regular file; a link to one
// counts as a file and is visited under the link's own path, while a link
// whose target is missing, below something that is no folder or part of a
// loop is passed over silently. Links to folders inside are not followed
// (`folder` itself may be one). One entry on which the file system fails
// (a folder that may not be read, a link target name too long, a path deeper
// than the system allows, …) is passed over, with everything below it, and
// reported to `passed_over` (when set); the rest is still searched. Each
// folder is listed once, and entry types come from the listing, so only links
// cost a status call. `folder` itself failing other than for permission (it
// is missing, or no folder) throws std::filesystem::filesystem_error; an
// exception from `visit` or `passed_over` ends the search and propagates.
void search_folder(const std::filesystem::path& folder, std::string_view ext,
                   const std::function<void(const std::filesystem::path&)>& visit,
                   const SearchFailureFn& passed_over = {});

// As search_folder, for several extensions in one pass over the tree (each
// folder is listed once, whatever their number): `visit` gets every file whose
// name ends with one of `exts`, in listing order whatever the extension, with
// the index in `exts` of the one it ends with, and whether it is a symbolic
// link, from the listing itself (no further status call), so that a caller
// who resolves links need not ask the file system again for every file.
// Requires that no name can end with two of `exts`.
void search_folder_noting_links(
    const std::filesystem::path& folder, std::span<const std::string_view> exts,
    const std::function<void(const std::filesystem::path&, bool is_link, std::size_t ext_index)>& visit,
    const SearchFailureFn& passed_over = {});

// A set of paths under the platform's path equality, for the duplicate test
// of the file list without comparing against every listed path.
class PathIndex {
 public:
  // Returns true when `path` was not in the index and has been added.
  bool insert(const std::filesystem::path& path);
  bool contains(const std::filesystem::path& path) const;
  void erase(const std::filesystem::path& path);
  void clear();
  std::size_t size() const;

 private:
  std::unordered_set<std::string> keys_;
};

struct CleanFileResult {
  Encoding encoding = Encoding::utf8_sig;  // the encoding that read the source
  bool doubtful_encoding = false;          // that encoding may be wrong (ReadEncoding)
  std::filesystem::path output;     // output_dir / output_file_name(source, options.subtitles)
};

// Reads `source`, cleans it with `options` (clean_subtitles, under the rules
// of its extension: .srt SRT, .vtt WebVTT, any other plain text) and writes
// the result to `output_dir` / output_file_name(source, options.subtitles),
// replacing a file of that name.
// `output_dir` must exist. Holds one buffer of about the file's size, reused
// by the next call on the same thread (plain text is decoded and cleaned a
// piece at a time where it lies, each piece written as it is cleaned; a
// subtitle's cleaned text is a second buffer). Returns the encoding that read
// the source and the output path. Throws TextFileError (read or write) with
// the message a "[FAIL]" line shows. Plain text is decoded and cleaned by up
// to `threads` threads at once (decode_and_clean). The source is read in
// the encoding `encoding` says (detected unless chosen), and written in
// `output_encoding`.
CleanFileResult clean_file(const std::filesystem::path& source,
                           const std::filesystem::path& output_dir,
                           const CleaningOptions& options, unsigned threads = 1,
                           EncodingChoice encoding = EncodingChoice::detect,
                           OutputEncoding output_encoding = OutputEncoding::utf8);

}  // namespace prevadel
