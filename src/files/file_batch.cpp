#include "files/file_batch.h"

#include <span>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "cleaning/clean_in_pieces.h"
#include "cleaning/cleaning.h"
#include "cleaning/subtitles.h"
#include "files/text_reading.h"
#include "files/text_writing.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

// The largest buffer clean_file keeps for the next file.
constexpr std::size_t KEPT_BUFFER_BYTES = std::size_t{64} << 20;

// The last component's text and the position of its extension's dot, or npos.
struct NameParts {
  std::string name;
  std::size_t dot;
};

NameParts split_name(const fs::path& path) {
  NameParts parts{path_to_utf8(path.filename()), std::string::npos};
  const std::size_t dot = parts.name.rfind('.');
  if (dot != std::string::npos && dot != 0 && dot + 1 != parts.name.size()) parts.dot = dot;
  return parts;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Lower-casing only ASCII letters is exact here: the supported extensions are
// ASCII, and no other character lower-cases to one of their letters.
bool ends_with_ignoring_case(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (ascii_lower(end[i]) != ascii_lower(tail[i])) return false;
  }
  return true;
}

// The index in `exts` of the extension the name of a listed entry ends with,
// or NO_MATCH. The entry's path ends in its name, and no extension holds a
// separator, so the whole path text can be tested without taking the name apart.
constexpr std::size_t NO_MATCH = static_cast<std::size_t>(-1);

std::size_t listed_name_match(const fs::path& entry_path, std::span<const std::string_view> exts) {
#ifdef _WIN32
  const std::string name = path_to_utf8(entry_path.filename());
  for (std::size_t i = 0; i < exts.size(); ++i) {
    if (ends_with_ignoring_case(name, exts[i])) return i;
  }
#else
  static_assert(!FILE_NAMES_IGNORE_CASE);
  const std::string_view name(entry_path.native());
  for (std::size_t i = 0; i < exts.size(); ++i) {
    if (name.ends_with(exts[i])) return i;
  }
#endif
  return NO_MATCH;
}

bool is_permission_failure(const std::error_code& ec) {
  return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

// A link whose target is gone, lies below something that is no folder, or is
// part of a loop is no file; neither is one whose target may not be examined,
// like the files of a folder that may not be read.
bool is_unreachable_target(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::too_many_symbolic_link_levels || is_permission_failure(ec);
}

[[noreturn]] void throw_search_failure(const fs::path& path, const std::error_code& ec) {
  throw fs::filesystem_error("cannot search folder", path, ec);
}

// Lists `folder` once: visits its matching files in listing order and appends
// its subfolders (not links to folders) to `subfolders`, in listing order. An
// entry on which the file system fails is passed over and reported to
// `passed_over`, and so is `folder` itself when it cannot be listed, unless it
// is the folder the search began with (`is_top`) and the failure is not one of
// permission: that throws.
void search_one_folder(const fs::path& folder, std::span<const std::string_view> exts,
                       const std::function<void(const fs::path&, bool, std::size_t)>& visit,
                       const SearchFailureFn& passed_over, bool is_top, std::vector<fs::path>& subfolders) {
  auto pass_over = [&passed_over](const fs::path& path, const std::error_code& ec) {
    if (passed_over) passed_over(path, ec);
  };
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    if (is_top && !is_permission_failure(ec)) throw_search_failure(folder, ec);
    pass_over(folder, ec);
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code entry_ec;

    // The type comes from the listing itself; only a link, or a file system
    // that reports no types, costs a status call.
    const bool is_link = entry.is_symlink(entry_ec);
    if (!entry_ec && is_link) {
      const std::size_t match = listed_name_match(entry.path(), exts);
      if (match == NO_MATCH) continue;
      const fs::file_status target = entry.status(entry_ec);
      if (entry_ec) {
        // A link that leads nowhere is no file; one that fails otherwise (a
        // target name too long, …) is passed over with a note.
        if (!is_unreachable_target(entry_ec) || is_permission_failure(entry_ec)) pass_over(entry.path(), entry_ec);
        continue;
      }
      if (fs::is_regular_file(target)) visit(entry.path(), true, match);
      continue;
    }
    if (!entry_ec) {
      const bool is_folder = entry.is_directory(entry_ec);
      if (!entry_ec && is_folder) {
        subfolders.push_back(entry.path());
        continue;
      }
    }
    if (!entry_ec) {
      const std::size_t match = listed_name_match(entry.path(), exts);
      if (match == NO_MATCH) continue;
      const bool is_file = entry.is_regular_file(entry_ec);
      if (!entry_ec && is_file) visit(entry.path(), false, match);
    }
    // An entry removed since the listing is simply no longer there.
    if (entry_ec && entry_ec != std::errc::no_such_file_or_directory) pass_over(entry.path(), entry_ec);
  }
  // The listing broke off: what was listed counts, the rest of this folder is passed over.
  if (ec) pass_over(folder, ec);
}

}  // namespace

std::string path_extension(const fs::path& path) {
  NameParts parts = split_name(path);
  if (parts.dot == std::string::npos) return {};
  return parts.name.substr(parts.dot);
}

