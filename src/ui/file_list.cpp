/*
 * Keeps three things in step: the rows of the list view, files_ and index_, where position i in
 * the view stands for files_[i]. Adding checks each path against the index, collects new ones and
 * moves them into the view and files_ in batches. Removal works by position, deleting rows first
 * and then compacting files_, and selected_file turns a row's position back into a path. Whoever
 * uses Adding must call flush at the end, since its destructor discards pending rows instead of
 * appending them.
 */
#include "ui/file_list.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unordered_map>

#include "files/display_text.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

// Removes the items whose flag is set, keeping the others in order.
void drop_marked_items(std::vector<fs::path>& items, PathIndex& index, const std::vector<bool>& marked) {
  // kept is the next slot to fill and never passes i, so items[i] is still intact when its key is
  // erased. With a, b, c, d and b marked, c moves to slot 1, d to slot 2, and the list shrinks to
  // 3. Items beyond the end of marked are kept.
  size_t kept = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i < marked.size() && marked[i]) {
      index.erase(items[i]);
    } else {
      if (kept != i) items[kept] = std::move(items[i]);
      ++kept;
    }
  }
  items.resize(kept);
}

}  // namespace

tk::Frame FileList::build(const tk::Frame& tab) {
  auto frame = tk::make<tk::Frame>(tab, "list");
  frame.grid({"-row", 4, "-column", 0, "-sticky", "nsew", "-pady", tk::pad(0, 10)});
  frame.grid_rowconfigure(0, {"-weight", 1});
  frame.grid_columnconfigure(0, {"-weight", 1});
  view_ = tk::make<tk::Treeview>(frame, "tree",
                                 {"-columns", tk::Obj::list({"path", "status"}), "-show", "headings", "-height", 12});
  view_.call({"heading", "path", "-text", "文件路径"});
  view_.call({"heading", "status", "-text", "状态"});
  view_.call({"column", "path", "-width", 650, "-anchor", "w"});
  view_.call({"column", "status", "-width", 120, "-anchor", "w"});
  view_.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  tk::make_vertical_scrollbar(frame, "scroll", view_).grid({"-row", 0, "-column", 1, "-sticky", "ns"});
  return frame;
}

FileList::Adding::~Adding() {
  for (const fs::path& path : paths_) list_.index_.erase(path);
}

int FileList::Adding::take(fs::path real) {
  // Inserting is also the duplicate test, covering listed and pending paths alike; the steps below
  // must take the key out again if they fail.
  if (!list_.index_.insert(real)) return 0;
  try {
    texts_.push_back(path_display_text(real));
    paths_.push_back(std::move(real));
  } catch (...) {
    list_.index_.erase(real);
    // If the second push_back threw, texts_ holds one entry more than paths_; dropping it keeps
    // the pair aligned.
    if (texts_.size() > paths_.size()) texts_.pop_back();
    throw;
  }
  // Outside the try block, because flush takes back its own keys when it fails.
  if (paths_.size() >= BATCH) flush();
  return 1;
}

void FileList::Adding::flush() {
  std::vector<fs::path>& files = list_.files_;
  const std::size_t needed = files.size() + paths_.size();
  // Room is made before the first row goes in, so push_back need not allocate once a row is in the
  // view. Doubling avoids a reallocation per batch: at capacity 8192 with 12288 needed, 16384 is
  // reserved.
  if (needed > files.capacity()) files.reserve(std::max(needed, 2 * files.capacity()));
  std::size_t done = 0;
  try {
    list_.view_.append_rows(texts_, waiting_, [this, &files, &done](std::size_t i) {
      files.push_back(std::move(paths_[i]));
      done = i + 1;
    });
  } catch (...) {
    // Paths before done are already in files_ and keep their keys. If 10 of 50 rows went in, the
    // keys of 10 to 49 are erased. Clearing the pending lists then leaves the destructor nothing
    // to undo.
    for (std::size_t i = done; i < paths_.size(); ++i) list_.index_.erase(paths_[i]);
    paths_.clear();
    texts_.clear();
    throw;
  }
  paths_.clear();
  texts_.clear();
}

std::optional<std::size_t> FileList::remove_selected() {
  tk::Interp& interp = view_.interp();
  std::vector<tk::Obj> selected = interp.list_elements(view_.call({"selection"}));
  if (selected.empty()) return std::nullopt;
  std::vector<tk::Obj> ids = rows();
  std::unordered_map<std::string, size_t> position_of;
  position_of.reserve(ids.size());
  // A map from row identifier to position spares a search through all rows for each selected one.
  for (size_t i = 0; i < ids.size(); ++i) position_of.emplace(ids[i].str(), i);
  std::vector<size_t> positions;
  for (const tk::Obj& id : selected) {
    auto it = position_of.find(id.str());
    if (it != position_of.end()) positions.push_back(it->second);
  }
  std::sort(positions.begin(), positions.end(), std::greater<>());

  // Highest position first, row and item together. The marked items are
  // taken out in one pass (also when a deletion fails, so list and rows stay
  // parallel): removing many rows must not move the rest of the list per row.
  std::vector<bool> removed(files_.size(), false);
  try {
    for (size_t pos : positions) {
      view_.call({"delete", ids[pos]});
      // Flagged only after the row's deletion succeeded: with positions 3 and 1, a failure at 1
      // removes just files_[3].
      if (pos < removed.size()) removed[pos] = true;  // a missing item is ignored
    }
  } catch (...) {
    drop_marked_items(files_, index_, removed);
    throw;
  }
  drop_marked_items(files_, index_, removed);
  return positions.size();
}

void FileList::clear() {
  // The rows go first; if that call throws, files_ and index_ are untouched.
  view_.call({"delete", view_.call({"children", ""})});
  files_.clear();
  index_.clear();
}

bool FileList::select_row_at(std::string_view x, std::string_view y) const {
  const tk::Obj row = view_.call({"identify", "row", x, y});
  if (row.str().empty()) return false;
  view_.call({"selection", "set", row});
  return true;
}

std::optional<fs::path> FileList::selected_file() const {
  const std::vector<tk::Obj> selected = view_.interp().list_elements(view_.call({"selection"}));
  if (selected.empty()) return std::nullopt;
  // The row's index among its siblings is its position in files_, as the rows are all children of
  // the root item.
  const int pos = std::atoi(view_.call({"index", selected.front()}).str().c_str());
  if (pos < 0 || static_cast<std::size_t>(pos) >= files_.size()) return std::nullopt;
  return files_[static_cast<std::size_t>(pos)];
}

std::vector<tk::Obj> FileList::rows() const { return view_.interp().list_elements(view_.call({"children", ""})); }

void FileList::set_status(const tk::Obj& row, const tk::Obj& status) const {
  view_.call({"set", row, "status", status});
}

}  // namespace prevadel
