// One cue's text through the pipeline and, for a kept subtitle, the markup
// and "-->" guards.
#include "cleaning/cue_cleaning.h"

#include <cstddef>
#include <optional>
#include <utility>

#include "cleaning/cleaning.h"
#include "cleaning/subtitle_lines.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace prevadel {

namespace {

constexpr std::size_t NO = std::string_view::npos;

// ---------------------------------------------------------------- markup

// The markup of a cue's text stands in the pipeline as one private-use
// character each (U+F0000 + index), so that break marks inside a tag
// ("<c.yellow>", "<00:00:01.500>", "&amp;") cannot split it; the pipeline
// treats such a character as a letter, keeps it where it is or removes it
// with a bracket span around it. Text that already holds plane 15 characters, or a cue with more
// tags than the plane holds, goes through unprotected.
constexpr char32_t PLACEHOLDER_BASE = 0xF0000;
constexpr std::size_t PLACEHOLDER_COUNT = 0xFFFE;

bool is_placeholder(char32_t c) { return c >= PLACEHOLDER_BASE && c < PLACEHOLDER_BASE + PLACEHOLDER_COUNT; }

bool holds_plane_15(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 == 0xF3 && b1 >= 0xB0) return true;
  }
  return false;
}

// A cue's text with its markup replaced by placeholders, and the markup.
struct GuardedText {
  std::string text;
  std::vector<std::string_view> markup;  // views into the cue's text, by placeholder index
};

GuardedText guard_markup(std::string_view text, SubtitleFormat format) {
  GuardedText guarded;
  if (holds_plane_15(text)) {
    guarded.text.assign(text);
    return guarded;
  }
  guarded.text.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = markup_tag_end(text, i);
    if (end == NO && format == SubtitleFormat::webvtt) end = webvtt_entity_end(text, i);
    if (end != NO && guarded.markup.size() < PLACEHOLDER_COUNT) {
      unicode::append(guarded.text, PLACEHOLDER_BASE + static_cast<char32_t>(guarded.markup.size()));
      guarded.markup.push_back(text.substr(i, end - i));
      i = end;
    } else {
      guarded.text += text[i++];
    }
  }
  return guarded;
}

std::string restore_markup(std::string_view line, const GuardedText& guarded) {
  if (guarded.markup.empty()) return std::string(line);
  std::string restored;
  restored.reserve(line.size());
  const unsigned char* p = unicode::bytes(line);
  const unsigned char* end = p + line.size();
  while (p < end) {
    char32_t c;
    const std::size_t n = unicode::decode(p, end, c);
    if (is_placeholder(c) && c - PLACEHOLDER_BASE < guarded.markup.size()) {
      restored += guarded.markup[c - PLACEHOLDER_BASE];
    } else {
      restored.append(reinterpret_cast<const char*>(p), n);
    }
    p += n;
  }
  return restored;
}

// True when `line` shows something: anything but markup tags and white space.
bool has_visible_character(std::string_view line) {
  return !trim_white_space(remove_markup_tags(line)).empty();
}

// "-->" inside a cue's text would end the cue for a WebVTT reader (and a
// line of it may read as a time code in either format): a word joiner,
// which shows nothing and allows no line break, keeps the two apart. The
// removal that joined them stays made, as the user asked.
void keep_arrows_apart(std::string& line) {
  for (std::size_t at = line.find("-->"); at != std::string::npos; at = line.find("-->", at + 2))
    line.insert(at + 2, "\u2060");
}

// ---------------------------------------------------------------- the pipeline

// Each of `pieces` through clean_text on its own, then its lines trimmed.
// Returns, for each piece, the lines it gives joined by LF (empty for none).
std::vector<std::string> clean_pieces(const std::vector<std::string>& pieces, const CleaningOptions& options) {
  std::vector<std::string> cleaned_pieces(pieces.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string cleaned = clean_text(pieces[i], options);
    std::string& out = cleaned_pieces[i];
    LineCursor cursor(cleaned);
    std::string_view line;
    while (cursor.next(line)) {
      if (!out.empty()) out += '\n';
      out += trim_white_space(line);
    }
  }
  return cleaned_pieces;
}

// The transcript of a cue of `cue_format` (markup tags removed, in WebVTT
// character references decoded), or of a text block (nullopt: lines as they
// stand): its lines trimmed, empty ones left out, each cleaned on its own.
std::vector<std::string> clean_transcript(std::string_view text, std::optional<SubtitleFormat> cue_format,
                                          const CleaningOptions& options) {
  std::vector<std::string> lines;
  LineCursor cursor(text);
  std::string_view line;
  std::string shown;
  while (cursor.next(line)) {
    if (cue_format) {
      shown = remove_markup_tags(line);
      if (*cue_format == SubtitleFormat::webvtt) shown = decode_webvtt_entities(shown);
      line = shown;
    }
    const std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
  std::vector<std::string> entries = clean_pieces(lines, options);
  std::erase_if(entries, [](const std::string& entry) { return entry.empty(); });
  return entries;
}

}  // namespace

std::string clean_cue_text(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  GuardedText guarded = guard_markup(text, format);
  const std::string cleaned = std::move(clean_pieces({std::move(guarded.text)}, options).front());
  std::string out;
  out.reserve(text.size());
  LineCursor cursor(cleaned);
  std::string_view line;
  while (cursor.next(line)) {
    std::string shown = restore_markup(line, guarded);
    keep_arrows_apart(shown);
    if (!has_visible_character(shown)) continue;
    if (!out.empty()) out += '\n';
    out += shown;
  }
  return out;
}

std::vector<std::string> clean_cue_transcript(std::string_view text, SubtitleFormat format,
                                              const CleaningOptions& options) {
  return clean_transcript(text, format, options);
}

std::vector<std::string> clean_block_transcript(std::string_view text, const CleaningOptions& options) {
  return clean_transcript(text, std::nullopt, options);
}

}  // namespace prevadel
