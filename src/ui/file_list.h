// The file batch tab's list: the files a batch run cleans, in order, each a
// row of the list view (its display text and a status), the two kept
// parallel whatever fails.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_batch.h"  // PathIndex
#include "ui/tk_binding.h"

namespace prevadel {

// A row's status before its file is cleaned.
inline constexpr std::string_view STATUS_WAITING = "待处理";

class FileList {
 public:
  // Builds the list view with its vertical scroll bar in the frame "list",
  // row 4 of `tab`; returns that frame. Throws tk::TclError.
  tk::Frame build(const tk::Frame& tab);

  // The rows of one add action, appended to the list view in batches with
  // one look-up of its command per batch: a folder may hold tens of
  // thousands. Item, row and index change together or not at all: a path
  // enters the index when it is taken, its item once its row is in, and a
  // failed batch takes the keys of the rows that did not go in back out.
  class Adding {
   public:
    explicit Adding(FileList& list) : list_(list) {}
    // Rows still pending (a failed flush) leave the index.
    ~Adding();
    Adding(const Adding&) = delete;
    Adding& operator=(const Adding&) = delete;

    // Takes `real` (absolute, links resolved) unless an equal path is listed
    // or pending. Returns 1 when taken, else 0.
    int take(std::filesystem::path real);
    // Appends the pending rows. Throws tk::TclError when one fails.
    void flush();

   private:
    static constexpr std::size_t BATCH = 4096;
    FileList& list_;
    std::vector<std::filesystem::path> paths_;
    std::vector<std::string> texts_;
    tk::Obj waiting_{STATUS_WAITING};
  };

  // Removes the selected rows with their files. Returns how many went, or
  // nothing when no row is selected. Throws tk::TclError (the list and the
  // rows stay parallel).
  std::optional<std::size_t> remove_selected();
  // Removes every row and file.
  void clear();

  // Selects the row under (x, y) of the list view. Returns false when
  // there is none there (the heading, or below the rows).
  bool select_row_at(std::string_view x, std::string_view y) const;
  // Returns the file of the first selected row, or nothing.
  std::optional<std::filesystem::path> selected_file() const;

  // The files in the list's order.
  const std::vector<std::filesystem::path>& files() const { return files_; }
  // The list view's row identifiers in the list's order.
  std::vector<tk::Obj> rows() const;
  void set_status(const tk::Obj& row, const tk::Obj& status) const;

  const tk::Treeview& view() const { return view_; }

 private:
  tk::Treeview view_;
  std::vector<std::filesystem::path> files_;
  PathIndex index_;  // the paths of files_, for the duplicate test
};

}  // namespace prevadel
