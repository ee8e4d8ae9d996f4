// The Tcl commands that one part of the window binds to its controls: made
// through the part's CommandSet, they live as long as the part does.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ui/tk_binding.h"

namespace prevadel {

class CommandSet {
 public:
  // Requires `interp` to outlive the set.
  explicit CommandSet(tk::Interp& interp) : interp_(&interp) {}
  CommandSet(const CommandSet&) = delete;
  CommandSet& operator=(const CommandSet&) = delete;

  // Returns the script of a new command that runs `fn`, for -command options.
  tk::Obj add(std::function<void()> fn);
  // Returns the script of a new command that runs `fn` with the given
  // percent fields ("%W", "%X", ...) as its words, for `bind`.
  tk::Obj add(tk::Callback fn, std::initializer_list<std::string_view> percent_fields = {});
  // Returns the script of a new command whose result is the text `fn`
  // returns, with the given percent fields as its words. Without fields the
  // script is a one-word list: also the command's name.
  tk::Obj add_function(std::function<std::string(tk::Words)> fn,
                       std::initializer_list<std::string_view> percent_fields = {});

 private:
  tk::Interp* interp_;
  std::vector<tk::Command> commands_;
};

}  // namespace prevadel
