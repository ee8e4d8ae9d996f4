// How a text box marks what cleaning would do to its text: the removed
// spans struck through, the marks where the text breaks highlighted, and the
// count line under it. The positions come from the core (preview_cleaning);
// here they only become box indices and tags. Shared by the text paste tab's
// live preview and the file preview window.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/cleaning_preview.h"
#include "ui/tk_binding.h"

namespace prevadel {

inline constexpr std::string_view TAG_REMOVED = "preview_removed";
inline constexpr std::string_view TAG_BREAK = "preview_break";

// Configures the two marking tags of `box`: removed spans struck through in
// a muted red, the marks where the text breaks on a light blue.
void configure_preview_tags(const tk::Text& box);

// The box positions of a preview's ranges: spans as [begin, end), breaks as
// their marks [begin, marks_end).
struct PreviewIndices {
  std::vector<tk::TextIndex> removed;
  std::vector<tk::TextIndex> breaks;
};

// Returns the positions of `preview` in a box holding `text`.
PreviewIndices preview_indices(std::string_view text, const CleaningPreview& preview);

// Returns the pairs of `pairs` that touch lines [first, last], at most `cap`
// of them.
std::vector<tk::TextIndex> pairs_on_lines(const std::vector<tk::TextIndex>& pairs, int first, int last,
                                          std::size_t cap);

// "将去除 N 处括号内容，在 M 处断行".
std::string count_line(const CleaningPreview& preview);

}  // namespace prevadel
