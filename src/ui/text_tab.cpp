#include "ui/text_tab.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <tuple>
#include <utility>

#include "cleaning/cleaning.h"
#include "cleaning/subtitles.h"
#include "files/display_text.h"
#include "files/file_batch.h"  // path_stem, has_supported_extension
#include "files/text_reading.h"
#include "files/text_writing.h"
#include "platform/platform.h"
#include "unicode/white_space.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

using tk::pad;

const char* const EXPORT_DIR_DIALOG_TITLE = "选择导出目录（文本粘贴处理）";

// "cleaned_YYYYmmdd_HHMMSS.txt" from the local clock, read now.
std::string clock_export_name() { return "cleaned_" + local_time_stamp() + ".txt"; }

}  // namespace

fs::path effective_text_output_dir(std::string_view typed) {
  std::string_view dir = trim_white_space(typed);
  if (dir.empty()) return default_export_directory();
  return path_from_utf8(dir);
}

TextTab::TextTab(const tk::Notebook& notebook, Dialogs& dialogs, const LogPane& log, tk::Clipboard& clipboard)
    : notebook_(notebook),
      dialogs_(dialogs),
      log_(log),
      clipboard_(clipboard),
      commands_(notebook.interp()),
      default_export_dir_(default_export_directory()),
      export_row_(notebook.interp(), "text_output_dir_var", path_to_utf8(default_export_dir_)),
      options_(notebook.interp(), "text_"),
      option_row_(notebook.interp(), options_) {
  frame_ = tk::make<tk::Frame>(notebook, "text", {"-padding", 10});
  notebook.add(frame_, "文本粘贴处理");
  build();
}

void TextTab::build() {
  frame_.grid_columnconfigure(0, {"-weight", 1});
  frame_.grid_rowconfigure(3, {"-weight", 1});
  frame_.grid_rowconfigure(5, {"-weight", 1});

  // Row 0: toolbar.
  auto bar = tk::make<tk::Frame>(frame_, "toolbar");
  bar.grid({"-row", 0, "-column", 0, "-sticky", "ew"});
  bar.grid_columnconfigure(40, {"-weight", 1});
  auto command_for = [this](void (TextTab::*action)()) { return commands_.add([this, action] { (this->*action)(); }); };
  tk::make<tk::Button>(bar, "import",
                       {"-text", "从TXT导入到输入框", "-command", command_for(&TextTab::on_import_txt_to_input)})
      .grid({"-row", 0, "-column", 0, "-padx", pad(0, 10)});
  option_row_.build_rule_selector(bar, 1);
  struct ToolButton {
    const char* name;
    const char* text;
    void (TextTab::*action)();
    int right_gap;
  };
  const ToolButton buttons[] = {
      {"clean", "去除 →", &TextTab::on_clean_text, 6},
      {"copy", "复制结果", &TextTab::on_copy_output_text, 6},
      {"export", "导出结果", &TextTab::on_export_output_text, 6},
      {"clear", "清空", &TextTab::on_clear_text_boxes, 0},
  };
  int column = 3;
  for (const ToolButton& b : buttons) {
    tk::make<tk::Button>(bar, b.name, {"-text", b.text, "-command", command_for(b.action)})
        .grid({"-row", 0, "-column", column++, "-padx", pad(0, b.right_gap)});
  }

  // Row 1: the option row.
  option_row_.build_row(frame_);

  // Row 2: the export directory.
  export_row_.build(
      frame_, {"export_dir", "导出目录：", "恢复默认"}, [this] { on_choose_export_dir(); },
      [this] { on_reset_export_dir(); });

  // Rows 3 and 5: input and output boxes; row 4 stays empty.
  auto text_frame = [&](std::string_view name, std::string_view caption, int row, tk::Obj pady) {
    auto frame = tk::make<tk::Labelframe>(frame_, name, {"-text", caption, "-padding", pad(10, 8)});
    frame.grid({"-row", row, "-column", 0, "-sticky", "nsew", "-pady", pady});
    frame.grid_rowconfigure(0, {"-weight", 1});
    frame.grid_columnconfigure(0, {"-weight", 1});
    // No wrapping: Tk lays out a wrapped line again on every change, which
    // for one long line (speech recognition output often is one) grows with
    // the square of its length: a 2 MB line took minutes with "word" or
    // "char" and takes under a second per action without (bench/ui/text_bench).
    auto box = tk::make<tk::Text>(frame, "text", {"-wrap", "none"});
    box.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
    tk::make_vertical_scrollbar(frame, "scroll", box).grid({"-row", 0, "-column", 1, "-sticky", "ns"});
    return std::pair{frame, box};
  };
  auto [input_frame, input] = text_frame("input", "输入（支持右键粘贴 / Ctrl+V）", 3, pad(12, 8));
  input_ = input;
  output_ = text_frame("output", "输出（支持右键复制）", 5, pad(0, 0)).second;

  // Under the input box: what "去除 →" would do, marked as you type.
  live_preview_ = std::make_unique<LivePreview>(input_frame, input_, options_);
}

