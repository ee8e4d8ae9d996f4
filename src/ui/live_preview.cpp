#include "ui/live_preview.h"

#include <cstdio>
#include <cstdlib>

#include "cleaning/cleaning_preview.h"
#include "ui/preview_marks.h"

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

int line_of(const tk::Obj& index) { return std::atoi(index.str().c_str()); }

}  // namespace

LivePreview::LivePreview(const tk::Widget& input_frame, tk::Text box, const TabOptions& options)
    : box_(std::move(box)), options_(options), commands_(box_.interp()) {
  tk::Interp& interp = box_.interp();
  count_line_ = tk::make<tk::Label>(input_frame, "preview", {"-text", "", "-foreground", "#555555"});
  count_line_.grid({"-row", 1, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady", tk::pad(4, 0)});
  configure_preview_tags(box_);

  refresh_script_ = commands_.add([this] { refresh(); });

  // Every edit of the box (typing, pasting, importing, clearing) sets its
  // modified flag; the handler clears it again, which fires once more.
  tk::Obj on_modified = commands_.add(
      [this](tk::Words) {
        if (box_.call({"edit", "modified"}).str() == "1") {
          box_.call({"edit", "modified", 0});
          schedule(true);
        }
        return tk::Flow::go_on;
      },
      {});
  interp.call({"bind", box_, "<<Modified>>", on_modified});

  // The tab's options: any write to their variables.
  tk::Obj on_option = commands_.add(
      [this](tk::Words) {
        schedule(true);
        return tk::Flow::go_on;
      },
      {});
  for (const tk::Var* var : options_.text_cleaning_variables()) {
    interp.call({"trace", "add", "variable", var->name(), "write", on_option});
    traces_.push_back(var->name());
    traces_.push_back(on_option);
  }

  // What may scroll the box re-marks around the newly visible lines: the
  // wheel, keys, a new size, the scroll bar. (The box's -yscrollcommand stays
  // the scroll bar's own.)
  tk::Obj on_view = commands_.add(
      [this](tk::Words) {
        if (!removed_.empty() || !breaks_.empty()) schedule(false);
        return tk::Flow::go_on;
      },
      {});
  for (const char* sequence : {"<MouseWheel>", "<Button-4>", "<Button-5>", "<KeyRelease>", "<Configure>"})
    interp.call({"bind", box_, sequence, on_view});
  interp.call({"bind", input_frame.path() + ".scroll", "<ButtonRelease-1>", on_view});
}

LivePreview::~LivePreview() {
  try {
    tk::Interp& interp = box_.interp();
    if (!after_id_.empty()) interp.call({"after", "cancel", after_id_});
    for (std::size_t i = 0; i + 1 < traces_.size(); i += 2)
      interp.call({"trace", "remove", "variable", traces_[i], "write", traces_[i + 1]});
  } catch (const tk::TclError& e) {
    std::fprintf(stderr, "prevadel: cannot stop the text preview: %s\n", e.what());
  }
}

void LivePreview::schedule(bool text_changed) {
  tk::Interp& interp = box_.interp();
  text_changed_ = text_changed_ || text_changed;
  if (!after_id_.empty()) interp.call({"after", "cancel", after_id_});
  after_id_ = interp.call({"after", PREVIEW_DEBOUNCE_MS, refresh_script_}).str();
}

void LivePreview::refresh() {
  after_id_.clear();
  if (text_changed_) {
    text_changed_ = false;
    const std::string text = box_.get_all();
    const CleaningPreview p = preview_cleaning(text, options_.read());
    PreviewIndices indices = preview_indices(text, p);
    removed_ = std::move(indices.removed);
    breaks_ = std::move(indices.breaks);
    count_line_.configure({"-text", text.empty() ? std::string() : count_line(p)});
  }
  mark();
}

void LivePreview::mark() {
  box_.call({"tag", "remove", TAG_REMOVED, "1.0", "end"});
  box_.call({"tag", "remove", TAG_BREAK, "1.0", "end"});
  const int first = line_of(box_.call({"index", "@0,0"})) - PREVIEW_LINE_MARGIN;
  const int height = std::atoi(box_.interp().call({"winfo", "height", box_}).str().c_str());
  const int last = line_of(box_.call({"index", "@0," + std::to_string(height)})) + PREVIEW_LINE_MARGIN;
  box_.tag_add_ranges(TAG_REMOVED, pairs_on_lines(removed_, first, last, PREVIEW_MAX_RANGES));
  box_.tag_add_ranges(TAG_BREAK, pairs_on_lines(breaks_, first, last, PREVIEW_MAX_RANGES));
}

}  // namespace prevadel
