// The text paste tab: layout, the option row shared with the file batch tab,
// the click-anywhere selectors, "去除 →", "复制结果" and "清空".
#include <cstdio>

#include "cleaning/cleaning.h"
#include "cleaning/subtitles.h"
#include "ui/bracket_cleaner_app.h"
#include "unicode/white_space.h"

namespace prevadel {

namespace {

using tk::pad;

tk::Obj labels(const std::vector<std::string>& items) {
  std::vector<tk::Obj> objs(items.begin(), items.end());
  return tk::Obj::list(objs);
}

}  // namespace

tk::Combobox BracketCleanerApp::build_rule_selector(const tk::Frame& toolbar, int label_column,
                                                     const tk::StringVar& rule) {
  auto label = tk::make<tk::Label>(toolbar, "rule_label", {"-text", "去除规则："});
  label.grid({"-row", 0, "-column", label_column, "-sticky", "w"});
  std::vector<std::string> rule_labels;
  for (const RuleChoice& r : rule_map) rule_labels.emplace_back(r.label);
  auto cb = tk::make<tk::Combobox>(toolbar, "rule",
                                   {"-textvariable", rule.name(), "-state", "readonly", "-width", 22, "-values",
                                    labels(rule_labels)});
  cb.grid({"-row", 0, "-column", label_column + 1, "-padx", pad(6, 10)});
  make_combobox_click_anywhere_post(cb);
  return cb;
}

void BracketCleanerApp::build_option_row(const tk::Frame& tab, TabOptions& options) {
  // The four controls fill about 650 of the 860 pixels a tab has at the
  // smallest window; further controls go on the frame's second row (row 1,
  // from column 0), so every one stays inside the tab.
  auto row = tk::make<tk::Frame>(tab, "options");
  row.grid({"-row", 1, "-column", 0, "-sticky", "ew", "-pady", pad(6, 0)});
  row.grid_columnconfigure(40, {"-weight", 1});

  auto squeeze =
      tk::make<tk::Checkbutton>(row, "squeeze", {"-text", "压缩多余空格", "-variable", options.squeeze_space.name()});
  squeeze.grid({"-row", 0, "-column", 0, "-padx", pad(0, 10)});

  const TabOptions* synced = &options;
  auto brk = tk::make<tk::Checkbutton>(
      row, "break",
      {"-text", "按标点换行", "-variable", options.punct_break.name(), "-command",
       command_for(
           [synced](tk::Words) {
             synced->sync();
             return tk::Flow::go_on;
           },
           {})});
  brk.grid({"-row", 0, "-column", 1, "-padx", pad(0, 6)});

  std::vector<std::string> mode_labels;
  for (const BreakMarksChoice& m : punct_modes) mode_labels.emplace_back(m.label);
  options.punct_mode_selector = tk::make<tk::Combobox>(row, "punct_mode",
                                                       {"-textvariable", options.punct_mode.name(), "-state",
                                                        "readonly", "-width", 22, "-values", labels(mode_labels)});
  options.punct_mode_selector.grid({"-row", 0, "-column", 2, "-padx", pad(0, 10)});
  make_combobox_click_anywhere_post(options.punct_mode_selector);

  options.remove_punct_check = tk::make<tk::Checkbutton>(
      row, "remove_punct", {"-text", "换行后去除标点", "-variable", options.remove_punct.name()});
  options.remove_punct_check.grid({"-row", 0, "-column", 3, "-padx", pad(0, 10)});

  // Keep numbers whole: like the remove check box, only while breaking.
  options.keep_numbers_check = tk::make<tk::Checkbutton>(
      row, "keep_numbers", {"-text", "数字中不断行", "-variable", options.keep_numbers.name()});
  options.keep_numbers_check.grid({"-row", 0, "-column", 4, "-padx", pad(0, 10)});

  // "字幕处理" on the second row: its label under the first check box, its
  // selector spanning the next two columns, so neither widens a column.
  tk::make<tk::Label>(row, "subtitles_label", {"-text", "字幕处理："})
      .grid({"-row", 1, "-column", 0, "-sticky", "w", "-pady", pad(4, 0)});
  options.subtitles_selector = tk::make<tk::Combobox>(
      row, "subtitles",
      {"-textvariable", options.subtitles.name(), "-state", "readonly", "-width", 14, "-values",
       labels(subtitle_mode_labels())});
  options.subtitles_selector.grid(
      {"-row", 1, "-column", 1, "-columnspan", 2, "-sticky", "w", "-pady", pad(4, 0)});
  make_combobox_click_anywhere_post(options.subtitles_selector);
}

tk::Entry BracketCleanerApp::build_dir_row(const tk::Frame& tab, const DirRow& kind, const tk::StringVar& dir) {
  auto row = tk::make<tk::Frame>(tab, kind.frame_name);
  row.grid({"-row", 2, "-column", 0, "-sticky", "ew", "-pady", pad(10, 8)});
  row.grid_columnconfigure(1, {"-weight", 1});
  tk::make<tk::Label>(row, "label", {"-text", kind.label}).grid({"-row", 0, "-column", 0, "-sticky", "w"});
  auto entry = tk::make<tk::Entry>(row, "entry", {"-textvariable", dir.name()});
  entry.grid({"-row", 0, "-column", 1, "-sticky", "ew", "-padx", pad(6, 8)});
  tk::make<tk::Button>(row, "choose", {"-text", "选择...", "-command", command_for(kind.on_choose)})
      .grid({"-row", 0, "-column", 2, "-padx", pad(0, 6)});
  auto reset = tk::make<tk::Button>(row, "reset", {"-text", kind.reset_text, "-command", command_for(kind.on_reset)});
  if (kind.reset_has_padx) {
    reset.grid({"-row", 0, "-column", 3, "-padx", pad(0, 0)});
  } else {
    reset.grid({"-row", 0, "-column", 3});
  }
  return entry;
}

void BracketCleanerApp::make_combobox_click_anywhere_post(const tk::Combobox& cb) {
  tk::Interp& interp = root.interp();
  tk::Obj script = command_for(
      [&interp, cb](tk::Words) {
        try {
          cb.focus();
          interp.call({"ttk::combobox::Post", cb});
        } catch (const tk::TclError& post_error) {
          // A toolkit without the Post procedure opens the list on <Down>.
          try {
            cb.event_generate("<Down>");
          } catch (const tk::TclError& down_error) {
            std::fprintf(stderr, "prevadel: cannot open the list of %s: %s; <Down>: %s\n", cb.path().c_str(),
                         post_error.what(), down_error.what());
          }
        }
        // The click is consumed: the selector's own class binding must not
        // run after the list has been posted.
        return tk::Flow::stop;
      },
      {});
  interp.call({"bind", cb, "<Button-1>", script});
}

void BracketCleanerApp::build_text_tab() {
  tab_text.grid_columnconfigure(0, {"-weight", 1});
  tab_text.grid_rowconfigure(3, {"-weight", 1});
  tab_text.grid_rowconfigure(5, {"-weight", 1});

  // Row 0: toolbar.
  auto bar = tk::make<tk::Frame>(tab_text, "toolbar");
  bar.grid({"-row", 0, "-column", 0, "-sticky", "ew"});
  bar.grid_columnconfigure(40, {"-weight", 1});
  auto import = tk::make<tk::Button>(bar, "import",
                                     {"-text", "从TXT导入到输入框", "-command",
                                      command_for(&BracketCleanerApp::on_import_txt_to_input)});
  import.grid({"-row", 0, "-column", 0, "-padx", pad(0, 10)});
  cb_text_rule = build_rule_selector(bar, 1, text_options.rule);
  struct ToolButton {
    const char* name;
    const char* text;
    void (BracketCleanerApp::*action)();
    int right_gap;
  };
  const ToolButton buttons[] = {
      {"clean", "去除 →", &BracketCleanerApp::on_clean_text, 6},
      {"copy", "复制结果", &BracketCleanerApp::on_copy_output_text, 6},
      {"export", "导出结果", &BracketCleanerApp::on_export_output_text, 6},
      {"clear", "清空", &BracketCleanerApp::on_clear_text_boxes, 0},
  };
  int column = 3;
  for (const ToolButton& b : buttons) {
    auto button = tk::make<tk::Button>(bar, b.name, {"-text", b.text, "-command", command_for(b.action)});
    button.grid({"-row", 0, "-column", column++, "-padx", pad(0, b.right_gap)});
  }

  // Row 1: the option row.
  build_option_row(tab_text, text_options);

  // Row 2: the export directory.
  ent_text_out = build_dir_row(tab_text,
                                {"export_dir", "导出目录：", "恢复默认", &BracketCleanerApp::on_choose_text_output_dir,
                                 &BracketCleanerApp::on_reset_text_output_dir, true},
                                text_output_dir_var);

  // Rows 3 and 5: input and output boxes; row 4 stays empty.
  auto text_frame = [&](std::string_view name, std::string_view caption, int row, tk::Obj pady) {
    auto frame = tk::make<tk::Labelframe>(tab_text, name, {"-text", caption, "-padding", pad(10, 8)});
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
    return box;
  };
  txt_in = text_frame("input", "输入（支持右键粘贴 / Ctrl+V）", 3, pad(12, 8));
  txt_out = text_frame("output", "输出（支持右键复制）", 5, pad(0, 0));

  // Under the input box: what "去除 →" would do, marked as you type.
  build_text_preview(tk::Widget(root.interp(), tab_text.path() + ".input"));

  text_options.sync();
}

void BracketCleanerApp::on_clean_text() {
  std::string text = txt_in.get_all();
  if (trim_white_space(text).empty()) {
    dialogs->show_info("提示", "输入为空。请粘贴文本或导入 TXT。");
    return;
  }
  const CleaningOptions options = text_options.read();
  // The text decides whether it is a subtitle; plain mode needs no look.
  const SubtitleFormat format =
      options.subtitles == SubtitleMode::plain ? SubtitleFormat::plain_text : detect_subtitle_format(text);
  txt_out.set_all(clean_subtitles(text, format, options));
}

void BracketCleanerApp::on_copy_output_text() {
  std::string text = txt_out.get_all();
  if (text.empty()) return;
  clipboard->set(std::move(text));
  dialogs->show_info("已复制", "输出内容已复制到剪贴板。");
}

void BracketCleanerApp::on_clear_text_boxes() {
  txt_in.set_all("");
  txt_out.set_all("");
  last_text_import_path.reset();
}

}  // namespace prevadel
