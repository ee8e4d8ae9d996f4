// The batch run of the file batch tab and its output directory: automatic
// (the first listed file's folder), chosen, typed, reset and opened.
#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "files/batch_runner.h"
#include "files/display_text.h"
#include "platform/platform.h"
#include "ui/bracket_cleaner_app.h"
#include "unicode/white_space.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

// An entry text that begins with this (after trimming) means automatic.
constexpr std::string_view AUTO_PREFIX = "（自动";

// The platform's words for a failure to create a directory; names the path
// that failed when it is not the directory itself (a parent, for instance).
std::string describe(const fs::filesystem_error& e, const fs::path& dir) {
  std::string text = e.code().message();
  if (!e.path1().empty() && e.path1() != dir) text += ": " + path_display_text(e.path1());
  return text;
}

}  // namespace

void BracketCleanerApp::show_dir(const tk::StringVar& var, ShownDir& shown, const fs::path& dir) {
  std::string text = path_display_text(dir);
  var.set(text);
  shown = {dir, std::move(text)};
}

std::optional<fs::path> BracketCleanerApp::shown_dir_if_unchanged(const tk::StringVar& var, const ShownDir& shown) {
  if (shown.text.empty() || var.get() != shown.text) return std::nullopt;
  return shown.path;
}

void BracketCleanerApp::update_file_output_dir_auto() {
  if (file_user_set_output) return;
  if (!file_items.empty()) {
    show_dir(file_output_dir_var, file_output_dir_shown, file_items.front().parent_path());
  } else {
    file_output_dir_var.set(FILE_OUTPUT_DIR_AUTO_TEXT);
    file_output_dir_shown = {};
  }
}

fs::path effective_file_output_dir(std::string_view entry, const std::vector<fs::path>& listed) {
  const std::string_view text = trim_white_space(entry);
  if (text.empty() || text.starts_with(AUTO_PREFIX)) {
    return listed.empty() ? fs::current_path() : listed.front().parent_path();
  }
  // Taken as typed: a relative path counts from the current directory when used.
  return path_from_utf8(text);
}

fs::path BracketCleanerApp::get_effective_file_output_dir() {
  if (std::optional<fs::path> shown = shown_dir_if_unchanged(file_output_dir_var, file_output_dir_shown)) return *shown;
  return effective_file_output_dir(file_output_dir_var.get(), file_items);
}

void BracketCleanerApp::on_choose_output_dir() {
  if (batch_running()) return;
  std::optional<fs::path> chosen = dialogs->ask_directory("选择输出目录（选择后将固定，不再自动跟随源目录）");
  if (!chosen) return;
  const fs::path dir = real_path(*chosen);
  file_user_set_output = true;
  show_dir(file_output_dir_var, file_output_dir_shown, dir);
  log_write("[输出目录] 已固定为：" + file_output_dir_shown.text);
}

void BracketCleanerApp::on_reset_output_dir() {
  if (batch_running()) return;
  file_user_set_output = false;
  update_file_output_dir_auto();
  log_write("[输出目录] 已恢复自动跟随源文件目录。");
}

void BracketCleanerApp::on_open_output_dir() {
  const fs::path dir = get_effective_file_output_dir();
  // Existence only: an existing file is handed over too. A path whose status
  // cannot be read counts as missing.
  std::error_code ec;
  if (!fs::exists(dir, ec)) {
    dialogs->show_info("提示", "输出目录不存在。");
    return;
  }
  try {
    dialogs->open_path(dir);
  } catch (const std::exception& e) {
    dialogs->show_error("打开失败", e.what());
  }
}

namespace {

const char* const STATUS_WAITING = "待处理";
const char* const STATUS_RUNNING = "处理中";

std::string progress_text(std::size_t done, std::size_t total) {
  return std::to_string(done) + "/" + std::to_string(total);
}

}  // namespace

