// A subtitle file as a typed document: its cues and its other blocks in
// file order, read by one parser per format and written again by one writer
// per format. The subtitle modes clean a document's cues; a later format is
// one more parser and writer of the same document, and a step on a cue's
// text is a function of SubtitleCue::text.
//
// A document borrows the text it was parsed from: identifiers and timings
// are views into it. Cue and block text is owned, so that cleaning can
// replace it. Parsing a block of lines never looks at the blocks before it
// (only the WebVTT signature needs to be the first), so a text cut after a
// blank line parses into the same parts as a whole, piece by piece.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cleaning/subtitle_lines.h"
#include "cleaning/subtitles.h"

namespace prevadel {

// One cue: what shows on the screen from its start to its end time.
struct SubtitleCue {
  std::string_view identifier;  // the line before the timing (SRT: its number); empty when none
  SubtitleTiming timing;
  std::string text;  // the text lines as they stand, joined by LF; empty when none
};

// A block that is no cue.
enum class SubtitleBlockKind {
  header,  // WebVTT: the signature block and NOTE, STYLE and REGION blocks, kept as they stand
  text,    // any other run of lines: text outside cues
};

struct SubtitleBlock {
  SubtitleBlockKind kind = SubtitleBlockKind::text;
  std::string text;  // its lines as they stand, joined by LF; never empty
};

using SubtitlePart = std::variant<SubtitleBlock, SubtitleCue>;

struct SubtitleDocument {
  SubtitleFormat format = SubtitleFormat::srt;
  std::vector<SubtitlePart> parts;  // in file order
};

// The reading that players use, for SRT and WebVTT alike. A block is a
// maximal run of non-blank lines. The WebVTT signature block (the text's
// first block, when it starts with "WEBVTT") is a header. Any other block
// whose first or second line is a time-code line starts with a cue (the
// first line, before the time code, being its identifier), whatever its
// first line says. The blocks left are header blocks in WebVTT when their
// first line is "NOTE", "STYLE" or "REGION", alone or followed by a blank or
// tab, and text blocks otherwise. Inside a block, every later time-code line
// starts a new cue, and the line right before it is that cue's identifier
// instead of a line of the part before when it is one:
// - SRT: when it is a bare number (ASCII digits, white space around them);
// - WebVTT: when it is a bare number, or when the part before is a cue with
//   an identifier (the file names its cues) that keeps another text line
//   (a file without identifiers keeps every line of its cues' text) and the
//   line neither holds "-->" nor would start a NOTE, STYLE or REGION block.
// A cue's text is the lines after its time-code line up to the next cue or
// the block's end; it may be empty.
SubtitleDocument parse_srt(std::string_view text);
SubtitleDocument parse_webvtt(std::string_view text);

// parse_srt or parse_webvtt by `format`; plain text, which has no document,
// throws std::invalid_argument.
SubtitleDocument parse_subtitle(std::string_view text, SubtitleFormat format);

// The document as a file of its format: each part's lines (a cue: its head,
// its timing line, its text lines), an empty line between parts, an LF at
// the end; empty for no parts. SRT numbers the cues from 1 as they come;
// WebVTT writes each cue's identifier when it has one.
std::string write_srt(const SubtitleDocument& document);
std::string write_webvtt(const SubtitleDocument& document);

// write_srt or write_webvtt by the document's format (plain text throws
// std::invalid_argument).
std::string write_subtitle(const SubtitleDocument& document);

}  // namespace prevadel
