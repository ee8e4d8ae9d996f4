// A tab's option controls, bound to the tab's TabOptions: the rule selector
// in the tab's toolbar, and the option row under the toolbar ("压缩多余空格",
// "按标点换行" and the three controls that only matter while breaking, then
// "字幕处理" on the row's second line). Both tabs build theirs here; the
// selectors list the labels of option_labels.h.
#pragma once

#include <vector>

#include "ui/command_set.h"
#include "ui/control_group.h"
#include "ui/tab_options.h"
#include "ui/tk_binding.h"

namespace prevadel {

class OptionRow {
 public:
  // Requires `options` to outlive the row. Builds nothing yet: the tab calls
  // the two builders in the order it makes its widgets.
  OptionRow(tk::Interp& interp, const TabOptions& options) : options_(options), commands_(interp) {}

  // Places "去除规则：" in column `column` of `toolbar`'s row 0 and the rule
  // selector ("rule") in the next column. Throws tk::TclError.
  void build_rule_selector(const tk::Frame& toolbar, int column);
  // Builds the option row ("options") as row 1 of `tab`, its dependent
  // controls following "按标点换行". Throws tk::TclError.
  void build_row(const tk::Frame& tab);

  // Enables the break-mark selector and the two check boxes after it while
  // breaking at punctuation is on, and disables them otherwise.
  void follow_break_lines() const;
  // Turns every control off, or on again with the dependent ones following
  // "按标点换行".
  void set_enabled(bool on) const;

  // The selectors (rule, break marks, subtitles), which take the edit menu.
  std::vector<tk::Widget> selectors() const { return {rule_, break_marks_, subtitles_}; }

 private:
  // Makes a click anywhere on `selector` open its list.
  void open_list_on_click(const tk::Combobox& selector);

  const TabOptions& options_;
  CommandSet commands_;
  ControlGroup controls_;
  tk::Combobox rule_;
  tk::Combobox break_marks_;
  tk::Checkbutton remove_break_marks_;
  tk::Checkbutton keep_numbers_;
  tk::Combobox subtitles_;
};

}  // namespace prevadel
