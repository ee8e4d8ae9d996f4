// Cleaning the text of one cue (or of one text block outside cues) for the
// keep-structure mode: clean_text, the leftover rules (cue_leftovers.h) and
// what a subtitle needs around them. Each call sees one part only, so parts
// can be cleaned in any order.
#pragma once

#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"
#include "cleaning/subtitle_document.h"
#include "cleaning/subtitles.h"

namespace prevadel {

// `text` (lines joined by LF) cleaned as a cue of `format`. Markup tags, and
// in WebVTT character references, pass through the pipeline whole; each
// line is trimmed and "-->" never forms in it (a U+2060 word joiner goes
// between "--" and ">"); the leftover rules apply when the rule removed a
// span; lines left without a visible character are dropped. Returns the
// lines kept, joined by LF; empty when none is.
std::string clean_cue_text(std::string_view text, SubtitleFormat format, const CleaningOptions& options);

// The keep-structure mode on one part of a document of `format`: a cue's or
// a text block's text through clean_cue_text, a header block as it stands.
// Returns false when the part is left without text (and is to be dropped).
bool clean_kept_part(SubtitlePart& part, SubtitleFormat format, const CleaningOptions& options);

}  // namespace prevadel
