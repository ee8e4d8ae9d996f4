// The leftover rules of a removal, which both subtitle modes apply to a
// cue's lines after the pipeline. Internal to the cleaning module.
//
// A span is removed from a cue when the first step of clean_text, the
// removal rule, takes at least one bracket span out of its text (what
// preview_cleaning lists as removed). Breaking after punctuation, even when
// it drops the marks, and squeezing blanks remove no span.
//
// The leftover rules, for a cue from which a span was removed, on each line
// the pipeline left (trimmed):
// - no blank, tab or U+3000 after a full-width punctuation mark (East Asian
//   width Wide or Fullwidth): "李四： 好啊" → "李四：好啊";
// - while squeezing, a run of two or more blanks, tabs and U+3000 becomes
//   one U+3000 when it holds one (the space a Chinese text chose), else one
//   blank, as clean_text squeezes;
// - a line without a letter, digit or Han character is dropped, markup tags
//   counting as none (so a lone dialogue dash goes too);
// - when one line is left of two or more that showed something, a dialogue
//   dash at its start (one of - ‐ ‒ – — －, neither doubled nor before a
//   digit, markup tags before it allowed) goes with the white space after
//   it: "- （笑）" / "- 你好" → "你好".
// A cue from which no span was removed comes out as the pipeline leaves it,
// each line trimmed.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/cleaning_options.h"

namespace prevadel::detail {

// Characters of plane 15 (U+F0000 on) stand in the pipeline for what it
// must leave alone: a cue's markup in a kept subtitle, the start of each
// line in a transcript. The pipeline takes them for letters; the leftover
// rules count them as no letter and pass over them as over markup.
inline constexpr char32_t PLACEHOLDER_BASE = 0xF0000;
inline constexpr std::size_t PLACEHOLDER_COUNT = 0xFFFE;

inline bool is_placeholder(char32_t c) { return c >= PLACEHOLDER_BASE && c < PLACEHOLDER_BASE + PLACEHOLDER_COUNT; }

// True when `text` holds a character of plane 15.
bool holds_plane_15(std::string_view text);

// True when the removal rule of `options` takes a span out of `text`.
bool removes_a_span(std::string_view text, const CleaningOptions& options);

// The lines that the pipeline gave for the pieces of one cue (`cleaned[i]`,
// clean_text's output for its piece i), as the cue keeps them: each line
// trimmed and, when `removed`, the leftover rules over all of the cue's
// lines, `shown_before` being how many of them showed something before
// cleaning. Returns, for each piece, its lines joined by LF (empty for none).
std::vector<std::string> keep_cue_lines(std::span<const std::string_view> cleaned, bool removed,
                                        std::size_t shown_before, bool squeeze);

}  // namespace prevadel::detail
