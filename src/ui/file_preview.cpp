/*
 * Shows a file's text before and after cleaning, side by side in a window of its own. The file is
 * read and cleaned completely before any widget is touched; then both text boxes are filled, the
 * original is marked with what cleaning removes, and both are locked. The function returns with
 * the window still open, and the window needs no C++ object to close itself.
 */
#include "ui/file_preview.h"

#include <exception>
#include <limits>
#include <string>

#include "cleaning/cleaning.h"
#include "cleaning/cleaning_preview.h"
#include "files/display_text.h"
#include "files/text_reading.h"
#include "ui/preview_marks.h"

namespace prevadel {

void open_file_preview(const tk::Widget& root, const std::filesystem::path& path, const CleaningOptions& options,
                       Dialogs& dialogs) {
  DecodedText read;
  try {
    // A failed read returns before the old window is destroyed, so an earlier preview stays open.
    read = read_text_smart(path);
  } catch (const std::exception& e) {
    dialogs.show_error("预览", std::string("无法读取文件：") + e.what());
    return;
  }
  const std::string& text = read.text;
  // Preview and cleaning get the same text and options, so the marks on the left and the result on
  // the right describe the same run.
  const CleaningPreview p = preview_cleaning(text, options);
  const std::string cleaned = clean_text(text, options);

  tk::Interp& interp = root.interp();
  const std::string top_path = ".file_preview";
  // The window has one fixed path, so a second preview replaces the first. This path must match
  // the name given to make below, or creating the window again would fail.
  if (interp.call({"winfo", "exists", top_path}).str() == "1") interp.call({"destroy", top_path});
  auto top = tk::make<tk::Toplevel>(root, "file_preview");
  interp.call({"wm", "title", top, "预览：" + path_display_text(path.filename())});
  interp.call({"wm", "geometry", top, "900x560"});
  top.grid_rowconfigure(0, {"-weight", 1});
  // The shared uniform group holds both columns at equal width, whatever their contents ask for.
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
    // The box is returned still writable: Tk ignores inserts into a disabled text box, so callers
    // disable it only after filling it.
    box.call({"insert", "1.0", content});
    return box;
  };
  auto before = side("before", "原文（" + std::string(encoding_name(read.encoding)) + "）", 0, text);
  configure_preview_tags(before);
  // The indices are computed from the original text, so they fit the left box and not the cleaned
  // one.
  const PreviewIndices indices = preview_indices(text, p);
  // The whole file is marked once; the cap keeps a huge file's window quick.
  constexpr std::size_t WINDOW_MAX_RANGES = 50000;
  constexpr int ALL_LINES = std::numeric_limits<int>::max();
  // The cap is passed separately for each tag, so removed ranges do not use up the allowance for
  // breaks.
  before.tag_add_ranges(TAG_REMOVED, pairs_on_lines(indices.removed, 0, ALL_LINES, WINDOW_MAX_RANGES));
  before.tag_add_ranges(TAG_BREAK, pairs_on_lines(indices.breaks, 0, ALL_LINES, WINDOW_MAX_RANGES));
  before.configure({"-state", "disabled"});
  auto after = side("after", "清理后", 1, cleaned);
  after.configure({"-state", "disabled"});

  auto bottom = tk::make<tk::Frame>(top, "bottom", {"-padding", tk::pad(6, 6)});
  bottom.grid({"-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "ew"});
  bottom.grid_columnconfigure(0, {"-weight", 1});
  tk::make<tk::Label>(bottom, "counts", {"-text", count_line(p)}).grid({"-row", 0, "-column", 0, "-sticky", "w"});
  // The command is a plain Tcl list, which keeps the window path a single word and leaves no
  // callback to be kept alive after this function returns.
  tk::make<tk::Button>(bottom, "close", {"-text", "关闭", "-command", tk::Obj::list({"destroy", top})})
      .grid({"-row", 0, "-column", 1});
}

}  // namespace prevadel
