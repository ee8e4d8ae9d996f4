// Controls that are switched off together and on again (those a batch run
// disables), each recorded as it is made with the state it has when on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/tk_binding.h"

namespace prevadel {

class ControlGroup {
 public:
  // Records `control`, whose state when on is `on_state` ("readonly" for a
  // selector that offers only its list); returns it.
  template <class W>
  W add(W control, std::string_view on_state = "normal") {
    members_.push_back({control, std::string(on_state)});
    return control;
  }

  // Gives every control its on state, or "disabled". Throws tk::TclError.
  void set_enabled(bool on) const;

 private:
  struct Member {
    tk::Widget control;
    std::string on_state;
  };
  std::vector<Member> members_;
};

}  // namespace prevadel
