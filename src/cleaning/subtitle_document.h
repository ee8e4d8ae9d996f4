// A subtitle file as a typed document: its cues and its other blocks in
// file order, read by one parser per format and written again by one writer
// per format. The subtitle modes clean a document's cues; a later format is
// one more parser and writer of the same document, and a step on a cue's
// text is a function of SubtitleCue::text.
//
// A document borrows the text it was parsed from: identifiers and timings
// are views into it. Cue and block text is owned, so that cleaning can
// replace it. Parsing a block of lines never looks at the blocks before it
// (only the WebVTT signature needs to be the first), so a text cut after
// blank lines parses piece by piece into the parts of the whole, and the
// pieces' documents, written one after the other, make the whole file: the
// subtitle modes go through a file so, a piece at a time.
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
// `text` is the file, or with `at_start` false a piece of it that starts
// right after a blank line (see subtitle_piece_end).
SubtitleDocument parse_srt(std::string_view text, bool at_start = true);
SubtitleDocument parse_webvtt(std::string_view text, bool at_start = true);

// parse_srt or parse_webvtt by `format`; plain text, which has no document,
// throws std::invalid_argument.
SubtitleDocument parse_subtitle(std::string_view text, SubtitleFormat format, bool at_start = true);

// Where the piece of `text` that starts at `begin` (the text's start, or
// right after a blank line) ends when it should hold about `size` bytes:
// right after the first blank line that ends at least `size` bytes after
// `begin`, or at the text's end.
std::size_t subtitle_piece_end(std::string_view text, std::size_t begin, std::size_t size);

// Appends the document to `out` as a file of its format, after the parts
// already there: each part's lines (a cue: its head, its timing line, its
// text lines) ending in LF, an empty line before each part but the file's
// first. SRT numbers the cues on from `numbered` (the cues written before),
// which counts them; WebVTT writes each cue's identifier when it has one.
void write_srt(const SubtitleDocument& document, std::string& out, std::size_t& numbered);
void write_webvtt(const SubtitleDocument& document, std::string& out, std::size_t& numbered);

// write_srt or write_webvtt by the document's format (plain text throws
// std::invalid_argument).
void write_subtitle(const SubtitleDocument& document, std::string& out, std::size_t& numbered);

// The document as a whole file: empty for no parts.
std::string write_subtitle(const SubtitleDocument& document);

}  // namespace prevadel
