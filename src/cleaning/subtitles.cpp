// The two subtitle modes on top of the formats' documents and the cleaning
// of a cue's text, and telling the formats apart.
#include "cleaning/subtitles.h"

#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cleaning/cleaning.h"
#include "cleaning/cue_cleaning.h"
#include "cleaning/subtitle_document.h"

namespace prevadel {

namespace {

std::string keep_structure(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  SubtitleDocument document = parse_subtitle(text, format);
  std::vector<SubtitlePart> kept;
  kept.reserve(document.parts.size());
  for (SubtitlePart& part : document.parts) {
    if (SubtitleCue* cue = std::get_if<SubtitleCue>(&part)) {
      cue->text = clean_cue_text(cue->text, format, options);
      if (cue->text.empty()) continue;
    } else if (SubtitleBlock& block = std::get<SubtitleBlock>(part); block.kind == SubtitleBlockKind::text) {
      block.text = clean_cue_text(block.text, format, options);
      if (block.text.empty()) continue;
    }
    kept.push_back(std::move(part));
  }
  document.parts = std::move(kept);
  return write_subtitle(document);
}

std::string text_only(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  const SubtitleDocument document = parse_subtitle(text, format);
  std::string transcript;
  transcript.reserve(text.size());
  // The entry kept just before, for rolling captions, as its place in the
  // transcript.
  std::size_t last_at = 0, last_size = 0;
  for (const SubtitlePart& part : document.parts) {
    std::vector<std::string> entries;
    if (const SubtitleCue* cue = std::get_if<SubtitleCue>(&part)) {
      entries = clean_cue_transcript(cue->text, format, options);
    } else if (const SubtitleBlock& block = std::get<SubtitleBlock>(part); block.kind == SubtitleBlockKind::text) {
      entries = clean_block_transcript(block.text, options);
    }
    for (const std::string& entry : entries) {
      if (!transcript.empty() && std::string_view(transcript).substr(last_at, last_size) == entry) continue;
      last_at = transcript.size();
      last_size = entry.size();
      (transcript += entry) += '\n';
    }
  }
  return transcript;
}

}  // namespace

SubtitleFormat detect_subtitle_format(std::string_view text) {
  // One pass over the lines, keeping only the current block's first two.
  bool first_block = true;
  std::size_t in_block = 0;  // lines of the current block seen so far
  LineCursor lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (is_blank_line(line)) {
      if (in_block > 0) first_block = false;
      in_block = 0;
      continue;
    }
    ++in_block;
    if (first_block && in_block == 1 && line.starts_with("WEBVTT")) return SubtitleFormat::webvtt;
    if (in_block <= 2 && is_time_code_line(line)) return SubtitleFormat::srt;
  }
  return SubtitleFormat::plain_text;
}

SubtitleFormat subtitle_format_of_extension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == ".srt") return SubtitleFormat::srt;
  if (lower == ".vtt") return SubtitleFormat::webvtt;
  return SubtitleFormat::plain_text;
}

std::string clean_subtitles(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  if (options.subtitles == SubtitleMode::plain || format == SubtitleFormat::plain_text)
    return clean_text(text, options);
  return options.subtitles == SubtitleMode::keep_structure ? keep_structure(text, format, options)
                                                           : text_only(text, format, options);
}

}  // namespace prevadel
