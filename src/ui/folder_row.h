// A tab's folder row: a label, the entry that shows the folder and takes a
// typed one, "选择..." and the reset button; and which folder the entry
// stands for. A folder the row shows stays exact (a name that is not UTF-8,
// or ends in blanks) while the entry still holds the text the row gave it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ui/command_set.h"
#include "ui/control_group.h"
#include "ui/tk_binding.h"

namespace prevadel {

// What the entry stands for.
enum class FolderMode {
  automatic,  // the tab's own choice, shown by a text the tab gives
  chosen,     // a folder the user gave (the folder dialog, a drop)
  typed,      // the entry's text: the user changed what the row showed
};

class FolderRow {
 public:
  // The row's frame name (its Tk path's last part), label and reset text.
  struct Texts {
    std::string_view frame_name;
    std::string_view label;
    std::string_view reset;
  };

  // Creates the entry's variable, named after `var_field`, in automatic
  // mode with `automatic_text`. Builds nothing yet.
  FolderRow(tk::Interp& interp, std::string_view var_field, std::string_view automatic_text);

  // Builds the row as row 2 of `tab`: the label, the entry taking all extra
  // width, "选择..." running `on_choose` and the reset button running
  // `on_reset`. Throws tk::TclError.
  void build(const tk::Frame& tab, const Texts& texts, std::function<void()> on_choose,
             std::function<void()> on_reset);

  // Shows `text` for the tab's automatic folder.
  void show_automatic(std::string_view text);
  // Shows `dir` (its display text) as the folder the user chose.
  void show_chosen(const std::filesystem::path& dir);

  // Returns what the entry stands for now.
  FolderMode mode() const;
  // Returns what the row showed last, automatic or chosen, whether typed
  // over since or not.
  FolderMode shown() const { return shown_; }
  // Returns the folder shown as chosen; requires shown() to be chosen.
  const std::filesystem::path& chosen_dir() const { return chosen_dir_; }
  // Returns the entry's text.
  std::string text() const { return var_.get(); }

  const tk::Entry& entry() const { return entry_; }
  // Turns the entry and both buttons off, or on again.
  void set_enabled(bool on) const { controls_.set_enabled(on); }

 private:
  void show(FolderMode mode, std::string_view text);

  tk::StringVar var_;
  FolderMode shown_ = FolderMode::automatic;
  std::string shown_text_;
  std::filesystem::path chosen_dir_;
  CommandSet commands_;
  ControlGroup controls_;
  tk::Entry entry_;
};

}  // namespace prevadel
