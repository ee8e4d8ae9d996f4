// The two subtitle modes on top of the formats' documents and the cleaning
// of a cue's text, and telling the formats apart.
#include "cleaning/subtitles.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cleaning/cleaning.h"
#include "cleaning/cue_cleaning.h"
#include "cleaning/subtitle_document.h"
#include "cleaning/transcript.h"

namespace prevadel {

namespace {

// A file goes through a mode a piece of about this size at a time, so that
// only one piece's document is held (its parts in a cache's reach) however
// large the file.
constexpr std::size_t PIECE_BYTES = std::size_t{64} << 10;

// Calls `each(document)` with the document of each piece of `text`, in order.
template <typename Each>
void for_each_piece(std::string_view text, SubtitleFormat format, Each each) {
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t end = subtitle_piece_end(text, begin, PIECE_BYTES);
    each(parse_subtitle(text.substr(begin, end - begin), format, begin == 0));
    begin = end;
  }
}

std::string keep_structure(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t numbered = 0;
  for_each_piece(text, format, [&](SubtitleDocument document) {
    std::erase_if(document.parts, [&](SubtitlePart& part) { return !clean_kept_part(part, format, options); });
    write_subtitle(document, out, numbered);
  });
  return out;
}

std::string text_only(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  TranscriptBuilder transcript(options);
  for_each_piece(text, format, [&](const SubtitleDocument& document) { transcript.add(document); });
  return transcript.take();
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
