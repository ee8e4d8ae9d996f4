// Every UTF-8 text as an SRT or WebVTT file: the document's parser and
// writer, and both subtitle modes, under options chosen by the first byte.
// - The document is a fixed point: written and read again, it gives the same
//   parts (SRT numbers aside, which the writer gives anew).
// - A kept subtitle is valid UTF-8, reads back into no more cues than the
//   input held, each with text whose lines are trimmed, not blank and free
//   of "-->", and writing what it reads back gives the same bytes.
// - A transcript is valid UTF-8 of trimmed, non-empty lines, each ending in
//   LF.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "fuzz_util.h"
#include "cleaning/subtitle_document.h"
#include "cleaning/subtitles.h"
#include "unicode/white_space.h"

namespace {

using prevadel_fuzz::fail;

// Bits of the first byte: 0-1 the rule (all spans, time marks, all
// brackets, all spans), 2 squeeze, 3 break, 4 sentence ends, 5 remove the
// marks, 6 keep numbers whole, 7 WebVTT (else SRT).
prevadel::CleaningOptions options_from(uint8_t b) {
  prevadel::CleaningOptions o;
  o.rule = (b & 3) == 1 ? prevadel::BracketRule::time_marks
           : (b & 3) == 2 ? prevadel::BracketRule::all_brackets
                          : prevadel::BracketRule::all_spans;
  o.squeeze_blanks = b & 4;
  o.break_lines = b & 8;
  o.break_marks = b & 16 ? prevadel::BreakMarks::sentence_end : prevadel::BreakMarks::common;
  o.remove_break_marks = b & 32;
  o.keep_numbers = b & 64;
  return o;
}

std::size_t count_cues(const prevadel::SubtitleDocument& document) {
  std::size_t cues = 0;
  for (const prevadel::SubtitlePart& part : document.parts) cues += std::holds_alternative<prevadel::SubtitleCue>(part);
  return cues;
}

bool same_part(const prevadel::SubtitlePart& a, const prevadel::SubtitlePart& b, prevadel::SubtitleFormat format) {
  if (a.index() != b.index()) return false;
  if (const auto* block = std::get_if<prevadel::SubtitleBlock>(&a)) {
    const auto& other = std::get<prevadel::SubtitleBlock>(b);
    return block->kind == other.kind && block->text == other.text;
  }
  const auto& cue = std::get<prevadel::SubtitleCue>(a);
  const auto& other = std::get<prevadel::SubtitleCue>(b);
  return cue.timing.line == other.timing.line && cue.text == other.text &&
         (format == prevadel::SubtitleFormat::srt || cue.identifier == other.identifier);
}

void check_fixed_point(const prevadel::SubtitleDocument& document, std::string_view input) {
  const std::string written = prevadel::write_subtitle(document);
  const prevadel::SubtitleDocument again = prevadel::parse_subtitle(written, document.format);
  if (again.parts.size() != document.parts.size()) fail("a written document reads back into other parts", input);
  for (std::size_t i = 0; i < again.parts.size(); ++i)
    if (!same_part(document.parts[i], again.parts[i], document.format))
      fail("a written document reads back into another part", input);
}

void check_kept(const std::string& kept, const prevadel::SubtitleDocument& before, std::string_view input) {
  if (!prevadel_fuzz::decode_utf8(kept)) fail("kept subtitle is not valid UTF-8", input);
  const prevadel::SubtitleDocument after = prevadel::parse_subtitle(kept, before.format);
  if (count_cues(after) > count_cues(before)) fail("kept subtitle holds more cues than the input", input);
  if (prevadel::write_subtitle(after) != kept) fail("kept subtitle is not written as its format writes it", input);
  for (const prevadel::SubtitlePart& part : after.parts) {
    const auto* cue = std::get_if<prevadel::SubtitleCue>(&part);
    if (!cue) continue;
    if (cue->text.empty()) fail("kept cue without text", input);
    if (cue->text.find("-->") != std::string::npos) fail("kept cue text holds an arrow", input);
    prevadel::LineCursor lines(cue->text);
    for (std::string_view line; lines.next(line);)
      if (line.empty() || prevadel::trim_white_space(line) != line) fail("kept cue line blank or untrimmed", input);
  }
}

void check_transcript(const std::string& transcript, std::string_view input) {
  if (!prevadel_fuzz::decode_utf8(transcript)) fail("transcript is not valid UTF-8", input);
  if (!transcript.empty() && transcript.back() != '\n') fail("transcript does not end in LF", input);
  prevadel::LineCursor lines(transcript);
  for (std::string_view line; lines.next(line);)
    if (line.empty() || prevadel::trim_white_space(line) != line) fail("transcript line empty or untrimmed", input);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  prevadel::CleaningOptions options = options_from(data[0]);
  const prevadel::SubtitleFormat format = data[0] & 128 ? prevadel::SubtitleFormat::webvtt : prevadel::SubtitleFormat::srt;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!prevadel_fuzz::is_valid_utf8(text)) return 0;

  const prevadel::SubtitleDocument document = prevadel::parse_subtitle(text, format);
  check_fixed_point(document, text);
  options.subtitles = prevadel::SubtitleMode::keep_structure;
  check_kept(prevadel::clean_subtitles(text, format, options), document, text);
  options.subtitles = prevadel::SubtitleMode::text_only;
  check_transcript(prevadel::clean_subtitles(text, format, options), text);
  return 0;
}
