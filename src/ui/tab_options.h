// One tab's cleaning options as the window holds them: a Tcl variable per
// option of the core's CleaningOptions, named as there, which the tab's
// option row (option_row.h) binds its controls to, and the one place where
// the controls' values become CleaningOptions. A new option is one variable
// here, one line of read() and its control in the option row.
#pragma once

#include <string_view>
#include <vector>

#include "cleaning/cleaning_options.h"
#include "ui/tk_binding.h"

namespace prevadel {

struct TabOptions {
  TabOptions() = default;
  // Creates the variables with the core's defaults, named after
  // `prefix` ("" for the file batch tab, "text_" for the text paste tab).
  TabOptions(tk::Interp& interp, std::string_view prefix);

  // Returns the options read afresh from the variables, whatever the enabled
  // state of the controls.
  CleaningOptions read() const;

  // The variables that change what clean_text makes of a text (all but
  // subtitles, which only decides how a subtitle is read): the live
  // preview follows them.
  std::vector<const tk::Var*> text_cleaning_variables() const;

  tk::StringVar rule;  // a rule's label (option_labels.h)
  tk::BoolVar squeeze_blanks;
  tk::BoolVar break_lines;
  tk::StringVar break_marks;  // a break-mark set's label
  tk::BoolVar remove_break_marks;
  tk::BoolVar keep_numbers;
  // "字幕处理": how .srt and .vtt files (the file batch tab) or subtitle text
  // (the text paste tab) are cleaned; a mode's label.
  tk::StringVar subtitles;
};

}  // namespace prevadel