void BracketCleanerApp::on_process_files() {
  if (batch_running()) return;  // one run at a time
  if (file_items.empty()) {
    dialogs->show_info("提示", "请先添加文件或文件夹。");
    return;
  }

  // One output directory for the whole run, created before any file is read.
  const fs::path out_dir = get_effective_file_output_dir();
  try {
    fs::create_directories(out_dir);
  } catch (const fs::filesystem_error& e) {
    dialogs->show_error("输出目录错误", path_display_text(out_dir) + "\n" + describe(e, out_dir));
    return;
  }

  // The options are read once and serve every file, whatever the enabled
  // state of the punctuation controls.
  BatchSettings settings;
  settings.output_dir = out_dir;
  settings.options = files_options.read();
  settings.jobs = default_jobs();
  settings.before_reading = batch_file_hook;

  auto run = std::make_unique<BatchRun>();
  run->files = file_items;
  run->rows = root.interp().list_elements(tree.call({"children", ""}));
  settings.stop = run->stop.get_token();
  // Every row waits, also those of a previous run.
  const tk::Obj waiting(STATUS_WAITING);
  for (const tk::Obj& row : run->rows) tree.call({"set", row, "status", waiting});
  batch_progress.configure({"-maximum", static_cast<int>(std::max<std::size_t>(run->files.size(), 1)), "-value", 0});
  batch_progress_label.configure({"-text", progress_text(0, run->files.size())});
  if (!ui_queue) ui_queue = std::make_unique<tk::UiThreadQueue>(root.interp());

  BatchRun& r = *run;
  batch_run = std::move(run);
  set_batch_controls(true);
  tk::UiThreadQueue& queue = *ui_queue;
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

void BracketCleanerApp::on_batch_file_started(std::size_t index, const fs::path& source) {
  if (!batch_run) return;
  if (index < batch_run->rows.size()) tree.call({"set", batch_run->rows[index], "status", STATUS_RUNNING});
  batch_progress_label.configure({"-text", progress_text(batch_run->done, batch_run->files.size()) + "  " +
                                               path_display_text(source.filename())});
}

void BracketCleanerApp::on_batch_file_finished(const FileResult& result) {
  if (!batch_run) return;
  BatchRun& run = *batch_run;
  if (result.index < run.rows.size()) tree.call({"set", run.rows[result.index], "status", result.ok ? "完成" : "失败"});
  for (const std::string& line : result_lines(result)) log_write(line);
  ++run.done;
  batch_progress.configure({"-value", static_cast<int>(run.done)});
  batch_progress_label.configure({"-text", progress_text(run.done, run.files.size())});
}

void BracketCleanerApp::on_batch_done(const BatchSummary& summary, const std::string& failure) {
  if (!batch_run) return;
  batch_run->thread.join();  // it posted this as its last step
  batch_progress_label.configure({"-text", progress_text(batch_run->done, batch_run->files.size())});
  batch_run.reset();
  set_batch_controls(false);
  if (!failure.empty()) {
    // The run's last step: nothing of it is left in the queue that the
    // dialog's own event loop could run out of order.
    dialogs->show_error("处理失败", failure);
    return;
  }
  log_write(summary_line(summary));
}

void BracketCleanerApp::on_cancel_batch() {
  if (batch_run) batch_run->stop.request_stop();
}

void BracketCleanerApp::stop_batch_and_wait() {
  if (!batch_run) return;
  batch_run->stop.request_stop();
  if (batch_run->thread.joinable()) batch_run->thread.join();
  batch_run.reset();
}

void BracketCleanerApp::on_close_window() {
  stop_batch_and_wait();
  root.interp().call({"destroy", root});
}

void BracketCleanerApp::set_batch_controls(bool running) {
  tk::Interp& interp = root.interp();
  const char* const off = "disabled";
  // The tab's own rows, whatever controls they hold: buttons, check boxes,
  // the entry and the selectors ("开始处理" and "打开输出目录" aside).
  for (const char* row_name : {"toolbar", "options", "output_dir"}) {
    const tk::Widget row(interp, tab_files.path() + "." + row_name);
    for (const tk::Obj& child : interp.list_elements(interp.call({"winfo", "children", row}))) {
      const tk::Widget w(interp, child.str());
      const std::string name = w.path().substr(w.path().rfind('.') + 1);
      if (name == "process" || name == "open_output") continue;
      const std::string kind = w.widget_class();
      if (kind == "TCombobox") {
        w.configure({"-state", running ? off : "readonly"});
      } else if (kind == "TButton" || kind == "TCheckbutton" || kind == "TEntry") {
        w.configure({"-state", running ? off : "normal"});
      }
    }
  }
  // The dependent punctuation controls follow their check box again.
  if (!running) files_options.sync();
  tk::Widget(interp, tab_files.path() + ".toolbar.process").configure({"-state", running ? off : "normal"});
  const tk::Obj entries = interp.call({tree_menu, "index", "end"});
  for (int i = 0; i <= std::stoi(entries.str()); ++i) {
    tree_menu.call({"entryconfigure", i, "-state", running ? off : "normal"});
  }
  batch_cancel.configure({"-state", running ? "normal" : off});
}

}  // namespace prevadel
