// The text paste tab's live preview: the input box marks what "去除 →" would
// remove and where it would break, with a count line under the box, a
// moment after each edit of the box or change of the tab's options.
#pragma once

#include <string>
#include <vector>

#include "ui/command_set.h"
#include "ui/tab_options.h"
#include "ui/tk_binding.h"

namespace prevadel {

class LivePreview {
 public:
  // Builds the count line in `input_frame` (row 1, under `box`, with the
  // box's scroll bar "scroll" beside it), the box's two marking tags, and
  // the triggers: edits of the box, writes to `options`' variables, and
  // what may scroll the box. Requires `options` to outlive the preview.
  // Throws tk::TclError.
  LivePreview(const tk::Widget& input_frame, tk::Text box, const TabOptions& options);
  // Cancels the scheduled refresh and removes the variable traces, which
  // name commands that go with the preview.
  ~LivePreview();
  LivePreview(const LivePreview&) = delete;
  LivePreview& operator=(const LivePreview&) = delete;

 private:
  // Schedules a refresh after the debounce, replacing any scheduled one;
  // `text_changed` false only re-marks (after a scroll).
  void schedule(bool text_changed);
  // Recomputes the positions when the text or the options changed, updates
  // the count line and marks the spans and breaks around the visible lines.
  void refresh();
  void mark();

  tk::Text box_;
  const TabOptions& options_;
  CommandSet commands_;
  tk::Label count_line_;
  // The scheduled refresh (a Tcl `after` id), what changed since the last
  // one, and the last positions as box indices.
  std::string after_id_;
  bool text_changed_ = true;
  std::vector<tk::TextIndex> removed_;  // [first, last) pairs
  std::vector<tk::TextIndex> breaks_;   // [first, last) pairs over the marks
  std::vector<tk::Obj> traces_;         // {variable, script} of each trace
  tk::Obj refresh_script_;
};

}  // namespace prevadel
