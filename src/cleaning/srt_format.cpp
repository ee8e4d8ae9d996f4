// SubRip: blocks of a number, a time-code line and text lines.
#include <string>

#include "cleaning/subtitle_blocks.h"

namespace prevadel {

namespace {

bool never_signature(std::string_view, bool) { return false; }

SubtitleBlockKind always_text(std::string_view) { return SubtitleBlockKind::text; }

// SRT numbers its cues: a bare number before a time code is the next cue's,
// as players read it, even when it was the only text of the cue before.
bool number_is_identifier(std::string_view line, const detail::PartSoFar&) { return detail::is_bare_number(line); }

void write_number(std::string& out, const SubtitleCue&, std::size_t number) {
  out += std::to_string(number);
  out += '\n';
}

constexpr detail::BlockRules SRT{SubtitleFormat::srt, never_signature, always_text, number_is_identifier, write_number};

}  // namespace

SubtitleDocument parse_srt(std::string_view text, bool at_start) { return detail::read_blocks(text, at_start, SRT); }

void write_srt(const SubtitleDocument& document, std::string& out, std::size_t& numbered) {
  detail::write_blocks(document, out, numbered, SRT);
}

}  // namespace prevadel
