// Copy, cut, paste and select-all of the window's entries, selectors and text
// boxes, through the exact system clipboard (tk::Clipboard) instead of Tk's
// own: Ctrl+C/X/V, the edit menu (which raises the same virtual events) and
// Ctrl+A all end here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/tk_binding.h"

namespace prevadel {

// Returns the selected text of `widget` (a text box, entry or selector), or
// nothing when none is selected.
std::optional<std::string> selected_text(const tk::Widget& widget);

// Selects all of `widget`'s text (a text box: up to "end-1c", cursor at the
// start; an entry or selector: 0 to "end", cursor at the end).
void select_all(const tk::Widget& widget);

class EditActions {
 public:
  // Requires `clipboard` to outlive this object.
  EditActions(tk::Interp& interp, tk::Clipboard& clipboard);

  // Binds <<Copy>>, <<Cut>>, <<Paste>> and Ctrl+A of `widget` to this
  // object's actions, ahead of (and instead of) its class's bindings.
  void attach(const tk::Widget& widget);

  // Puts the selection of `widget` on the clipboard; nothing when none.
  void copy(const tk::Widget& widget);
  // Copies, then deletes the selection where the widget may be edited.
  void cut(const tk::Widget& widget);
  // Replaces the selection (or inserts at the cursor) with the clipboard's
  // text, where the widget may be edited; an empty or unreadable clipboard
  // changes nothing (the reason goes to stderr).
  void paste(const tk::Widget& widget);

 private:
  tk::Interp& interp_;
  tk::Clipboard& clipboard_;
  std::vector<tk::Command> commands_;
};

}  // namespace prevadel
