// The system clipboard on Windows, part of the binding layer (tk_binding.h).
//
// Tk's own clipboard serves Windows programs as CF_UNICODETEXT: its text is
// converted to UTF-16 whole, a surrogate pair of Tcl's internal form becoming
// the pair it stands for, and a paste of any size arrives the same way back.
// So, unlike X11's CESU-8 and 400 KB property limit, there is nothing to mend
// here: the class keeps one interface for both platforms.
#include <string>

#include "ui/tk_binding.h"

namespace prevadel::tk {

struct Clipboard::State {
  Interp* interp = nullptr;
};

Clipboard::Clipboard(Interp& interp) : state_(std::make_unique<State>()) { state_->interp = &interp; }

Clipboard::~Clipboard() = default;

void Clipboard::set(std::string utf8) {
  Interp& interp = *state_->interp;
  interp.call({"clipboard", "clear"});
  // "--": a text that begins with "-" is text, not an option.
  interp.call({"clipboard", "append", "--", Obj(std::string_view(utf8))});
}

std::string Clipboard::get() { return state_->interp->call({"clipboard", "get"}).str(); }

}  // namespace prevadel::tk
