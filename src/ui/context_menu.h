// The shared edit pop-up menu (cut, copy, paste, select all) for entries,
// selectors and text boxes. It knows nothing of the app: each command works on
// the widget it was last opened on, through that widget's standard bindings.
#pragma once

#include <string_view>
#include <vector>

#include "ui/tk_binding.h"

namespace prevadel {

// Posts `menu` at the screen point (x_root, y_root) with tk_popup and then
// releases the menu's grab, also when posting failed (whose error then
// propagates; a failed release after it is reported on stderr). The one
// pop-up routine of the window's menus. Throws tk::TclError.
void popup_menu(const tk::Menu& menu, const tk::Obj& x_root, const tk::Obj& y_root);

class ContextMenu {
 public:
  // Builds the menu on `root` (no tear-off): 剪切, 复制, 粘贴, a separator, 全选.
  // Throws tk::TclError.
  explicit ContextMenu(const tk::Widget& root);

  // Binds <Button-3> and <Control-Button-1> of `widget` to `popup`, replacing
  // the widget's own bindings of those two events. Throws tk::TclError.
  void attach(const tk::Widget& widget);

  // Makes `widget` the target and posts the menu there (popup_menu). Does not
  // stop the event.
  void popup(const tk::Widget& widget, int x_root, int y_root);

  // Returns the menu widget.
  const tk::Menu& menu() const { return menu_; }
  // Returns the widget the menu was opened on last; empty before.
  const tk::Widget& target() const { return target_; }

 private:
  void cut();
  void copy();
  void paste();
  // Generates the virtual event `sequence` on the target at once; nothing
  // without a target; a failure is reported on stderr.
  void generate(std::string_view sequence);
  // Selects all of the target's text (a text box: up to "end-1c", cursor at
  // the start; an entry or selector: 0 to "end", cursor at the end).
  void select_all();

  tk::Menu menu_;
  tk::Widget target_;
  tk::Command popup_command_;
  std::vector<tk::Command> entry_commands_;
};

}  // namespace prevadel