void TextTab::bind_keys() {
  tk::Interp& interp = frame_.interp();
  input_.configure({"-undo", 1, "-autoseparators", 1, "-maxundo", 0});
  tk::Obj clean = commands_.add(
      [this](tk::Words) {
        on_clean_text();
        return tk::Flow::stop;
      },
      {});
  for (const char* key : {"<Control-Return>", "<Control-KP_Enter>"}) interp.call({"bind", input_, key, clean});
  struct Step {
    const char* key;
    const char* what;
  };
  for (const Step& step : {Step{"<Control-z>", "undo"}, Step{"<Control-Z>", "redo"}, Step{"<Control-y>", "redo"}}) {
    tk::Obj script = commands_.add(
        [this, what = step.what](tk::Words) {
          // With nothing left to undo or redo, the key does nothing.
          if (input_.call({"edit", what == std::string_view("undo") ? "canundo" : "canredo"}).str() == "1")
            input_.call({"edit", what});
          return tk::Flow::stop;
        },
        {});
    interp.call({"bind", input_, step.key, script});
  }
}

std::vector<tk::Widget> TextTab::edit_targets() const {
  std::vector<tk::Widget> targets{export_row_.entry(), input_, output_};
  for (const tk::Widget& w : option_row_.selectors()) targets.push_back(w);
  return targets;
}

// --- Cleaning and the boxes -------------------------------------------------

void TextTab::on_clean_text() {
  std::string text = input_.get_all();
  if (trim_white_space(text).empty()) {
    dialogs_.show_info("提示", "输入为空。请粘贴文本或导入 TXT。");
    return;
  }
  const CleaningOptions options = options_.read();
  // The text decides whether it is a subtitle; plain mode needs no look.
  const SubtitleFormat format =
      options.subtitles == SubtitleMode::plain ? SubtitleFormat::plain_text : detect_subtitle_format(text);
  output_.set_all(clean_subtitles(text, format, options));
}

void TextTab::on_copy_output_text() {
  std::string text = output_.get_all();
  if (text.empty()) return;
  clipboard_.set(std::move(text));
  dialogs_.show_info("已复制", "输出内容已复制到剪贴板。");
}

void TextTab::on_clear_text_boxes() {
  input_.set_all("");
  output_.set_all("");
  imported_.reset();
}

// --- Import -----------------------------------------------------------------

void TextTab::on_import_txt_to_input() {
  std::optional<fs::path> chosen = dialogs_.ask_open_file(
      "选择要导入到输入框的文件", {{"文本/字幕", "*.txt *.srt *.vtt"}, {"所有文件", "*.*"}});
  if (!chosen) return;
  import_text_file(*chosen);
}

