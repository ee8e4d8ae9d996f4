// The shared edit pop-up menu (cut, copy, paste, select all) for entries,
// selectors and text boxes. It knows nothing of the app: each command works on
// the widget it was last opened on, through that widget's standard bindings.
#pragma once

#include <string_view>
#include <vector>

#include "ui/tk_binding.h"

namespace prevadel {

class ContextMenu {
 public:
  // Builds `menu` on `root` (no tear-off): 剪切, 复制, 粘贴, a separator, 全选.
  // Throws tk::TclError.
  explicit ContextMenu(const tk::Widget& root);

  // Binds <Button-3> and <Control-Button-1> of `widget` to `popup`, replacing
  // the widget's own bindings of those two events. Throws tk::TclError.
  void attach(const tk::Widget& widget);

  // Makes `widget` the target and posts the menu at the screen point
  // (x_root, y_root); the menu's grab is released afterwards, also when
  // posting failed (whose error then propagates). Does not stop the event.
  void popup(const tk::Widget& widget, int x_root, int y_root);

  void _cut();
  void _copy();
  void _paste();
  // Generates the virtual event `sequence` on the target at once; nothing
  // without a target; failures are ignored.
  void _event(std::string_view sequence);
  // Selects all of the target's text (a text box: up to "end-1c", cursor at
  // the start; an entry or selector: 0 to "end", cursor at the end).
  void _select_all();

  tk::Menu menu;
  tk::Widget _target;  // the widget the menu was opened on last; empty before

 private:
  tk::Command popup_command_;
  std::vector<tk::Command> entry_commands_;
};

}  // namespace prevadel
