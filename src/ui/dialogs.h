// The seam for everything modal or external that the window opens: file and
// folder dialogs, info and error boxes, and handing a path to the desktop.
// The app talks only to Dialogs; the real one is Tk's, tests script their own.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/tk_binding.h"

namespace prevadel {

// One file-type filter of an open dialog: a name and its patterns separated
// by blanks ("*.txt *.srt *.vtt").
struct FileFilter {
  std::string name;
  std::string patterns;
  bool operator==(const FileFilter&) const = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Returns the chosen existing file, or nothing when cancelled.
  virtual std::optional<std::filesystem::path> ask_open_file(const std::string& title,
                                                             const std::vector<FileFilter>& filters) = 0;
  // Returns the chosen existing files in the dialog's order; empty when cancelled.
  virtual std::vector<std::filesystem::path> ask_open_files(const std::string& title,
                                                            const std::vector<FileFilter>& filters) = 0;
  // Returns the chosen folder, or nothing when cancelled.
  virtual std::optional<std::filesystem::path> ask_directory(const std::string& title) = 0;
  // Modal boxes with a title, a text and one OK button; return when closed.
  virtual void show_info(const std::string& title, const std::string& text) = 0;
  virtual void show_error(const std::string& title, const std::string& text) = 0;
  // Hands `path` to the desktop's file manager. Throws std::runtime_error with
  // the system's reason when it cannot be started.
  virtual void open_path(const std::filesystem::path& path) = 0;
};

// The real dialogs: Tk's tk_getOpenFile, tk_chooseDirectory and tk_messageBox
// over `parent`, and open_with_desktop for opening.
class TkDialogs : public Dialogs {
 public:
  explicit TkDialogs(tk::Widget parent) : parent_(std::move(parent)) {}
  std::optional<std::filesystem::path> ask_open_file(const std::string& title,
                                                     const std::vector<FileFilter>& filters) override;
  std::vector<std::filesystem::path> ask_open_files(const std::string& title,
                                                    const std::vector<FileFilter>& filters) override;
  std::optional<std::filesystem::path> ask_directory(const std::string& title) override;
  void show_info(const std::string& title, const std::string& text) override;
  void show_error(const std::string& title, const std::string& text) override;
  void open_path(const std::filesystem::path& path) override;

 private:
  tk::Obj filetypes(const std::vector<FileFilter>& filters) const;
  tk::Widget parent_;
};

}  // namespace prevadel
