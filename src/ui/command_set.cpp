/*
 * Each method wraps a function as a Tcl command, keeps the command object in the set and hands
 * back its script, so a script is only good for as long as the set lives.
 */
#include "ui/command_set.h"

namespace prevadel {

tk::Obj CommandSet::add(std::function<void()> fn) {
  commands_.push_back(interp_->command(std::move(fn)));
  return commands_.back().script();
}

tk::Obj CommandSet::add(tk::Callback fn, std::initializer_list<std::string_view> percent_fields) {
  commands_.push_back(interp_->command(std::move(fn)));
  return commands_.back().script(percent_fields);
}

tk::Obj CommandSet::add_function(std::function<std::string(tk::Words)> fn,
                                 std::initializer_list<std::string_view> percent_fields) {
  commands_.push_back(interp_->function(std::move(fn)));
  return commands_.back().script(percent_fields);
}

}  // namespace prevadel
