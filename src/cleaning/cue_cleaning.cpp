// One cue's text through the pipeline, its markup guarded.
#include "cleaning/cue_cleaning.h"

#include <cstddef>
#include <vector>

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

}  // namespace

std::string clean_cue_text(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  const GuardedText guarded = guard_markup(text, format);
  const std::string cleaned = clean_text(guarded.text, options);
  std::string out;
  out.reserve(text.size());
  LineCursor cursor(cleaned);
  std::string_view line;
  while (cursor.next(line)) {
    const std::string shown = restore_markup(line, guarded);
    if (!has_visible_character(shown)) continue;
    if (!out.empty()) out += '\n';
    out += shown;
  }
  return out;
}

}  // namespace prevadel
