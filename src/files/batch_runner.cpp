#include "files/batch_runner.h"

#include <algorithm>
#include <array>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "files/display_text.h"
#include "files/file_batch.h"
#include "platform/platform.h"
#include "work/ordered_work.h"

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
    // One search meets each entry once, so each gets one note at most.
    auto tell = [&note](GatherNoteKind kind, const fs::path& entry, std::error_code reason) {
      if (note) note(GatherNote{kind, entry, reason});
    };
    // The folder is resolved once. Below it the search enters only real
    // subfolders (no links), so a found file's path is its real path already
    // unless the file itself is a link: the same result as resolving every
    // found file, without a status call per file.
    const fs::path folder = real_path(path);
    auto take_found = [&](const fs::path& found, bool is_link) {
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
    };
    // One pass over the tree for every extension: the files of the first
    // are taken as they are found, those of the others wait, in listing
    // order, until the search is over, so that all files of one extension
    // still come before those of the next.
    std::array<std::vector<std::pair<fs::path, bool>>, SUPPORTED_EXTS.size()> waiting;
    search_folder_noting_links(
        folder, SUPPORTED_EXTS,
        [&](const fs::path& found, bool is_link, std::size_t ext_index) {
          if (ext_index == 0) take_found(found, is_link);
          else waiting[ext_index].emplace_back(found, is_link);
        },
        [&](const fs::path& entry, const std::error_code& reason) {
          tell(GatherNoteKind::entry_failed, entry, reason);
        });
    for (auto& files : waiting) {
      for (const auto& [found, is_link] : files) take_found(found, is_link);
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

unsigned default_jobs() { return usable_processors(); }

namespace {

// The output names of a run, decided in list order before any file starts
// (so that the number of workers cannot change them). Returns, per file, the
// reason its output is refused, or an empty text when it may be written.
// `files` are real paths; the output folder is resolved likewise so that
// equal files compare equal. Throws std::filesystem::filesystem_error when
// the output folder cannot be resolved.
std::vector<std::string> refused_outputs(std::span<const fs::path> files, const fs::path& output_dir,
                                         SubtitleMode mode) {
  std::vector<std::string> refused(files.size());
  if (files.empty()) return refused;
  const fs::path dir = real_path(output_dir);
  std::unordered_set<std::string> sources;
  sources.reserve(files.size());
  for (const fs::path& file : files) sources.insert(path_equality_key(file));
  std::unordered_map<std::string, std::size_t> writer_of;  // output key -> the file that writes it
  writer_of.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path name = output_file_name(files[i], mode);
    const std::string key = path_equality_key(dir / name);
    if (sources.contains(key)) {
      refused[i] = "输出文件 " + path_to_utf8(name) + " 是本次运行的源文件，未写入";
      continue;
    }
    const auto [it, first] = writer_of.emplace(key, i);
    if (!first) {
      refused[i] = "输出文件名 " + path_to_utf8(name) + " 与本次运行中的 " + path_to_utf8(files[it->second]) +
                   " 相同，未写入";
    }
  }
  return refused;
}

// Cleans file `index`; its failure is its result.
FileResult clean_one(std::span<const fs::path> files, std::size_t index, const BatchSettings& settings,
                     unsigned threads_per_file) {
  FileResult result;
  result.index = index;
  result.source = files[index];
  try {
    if (settings.before_reading) settings.before_reading(index);
    CleanFileResult cleaned =
        clean_file(files[index], settings.output_dir, settings.options, threads_per_file, settings.encoding,
                   settings.output_encoding);
    result.ok = true;
    result.encoding = cleaned.encoding;
    result.doubtful_encoding = cleaned.doubtful_encoding;
    result.output_encoding = settings.output_encoding;
    result.output = std::move(cleaned.output);
  } catch (const std::exception& e) {
    // One file's failure is its own result; the run goes on with the next.
    result.error = e.what();
  }
  return result;
}

}  // namespace

BatchSummary run_batch(std::span<const fs::path> files, const BatchSettings& settings,
                       const BatchCallbacks& callbacks) {
  BatchSummary summary;
  summary.total = files.size();
  summary.output_dir = settings.output_dir;
  const std::vector<std::string> refused = refused_outputs(files, settings.output_dir, settings.options.subtitles);
  const std::size_t n = files.size();

  const std::size_t wanted = std::min<std::size_t>(std::max(settings.jobs, 1u), n);
  // Fewer files than jobs: the jobs left over clean the pieces of each file.
  const unsigned threads_per_file = wanted == 0 ? 1 : std::max(1u, static_cast<unsigned>(settings.jobs / wanted));
  OrderedWorkPlan plan;
  plan.jobs = static_cast<unsigned>(wanted);
  // A result is small: a slow file holds up no other.
  plan.ahead = n;
  plan.stop = settings.stop;
  // A file starts on the calling thread (its callback) once a worker is free;
  // a refused one is never read.
  plan.starting = [&](std::size_t i) {
    if (refused[i].empty() && callbacks.started) callbacks.started(i, files[i]);
  };
  const std::size_t done = run_ordered<FileResult>(
      n, plan,
      [&](std::size_t i, FileResult& result) {
        if (refused[i].empty()) {
          result = clean_one(files, i, settings, threads_per_file);
          return;
        }
        result = FileResult{};
        result.index = i;
        result.source = files[i];
        result.error = refused[i];
      },
      [&](std::size_t, FileResult& result) {
        ++summary.done;
        ++(result.ok ? summary.ok : summary.failed);
        if (callbacks.finished) callbacks.finished(result);
      });
  summary.cancelled = done < n;
  return summary;
}

std::string result_line(const FileResult& result) {
  const std::string name = path_display_text(result.source.filename());
  // The reason may quote the path, so it is shown as a name is.
  if (!result.ok) return "[FAIL] " + name + " -> " + display_text(result.error);
  return "[OK] " + name + " (read:" + std::string(encoding_name(result.encoding)) + ") -> " + path_display_text(result.output.filename()) +
         " (write:" + std::string(output_encoding_name(result.output_encoding)) + ")";
}

std::vector<std::string> result_lines(const FileResult& result) {
  std::vector<std::string> lines{result_line(result)};
  if (result.ok && result.doubtful_encoding) {
    lines.push_back("[提示] " + path_display_text(result.source.filename()) + "：编码可能识别有误（" +
                    std::string(encoding_name(result.encoding)) + "），请在预览中核对或指定编码");
  }
  return lines;
}

std::string summary_line(const BatchSummary& summary) {
  if (summary.cancelled) {
    return "[取消] 已处理 " + std::to_string(summary.done) + "/" + std::to_string(summary.total) + " 个文件：成功 " +
           std::to_string(summary.ok) + " 个，失败 " + std::to_string(summary.failed) + " 个。输出目录：" +
           path_display_text(summary.output_dir);
  }
  return "[完成] 成功 " + std::to_string(summary.ok) + " 个，失败 " + std::to_string(summary.failed) +
         " 个。输出目录：" + path_display_text(summary.output_dir);
}

}  // namespace prevadel
