#include "ui/context_menu.h"

#include <charconv>

namespace prevadel {

namespace {

int parse_int(const std::string& s) {
  int v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

}  // namespace

ContextMenu::ContextMenu(const tk::Widget& root) {
  tk::Interp& interp = root.interp();
  menu = tk::make<tk::Menu>(root, interp.unique_name("edit_menu"), {"-tearoff", 0});
  struct Entry {
    const char* label;
    void (ContextMenu::*command)();
  };
  const Entry entries[] = {{"剪切", &ContextMenu::_cut}, {"复制", &ContextMenu::_copy}, {"粘贴", &ContextMenu::_paste}};
  for (const Entry& e : entries) {
    entry_commands_.push_back(interp.command([this, c = e.command] { (this->*c)(); }));
    menu.call({"add", "command", "-label", e.label, "-command", entry_commands_.back().script()});
  }
  menu.call({"add", "separator"});
  entry_commands_.push_back(interp.command([this] { _select_all(); }));
  menu.call({"add", "command", "-label", "全选", "-command", entry_commands_.back().script()});

  popup_command_ = interp.command([this, &interp](tk::Words w) {
    if (w.size() == 3) popup(tk::Widget(interp, w[0]), parse_int(w[1]), parse_int(w[2]));
    return tk::Flow::go_on;
  });
}

void ContextMenu::attach(const tk::Widget& widget) {
  widget.bind("<Button-3>", popup_command_, {"%W", "%X", "%Y"});
  widget.bind("<Control-Button-1>", popup_command_, {"%W", "%X", "%Y"});
}

void ContextMenu::popup(const tk::Widget& widget, int x_root, int y_root) {
  _target = widget;
  tk::Interp& interp = menu.interp();
  try {
    interp.call({"tk_popup", menu, x_root, y_root});
  } catch (...) {
    try {
      interp.call({"grab", "release", menu});
    } catch (const tk::TclError&) {
    }
    throw;
  }
  interp.call({"grab", "release", menu});
}

void ContextMenu::_cut() { _event("<<Cut>>"); }
void ContextMenu::_copy() { _event("<<Copy>>"); }
void ContextMenu::_paste() { _event("<<Paste>>"); }

void ContextMenu::_event(std::string_view sequence) {
  if (_target.empty()) return;
  try {
    // -when now is the default of `event generate`: the target's bindings run
    // before this returns.
    _target.event_generate(sequence);
  } catch (const tk::TclError&) {
  }
}

void ContextMenu::_select_all() {
  if (_target.empty()) return;
  if (_target.widget_class() == "Text") {
    _target.call({"tag", "add", "sel", "1.0", "end-1c"});
    _target.call({"mark", "set", "insert", "1.0"});
    _target.call({"see", "insert"});
    return;
  }
  try {
    _target.call({"selection", "range", 0, "end"});
    _target.call({"icursor", "end"});
  } catch (const tk::TclError&) {
  }
}

}  // namespace prevadel
