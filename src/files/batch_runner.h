// One batch run, shared by the window's file batch tab and the companion:
// gathering the input files from the paths a user named, running the list
// file by file with a callback per result, and the log lines that present it.
// The callers only present what this reports.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>
#include <string_view>
#include <system_error>

#include "cleaning/cleaning_options.h"
#include "files/encoding.h"
#include "files/text_writing.h"

namespace prevadel {

// ------------------------------------------------------------ gathering

// What a named path turned out to be.
enum class NamedPath {
  gathered,      // a folder (searched) or a supported file
  names_nothing, // missing, below something that is no folder, or a link that leads nowhere or into a loop
  unsupported,   // a file (or anything else) without a supported extension
};

// Something a folder search passed over, for the caller to tell the user.
enum class GatherNoteKind {
  link_outside_folder,  // a link whose target (resolved) lies outside the folder searched
  entry_failed,         // the file system failed on the entry (see SearchFailureFn)
};

struct GatherNote {
  GatherNoteKind kind;
  std::filesystem::path path;  // the entry as found (the link's own path)
  std::error_code reason;      // entry_failed: the system's reason
};

using GatherNoteFn = std::function<void(const GatherNote& note)>;

// Gathers the input files that `path` names, with the file list's rules: a
// folder is resolved once and searched for all of SUPPORTED_EXTS in one pass,
// its files taken extension after extension, each in listing order
// (search_folder_noting_links: links to folders below are not entered); a
// link to a file found there counts only when its target, resolved, lies
// inside the folder searched, so that what a folder holds cannot lead a run
// anywhere else. A file named directly counts when its extension is
// supported, wherever it leads: the user chose it. Calls `take` with each
// file's real path (absolute, links resolved) in that order; the caller
// drops duplicates (PathIndex). Links leading out of the folder and entries
// on which the file system fails are passed over, each reported to `note`
// (when set), and the search goes on. Returns what `path` was. Throws
// std::filesystem::filesystem_error when the file system fails on `path`
// itself (no permission to examine it, …); an exception from `take` or `note`
// propagates.
NamedPath gather_inputs(const std::filesystem::path& path,
                        const std::function<void(std::filesystem::path real)>& take,
                        const GatherNoteFn& note = {});

// Returns the log line of `note`: "[提示] 已跳过指向文件夹外的链接：{link}" or
// "[提示] 已跳过无法读取的条目：{path}（{reason}）", paths by display text.
std::string gather_note_line(const GatherNote& note);

// ------------------------------------------------------------ running

// One file's result.
struct FileResult {
  std::size_t index = 0;             // its position in the list
  std::filesystem::path source;      // as listed
  bool ok = false;
  Encoding encoding = Encoding::utf8_sig;  // ok: the encoding that read the source
  bool doubtful_encoding = false;          // ok: that encoding may be wrong (ReadEncoding)
  OutputEncoding output_encoding = OutputEncoding::utf8;  // ok: the encoding written
  std::filesystem::path output;      // ok: the file written
  std::string error;                 // not ok: the message of the failure
};

// What a run did.
struct BatchSummary {
  std::size_t total = 0;    // files in the list
  std::size_t done = 0;     // files whose result was reported
  std::size_t ok = 0;
  std::size_t failed = 0;
  bool cancelled = false;   // the stop token ended the run before the last file
  std::filesystem::path output_dir;
};

// How to run a list. `output_dir` must exist.
struct BatchSettings {
  std::filesystem::path output_dir;
  CleaningOptions options;
  // Files cleaned at once, each by its own worker thread (at most this many
  // files are in memory at once); 0 counts as 1, and there are never more
  // workers than files. With 1 the files are cleaned on the calling thread.
  // With fewer files than jobs, the jobs left over share out the pieces of
  // each file (clean_file's threads).
  // Outputs, results and their order are the same for any number.
  unsigned jobs = 1;
  // How each file's encoding is found: detected, or the one chosen.
  EncodingChoice encoding = EncodingChoice::detect;
  // The encoding every output is written in.
  OutputEncoding output_encoding = OutputEncoding::utf8;
  // Checked before each file starts: once stop is requested no further file
  // starts; the files already started finish (their writes are whole).
  std::stop_token stop;
  // Called on the worker just before file `index` is read; for tests that
  // need a file to be slow. Empty in normal runs.
  std::function<void(std::size_t index)> before_reading;
};

// The processors this process may use (usable_processors: its affinity
// mask and control group quota): the default number of workers of the
// window and the companion.
unsigned default_jobs();

// Callbacks of a run, called on the thread that called run_batch. Either may
// be empty. An exception from one ends the run (the files in progress
// finish first) and propagates.
struct BatchCallbacks {
  // A file is about to be read. A file refused for its output name (see
  // run_batch) is never started.
  std::function<void(std::size_t index, const std::filesystem::path& source)> started;
  // A file is done (written, or failed); called in list order.
  std::function<void(const FileResult& result)> finished;
};

// Cleans each file of `files` into settings.output_dir (clean_file), one
// file's failure being its own result while the run goes on. Before any file
// starts, the output names are decided in list order: a file whose output
// path equals (paths_equal) the path of any file of `files`, or the output of
// an earlier file, is refused (a failed result naming the clash) and never
// read, so no run overwrites its own sources or outputs. Returns the counts.
// Never throws for a file's failure.
BatchSummary run_batch(std::span<const std::filesystem::path> files, const BatchSettings& settings,
                       const BatchCallbacks& callbacks = {});

// ------------------------------------------------------------ log lines

// The hint when adding or a run finds nothing to process.
inline constexpr std::string_view NOTHING_FOUND_HINT = "[提示] 未找到可处理文件（仅支持 .txt / .srt / .vtt）。";

// Returns "[OK] {name} (read:{encoding}) -> {output name} (write:{output encoding})" or
// "[FAIL] {name} -> {error}", names being the last components; names and the
// error are shown by display_text, so the line is one line whatever they hold.
std::string result_line(const FileResult& result);

// The log lines of a file's result: result_line, then, when its encoding may
// be wrong, "[提示] {name}：编码可能识别有误（{encoding}），请在预览中核对或指定编码".
std::vector<std::string> result_lines(const FileResult& result);

// Returns "[完成] 成功 {ok} 个，失败 {failed} 个。输出目录：{output_dir}", or for a
// cancelled run "[取消] 已处理 {done}/{total} 个文件：成功 {ok} 个，失败 {failed} 个。输出目录：{output_dir}";
// the directory by its display text.
std::string summary_line(const BatchSummary& summary);

}  // namespace prevadel
