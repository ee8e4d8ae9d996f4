/*
 * Lays out the row and works out, on demand, whether the entry still shows a folder the row put
 * there or text the user typed. Both public show methods go through one private step that records
 * the mode and the resulting text; a later comparison with the variable reveals an edit, so no
 * change handler is needed.
 */
#include "ui/folder_row.h"

#include <utility>

#include "files/display_text.h"

namespace prevadel {

using tk::pad;

// The remembered text is read back from the variable, so the variable must stay declared before it
// in the class.
FolderRow::FolderRow(tk::Interp& interp, std::string_view var_field, std::string_view automatic_text)
    : var_(interp, var_field, automatic_text), shown_text_(var_.get()), commands_(interp) {}

void FolderRow::build(const tk::Frame& tab, const Texts& texts, std::function<void()> on_choose,
                      std::function<void()> on_reset) {
  auto row = tk::make<tk::Frame>(tab, texts.frame_name);
  row.grid({"-row", 2, "-column", 0, "-sticky", "ew", "-pady", pad(10, 8)});
  row.grid_columnconfigure(1, {"-weight", 1});
  tk::make<tk::Label>(row, "label", {"-text", texts.label}).grid({"-row", 0, "-column", 0, "-sticky", "w"});
  // The entry and both buttons join the control group, which set_enabled switches; the label stays
  // out of it.
  entry_ = controls_.add(tk::make<tk::Entry>(row, "entry", {"-textvariable", var_.name()}));
  entry_.grid({"-row", 0, "-column", 1, "-sticky", "ew", "-padx", pad(6, 8)});
  controls_.add(tk::make<tk::Button>(row, "choose", {"-text", "选择...", "-command", commands_.add(std::move(on_choose))}))
      .grid({"-row", 0, "-column", 2, "-padx", pad(0, 6)});
  controls_.add(tk::make<tk::Button>(row, "reset", {"-text", texts.reset, "-command", commands_.add(std::move(on_reset))}))
      .grid({"-row", 0, "-column", 3});
}

void FolderRow::show(FolderMode mode, std::string_view text) {
  var_.set(text);
  shown_ = mode;
  // What the entry holds: a text that is not UTF-8 (a name's bytes) reaches
  // Tcl changed, and the entry still shows the row's folder then.
  shown_text_ = var_.get();
}

void FolderRow::show_automatic(std::string_view text) { show(FolderMode::automatic, text); }

// The path itself is kept because the display text may not convert back to the same name.
void FolderRow::show_chosen(const std::filesystem::path& dir) {
  show(FolderMode::chosen, path_display_text(dir));
  chosen_dir_ = dir;
}

// After "/a" is shown as chosen, typing "/ab" gives typed; deleting the "b" gives chosen again,
// since shown_ was never changed.
FolderMode FolderRow::mode() const { return var_.get() == shown_text_ ? shown_ : FolderMode::typed; }

}  // namespace prevadel
