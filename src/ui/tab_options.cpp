#include "ui/tab_options.h"

#include <string>

#include "ui/option_labels.h"

namespace prevadel {

TabOptions::TabOptions(tk::Interp& interp, std::string_view prefix) {
  const CleaningOptions defaults;
  const std::string p(prefix);
  rule = tk::StringVar(interp, p + "rule_var", std::string(label_of(defaults.rule)));
  squeeze_space = tk::BoolVar(interp, p + "squeeze_space_var", defaults.squeeze_blanks);
  punct_break = tk::BoolVar(interp, p + "punct_break_var", defaults.break_lines);
  punct_mode = tk::StringVar(interp, p + "punct_mode_var", std::string(label_of(defaults.break_marks)));
  remove_punct = tk::BoolVar(interp, p + "remove_punct_var", defaults.remove_break_marks);
  keep_numbers = tk::BoolVar(interp, p + "keep_numbers_var", defaults.keep_numbers);

  subtitles = tk::StringVar(interp, p + "subtitles_var", std::string(label_of(defaults.subtitles)));
}

CleaningOptions TabOptions::read() const {
  CleaningOptions options;
  options.rule = rule_from_label(rule.get());
  options.squeeze_blanks = squeeze_space.get();
  options.break_lines = punct_break.get();
  options.break_marks = break_marks_from_label(punct_mode.get());
  options.remove_break_marks = remove_punct.get();
  options.keep_numbers = keep_numbers.get();

  options.subtitles = subtitle_mode_from_label(subtitles.get());
  return options;
}

void TabOptions::sync() const {
  const bool on = punct_break.get();
  punct_mode_selector.configure({"-state", on ? "readonly" : "disabled"});
  remove_punct_check.configure({"-state", on ? "normal" : "disabled"});
  keep_numbers_check.configure({"-state", on ? "normal" : "disabled"});
}

}  // namespace prevadel