std::string path_stem(const fs::path& path) {
  NameParts parts = split_name(path);
  if (parts.dot != std::string::npos) parts.name.resize(parts.dot);
  return std::move(parts.name);
}

bool has_supported_extension(const fs::path& path) {
  const std::string ext = path_extension(path);
  for (std::string_view supported : SUPPORTED_EXTS) {
    if (ext.size() == supported.size() && ends_with_ignoring_case(ext, supported)) return true;
  }
  return false;
}

fs::path output_file_name(const fs::path& source) {
  const NameParts parts = split_name(source);
  std::string name;
  if (parts.dot == std::string::npos) {
    name = parts.name + "_clean";
  } else {
    name.reserve(parts.name.size() + 6);
    name.append(parts.name, 0, parts.dot).append("_clean").append(parts.name, parts.dot);
  }
  return path_from_utf8(name);
}

fs::path output_file_name(const fs::path& source, SubtitleMode mode) {
  const bool transcript = mode == SubtitleMode::text_only &&
                          subtitle_format_of_extension(path_extension(source)) != SubtitleFormat::plain_text;
  return transcript ? path_from_utf8(path_stem(source) + "_clean.txt") : output_file_name(source);
}

void search_folder(const fs::path& folder, std::string_view ext,
                   const std::function<void(const fs::path&)>& visit, const SearchFailureFn& passed_over) {
  search_folder_noting_links(
      folder, std::span<const std::string_view>(&ext, 1),
      [&visit](const fs::path& found, bool, std::size_t) { visit(found); }, passed_over);
}

void search_folder_noting_links(const fs::path& folder, std::span<const std::string_view> exts,
                                const std::function<void(const fs::path&, bool, std::size_t)>& visit,
                                const SearchFailureFn& passed_over) {
  // Depth first without recursion, so that a deep tree cannot exhaust the
  // stack: the subfolders of a folder go on the stack in reverse listing order
  // and are thus taken in listing order, each completely before the next.
  std::vector<fs::path> pending{folder};
  std::vector<fs::path> subfolders;
  bool is_top = true;
  while (!pending.empty()) {
    const fs::path current = std::move(pending.back());
    pending.pop_back();
    subfolders.clear();
    search_one_folder(current, exts, visit, passed_over, is_top, subfolders);
    is_top = false;
    for (auto sub = subfolders.rbegin(); sub != subfolders.rend(); ++sub) {
      pending.push_back(std::move(*sub));
    }
  }
}

bool PathIndex::insert(const fs::path& path) { return keys_.insert(path_equality_key(path)).second; }

bool PathIndex::contains(const fs::path& path) const {
  return keys_.find(path_equality_key(path)) != keys_.end();
}

void PathIndex::erase(const fs::path& path) { keys_.erase(path_equality_key(path)); }

void PathIndex::clear() { keys_.clear(); }

std::size_t PathIndex::size() const { return keys_.size(); }

CleanFileResult clean_file(const fs::path& source, const fs::path& output_dir,
                           const CleaningOptions& options, unsigned threads, EncodingChoice encoding,
                           OutputEncoding output_encoding) {
  CleanFileResult result;
  result.output = output_dir / output_file_name(source, options.subtitles);
  const SubtitleFormat format = options.subtitles == SubtitleMode::plain
                                    ? SubtitleFormat::plain_text
                                    : subtitle_format_of_extension(path_extension(source));
  // One buffer per thread holds the bytes, then the text, then the cleaned
  // text, and serves the next file of the batch: a file costs one buffer of
  // its size, and a batch of many small files no fresh pages per file.
  thread_local std::string buffer;
  struct Release {
    // A buffer of a rare large file is not kept for the rest of the run.
    ~Release() {
      if (buffer.capacity() > KEPT_BUFFER_BYTES) std::string().swap(buffer);
    }
  } release;
  if (format == SubtitleFormat::plain_text) {
    InputFile file = open_text_file(source);
    // Decoded and cleaned a piece at a time, each piece written to the new
    // file as it comes (while the next are cleaned); the output takes its
    // place only once the whole file has decoded.
    TextFileWriter writer(result.output, output_encoding);
    ReadCleanSettings read;
    read.options = options;
    read.threads = threads;
    read.restart = [&writer] { writer.restart(); };
    read.encoding = encoding;
    const ReadEncoding read_as = decode_and_clean_file(
        file, source, buffer, read, [&writer](std::string_view cleaned, std::size_t) { writer.write(cleaned); });
    writer.finish();
    result.encoding = read_as.encoding;
    result.doubtful_encoding = read_as.doubtful;
    return result;
  }
  const ReadEncoding read_as = read_text_smart(source, buffer, encoding);
  result.encoding = read_as.encoding;
  result.doubtful_encoding = read_as.doubtful;
  // A subtitle's cues are cleaned one by one into a new text, which is valid
  // UTF-8 as cleaning decoded text always gives: no need to check it again.
  buffer = clean_subtitles(buffer, format, options);
  write_valid_text_utf8(result.output, buffer, output_encoding);
  return result;
}

}  // namespace prevadel
