// Cleaning the text of one cue (or of one text block outside cues) for the
// subtitle modes: clean_text, and what a subtitle needs around it. Each
// function sees one part only, so parts can be cleaned in any order.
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

#include <string>
#include <string_view>
#include <vector>

#include "cleaning/cleaning_options.h"
#include "cleaning/subtitles.h"

namespace prevadel {

// The keep-structure mode: `text` (lines joined by LF) cleaned as a cue of
// `format`. Markup tags, and in WebVTT character references, pass through
// the pipeline whole; each line is trimmed and "-->" never forms in it (a
// U+2060 word joiner goes between "--" and ">"); the leftover rules apply;
// lines left without a visible character are dropped. Returns the lines
// kept, joined by LF; empty when none is.
std::string clean_cue_text(std::string_view text, SubtitleFormat format, const CleaningOptions& options);

// The text-only mode: the entries a transcript takes from a cue's `text`,
// one for each of its lines that shows something (markup tags removed, in
// WebVTT character references decoded, trimmed), cleaned on its own by the
// pipeline, the leftover rules applying to the cue's lines as a whole: the
// lines it gives, each trimmed, joined by LF. Entries left empty are left
// out.
std::vector<std::string> clean_cue_transcript(std::string_view text, SubtitleFormat format,
                                              const CleaningOptions& options);

// The text-only mode for a text block: its lines as they stand, trimmed,
// cleaned into entries as a cue's are.
std::vector<std::string> clean_block_transcript(std::string_view text, const CleaningOptions& options);

}  // namespace prevadel
