#include "ui/files_tab.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <system_error>

#include "files/display_text.h"
#include "platform/platform.h"
#include "ui/context_menu.h"  // popup_menu
#include "ui/file_preview.h"
#include "unicode/white_space.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

using tk::pad;

const char* const STATUS_RUNNING = "处理中";

// A typed text that begins with this (after trimming) still means automatic.
constexpr std::string_view AUTO_PREFIX = "（自动";

// The folder of the first listed file; the current directory when none is.
fs::path automatic_output_dir(const std::vector<fs::path>& listed) {
  return listed.empty() ? fs::current_path() : listed.front().parent_path();
}

// The platform's words for a failure to create a directory; names the path
// that failed when it is not the directory itself (a parent, for instance).
std::string describe(const fs::filesystem_error& e, const fs::path& dir) {
  std::string text = e.code().message();
  if (!e.path1().empty() && e.path1() != dir) text += ": " + path_display_text(e.path1());
  return text;
}

std::string progress_text(std::size_t done, std::size_t total) {
  return std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace

fs::path effective_file_output_dir(std::string_view typed, const std::vector<fs::path>& listed) {
  const std::string_view text = trim_white_space(typed);
  if (text.empty() || text.starts_with(AUTO_PREFIX)) return automatic_output_dir(listed);
  // Taken as typed: a relative path counts from the current directory when used.
  return path_from_utf8(text);
}

FilesTab::FilesTab(const tk::Notebook& notebook, Dialogs& dialogs, const LogPane& log)
    : notebook_(notebook),
      dialogs_(dialogs),
      log_(log),
      commands_(notebook.interp()),
      options_(notebook.interp(), ""),
      option_row_(notebook.interp(), options_),
      output_row_(notebook.interp(), "file_output_dir_var", FILE_OUTPUT_DIR_AUTO_TEXT) {
  frame_ = tk::make<tk::Frame>(notebook, "files", {"-padding", 10});
  notebook.add(frame_, "文件批处理");
  build();
}

FilesTab::~FilesTab() { stop_batch_and_wait(); }

void FilesTab::build() {
  // One full-width column; of rows 0 to 5 only the file list's row 4 stretches.
  frame_.grid_columnconfigure(0, {"-weight", 1});
  frame_.grid_rowconfigure(4, {"-weight", 1});

  // Row 0: the toolbar, packed to the left by its empty stretching column 40.
  auto bar = tk::make<tk::Frame>(frame_, "toolbar");
  bar.grid({"-row", 0, "-column", 0, "-sticky", "ew"});
  bar.grid_columnconfigure(40, {"-weight", 1});
  auto button = [&](std::string_view name, std::string_view text, void (FilesTab::*action)()) {
    return tk::make<tk::Button>(bar, name, {"-text", text, "-command", commands_.add([this, action] { (this->*action)(); })});
  };
  run_disables_.add(button("add_files", "添加文件", &FilesTab::on_add_files))
      .grid({"-row", 0, "-column", 0, "-padx", pad(0, 6)});
  run_disables_.add(button("add_folder", "添加文件夹", &FilesTab::on_add_folder))
      .grid({"-row", 0, "-column", 1, "-padx", pad(0, 6)});
  run_disables_.add(button("clear", "清空列表", &FilesTab::on_clear_list))
      .grid({"-row", 0, "-column", 2, "-padx", pad(0, 10)});
  option_row_.build_rule_selector(bar, 3);
  run_disables_.add(button("process", "开始处理", &FilesTab::on_process_files))
      .grid({"-row", 0, "-column", 5, "-padx", pad(0, 6)});
  button("open_output", "打开输出目录", &FilesTab::on_open_output_dir).grid({"-row", 0, "-column", 6});

  // Row 1: the option row.
  option_row_.build_row(frame_);

  // Row 2: the output directory; the entry takes all extra width.
  output_row_.build(
      frame_, {"output_dir", "输出目录：", "恢复自动"}, [this] { on_choose_output_dir(); },
      [this] { on_reset_output_dir(); });

  // Row 3 stays empty. Row 4: the file list with its vertical scroll bar.
  const tk::Frame list_frame = list_.build(frame_);

  // Under the list, in the list's frame, a run's progress: the bar,
  // "{done}/{total}" with the file in progress, and "取消" (enabled only while
  // a run is in progress). It is the tab's child, so the list's frame holds
  // the list and its scroll bar only.
  auto progress = tk::make<tk::Frame>(frame_, "progress");
  progress.grid({"-in", list_frame, "-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "ew", "-pady", pad(6, 0)});
  progress.grid_columnconfigure(0, {"-weight", 1});
  batch_progress_ = tk::make<tk::Progressbar>(progress, "bar", {"-mode", "determinate", "-maximum", 1, "-value", 0});
  batch_progress_.grid({"-row", 0, "-column", 0, "-sticky", "ew"});
  batch_progress_label_ = tk::make<tk::Label>(progress, "label", {"-text", "", "-width", 32, "-anchor", "w"});
  batch_progress_label_.grid({"-row", 0, "-column", 1, "-padx", pad(8, 8), "-sticky", "w"});
  batch_cancel_ = tk::make<tk::Button>(
      progress, "cancel", {"-text", "取消", "-state", "disabled", "-command", commands_.add([this] { on_cancel_batch(); })});
  batch_cancel_.grid({"-row", 0, "-column", 2});

  // The list's own menu, on a right click; the click selects nothing.
  tk::Interp& interp = frame_.interp();
  list_menu_ = tk::make<tk::Menu>(interp.root(), "tree_menu", {"-tearoff", 0});
  list_menu_.call({"add", "command", "-label", "移除选中", "-command", commands_.add([this] { on_remove_selected(); })});
  list_menu_.call({"add", "command", "-label", "清空列表", "-command", commands_.add([this] { on_clear_list(); })});

  // A file before and after cleaning: from the menu, or a double click on its row.
  list_menu_.call({"add", "command", "-label", "预览", "-command", commands_.add([this] { on_preview_selected_file(); })});
  const tk::Treeview& view = list_.view();
  tk::Obj preview_row = commands_.add(
      [this](tk::Words w) {
        // Not on a row: the heading, or below the rows.
        if (list_.select_row_at(w.size() > 0 ? w[0] : "0", w.size() > 1 ? w[1] : "0")) on_preview_selected_file();
        return tk::Flow::go_on;
      },
      {"%x", "%y"});
  interp.call({"bind", view, "<Double-1>", preview_row});
  tk::Obj popup = commands_.add(
      [this](tk::Words w) {
        popup_menu(list_menu_, w.size() > 0 ? w[0] : "0", w.size() > 1 ? w[1] : "0");
        return tk::Flow::go_on;
      },
      {"%X", "%Y"});
  interp.call({"bind", view, "<Button-3>", popup});
}

void FilesTab::bind_keys() {
  tk::Interp& interp = frame_.interp();
  tk::Obj remove = commands_.add(
      [this](tk::Words) {
        on_remove_selected();
        return tk::Flow::stop;
      },
      {});
  for (const char* key : {"<Delete>", "<KP_Delete>"}) interp.call({"bind", list_.view(), key, remove});
}

std::vector<tk::Widget> FilesTab::edit_targets() const {
  std::vector<tk::Widget> targets{output_row_.entry()};
  for (const tk::Widget& w : option_row_.selectors()) targets.push_back(w);
  return targets;
}

// --- The list ---------------------------------------------------------------

void FilesTab::add_paths(const std::vector<fs::path>& paths) {
  // Paths that name nothing and unsupported files are passed over silently;
  // what a folder search passes over, and a path the file system fails on,
  // gets a line in the log saying why, and the other paths still count.
  // The list stays as it is while a run is in progress.
  if (batch_running()) return;
  FileList::Adding rows(list_);
  int added = 0;
  for (const fs::path& p : paths) {
    try {
      gather_inputs(
          p, [&](fs::path real) { added += rows.take(std::move(real)); },
          [this](const GatherNote& note) { log_.write(gather_note_line(note)); });
    } catch (const fs::filesystem_error& e) {
      log_.write("[提示] 无法添加：" + path_display_text(p) + "（" + display_text(e.code().message()) + "）");
    }
  }
  rows.flush();
  if (added > 0) {
    list_changed();
    log_.write("[添加] 共新增 " + std::to_string(added) + " 个文件。");
    notebook_.select(frame_);
  } else {
    log_.write(NOTHING_FOUND_HINT);
  }
}

void FilesTab::on_add_files() {
  if (batch_running()) return;
  std::vector<fs::path> chosen =
      dialogs_.ask_open_files("选择要处理的文件", {{"文本/字幕", "*.txt *.srt *.vtt"}, {"所有文件", "*.*"}});
  if (chosen.empty()) return;
  add_paths(chosen);
}

void FilesTab::on_add_folder() {
  if (batch_running()) return;
  std::optional<fs::path> folder = dialogs_.ask_directory("选择要处理的文件夹（将递归搜索 .txt/.srt/.vtt）");
  if (!folder) return;
  add_paths({*folder});
}

void FilesTab::on_remove_selected() {
  if (batch_running()) return;
  const std::optional<std::size_t> removed = list_.remove_selected();
  if (!removed) return;
  list_changed();
  log_.write("[移除] 已移除 " + std::to_string(*removed) + " 项。");
}

void FilesTab::on_clear_list() {
  if (batch_running()) return;
  list_.clear();
  list_changed();
  log_.write("[清空] 文件列表已清空。");
}

void FilesTab::on_preview_selected_file() {
  if (std::optional<fs::path> file = list_.selected_file()) {
    open_file_preview(frame_.interp().root(), *file, options_.read(), dialogs_);
  }
}

// --- The output folder ------------------------------------------------------

void FilesTab::list_changed() {
  if (output_row_.shown() != FolderMode::chosen) show_automatic_output_dir();
}

void FilesTab::show_automatic_output_dir() {
  const std::vector<fs::path>& files = list_.files();
  output_row_.show_automatic(files.empty() ? std::string(FILE_OUTPUT_DIR_AUTO_TEXT)
                                           : path_display_text(files.front().parent_path()));
}

fs::path FilesTab::output_dir() const {
  switch (output_row_.mode()) {
    case FolderMode::automatic:
      return automatic_output_dir(list_.files());
    case FolderMode::chosen:
      return output_row_.chosen_dir();
    case FolderMode::typed:
      break;
  }
  return effective_file_output_dir(output_row_.text(), list_.files());
}

void FilesTab::on_choose_output_dir() {
  if (batch_running()) return;
  std::optional<fs::path> chosen = dialogs_.ask_directory("选择输出目录（选择后将固定，不再自动跟随源目录）");
  if (!chosen) return;
  output_row_.show_chosen(real_path(*chosen));
  log_.write("[输出目录] 已固定为：" + output_row_.text());
}

void FilesTab::on_reset_output_dir() {
  if (batch_running()) return;
  show_automatic_output_dir();
  log_.write("[输出目录] 已恢复自动跟随源文件目录。");
}

void FilesTab::on_open_output_dir() {
  const fs::path dir = output_dir();
  // Existence only: an existing file is handed over too. A path whose status
  // cannot be read counts as missing.
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    dialogs_.show_info("提示", "输出目录不存在。");
    return;
  }
  try {
    dialogs_.open_path(dir);
  } catch (const std::exception& e) {
    dialogs_.show_error("打开失败", e.what());
  }
}

// --- The batch run ----------------------------------------------------------

void FilesTab::on_process_files() {
  if (batch_running()) return;  // one run at a time
  if (list_.files().empty()) {
    dialogs_.show_info("提示", "请先添加文件或文件夹。");
    return;
  }

  // One output directory for the whole run, created before any file is read.
  const fs::path out_dir = output_dir();
  try {
    fs::create_directories(out_dir);
  } catch (const fs::filesystem_error& e) {
    dialogs_.show_error("输出目录错误", path_display_text(out_dir) + "\n" + describe(e, out_dir));
    return;
  }

  // The options are read once and serve every file, whatever the enabled
  // state of the punctuation controls.
  BatchSettings settings;
  settings.output_dir = out_dir;
  settings.options = options_.read();
  settings.jobs = default_jobs();
  settings.before_reading = batch_file_hook_;

  auto run = std::make_unique<BatchRun>();
  run->files = list_.files();
  run->rows = list_.rows();
  settings.stop = run->stop.get_token();
  // Every row waits, also those of a previous run.
  const tk::Obj waiting(STATUS_WAITING);
  for (const tk::Obj& row : run->rows) list_.set_status(row, waiting);
  batch_progress_.configure({"-maximum", static_cast<int>(std::max<std::size_t>(run->files.size(), 1)), "-value", 0});
  batch_progress_label_.configure({"-text", progress_text(0, run->files.size())});
  if (!ui_queue_) ui_queue_ = std::make_unique<tk::UiThreadQueue>(frame_.interp());

  BatchRun& r = *run;
  batch_run_ = std::move(run);
  set_batch_controls(true);
  tk::UiThreadQueue& queue = *ui_queue_;
  r.thread = std::thread([this, &r, &queue, settings = std::move(settings)] {
    BatchSummary summary;
    std::string failure;
    try {
      summary = run_batch(r.files, settings, {
          .started = [&](std::size_t i, const fs::path& source) {
            queue.post([this, i, source] { on_batch_file_started(i, source); });
          },
          .finished = [&](const FileResult& result) {
            queue.post([this, result] { on_batch_file_finished(result); });
          },
      });
    } catch (const std::exception& e) {
      // The run could not go on (the output directory could not be resolved, …).
      failure = e.what();
    }
    queue.post([this, summary, failure] { on_batch_done(summary, failure); });
  });
}

void FilesTab::on_batch_file_started(std::size_t index, const fs::path& source) {
  if (!batch_run_) return;
  if (index < batch_run_->rows.size()) list_.set_status(batch_run_->rows[index], STATUS_RUNNING);
  batch_progress_label_.configure({"-text", progress_text(batch_run_->done, batch_run_->files.size()) + "  " +
                                                path_display_text(source.filename())});
}

void FilesTab::on_batch_file_finished(const FileResult& result) {
  if (!batch_run_) return;
  BatchRun& run = *batch_run_;
  if (result.index < run.rows.size()) list_.set_status(run.rows[result.index], result.ok ? "完成" : "失败");
  for (const std::string& line : result_lines(result)) log_.write(line);
  ++run.done;
  batch_progress_.configure({"-value", static_cast<int>(run.done)});
  batch_progress_label_.configure({"-text", progress_text(run.done, run.files.size())});
}

void FilesTab::on_batch_done(const BatchSummary& summary, const std::string& failure) {
  if (!batch_run_) return;
  batch_run_->thread.join();  // it posted this as its last step
  batch_progress_label_.configure({"-text", progress_text(batch_run_->done, batch_run_->files.size())});
  batch_run_.reset();
  set_batch_controls(false);
  if (!failure.empty()) {
    // The run's last step: nothing of it is left in the queue that the
    // dialog's own event loop could run out of order.
    dialogs_.show_error("处理失败", failure);
    return;
  }
  log_.write(summary_line(summary));
}

void FilesTab::on_cancel_batch() {
  if (batch_run_) batch_run_->stop.request_stop();
}

void FilesTab::stop_batch_and_wait() {
  if (!batch_run_) return;
  batch_run_->stop.request_stop();
  if (batch_run_->thread.joinable()) batch_run_->thread.join();
  batch_run_.reset();
}

void FilesTab::set_batch_controls(bool running) {
  run_disables_.set_enabled(!running);
  option_row_.set_enabled(!running);
  output_row_.set_enabled(!running);
  const tk::Obj entries = frame_.interp().call({list_menu_, "index", "end"});
  for (int i = 0; i <= std::stoi(entries.str()); ++i) {
    list_menu_.call({"entryconfigure", i, "-state", running ? "disabled" : "normal"});
  }
  batch_cancel_.configure({"-state", running ? "normal" : "disabled"});
}

}  // namespace prevadel
