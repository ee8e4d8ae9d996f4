// Subtitle files around the cleaning pipeline: telling SRT and WebVTT from
// plain text, and cleaning a subtitle either into a valid subtitle again (cue
// by cue) or into a transcript of its cues' text.
//
// Text is real UTF-8 with single LF line breaks (decoded and translated, as
// the file readers deliver it). The patterns below are written as regular
// expressions for documentation only: hand-written matchers implement them,
// matching ASCII digits and letters only. No function here keeps state; all
// are safe to call from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"

namespace prevadel {

// The rules a text is read by.
enum class SubtitleFormat {
  plain_text,  // no cues: the subtitle modes do not apply
  srt,         // SubRip
  webvtt,      // WebVTT: header blocks, entities
};

// A line that starts a cue's timing: "00:00:01,000 --> 00:00:02,500" with
// optional hours, one to three fraction digits and, after a blank or tab,
// anything (WebVTT cue settings).
inline constexpr std::string_view TIME_CODE_LINE_PATTERN =
    R"(^[ \t]*(\d+:)?\d{1,2}:\d{2}[.,]\d{1,3}[ \t]*-->[ \t]*(\d+:)?\d{1,2}:\d{2}[.,]\d{1,3}([ \t].*)?$)";

// The markup tags inside cue text: HTML-like and WebVTT tags ("<i>",
// "<font color=\"red\">", "<c.yellow>", "<v Bob>"), WebVTT timestamps inside a
// cue ("<00:00:01.500>"), override blocks ("{\an8}").
inline constexpr std::array<std::string_view, 3> MARKUP_TAG_PATTERNS = {
    R"(</?[A-Za-z][^<>\n]*>)",
    R"(<\d{1,2}(:\d{2}){1,2}[.,]\d{3}>)",
    R"(\{\\[^{}\n]*\})",
};

// The WebVTT character references that a transcript decodes.
struct EntityRow {
  std::string_view name;  // "&amp;"
  std::string_view text;  // "&"
};
inline constexpr std::array<EntityRow, 6> WEBVTT_ENTITIES = {{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&nbsp;", "\u00A0"},
    {"&lrm;", "\u200E"},
    {"&rlm;", "\u200F"},
}};

// True when `line` holds only white space (the set of white_space.h), or
// nothing.
bool is_blank_line(std::string_view line);

// True when `line` (without its LF) matches TIME_CODE_LINE_PATTERN.
bool is_time_code_line(std::string_view line);

// Returns `line` without the matches of MARKUP_TAG_PATTERNS, found from left
// to right, leftmost first, never overlapping.
std::string remove_markup_tags(std::string_view line);

// Returns `line` with each WEBVTT_ENTITIES name replaced by its text, in one
// pass from left to right (so "&amp;lt;" gives "&lt;", not "<").
std::string decode_webvtt_entities(std::string_view line);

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
// - keep_structure: each cue's text (and each other block) is cleaned on its
//   own, markup tags passing through the pipeline whole; lines left without
//   a visible character are dropped, and so are cues and blocks left without
//   a line. The blocks kept come out separated by one blank line, ending in
//   one LF (empty when none is kept). SRT cues are numbered again from 1;
//   WebVTT keeps its header blocks unchanged and its cue identifiers.
// - text_only: the cues' text lines (tags removed, WebVTT entities decoded,
//   trimmed, empty lines and lines equal to the line kept just before
//   dropped) and the other blocks' lines, joined with LF and cleaned as one
//   text by clean_text.
std::string clean_subtitles(std::string_view text, SubtitleFormat format, const CleaningOptions& options);

}  // namespace prevadel
