// Importing a text file into the input box, the export directory, and
// exporting the output box under an automatic name.
#include <cstdio>
#include <exception>
#include <system_error>

#include "files/display_text.h"
#include "files/file_batch.h"  // path_stem
#include "files/text_reading.h"
#include "files/text_writing.h"
#include "platform/platform.h"
#include "unicode/white_space.h"
#include "ui/bracket_cleaner_app.h"

namespace prevadel {

namespace {

const char* const EXPORT_DIR_DIALOG_TITLE = "选择导出目录（文本粘贴处理）";

// "cleaned_YYYYmmdd_HHMMSS.txt" from the local clock, read now.
std::string clock_export_name() { return "cleaned_" + local_time_stamp() + ".txt"; }

}  // namespace

void BracketCleanerApp::on_import_txt_to_input() {
  std::optional<std::filesystem::path> chosen = dialogs->ask_open_file(
      "选择要导入到输入框的文件", {{"文本/字幕", "*.txt *.srt *.vtt"}, {"所有文件", "*.*"}});
  if (!chosen) return;
  import_text_file(*chosen);
}

// Reads and resolves everything into locals first and touches the members and the box only after
// the try block, so a file that cannot be read leaves the old input and its export name in place.
void BracketCleanerApp::import_text_file(const std::filesystem::path& path) {
  std::string text;
  std::string encoding;
  std::filesystem::path resolved;
  try {
    // The read comes first, so a failure changes nothing.
    DecodedText read = read_text_smart(path);
    text = std::move(read.text);
    encoding = encoding_name(read.encoding);
    // Inside the try as well: a path that cannot be resolved counts as a failed import, even
    // though the text was read.
    resolved = real_path(path);
  } catch (const std::exception& e) {
    dialogs->show_error("读取失败", path_display_text(path) + "\n" + display_text(e.what()));
    return;
  }
  // Kept for on_export_output_text, which names the export after this file.
  last_text_import_path = resolved;
  txt_in.set_all(text);
  log_write("[文本导入] " + path_display_text(path.filename()) + " (read:" + encoding + ")");
  switch_to_text_tab();
}

// Blanks around the entry are dropped, so "  out " gives the relative path "out", and an entry of
// blanks alone gives the default directory.
std::filesystem::path effective_text_output_dir(std::string_view entry) {
  std::string_view dir = trim_white_space(entry);
  if (dir.empty()) return default_export_directory();
  return path_from_utf8(dir);
}

std::filesystem::path BracketCleanerApp::get_effective_text_output_dir() {
  // A directory found here is used as it is; only otherwise is the entry's text turned into a
  // path.
  if (std::optional<std::filesystem::path> shown = shown_dir_if_unchanged(text_output_dir_var, text_output_dir_shown)) {
    return *shown;
  }
  return effective_text_output_dir(text_output_dir_var.get());
}

void BracketCleanerApp::set_text_output_dir(const std::filesystem::path& d) {
  // Starts as the given path, which stays in place when real_path throws, so the steps below have
  // a directory to show either way.
  std::filesystem::path dir = d;
  try {
    dir = real_path(d);
  } catch (const std::exception& e) {
    // The folder is shown as given; the export reports its own failure.
    std::fprintf(stderr, "prevadel: cannot resolve the export directory %s: %s\n", path_display_text(d).c_str(),
                 display_text(e.what()).c_str());
  }
  show_dir(text_output_dir_var, text_output_dir_shown, dir);
  log_write("[文本导出目录] 已设置为：" + text_output_dir_var.get());
}

void BracketCleanerApp::on_choose_text_output_dir() {
  std::optional<std::filesystem::path> chosen = dialogs->ask_directory(EXPORT_DIR_DIALOG_TITLE);
  if (!chosen) return;
  set_text_output_dir(*chosen);
}

void BracketCleanerApp::on_reset_text_output_dir() {
  text_output_dir_var.set(path_to_utf8(default_export_directory()));
  log_write("[文本导出目录] 已恢复默认：" + text_output_dir_var.get());
}

// Works in a fixed order: check the text, settle the directory, build the name, then write.
// Leaving at an earlier step writes no file, and the log line is reached only after a successful
// write.
void BracketCleanerApp::on_export_output_text() {
  std::string text = txt_out.get_all();
  if (trim_white_space(text).empty()) {
    dialogs->show_info("提示", "输出为空，请先执行“去除 →”。");
    return;
  }

  std::filesystem::path dir = get_effective_text_output_dir();
  std::error_code ec;
  // Looks at the path itself without following a link, so a link whose target is gone counts as
  // present and no directory is made for it; a failure then shows up in the write.
  if (!std::filesystem::exists(std::filesystem::symlink_status(dir, ec))) {
    std::error_code create_ec;
    std::filesystem::create_directories(dir, create_ec);
    if (create_ec) {
      // The directory cannot be made (no such drive, no permission): let the
      // user pick another one instead; the cause is not shown.
      std::optional<std::filesystem::path> chosen = dialogs->ask_directory(EXPORT_DIR_DIALOG_TITLE);
      if (!chosen) return;
      set_text_output_dir(*chosen);
      // Asked again because set_text_output_dir may have resolved the chosen path. The new
      // directory is not created or checked here.
      dir = get_effective_text_output_dir();
    }
  }

  // An imported file lends its stem, so "notes.txt" is exported as "notes_clean.txt"; without one
  // the name comes from the clock.
  std::string name = last_text_import_path ? path_stem(*last_text_import_path) + "_clean.txt" : clock_export_name();
  std::filesystem::path file = dir / path_from_utf8(name);
  std::string file_text = path_display_text(file);
  // back() needs a non-empty string, which the blank check at the top ensures. A text ending in a
  // newline gets no second one.
  if (text.back() != '\n') text += '\n';
  try {
    write_text_utf8(file, text);
    dialogs->show_info("导出完成", "已导出：" + file_text);
  } catch (const std::exception& e) {
    dialogs->show_error("导出失败", file_text + "\n" + display_text(e.what()));
    return;
  }
  log_write("[导出] " + file_text);
}

}  // namespace prevadel
