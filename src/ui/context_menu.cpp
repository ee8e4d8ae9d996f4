/*
 * Runs one edit menu for many widgets by remembering the widget it was last opened on. A click
 * bound by `attach` passes the widget's path and the screen position to `popup`, which stores the
 * target, sets the entry states and posts the menu. The chosen entry then sends a virtual event to
 * that target or selects its text. The commands capture `this`, so the object must stay at its
 * address while they can run.
 */
#include "ui/context_menu.h"

#include "ui/edit_actions.h"

#include <charconv>
#include <cstdio>

namespace prevadel {

namespace {

// Text without a leading number, or with one out of range, gives 0; "12px" gives 12.
int parse_int(const std::string& s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

}  // namespace

ContextMenu::ContextMenu(const tk::Widget& root) {
  tk::Interp& interp = root.interp();
  menu_ = tk::make<tk::Menu>(root, interp.unique_name("edit_menu"), {"-tearoff", 0});
  struct Entry {
    const char* label;
    void (ContextMenu::*command)();
  };
  const Entry entries[] = {{"剪切", &ContextMenu::cut}, {"复制", &ContextMenu::copy}, {"粘贴", &ContextMenu::paste}};
  for (const Entry& e : entries) {
    // `c` copies the member pointer, since `e` is gone when the command runs.
    entry_commands_.push_back(interp.command([this, c = e.command] { (this->*c)(); }));
    menu_.call({"add", "command", "-label", e.label, "-command", entry_commands_.back().script()});
  }
  menu_.call({"add", "separator"});
  entry_commands_.push_back(interp.command([this] { select_all(); }));
  menu_.call({"add", "command", "-label", "全选", "-command", entry_commands_.back().script()});

  popup_command_ = interp.command([this, &interp](tk::Words w) {
    if (w.size() == 3) popup(tk::Widget(interp, w[0]), parse_int(w[1]), parse_int(w[2]));
    return tk::Flow::go_on;
  });
}

void ContextMenu::attach(const tk::Widget& widget) {
  widget.bind("<Button-3>", popup_command_, {"%W", "%X", "%Y"});
  widget.bind("<Control-Button-1>", popup_command_, {"%W", "%X", "%Y"});
}

void popup_menu(const tk::Menu& menu, const tk::Obj& x_root, const tk::Obj& y_root) {
  tk::Interp& interp = menu.interp();
  try {
    interp.call({"tk_popup", menu, x_root, y_root});
  } catch (const tk::TclError&) {
    try {
      interp.call({"grab", "release", menu});
    } catch (const tk::TclError& e) {
      std::fprintf(stderr, "prevadel: releasing the grab of %s after a failed pop-up: %s\n", menu.path().c_str(),
                   e.what());
    }
    // The inner handler has ended by now, so this rethrows the tk_popup error, not one from the
    // release.
    throw;
  }
  interp.call({"grab", "release", menu});
}

void ContextMenu::popup(const tk::Widget& widget, int x_root, int y_root) {
  target_ = widget;
  // Cut and copy (the first two entries) only with something selected.
  const char* state = selected_text(widget) ? "normal" : "disabled";
  // The indices follow the order of `entries`, so reordering those means changing these; paste
  // stays enabled.
  for (int entry : {0, 1}) menu_.call({"entryconfigure", entry, "-state", state});
  popup_menu(menu_, x_root, y_root);
}

void ContextMenu::cut() { generate("<<Cut>>"); }
void ContextMenu::copy() { generate("<<Copy>>"); }
void ContextMenu::paste() { generate("<<Paste>>"); }

void ContextMenu::generate(std::string_view sequence) {
  if (target_.empty()) return;
  try {
    // -when now is the default of `event generate`: the target's bindings run
    // before this returns.
    target_.event_generate(sequence);
  } catch (const tk::TclError& e) {
    // The menu's command ends here; the window goes on.
    std::fprintf(stderr, "prevadel: %.*s on %s failed: %s\n", static_cast<int>(sequence.size()), sequence.data(),
                 target_.path().c_str(), e.what());
  }
}

void ContextMenu::select_all() {
  if (target_.empty()) return;
  // Unqualified, the name would find the member, which takes no argument.
  prevadel::select_all(target_);
}

}  // namespace prevadel