void TextTab::import_text_file(const fs::path& path) {
  std::string text;
  std::string encoding;
  fs::path resolved;
  try {
    // The read comes first, so a failure changes nothing.
    DecodedText read = read_text_smart(path);
    text = std::move(read.text);
    encoding = encoding_name(read.encoding);
    resolved = real_path(path);
  } catch (const std::exception& e) {
    dialogs_.show_error("读取失败", path_display_text(path) + "\n" + display_text(e.what()));
    return;
  }
  imported_ = resolved;
  input_.set_all(text);
  log_.write("[文本导入] " + path_display_text(path.filename()) + " (read:" + encoding + ")");
  notebook_.select(frame_);
}

void TextTab::import_first_text_file(const std::vector<fs::path>& paths) {
  for (const fs::path& p : paths) {
    // A failure to examine a path (other than its absence) ends the handler.
    if (!fs::is_regular_file(fs::status(p)) || !has_supported_extension(p)) continue;
    // The first qualifying file only, whether its import succeeds or not.
    import_text_file(p);
    return;
  }
}

// --- The export folder and export -------------------------------------------

fs::path TextTab::export_dir() const {
  switch (export_row_.mode()) {
    case FolderMode::automatic:
      return default_export_dir_;
    case FolderMode::chosen:
      return export_row_.chosen_dir();
    case FolderMode::typed:
      break;
  }
  return effective_text_output_dir(export_row_.text());
}

void TextTab::set_export_dir(const fs::path& d) {
  fs::path dir = d;
  try {
    dir = real_path(d);
  } catch (const std::exception& e) {
    // The folder is shown as given; the export reports its own failure.
    std::fprintf(stderr, "prevadel: cannot resolve the export directory %s: %s\n", path_display_text(d).c_str(),
                 display_text(e.what()).c_str());
  }
  export_row_.show_chosen(dir);
  log_.write("[文本导出目录] 已设置为：" + export_row_.text());
}

void TextTab::export_into_first_folder(const std::vector<fs::path>& paths) {
  for (const fs::path& p : paths) {
    const fs::file_status st = fs::status(p);
    if (fs::is_directory(st)) {
      set_export_dir(p);
      return;
    }
    if (fs::is_regular_file(st)) {
      set_export_dir(p.parent_path());
      return;
    }
    // Missing, or neither a folder nor a regular file: passed over.
  }
}

void TextTab::on_choose_export_dir() {
  std::optional<fs::path> chosen = dialogs_.ask_directory(EXPORT_DIR_DIALOG_TITLE);
  if (!chosen) return;
  set_export_dir(*chosen);
}

void TextTab::on_reset_export_dir() {
  default_export_dir_ = default_export_directory();
  export_row_.show_automatic(path_to_utf8(default_export_dir_));
  log_.write("[文本导出目录] 已恢复默认：" + export_row_.text());
}

void TextTab::on_export_output_text() {
  std::string text = output_.get_all();
  if (trim_white_space(text).empty()) {
    dialogs_.show_info("提示", "输出为空，请先执行“去除 →”。");
    return;
  }

  fs::path dir = export_dir();
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) {
    std::error_code create_ec;
    fs::create_directories(dir, create_ec);
    if (create_ec) {
      // The directory cannot be made (no such drive, no permission): let the
      // user pick another one instead; the cause is not shown.
      std::optional<fs::path> chosen = dialogs_.ask_directory(EXPORT_DIR_DIALOG_TITLE);
      if (!chosen) return;
      set_export_dir(*chosen);
      dir = export_dir();
    }
  }

  std::string name = imported_ ? path_stem(*imported_) + "_clean.txt" : clock_export_name();
  fs::path file = dir / path_from_utf8(name);
  std::string file_text = path_display_text(file);
  if (text.back() != '\n') text += '\n';
  try {
    write_text_utf8(file, text);
    dialogs_.show_info("导出完成", "已导出：" + file_text);
  } catch (const std::exception& e) {
    dialogs_.show_error("导出失败", file_text + "\n" + display_text(e.what()));
    return;
  }
  log_.write("[导出] " + file_text);
}

}  // namespace prevadel
