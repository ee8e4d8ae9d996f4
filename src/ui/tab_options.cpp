/*
 * Holds the cleaning options as Tcl variables and converts them both ways: the constructor writes
 * the core's defaults out, and read() builds a fresh CleaningOptions on each call. Choices travel
 * as their label text, so label_of and the *_from_label functions must agree on the labels.
 */
#include "ui/tab_options.h"

#include <string>

#include "ui/option_labels.h"

namespace prevadel {

// `prefix` goes into the Tcl names only to tell the tabs apart; Interp's counter already makes
// each name unique.
TabOptions::TabOptions(tk::Interp& interp, std::string_view prefix) {
  const CleaningOptions defaults;
  const std::string p(prefix);
  rule = tk::StringVar(interp, p + "rule_var", std::string(label_of(defaults.rule)));
  squeeze_blanks = tk::BoolVar(interp, p + "squeeze_blanks_var", defaults.squeeze_blanks);
  break_lines = tk::BoolVar(interp, p + "break_lines_var", defaults.break_lines);
  break_marks = tk::StringVar(interp, p + "break_marks_var", std::string(label_of(defaults.break_marks)));
  remove_break_marks = tk::BoolVar(interp, p + "remove_break_marks_var", defaults.remove_break_marks);
  keep_numbers = tk::BoolVar(interp, p + "keep_numbers_var", defaults.keep_numbers);
  subtitles = tk::StringVar(interp, p + "subtitles_var", std::string(label_of(defaults.subtitles)));
}

// A missing variable throws tk::TclError, while a check box value that Tcl cannot read as a
// boolean counts as off.
CleaningOptions TabOptions::read() const {
  CleaningOptions options;
  options.rule = rule_from_label(rule.get());
  options.squeeze_blanks = squeeze_blanks.get();
  options.break_lines = break_lines.get();
  options.break_marks = break_marks_from_label(break_marks.get());
  options.remove_break_marks = remove_break_marks.get();
  options.keep_numbers = keep_numbers.get();
  options.subtitles = subtitle_mode_from_label(subtitles.get());
  return options;
}

// The pointers lead into this object, so they hold only while it stays alive and in place.
std::vector<const tk::Var*> TabOptions::text_cleaning_variables() const {
  return {&rule, &squeeze_blanks, &break_lines, &break_marks, &remove_break_marks, &keep_numbers};
}

}  // namespace prevadel
