// Reading a text's blocks into a document's parts and writing parts back as
// blocks: the mechanics that the SRT and WebVTT parsers and writers share,
// each format giving its own rules. Internal to the cleaning module.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cleaning/subtitle_document.h"

namespace prevadel::detail {

// The part being read when a time-code line comes, as a format's identifier
// rule sees it.
struct PartSoFar {
  bool is_cue = false;
  bool has_identifier = false;  // a cue that has one
  std::size_t lines = 0;        // its text lines so far (a cue's after its timing; a block's all)
};

// What a format makes of a block's lines, and how it writes a cue's head.
struct BlockRules {
  SubtitleFormat format;
  // True when the block, the text's first when `first_block`, is a header
  // whatever its next lines are (the WebVTT signature).
  bool (*is_signature)(std::string_view first_line, bool first_block);
  // The kind of a block that starts with no cue, by its first line.
  SubtitleBlockKind (*kind_of_block)(std::string_view first_line);
  // True when `line`, right before a time-code line inside a block and the
  // last line of `part`, is the new cue's identifier.
  bool (*is_identifier)(std::string_view line, const PartSoFar& part);
  // Writes what comes before a cue's timing line, given the cue's number.
  void (*cue_head)(std::string& out, const SubtitleCue& cue, std::size_t number);
};

// The document of `text`, read by `rules` (see parse_srt); `at_start` when
// its first block is the file's.
SubtitleDocument read_blocks(std::string_view text, bool at_start, const BlockRules& rules);

// True when `line` is ASCII digits with white space around them.
bool is_bare_number(std::string_view line);

// Appends `document` as blocks to `out` (see write_srt), its cues' heads
// written by `rules`.
void write_blocks(const SubtitleDocument& document, std::string& out, std::size_t& numbered, const BlockRules& rules);

}  // namespace prevadel::detail
