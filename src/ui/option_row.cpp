#include "ui/option_row.h"

#include <cstdio>
#include <string>

#include "ui/option_labels.h"

namespace prevadel {

namespace {

using tk::pad;

tk::Obj label_list(const std::vector<std::string>& labels) {
  std::vector<tk::Obj> objs(labels.begin(), labels.end());
  return tk::Obj::list(objs);
}

}  // namespace

void OptionRow::build_rule_selector(const tk::Frame& toolbar, int column) {
  tk::make<tk::Label>(toolbar, "rule_label", {"-text", "去除规则："}).grid({"-row", 0, "-column", column, "-sticky", "w"});
  rule_ = controls_.add(tk::make<tk::Combobox>(toolbar, "rule",
                                               {"-textvariable", options_.rule.name(), "-state", "readonly", "-width",
                                                22, "-values", label_list(rule_labels())}),
                        "readonly");
  rule_.grid({"-row", 0, "-column", column + 1, "-padx", pad(6, 10)});
  open_list_on_click(rule_);
}

void OptionRow::build_row(const tk::Frame& tab) {
  // The first line's controls fit the 860 pixels a tab has at the smallest
  // window; further controls go on the frame's second line (row 1, from
  // column 0), so every one stays inside the tab.
  auto row = tk::make<tk::Frame>(tab, "options");
  row.grid({"-row", 1, "-column", 0, "-sticky", "ew", "-pady", pad(6, 0)});
  row.grid_columnconfigure(40, {"-weight", 1});

  controls_
      .add(tk::make<tk::Checkbutton>(row, "squeeze",
                                     {"-text", "压缩多余空格", "-variable", options_.squeeze_blanks.name()}))
      .grid({"-row", 0, "-column", 0, "-padx", pad(0, 10)});

  controls_
      .add(tk::make<tk::Checkbutton>(
          row, "break",
          {"-text", "按标点换行", "-variable", options_.break_lines.name(), "-command",
           commands_.add([this] { follow_break_lines(); })}))
      .grid({"-row", 0, "-column", 1, "-padx", pad(0, 6)});

  break_marks_ = controls_.add(tk::make<tk::Combobox>(row, "punct_mode",
                                                      {"-textvariable", options_.break_marks.name(), "-state",
                                                       "readonly", "-width", 22, "-values",
                                                       label_list(break_mark_labels())}),
                               "readonly");
  break_marks_.grid({"-row", 0, "-column", 2, "-padx", pad(0, 10)});
  open_list_on_click(break_marks_);

  remove_break_marks_ = controls_.add(tk::make<tk::Checkbutton>(
      row, "remove_punct", {"-text", "换行后去除标点", "-variable", options_.remove_break_marks.name()}));
  remove_break_marks_.grid({"-row", 0, "-column", 3, "-padx", pad(0, 10)});

  // Keep numbers whole: like the remove check box, only while breaking.
  keep_numbers_ = controls_.add(tk::make<tk::Checkbutton>(
      row, "keep_numbers", {"-text", "数字中不断行", "-variable", options_.keep_numbers.name()}));
  keep_numbers_.grid({"-row", 0, "-column", 4, "-padx", pad(0, 10)});

  // "字幕处理" on the second line: its label under the first check box, its
  // selector spanning the next two columns, so neither widens a column.
  tk::make<tk::Label>(row, "subtitles_label", {"-text", "字幕处理："})
      .grid({"-row", 1, "-column", 0, "-sticky", "w", "-pady", pad(4, 0)});
  subtitles_ = controls_.add(tk::make<tk::Combobox>(row, "subtitles",
                                                    {"-textvariable", options_.subtitles.name(), "-state",
                                                     "readonly", "-width", 14, "-values",
                                                     label_list(subtitle_mode_labels())}),
                             "readonly");
  subtitles_.grid({"-row", 1, "-column", 1, "-columnspan", 2, "-sticky", "w", "-pady", pad(4, 0)});
  open_list_on_click(subtitles_);

  follow_break_lines();
}

void OptionRow::follow_break_lines() const {
  const bool on = options_.break_lines.get();
  break_marks_.configure({"-state", on ? "readonly" : "disabled"});
  remove_break_marks_.configure({"-state", on ? "normal" : "disabled"});
  keep_numbers_.configure({"-state", on ? "normal" : "disabled"});
}

void OptionRow::set_enabled(bool on) const {
  controls_.set_enabled(on);
  if (on) follow_break_lines();
}

void OptionRow::open_list_on_click(const tk::Combobox& selector) {
  tk::Interp& interp = selector.interp();
  tk::Obj script = commands_.add(
      [&interp, selector](tk::Words) {
        try {
          selector.focus();
          interp.call({"ttk::combobox::Post", selector});
        } catch (const tk::TclError& post_error) {
          // A toolkit without the Post procedure opens the list on <Down>.
          try {
            selector.event_generate("<Down>");
          } catch (const tk::TclError& down_error) {
            std::fprintf(stderr, "prevadel: cannot open the list of %s: %s; <Down>: %s\n", selector.path().c_str(),
                         post_error.what(), down_error.what());
          }
        }
        // The click is consumed: the selector's own class binding must not
        // run after the list has been posted.
        return tk::Flow::stop;
      },
      {});
  interp.call({"bind", selector, "<Button-1>", script});
}

}  // namespace prevadel
