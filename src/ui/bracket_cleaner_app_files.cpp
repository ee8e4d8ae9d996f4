// The file batch tab: its layout and the file list (adding files and folders,
// removing rows, clearing, the list's own menu).
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/batch_runner.h"
#include "files/display_text.h"
#include "files/file_batch.h"
#include "platform/platform.h"
#include "ui/bracket_cleaner_app.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

const char* const STATUS_WAITING = "待处理";

using tk::pad;

// Removes the items whose flag is set, keeping the others in order.
void drop_marked_items(std::vector<fs::path>& items, PathIndex& index, const std::vector<bool>& marked) {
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

void BracketCleanerApp::build_files_tab() {
  // One full-width column; of rows 0 to 5 only the file list's row 4 stretches.
  tab_files.grid_columnconfigure(0, {"-weight", 1});
  tab_files.grid_rowconfigure(4, {"-weight", 1});

  // Row 0: the toolbar, packed to the left by its empty stretching column 40.
  auto bar = tk::make<tk::Frame>(tab_files, "toolbar");
  bar.grid({"-row", 0, "-column", 0, "-sticky", "ew"});
  bar.grid_columnconfigure(40, {"-weight", 1});
  tk::make<tk::Button>(bar, "add_files", {"-text", "添加文件", "-command", command_for(&BracketCleanerApp::on_add_files)})
      .grid({"-row", 0, "-column", 0, "-padx", pad(0, 6)});
  tk::make<tk::Button>(bar, "add_folder",
                       {"-text", "添加文件夹", "-command", command_for(&BracketCleanerApp::on_add_folder)})
      .grid({"-row", 0, "-column", 1, "-padx", pad(0, 6)});
  tk::make<tk::Button>(bar, "clear", {"-text", "清空列表", "-command", command_for(&BracketCleanerApp::on_clear_list)})
      .grid({"-row", 0, "-column", 2, "-padx", pad(0, 10)});
  cb_rule = build_rule_selector(bar, 3, files_options.rule);
  tk::make<tk::Button>(bar, "process",
                       {"-text", "开始处理", "-command", command_for(&BracketCleanerApp::on_process_files)})
      .grid({"-row", 0, "-column", 5, "-padx", pad(0, 6)});
  tk::make<tk::Button>(bar, "open_output",
                       {"-text", "打开输出目录", "-command", command_for(&BracketCleanerApp::on_open_output_dir)})
      .grid({"-row", 0, "-column", 6});

  // Row 1: the option row, the same builder as the text paste tab's.
  build_option_row(tab_files, files_options);

  // Row 2: the output directory; the entry takes all extra width.
  ent_out = build_dir_row(tab_files,
                           {"output_dir", "输出目录：", "恢复自动", &BracketCleanerApp::on_choose_output_dir,
                            &BracketCleanerApp::on_reset_output_dir, false},
                           file_output_dir_var);

  // Row 3 stays empty. Row 4: the file list with its vertical scroll bar.
  auto list_frame = tk::make<tk::Frame>(tab_files, "list");
  list_frame.grid({"-row", 4, "-column", 0, "-sticky", "nsew", "-pady", pad(0, 10)});
  list_frame.grid_rowconfigure(0, {"-weight", 1});
  list_frame.grid_columnconfigure(0, {"-weight", 1});
  tree = tk::make<tk::Treeview>(list_frame, "tree",
                                {"-columns", tk::Obj::list({"path", "status"}), "-show", "headings", "-height", 12});
  tree.call({"heading", "path", "-text", "文件路径"});
  tree.call({"heading", "status", "-text", "状态"});
  tree.call({"column", "path", "-width", 650, "-anchor", "w"});
  tree.call({"column", "status", "-width", 120, "-anchor", "w"});
  tree.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
  tk::make_vertical_scrollbar(list_frame, "scroll", tree).grid({"-row", 0, "-column", 1, "-sticky", "ns"});

  // Under the list, in the list's frame, a run's progress: the bar,
  // "{done}/{total}" with the file in progress, and "取消" (enabled only while
  // a run is in progress). It is the tab's child, so the list's frame holds
  // the list and its scroll bar only.
  auto progress = tk::make<tk::Frame>(tab_files, "progress");
  progress.grid({"-in", list_frame, "-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "ew", "-pady", pad(6, 0)});
  progress.grid_columnconfigure(0, {"-weight", 1});
  batch_progress = tk::make<tk::Progressbar>(progress, "bar", {"-mode", "determinate", "-maximum", 1, "-value", 0});
  batch_progress.grid({"-row", 0, "-column", 0, "-sticky", "ew"});
  batch_progress_label = tk::make<tk::Label>(progress, "label", {"-text", "", "-width", 32, "-anchor", "w"});
  batch_progress_label.grid({"-row", 0, "-column", 1, "-padx", pad(8, 8), "-sticky", "w"});
  batch_cancel = tk::make<tk::Button>(
      progress, "cancel",
      {"-text", "取消", "-state", "disabled", "-command", command_for(&BracketCleanerApp::on_cancel_batch)});
  batch_cancel.grid({"-row", 0, "-column", 2});

  // The list's own menu, on a right click; the click selects nothing.
  tree_menu = tk::make<tk::Menu>(root, "tree_menu", {"-tearoff", 0});
  tree_menu.call({"add", "command", "-label", "移除选中", "-command", command_for(&BracketCleanerApp::on_remove_selected)});
  tree_menu.call({"add", "command", "-label", "清空列表", "-command", command_for(&BracketCleanerApp::on_clear_list)});

  // A file before and after cleaning: from the menu, or a double click on its row.
  tree_menu.call({"add", "command", "-label", "预览", "-command", command_for(&BracketCleanerApp::on_preview_selected_file)});
  tk::Obj preview_row = command_for(
      [this](tk::Words w) {
        const tk::Obj row = tree.call({"identify", "row", w.size() > 0 ? w[0] : "0", w.size() > 1 ? w[1] : "0"});
        if (row.str().empty()) return tk::Flow::go_on;  // the heading or below the rows
        tree.call({"selection", "set", row});
        on_preview_selected_file();
        return tk::Flow::go_on;
      },
      {"%x", "%y"});
  root.interp().call({"bind", tree, "<Double-1>", preview_row});
  tk::Interp& interp = root.interp();
  tk::Obj popup = command_for(
      [this](tk::Words w) {
        popup_menu(tree_menu, w.size() > 0 ? w[0] : "0", w.size() > 1 ? w[1] : "0");
        return tk::Flow::go_on;
      },
      {"%X", "%Y"});
  interp.call({"bind", tree, "<Button-3>", popup});

  // Row 5: the log pane; then the break controls follow their check box.
  log = LogPane::build(tab_files, 5);
  files_options.sync();
}

// The rows of one add action, appended to the list view in batches with one
// look-up of its command per batch: a folder may hold tens of thousands.
// Item, row and index change together or not at all: a path enters the index
// when it is taken, its item once its row is in (the vector has room before
// the batch goes in), and a failed batch takes the keys of the rows that did
// not go in back out.
struct BracketCleanerApp::RowInsert {
  static constexpr std::size_t BATCH = 4096;

  explicit RowInsert(BracketCleanerApp& app) : app(app) {}
  // Rows still pending (a failed flush) leave the index.
  ~RowInsert() {
    for (const fs::path& path : paths) app.file_index.erase(path);
  }

  // Takes `real` unless an equal path is listed or pending. Returns 1 when
  // taken, else 0.
  int take(fs::path real) {
    if (!app.file_index.insert(real)) return 0;
    try {
      texts.push_back(path_display_text(real));
      paths.push_back(std::move(real));
    } catch (...) {
      app.file_index.erase(real);
      if (texts.size() > paths.size()) texts.pop_back();
      throw;
    }
    if (paths.size() >= BATCH) flush();
    return 1;
  }

  // Appends the pending rows. Throws TclError when one fails.
  void flush() {
    const std::size_t needed = app.file_items.size() + paths.size();
    if (needed > app.file_items.capacity()) app.file_items.reserve(std::max(needed, 2 * app.file_items.capacity()));
    std::size_t done = 0;
    try {
      app.tree.append_rows(texts, waiting, [this, &done](std::size_t i) {
        app.file_items.push_back(std::move(paths[i]));
        done = i + 1;
      });
    } catch (...) {
      for (std::size_t i = done; i < paths.size(); ++i) app.file_index.erase(paths[i]);
      paths.clear();
      texts.clear();
      throw;
    }
    paths.clear();
    texts.clear();
  }

  BracketCleanerApp& app;
  std::vector<fs::path> paths;
  std::vector<std::string> texts;
  tk::Obj waiting{STATUS_WAITING};
};

int BracketCleanerApp::add_file_item(const fs::path& path) {
  RowInsert rows(*this);
  const int added = rows.take(real_path(path));
  rows.flush();
  return added;
}

void BracketCleanerApp::list_add_paths(const std::vector<fs::path>& paths) {
  // Paths that name nothing and unsupported files are passed over silently;
  // what a folder search passes over, and a path the file system fails on,
  // gets a line in the log saying why, and the other paths still count.
  // The list stays as it is while a run is in progress.
  if (batch_running()) return;
  RowInsert rows(*this);
  int added = 0;
  for (const fs::path& p : paths) {
    try {
      gather_inputs(
          p, [&](fs::path real) { added += rows.take(std::move(real)); },
          [this](const GatherNote& note) { log_write(gather_note_line(note)); });
    } catch (const fs::filesystem_error& e) {
      log_write("[提示] 无法添加：" + path_display_text(p) + "（" + display_text(e.code().message()) + "）");
    }
  }
  rows.flush();
  if (added > 0) {
    update_file_output_dir_auto();
    log_write("[添加] 共新增 " + std::to_string(added) + " 个文件。");
    switch_to_files_tab();
  } else {
    log_write(NOTHING_FOUND_HINT);
  }
}

void BracketCleanerApp::on_add_files() {
  if (batch_running()) return;
  std::vector<fs::path> chosen =
      dialogs->ask_open_files("选择要处理的文件", {{"文本/字幕", "*.txt *.srt *.vtt"}, {"所有文件", "*.*"}});
  if (chosen.empty()) return;
  list_add_paths(chosen);
}

void BracketCleanerApp::on_add_folder() {
  if (batch_running()) return;
  std::optional<fs::path> folder = dialogs->ask_directory("选择要处理的文件夹（将递归搜索 .txt/.srt/.vtt）");
  if (!folder) return;
  list_add_paths({*folder});
}

void BracketCleanerApp::on_remove_selected() {
  if (batch_running()) return;
  tk::Interp& interp = root.interp();
  std::vector<tk::Obj> selected = interp.list_elements(tree.call({"selection"}));
  if (selected.empty()) return;
  std::vector<tk::Obj> rows = interp.list_elements(tree.call({"children", ""}));
  std::unordered_map<std::string, size_t> position_of;
  position_of.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) position_of.emplace(rows[i].str(), i);
  std::vector<size_t> positions;
  for (const tk::Obj& id : selected) {
    auto it = position_of.find(id.str());
    if (it != position_of.end()) positions.push_back(it->second);
  }
  std::sort(positions.begin(), positions.end(), std::greater<>());

  // Highest position first, row and item together. The marked items are
  // taken out in one pass (also when a deletion fails, so list and rows stay
  // parallel): removing many rows must not move the rest of the list per row.
  std::vector<bool> removed(file_items.size(), false);
  try {
    for (size_t pos : positions) {
      tree.call({"delete", rows[pos]});
      if (pos < removed.size()) removed[pos] = true;  // a missing item is ignored
    }
  } catch (...) {
    drop_marked_items(file_items, file_index, removed);
    throw;
  }
  drop_marked_items(file_items, file_index, removed);
  update_file_output_dir_auto();
  log_write("[移除] 已移除 " + std::to_string(positions.size()) + " 项。");
}

void BracketCleanerApp::on_clear_list() {
  if (batch_running()) return;
  tree.call({"delete", tree.call({"children", ""})});
  file_items.clear();
  file_index.clear();
  update_file_output_dir_auto();
  log_write("[清空] 文件列表已清空。");
}

}  // namespace prevadel
