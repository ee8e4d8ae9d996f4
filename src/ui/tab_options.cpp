#include "ui/tab_options.h"

#include <string>

namespace prevadel {

TabOptions::TabOptions(tk::Interp& interp, std::string_view prefix) {
  const CleaningOptions defaults;
  const std::string p(prefix);
  rule = tk::StringVar(interp, p + "rule_var", defaults.rule_label);
  squeeze_space = tk::BoolVar(interp, p + "squeeze_space_var", defaults.squeeze_space);
  punct_break = tk::BoolVar(interp, p + "punct_break_var", defaults.punct_break);
  punct_mode = tk::StringVar(interp, p + "punct_mode_var", defaults.punct_mode_label);
  remove_punct = tk::BoolVar(interp, p + "remove_punct_var", defaults.remove_punct);
}

CleaningOptions TabOptions::read() const {
  CleaningOptions options;
  options.rule_label = rule.get();
  options.squeeze_space = squeeze_space.get();
  options.punct_break = punct_break.get();
  options.punct_mode_label = punct_mode.get();
  options.remove_punct = remove_punct.get();
  return options;
}

void TabOptions::sync() const {
  const bool on = punct_break.get();
  punct_mode_selector.configure({"-state", on ? "readonly" : "disabled"});
  remove_punct_check.configure({"-state", on ? "normal" : "disabled"});
}

}  // namespace prevadel
