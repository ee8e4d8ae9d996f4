// The text paste tab ("文本粘贴处理"): the input and output boxes, "去除 →",
// "复制结果", "清空", importing a file into the input box, exporting the
// output box into the export folder, and the live preview of the input.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/command_set.h"
#include "ui/dialogs.h"
#include "ui/folder_row.h"
#include "ui/live_preview.h"
#include "ui/log_pane.h"
#include "ui/option_row.h"
#include "ui/tab_options.h"
#include "ui/tk_binding.h"

namespace prevadel {

// The directory the text paste tab exports to when the export entry holds
// the typed text `typed`: the text trimmed, or default_export_directory()
// when that is blank. Not resolved.
std::filesystem::path effective_text_output_dir(std::string_view typed);

class TextTab {
 public:
  // Adds the tab to `notebook` as its frame "text" and builds it. Requires
  // `dialogs`, `log` and `clipboard` to outlive the tab. Throws
  // tk::TclError.
  TextTab(const tk::Notebook& notebook, Dialogs& dialogs, const LogPane& log, tk::Clipboard& clipboard);
  TextTab(const TextTab&) = delete;
  TextTab& operator=(const TextTab&) = delete;

  // Returns the real path of the file last imported into the input box, or
  // nothing when none was imported since the boxes were last cleared; it
  // names the export file.
  const std::optional<std::filesystem::path>& imported_file() const { return imported_; }

  // Imports the first of `paths` that is a supported text file (a dropped
  // file); nothing when none is.
  void import_first_text_file(const std::vector<std::filesystem::path>& paths);
  // Exports into the first of `paths` that is a folder, or into the folder
  // of the first that is a file (a dropped one); nothing when none is.
  void export_into_first_folder(const std::vector<std::filesystem::path>& paths);

  // Ctrl+Return and Ctrl+keypad Enter in the input box clean; undo and redo
  // in the input box.
  void bind_keys();

  const tk::Frame& frame() const { return frame_; }
  const tk::Text& input_box() const { return input_; }
  const tk::Entry& export_entry() const { return export_row_.entry(); }
  // The entry, both boxes and the selectors, which take the edit menu.
  std::vector<tk::Widget> edit_targets() const;

 private:
  void build();
  void on_clean_text();
  void on_copy_output_text();
  void on_clear_text_boxes();
  void on_import_txt_to_input();
  void import_text_file(const std::filesystem::path& path);
  // The directory the next export writes to.
  std::filesystem::path export_dir() const;
  // Shows `dir` (resolved where it can be) as the chosen export folder.
  void set_export_dir(const std::filesystem::path& dir);
  void on_choose_export_dir();
  void on_reset_export_dir();
  void on_export_output_text();

  tk::Notebook notebook_;
  tk::Frame frame_;
  Dialogs& dialogs_;
  const LogPane& log_;
  tk::Clipboard& clipboard_;
  CommandSet commands_;
  // The export folder in automatic mode: default_export_directory(), read
  // when the window starts and on reset.
  std::filesystem::path default_export_dir_;
  FolderRow export_row_;
  TabOptions options_;
  OptionRow option_row_;
  tk::Text input_;
  tk::Text output_;
  std::unique_ptr<LivePreview> live_preview_;
  std::optional<std::filesystem::path> imported_;
};

}  // namespace prevadel
