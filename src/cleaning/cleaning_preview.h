// What the cleaning would do to a text, as positions in it: the bracket spans
// that step 1 removes and the runs of marks where the text is broken into
// lines. For showing, not for cleaning: clean_text stays the one that cleans.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "cleaning/cleaning_options.h"

namespace prevadel {

// A range [begin, end) of byte offsets into the UTF-8 text.
struct ByteRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// One break point: the run of marks (from its first mark to the end of its
// last, spans between them included) and, up to `end`, the white space (and
// spans) after it that the break swallows. The break becomes one LF, after
// the run's marks when they are kept.
struct BreakPoint {
  std::size_t begin = 0;
  std::size_t marks_end = 0;
  std::size_t end = 0;
  friend bool operator==(const BreakPoint&, const BreakPoint&) = default;
};

struct CleaningPreview {
  std::vector<ByteRange> removed;   // the spans of the rule, in text order
  std::vector<BreakPoint> breaks;   // empty when breaking is off; in text order
};

// Returns the spans that clean_text(text, options) removes and its break
// points, found in one pass. Stated exactly: delete the removed spans, put at
// each break point its marks (without the spans among them) when they are
// kept and then one LF in place of [begin, end), and apply the rest of the
// pipeline (LF runs collapsed while breaking, the squeeze when on, the trim):
// the result is clean_text's. Requires `text` to be valid UTF-8 (other bytes
// are passed over as plain characters). Never fails.
CleaningPreview preview_cleaning(std::string_view text, const CleaningOptions& options);

}  // namespace prevadel
