/*
 * Switches controls in recorded order; an error leaves the later ones unchanged.
 */
#include "ui/control_group.h"

namespace prevadel {

void ControlGroup::set_enabled(bool on) const {
  for (const Member& m : members_) m.control.configure({"-state", on ? tk::Obj(m.on_state) : tk::Obj("disabled")});
}

}  // namespace prevadel
