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

// Whether `path` lies below `folder` (both absolute, resolved), compared
// component by component under the platform's path equality.
bool is_inside(const fs::path& folder, const fs::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (p == path.end()) return false;
    // A trailing separator gives an empty last component, which matches anything.
    if (f->empty()) break;
    if (path_equality_key(*f) != path_equality_key(*p)) return false;
  }
  return p != path.end();
}

}  // namespace

NamedPath gather_inputs(const fs::path& path, const std::function<void(fs::path real)>& take,
                        const GatherNoteFn& note) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) {
    if (names_nothing(ec)) return NamedPath::names_nothing;
    throw fs::filesystem_error("cannot examine path", path, ec);
  }
  if (fs::is_directory(status)) {
    // Each extension's search meets the same bad folders: one note each.
    PathIndex noted;
    auto tell = [&note, &noted](GatherNoteKind kind, const fs::path& entry, std::error_code reason) {
      if (note && noted.insert(entry)) note(GatherNote{kind, entry, reason});
    };
    // The folder is resolved once. Below it the search enters only real
    // subfolders (no links), so a found file's path is its real path already
    // unless the file itself is a link: the same result as resolving every
    // found file, without a status call per file.
    const fs::path folder = real_path(path);
    for (std::string_view ext : SUPPORTED_EXTS) {
      search_folder_noting_links(
          folder, ext,
          [&](const fs::path& found, bool is_link) {
            if (!is_link) {
              take(found);
              return;
            }
            fs::path real;
            try {
              real = real_path(found);
            } catch (const fs::filesystem_error& e) {
              tell(GatherNoteKind::entry_failed, found, e.code());
              return;
            }
            if (is_inside(folder, real)) take(std::move(real));
            else tell(GatherNoteKind::link_outside_folder, found, {});
          },
          [&](const fs::path& entry, const std::error_code& reason) {
            tell(GatherNoteKind::entry_failed, entry, reason);
          });
    }
    return NamedPath::gathered;
  }
  if (!has_supported_extension(path)) return NamedPath::unsupported;
  take(real_path(path));
  return NamedPath::gathered;
}

std::string gather_note_line(const GatherNote& note) {
  if (note.kind == GatherNoteKind::link_outside_folder) {
    return "[提示] 已跳过指向文件夹外的链接：" + path_display_text(note.path);
  }
  return "[提示] 已跳过无法读取的条目：" + path_display_text(note.path) + "（" +
         display_text(note.reason.message()) + "）";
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
