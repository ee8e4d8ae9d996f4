// WebVTT: a signature block, NOTE, STYLE and REGION blocks, and cues with
// optional identifiers and cue settings.
#include <string>

#include "cleaning/subtitle_blocks.h"

namespace prevadel {

namespace {

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

bool is_signature(std::string_view first_line, bool first_block) {
  return first_block && first_line.starts_with("WEBVTT");
}

// "NOTE", "STYLE" or "REGION", alone or followed by a blank or tab, starts a
// header block.
SubtitleBlockKind kind_of_block(std::string_view first_line) {
  for (std::string_view word : {"NOTE", "STYLE", "REGION"}) {
    if (first_line.starts_with(word) &&
        (first_line.size() == word.size() || is_blank_or_tab(first_line[word.size()])))
      return SubtitleBlockKind::header;
  }
  return SubtitleBlockKind::text;
}

// Any line without "-->" may be an identifier, so the file's own habit
// decides: after a cue that has one, the line is the next cue's unless it is
// that cue's only text; after anything else only a number is (a cue of a
// file without identifiers keeps its last line). A line that would start a
// NOTE, STYLE or REGION block stays text: written before a time code, some
// readers (ffmpeg) would skip the cue as a comment.
bool is_identifier(std::string_view line, const detail::PartSoFar& part) {
  if (detail::is_bare_number(line)) return true;
  return part.is_cue && part.has_identifier && part.lines >= 2 && line.find("-->") == std::string_view::npos &&
         kind_of_block(line) == SubtitleBlockKind::text;
}

void write_identifier(std::string& out, const SubtitleCue& cue, std::size_t) {
  if (cue.identifier.empty()) return;
  out += cue.identifier;
  out += '\n';
}

constexpr detail::BlockRules WEBVTT{SubtitleFormat::webvtt, is_signature, kind_of_block, is_identifier,
                                     write_identifier};

}  // namespace

SubtitleDocument parse_webvtt(std::string_view text, bool at_start) {
  return detail::read_blocks(text, at_start, WEBVTT);
}

void write_webvtt(const SubtitleDocument& document, std::string& out, std::size_t& numbered) {
  detail::write_blocks(document, out, numbered, WEBVTT);
}

}  // namespace prevadel
