// The batch run of the file batch tab and its output directory: automatic
// (the first listed file's folder), chosen, typed, reset and opened.
#include <exception>
#include <string>
#include <system_error>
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

void BracketCleanerApp::_update_file_output_dir_auto() {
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

fs::path BracketCleanerApp::_get_effective_file_output_dir() {
  if (std::optional<fs::path> shown = shown_dir_if_unchanged(file_output_dir_var, file_output_dir_shown)) return *shown;
  return effective_file_output_dir(file_output_dir_var.get(), file_items);
}

void BracketCleanerApp::on_choose_output_dir() {
  std::optional<fs::path> chosen = dialogs->ask_directory("选择输出目录（选择后将固定，不再自动跟随源目录）");
  if (!chosen) return;
  const fs::path dir = real_path(*chosen);
  file_user_set_output = true;
  show_dir(file_output_dir_var, file_output_dir_shown, dir);
  log_write("[输出目录] 已固定为：" + file_output_dir_shown.text);
}

void BracketCleanerApp::on_reset_output_dir() {
  file_user_set_output = false;
  _update_file_output_dir_auto();
  log_write("[输出目录] 已恢复自动跟随源文件目录。");
}

void BracketCleanerApp::on_open_output_dir() {
  const fs::path dir = _get_effective_file_output_dir();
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

void BracketCleanerApp::on_process_files() {
  if (file_items.empty()) {
    dialogs->show_info("提示", "请先添加文件或文件夹。");
    return;
  }

  // One output directory for the whole run, created before any file is read.
  const fs::path out_dir = _get_effective_file_output_dir();
  try {
    fs::create_directories(out_dir);
  } catch (const fs::filesystem_error& e) {
    dialogs->show_error("输出目录错误", path_display_text(out_dir) + "\n" + describe(e, out_dir));
    return;
  }

  // The options are read once and serve every file, whatever the enabled
  // state of the punctuation controls.
  const CleaningOptions options = files_options.read();

  const std::vector<tk::Obj> rows = root.interp().list_elements(tree.call({"children", ""}));
  BatchSettings settings;
  settings.output_dir = out_dir;
  settings.options = options;
  const BatchSummary summary = run_batch(file_items, settings, {
      .started = {},
      .finished =
          [&](const FileResult& result) {
            if (result.index < rows.size()) tree.call({"set", rows[result.index], "status", result.ok ? "完成" : "失败"});
            log_write(result_line(result));
          },
  });
  log_write(summary_line(summary));
}

}  // namespace prevadel
