// One tab's cleaning options as the window holds them: the Tcl variables of
// its rule selector and option row, the controls that only matter while
// breaking at punctuation, and the one place where the controls' values
// become the core's CleaningOptions.
#pragma once

#include <string_view>

#include "cleaning/cleaning_options.h"
#include "ui/tk_binding.h"

namespace prevadel {

struct TabOptions {
  TabOptions() = default;
  // Creates the variables with the core's defaults, named after
  // `prefix` ("" for the file batch tab, "text_" for the text paste tab).
  TabOptions(tk::Interp& interp, std::string_view prefix);

  // Returns the options read afresh from the variables, whatever the enabled
  // state of the punctuation controls.
  CleaningOptions read() const;

  // Enables the mode selector and the remove and keep-numbers check boxes
  // while breaking at punctuation is on, and disables them otherwise.
  // Requires the three widgets.
  void sync() const;

  tk::StringVar rule;
  tk::BoolVar squeeze_space;
  tk::BoolVar punct_break;
  tk::StringVar punct_mode;
  tk::BoolVar remove_punct;
  tk::BoolVar keep_numbers;

  // "字幕处理": how .srt and .vtt files (the file batch tab) or subtitle text
  // (the text paste tab) are cleaned.
  tk::StringVar subtitles;

  // Set when the tab is built.
  tk::Combobox punct_mode_selector;
  tk::Checkbutton remove_punct_check;
  tk::Checkbutton keep_numbers_check;
  tk::Combobox subtitles_selector;
};

}  // namespace prevadel
