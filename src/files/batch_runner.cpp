#include "files/batch_runner.h"

#include <exception>
#include <system_error>

#include "files/display_text.h"
#include "files/file_batch.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

// Whether a failed status call means that the path names nothing: it is
// missing, lies below something that is no folder, or is a link that leads
// nowhere or into a loop.
bool names_nothing(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
         ec == std::errc::too_many_symbolic_link_levels;
}

}  // namespace

NamedPath gather_inputs(const fs::path& path, const std::function<void(fs::path real)>& take) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) {
    if (names_nothing(ec)) return NamedPath::names_nothing;
    throw fs::filesystem_error("cannot examine path", path, ec);
  }
  if (fs::is_directory(status)) {
    // The folder is resolved once. Below it the search enters only real
    // subfolders (no links), so a found file's path is its real path already
    // unless the file itself is a link: the same result as resolving every
    // found file, without a status call per file.
    const fs::path folder = real_path(path);
    for (std::string_view ext : SUPPORTED_EXTS) {
      search_folder_noting_links(folder, ext, [&take](const fs::path& found, bool is_link) {
        take(is_link ? real_path(found) : found);
      });
    }
    return NamedPath::gathered;
  }
  if (!has_supported_extension(path)) return NamedPath::unsupported;
  take(real_path(path));
  return NamedPath::gathered;
}

BatchSummary run_batch(std::span<const fs::path> files, const BatchSettings& settings,
                       const BatchCallbacks& callbacks) {
  BatchSummary summary;
  summary.total = files.size();
  summary.output_dir = settings.output_dir;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (settings.stop.stop_requested()) {
      summary.cancelled = true;
      break;
    }
    if (callbacks.started) callbacks.started(i, files[i]);
    FileResult result;
    result.index = i;
    result.source = files[i];
    try {
      CleanFileResult cleaned = clean_file(files[i], settings.output_dir, settings.options);
      result.ok = true;
      result.encoding = std::move(cleaned.encoding);
      result.output = std::move(cleaned.output);
      ++summary.ok;
    } catch (const std::exception& e) {
      // One file's failure is its own result; the run goes on with the next.
      result.error = e.what();
      ++summary.failed;
    }
    ++summary.done;
    if (callbacks.finished) callbacks.finished(result);
  }
  return summary;
}

std::string result_line(const FileResult& result) {
  const std::string name = path_display_text(result.source.filename());
  // The reason may quote the path, so it is shown as a name is.
  if (!result.ok) return "[FAIL] " + name + " -> " + display_text(result.error);
  return "[OK] " + name + " (read:" + result.encoding + ") -> " + path_display_text(result.output.filename()) +
         " (write:utf-8)";
}

std::string summary_line(const BatchSummary& summary) {
  return "[完成] 成功 " + std::to_string(summary.ok) + " 个，失败 " + std::to_string(summary.failed) +
         " 个。输出目录：" + path_display_text(summary.output_dir);
}

}  // namespace prevadel
