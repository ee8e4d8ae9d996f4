// Subtitle files around the cleaning pipeline: telling SRT and WebVTT from
// plain text, and cleaning a subtitle either into a valid subtitle again (cue
// by cue) or into a transcript of its cues' text. The lines are read by
// subtitle_lines.h, the files by the parsers of subtitle_document.h; a cue
// is kept by cue_cleaning.h, a transcript made by transcript.h.
//
// Text is real UTF-8 with single LF line breaks (decoded and translated, as
// the file readers deliver it). No function here keeps state; all are safe to
// call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"
#include "cleaning/subtitle_lines.h"

namespace prevadel {

// The rules a text is read by.
enum class SubtitleFormat {
  plain_text,  // no cues: the subtitle modes do not apply
  srt,         // SubRip
  webvtt,      // WebVTT: header blocks, entities
};

// Returns the rules that `text` is read by: WebVTT when its first non-blank
// line starts with "WEBVTT", SRT when some block (a maximal run of non-blank
// lines) has a time-code line as its first or second line, else plain text.
SubtitleFormat detect_subtitle_format(std::string_view text);

// Returns the rules for a file with `extension` (with its dot, any letter
// case): SRT for ".srt", WebVTT for ".vtt", plain text for anything else,
// ".txt" included.
SubtitleFormat subtitle_format_of_extension(std::string_view extension);

// Returns `text` cleaned under options.subtitles and `format`; requires valid
// UTF-8. Never fails.
// - plain mode, or plain-text format: clean_text(text, options), the same
//   bytes.
// - keep_structure: the text read as a document of its format
//   (subtitle_document.h); each cue's text and each text block cleaned on
//   its own by clean_cue_text, and dropped when left without a line; header
//   blocks unchanged; written by the format's writer (SRT cues numbered
//   again from 1, WebVTT cue identifiers kept): parts separated by one blank
//   line, ending in one LF (empty when none is kept).
// - text_only: the transcript of the document's entries (transcript.h):
//   each line of a cue or text block cleaned, rolling repeats dropped.
std::string clean_subtitles(std::string_view text, SubtitleFormat format, const CleaningOptions& options);

}  // namespace prevadel
