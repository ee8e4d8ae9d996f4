/*
 * Two families of widgets are served here, text boxes and entry-like ones, which answer to
 * different Tk subcommands, so helpers test the widget class and pick the matching call. Bindings
 * made by attach hand over the event's widget path, from which a handle is rebuilt for copy, cut,
 * paste or select_all. Copy and cut read through selected_text; cut and paste change text only
 * after the editable test.
 */
#include "ui/edit_actions.h"

#include <cstdio>

namespace prevadel {

namespace {

bool is_text_box(const tk::Widget& w) { return w.widget_class() == "Text"; }

// Whether the user may change `w`'s text now.
bool editable(const tk::Widget& w) {
  if (is_text_box(w)) return w.cget("-state").str() == "normal";
  // Both conditions must hold for instate to answer 1, so a readonly selector counts as not
  // editable.
  return w.call({"instate", tk::Obj::list({"!readonly", "!disabled"})}).str() == "1";
}

// Tested before sel.first or sel.last is used, because Tk raises an error for those indices when
// nothing is selected.
bool has_selection(const tk::Widget& w) {
  if (is_text_box(w)) return !w.interp().list_elements(w.call({"tag", "ranges", "sel"})).empty();
  return w.call({"selection", "present"}).str() == "1";
}

}  // namespace

std::optional<std::string> selected_text(const tk::Widget& w) {
  if (!has_selection(w)) return std::nullopt;
  if (is_text_box(w)) return w.call({"get", "sel.first", "sel.last"}).str();
  // Entry indices count characters: the range is cut by Tcl, not by bytes.
  tk::Obj first = w.call({"index", "sel.first"});
  tk::Obj last = w.call({"index", "sel.last"});
  // sel.last is the index just after the selection, while string range includes its end: with
  // "ell" selected in "hello" the indices are 1 and 4, and the range is 1 to 3.
  return w.interp().call({"string", "range", w.call({"get"}), first, tk::Obj(std::stoi(last.str()) - 1)}).str();
}

void select_all(const tk::Widget& w) {
  if (is_text_box(w)) {
    // end-1c leaves out the newline Tk keeps at the end of a text box.
    w.call({"tag", "add", "sel", "1.0", "end-1c"});
    w.call({"mark", "set", "insert", "1.0"});
    w.call({"see", "insert"});
    return;
  }
  w.call({"selection", "range", 0, "end"});
  w.call({"icursor", "end"});
}

EditActions::EditActions(tk::Interp& interp, tk::Clipboard& clipboard) : interp_(interp), clipboard_(clipboard) {}

void EditActions::attach(const tk::Widget& widget) {
  struct Binding {
    const char* sequence;
    void (EditActions::*action)(const tk::Widget&);
  };
  static const Binding bindings[] = {
      {"<<Copy>>", &EditActions::copy},
      {"<<Cut>>", &EditActions::cut},
      {"<<Paste>>", &EditActions::paste},
  };
  for (const Binding& b : bindings) {
    commands_.push_back(interp_.command([this, action = b.action](tk::Words w) {
      if (!w.empty()) (this->*action)(tk::Widget(interp_, w[0]));
      return tk::Flow::stop;
    }));
    widget.bind(b.sequence, commands_.back(), {"%W"});
  }
  commands_.push_back(interp_.command([this](tk::Words w) {
    if (!w.empty()) select_all(tk::Widget(interp_, w[0]));
    return tk::Flow::stop;
  }));
  // With Shift or Caps Lock the keysym is a capital A, so both are bound.
  for (const char* sequence : {"<Control-a>", "<Control-A>"}) widget.bind(sequence, commands_.back(), {"%W"});
}

void EditActions::copy(const tk::Widget& widget) {
  if (std::optional<std::string> text = selected_text(widget)) clipboard_.set(std::move(*text));
}

void EditActions::cut(const tk::Widget& widget) {
  std::optional<std::string> text = selected_text(widget);
  if (!text) return;
  // The clipboard comes first: if set throws, nothing has been deleted. On a read-only widget cut
  // ends as a copy.
  clipboard_.set(std::move(*text));
  if (editable(widget)) widget.call({"delete", "sel.first", "sel.last"});
}

void EditActions::paste(const tk::Widget& widget) {
  if (!editable(widget)) return;
  std::string text;
  // Read before anything is deleted, so a failed read leaves the selection in place.
  try {
    text = clipboard_.get();
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: nothing pasted: %s\n", e.what());
    return;
  }
  if (is_text_box(widget)) {
    // One undo step for the whole paste.
    widget.call({"edit", "separator"});
    if (has_selection(widget)) widget.call({"delete", "sel.first", "sel.last"});
    widget.call({"insert", "insert", text});
    widget.call({"edit", "separator"});
    widget.call({"see", "insert"});
    return;
  }
  if (has_selection(widget)) widget.call({"delete", "sel.first", "sel.last"});
  widget.call({"insert", "insert", text});
}

}  // namespace prevadel
