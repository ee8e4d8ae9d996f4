// The formats' parsers and writers chosen by format, and the pieces of a
// text that parse on their own.
#include "cleaning/subtitle_document.h"

#include <stdexcept>

namespace prevadel {

SubtitleDocument parse_subtitle(std::string_view text, SubtitleFormat format, bool at_start) {
  switch (format) {
    case SubtitleFormat::srt:
      return parse_srt(text, at_start);
    case SubtitleFormat::webvtt:
      return parse_webvtt(text, at_start);
    case SubtitleFormat::plain_text:
      break;
  }
  throw std::invalid_argument("plain text has no cues to read");
}

std::size_t subtitle_piece_end(std::string_view text, std::size_t begin, std::size_t size) {
  if (size >= text.size() - begin) return text.size();
  // From the start of the line that holds byte begin + size, the first
  // blank line.
  std::size_t line = text.rfind('\n', begin + size);
  line = line == std::string_view::npos || line < begin ? begin : line + 1;
  while (line < text.size()) {
    std::size_t end = text.find('\n', line);
    end = end == std::string_view::npos ? text.size() : end + 1;
    if (end - begin >= size && is_blank_line(text.substr(line, end - line))) return end;
    line = end;
  }
  return text.size();
}

void write_subtitle(const SubtitleDocument& document, std::string& out, std::size_t& numbered) {
  switch (document.format) {
    case SubtitleFormat::srt:
      return write_srt(document, out, numbered);
    case SubtitleFormat::webvtt:
      return write_webvtt(document, out, numbered);
    case SubtitleFormat::plain_text:
      break;
  }
  throw std::invalid_argument("plain text has no cues to write");
}

std::string write_subtitle(const SubtitleDocument& document) {
  std::string out;
  std::size_t numbered = 0;
  write_subtitle(document, out, numbered);
  return out;
}

}  // namespace prevadel
