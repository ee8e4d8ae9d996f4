// The cleaning preview: in the text paste tab, the input box marks what
// "去除 →" would remove and where it would break, with a count line under it;
// in the file batch tab, "预览" opens a window with a listed file before and
// after cleaning. The positions come from the core (preview_cleaning) in one
// pass; here they only become box indices and tags.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <limits>

#include "cleaning/cleaning.h"
#include "cleaning/cleaning_preview.h"
#include "files/text_reading.h"
#include "platform/platform.h"
#include "files/display_text.h"
#include "ui/bracket_cleaner_app.h"

namespace prevadel {

namespace {

// The pause after the last keystroke or option change before the preview
// is recomputed: typing never waits for it.
constexpr int PREVIEW_DEBOUNCE_MS = 150;
// Marks are placed on the visible lines and this many lines around them;
// a scroll re-marks. Keeps a refresh short on a text of any length.
constexpr int PREVIEW_LINE_MARGIN = 60;
// At most this many ranges per tag in one refresh (a very long line is
// all "visible").
constexpr std::size_t PREVIEW_MAX_RANGES = 5000;

constexpr std::string_view TAG_REMOVED = "preview_removed";
constexpr std::string_view TAG_BREAK = "preview_break";

// Configures the two marking tags of `box`: removed spans struck through in
// a muted red, the marks where the text breaks on a light blue.
void configure_preview_tags(const tk::Text& box) {
  box.call({"tag", "configure", TAG_REMOVED, "-overstrike", 1, "-foreground", "#b04a4a"});
  box.call({"tag", "configure", TAG_BREAK, "-background", "#cfe0f5"});
  box.call({"tag", "raise", TAG_REMOVED});
}

// The box positions of the preview's ranges: spans as [begin, end), breaks
// as their marks [begin, marks_end).
struct PreviewIndices {
  std::vector<tk::TextIndex> removed;
  std::vector<tk::TextIndex> breaks;
};

PreviewIndices preview_indices(std::string_view text, const CleaningPreview& p) {
  std::vector<std::size_t> offsets;
  offsets.reserve(2 * p.removed.size());
  for (const ByteRange& r : p.removed) offsets.insert(offsets.end(), {r.begin, r.end});
  PreviewIndices out;
  out.removed = tk::text_indices(text, offsets);
  offsets.clear();
  for (const BreakPoint& b : p.breaks) offsets.insert(offsets.end(), {b.begin, b.marks_end});
  out.breaks = tk::text_indices(text, offsets);
  return out;
}

// The pairs of `pairs` that touch lines [first, last], at most `cap` of them.
std::vector<tk::TextIndex> pairs_on_lines(const std::vector<tk::TextIndex>& pairs, int first, int last,
                                          std::size_t cap) {
  std::vector<tk::TextIndex> out;
  // Pairs are in text order: skip to the first that ends on or after `first`.
  auto it = std::lower_bound(pairs.begin(), pairs.end(), first,
                             [](const tk::TextIndex& i, int line) { return i.line < line; });
  std::size_t k = static_cast<std::size_t>(it - pairs.begin()) & ~std::size_t(1);
  for (; k + 1 < pairs.size() && pairs[k].line <= last && out.size() < 2 * cap; k += 2) {
    out.push_back(pairs[k]);
    out.push_back(pairs[k + 1]);
  }
  return out;
}

std::string count_line(const CleaningPreview& p) {
  return "将去除 " + std::to_string(p.removed.size()) + " 处括号内容，在 " + std::to_string(p.breaks.size()) +
         " 处断行";
}

int line_of(const tk::Obj& index) { return std::atoi(index.str().c_str()); }

}  // namespace

void BracketCleanerApp::build_text_preview(const tk::Widget& input_frame) {
  tk::Interp& interp = root.interp();
  lbl_text_preview = tk::make<tk::Label>(input_frame, "preview", {"-text", "", "-foreground", "#555555"});
  lbl_text_preview.grid({"-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady", tk::pad(4, 0)});
  configure_preview_tags(txt_in);

  text_preview.refresh_script = command_for(&BracketCleanerApp::on_refresh_text_preview);

  // Every edit of the box (typing, pasting, importing, clearing) sets its
  // modified flag; the handler clears it again, which fires once more.
  tk::Obj on_modified = command_for(
      [this](tk::Words) {
        if (txt_in.call({"edit", "modified"}).str() == "1") {
          txt_in.call({"edit", "modified", 0});
          schedule_text_preview(true);
        }
        return tk::Flow::go_on;
      },
      {});
  interp.call({"bind", txt_in, "<<Modified>>", on_modified});

  // The text tab's options: any write to their variables.
  tk::Obj on_option = command_for(
      [this](tk::Words) {
        schedule_text_preview(true);
        return tk::Flow::go_on;
      },
      {});
  for (const tk::Var* var : std::initializer_list<const tk::Var*>{
           &text_options.rule, &text_options.squeeze_space, &text_options.punct_break, &text_options.punct_mode,
           &text_options.remove_punct, &text_options.keep_numbers}) {
    interp.call({"trace", "add", "variable", var->name(), "write", on_option});
    text_preview.traces.push_back(var->name());
    text_preview.traces.push_back(on_option);
  }

  // What may scroll the box re-marks around the newly visible lines: the
  // wheel, keys, a new size, the scroll bar. (The box's -yscrollcommand stays
  // the scroll bar's own.)
  tk::Obj on_view = command_for(
      [this](tk::Words) {
        if (!text_preview.removed.empty() || !text_preview.breaks.empty()) schedule_text_preview(false);
        return tk::Flow::go_on;
      },
      {});
  for (const char* sequence : {"<MouseWheel>", "<Button-4>", "<Button-5>", "<KeyRelease>", "<Configure>"})
    interp.call({"bind", txt_in, sequence, on_view});
  interp.call({"bind", input_frame.path() + ".scroll", "<ButtonRelease-1>", on_view});
}

void BracketCleanerApp::schedule_text_preview(bool text_changed) {
  tk::Interp& interp = root.interp();
  text_preview.text_changed = text_preview.text_changed || text_changed;
  if (!text_preview.after_id.empty()) interp.call({"after", "cancel", text_preview.after_id});
  text_preview.after_id = interp.call({"after", PREVIEW_DEBOUNCE_MS, text_preview.refresh_script}).str();
}

void BracketCleanerApp::on_refresh_text_preview() {
  text_preview.after_id.clear();
  if (text_preview.text_changed) {
    text_preview.text_changed = false;
    const std::string text = txt_in.get_all();
    const CleaningPreview p = preview_cleaning(text, text_options.read());
    PreviewIndices indices = preview_indices(text, p);
    text_preview.removed = std::move(indices.removed);
    text_preview.breaks = std::move(indices.breaks);
    lbl_text_preview.configure({"-text", text.empty() ? std::string() : count_line(p)});
  }
  mark_text_preview();
}

void BracketCleanerApp::mark_text_preview() {
  txt_in.call({"tag", "remove", TAG_REMOVED, "1.0", "end"});
  txt_in.call({"tag", "remove", TAG_BREAK, "1.0", "end"});
  const int first = line_of(txt_in.call({"index", "@0,0"})) - PREVIEW_LINE_MARGIN;
  const int height = std::atoi(root.interp().call({"winfo", "height", txt_in}).str().c_str());
  const int last = line_of(txt_in.call({"index", "@0," + std::to_string(height)})) + PREVIEW_LINE_MARGIN;
  txt_in.tag_add_ranges(TAG_REMOVED, pairs_on_lines(text_preview.removed, first, last, PREVIEW_MAX_RANGES));
  txt_in.tag_add_ranges(TAG_BREAK, pairs_on_lines(text_preview.breaks, first, last, PREVIEW_MAX_RANGES));
}

void BracketCleanerApp::on_preview_selected_file() {
  const std::vector<tk::Obj> selected = root.interp().list_elements(tree.call({"selection"}));
  if (selected.empty()) return;
  const int pos = std::atoi(tree.call({"index", selected.front()}).str().c_str());
  if (pos < 0 || static_cast<std::size_t>(pos) >= file_items.size()) return;
  open_file_preview(file_items[static_cast<std::size_t>(pos)]);
}

void BracketCleanerApp::open_file_preview(const std::filesystem::path& path) {
  DecodedText read;
  try {
    read = read_text_smart(path);
  } catch (const std::exception& e) {
    dialogs->show_error("预览", std::string("无法读取文件：") + e.what());
    return;
  }
  const std::string& text = read.text;
  const CleaningOptions options = files_options.read();
  const CleaningPreview p = preview_cleaning(text, options);
  const std::string cleaned = clean_text(text, options);

  tk::Interp& interp = root.interp();
  const std::string top_path = ".file_preview";
  if (interp.call({"winfo", "exists", top_path}).str() == "1") interp.call({"destroy", top_path});
  auto top = tk::make<tk::Toplevel>(root, "file_preview");
  interp.call({"wm", "title", top, "预览：" + path_display_text(path.filename())});
  interp.call({"wm", "geometry", top, "900x560"});
  top.grid_rowconfigure(0, {"-weight", 1});
  top.grid_columnconfigure(0, {"-weight", 1, "-uniform", "side"});
  top.grid_columnconfigure(1, {"-weight", 1, "-uniform", "side"});

  auto side = [&](std::string_view name, std::string_view caption, int column, std::string_view content) {
    auto frame = tk::make<tk::Labelframe>(top, name, {"-text", caption, "-padding", 6});
    frame.grid({"-row", 0, "-column", column, "-sticky", "nsew", "-padx", 6, "-pady", 6});
    frame.grid_rowconfigure(0, {"-weight", 1});
    frame.grid_columnconfigure(0, {"-weight", 1});
    auto box = tk::make<tk::Text>(frame, "text", {"-wrap", "word", "-width", 40});
    box.grid({"-row", 0, "-column", 0, "-sticky", "nsew"});
    tk::make_vertical_scrollbar(frame, "scroll", box).grid({"-row", 0, "-column", 1, "-sticky", "ns"});
    box.call({"insert", "1.0", content});
    return box;
  };
  auto before = side("before", "原文（" + std::string(encoding_name(read.encoding)) + "）", 0, text);
  configure_preview_tags(before);
  const PreviewIndices indices = preview_indices(text, p);
  // The whole file is marked once; the cap keeps a huge file's window quick.
  constexpr std::size_t WINDOW_MAX_RANGES = 50000;
  constexpr int ALL_LINES = std::numeric_limits<int>::max();
  before.tag_add_ranges(TAG_REMOVED, pairs_on_lines(indices.removed, 0, ALL_LINES, WINDOW_MAX_RANGES));
  before.tag_add_ranges(TAG_BREAK, pairs_on_lines(indices.breaks, 0, ALL_LINES, WINDOW_MAX_RANGES));
  before.configure({"-state", "disabled"});
  auto after = side("after", "清理后", 1, cleaned);
  after.configure({"-state", "disabled"});

  auto bottom = tk::make<tk::Frame>(top, "bottom", {"-padding", tk::pad(6, 6)});
  bottom.grid({"-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "ew"});
  bottom.grid_columnconfigure(0, {"-weight", 1});
  tk::make<tk::Label>(bottom, "counts", {"-text", count_line(p)}).grid({"-row", 0, "-column", 0, "-sticky", "w"});
  tk::make<tk::Button>(bottom, "close", {"-text", "关闭", "-command", tk::Obj::list({"destroy", top})})
      .grid({"-row", 0, "-column", 1});
}

}  // namespace prevadel
