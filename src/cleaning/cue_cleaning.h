// Cleaning the text of one cue (or of one text block outside cues) for the
// subtitle modes: clean_text, and what a subtitle needs around it. Each
// function sees one part only, so parts can be cleaned in any order.
//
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
// U+2060 word joiner goes between "--" and ">"); lines left without a
// visible character are dropped. Returns the lines kept, joined by LF;
// empty when none is.
std::string clean_cue_text(std::string_view text, SubtitleFormat format, const CleaningOptions& options);

// The text-only mode: the entries a transcript takes from a cue's `text`,
// one for each of its lines that shows something (markup tags removed, in
// WebVTT character references decoded, trimmed), cleaned on its own by the
// pipeline: the lines it gives, each trimmed, joined by LF. Entries left
// empty are left out.
std::vector<std::string> clean_cue_transcript(std::string_view text, SubtitleFormat format,
                                              const CleaningOptions& options);

// The text-only mode for a text block: its lines as they stand, trimmed,
// cleaned into entries as a cue's are.
std::vector<std::string> clean_block_transcript(std::string_view text, const CleaningOptions& options);

}  // namespace prevadel
