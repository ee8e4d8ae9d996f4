// The formats' parsers and writers chosen by format.
#include "cleaning/subtitle_document.h"

#include <stdexcept>

namespace prevadel {

SubtitleDocument parse_subtitle(std::string_view text, SubtitleFormat format) {
  switch (format) {
    case SubtitleFormat::srt:
      return parse_srt(text);
    case SubtitleFormat::webvtt:
      return parse_webvtt(text);
    case SubtitleFormat::plain_text:
      break;
  }
  throw std::invalid_argument("plain text has no cues to read");
}

std::string write_subtitle(const SubtitleDocument& document) {
  switch (document.format) {
    case SubtitleFormat::srt:
      return write_srt(document);
    case SubtitleFormat::webvtt:
      return write_webvtt(document);
    case SubtitleFormat::plain_text:
      break;
  }
  throw std::invalid_argument("plain text has no cues to write");
}

}  // namespace prevadel
