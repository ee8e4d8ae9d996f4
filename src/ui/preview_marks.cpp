/*
 * Turns the byte ranges of a cleaning preview into flat lists of box positions, and picks from
 * such a list the part a run of lines needs. In these lists each range takes two entries, its
 * begin at an even index and its end at the odd one after it, and pairs_on_lines relies on that
 * layout.
 */
#include "ui/preview_marks.h"

#include <algorithm>

namespace prevadel {

void configure_preview_tags(const tk::Text& box) {
  box.call({"tag", "configure", TAG_REMOVED, "-overstrike", 1, "-foreground", "#b04a4a"});
  box.call({"tag", "configure", TAG_BREAK, "-background", "#cfe0f5"});
  box.call({"tag", "raise", TAG_REMOVED});
}

// Each list gets its own call because text_indices walks the text once, forwards only: an offset
// smaller than the one before it would get the earlier one's position.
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

std::vector<tk::TextIndex> pairs_on_lines(const std::vector<tk::TextIndex>& pairs, int first, int last,
                                          std::size_t cap) {
  std::vector<tk::TextIndex> out;
  // Pairs are in text order: skip to the first that ends on or after `first`.
  auto it = std::lower_bound(pairs.begin(), pairs.end(), first,
                             [](const tk::TextIndex& i, int line) { return i.line < line; });
  // An odd index is the end of a pair that began before `first`, so clearing the low bit steps
  // back to its begin. With lines {1, 4, 6, 6} and first = 3 the search stops at index 1, k
  // becomes 0 and the pair 1 to 4 is kept.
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

}  // namespace prevadel
