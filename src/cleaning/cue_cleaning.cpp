// One cue's text through the pipeline and the leftover rules, its markup
// guarded, "-->" kept from forming.
#include "cleaning/cue_cleaning.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cleaning/cleaning.h"
#include "cleaning/cue_leftovers.h"
#include "cleaning/subtitle_lines.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace prevadel {

namespace {

using detail::holds_plane_15;
using detail::is_placeholder;
using detail::PLACEHOLDER_BASE;
using detail::PLACEHOLDER_COUNT;

constexpr std::size_t NO = std::string_view::npos;

// The markup of a cue's text stands in the pipeline as one placeholder
// each (U+F0000 + index), so that break marks inside a tag
// ("<c.yellow>", "<00:00:01.500>", "&amp;") cannot split it; the pipeline
// treats such a character as a letter, keeps it where it is or removes it
// with a bracket span around it, and the leftover rules count it as no
// letter. Text that already holds plane 15 characters, or a cue with more
// tags than the plane holds, goes through unprotected.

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
  const bool entities = format == SubtitleFormat::webvtt;
  std::size_t from = 0;  // the text not copied yet
  std::size_t i = next_markup_start(text, 0, entities);
  while (i != NO && guarded.markup.size() < PLACEHOLDER_COUNT) {
    std::size_t end = markup_tag_end(text, i);
    if (end == NO && entities) end = webvtt_entity_end(text, i);
    if (end != NO) {
      guarded.text.append(text, from, i - from);
      unicode::append(guarded.text, PLACEHOLDER_BASE + static_cast<char32_t>(guarded.markup.size()));
      guarded.markup.push_back(text.substr(i, end - i));
      from = i = end;
    } else {
      ++i;
    }
    i = next_markup_start(text, i, entities);
  }
  guarded.text.append(text, from);
  return guarded;
}

std::string restore_markup(std::string_view line, const GuardedText& guarded) {
  if (guarded.markup.empty()) return std::string(line);
  std::string restored;
  restored.reserve(line.size() + 16);
  std::size_t from = 0;  // the text not copied yet
  // A placeholder's UTF-8 form starts with F3, which nothing else here does
  // (plane 15 holds no other character of the text).
  for (std::size_t at = line.find('\xF3'); at != NO; at = line.find('\xF3', at + 1)) {
    char32_t c;
    const std::size_t n =
        unicode::decode(unicode::bytes(line) + at, unicode::bytes(line) + line.size(), c);
    if (!is_placeholder(c) || c - PLACEHOLDER_BASE >= guarded.markup.size()) continue;
    restored.append(line, from, at - from);
    restored += guarded.markup[c - PLACEHOLDER_BASE];
    from = at + n;
  }
  restored.append(line, from);
  return restored;
}

// True when `line` shows something: anything but markup tags and white space.
bool has_visible_character(std::string_view line) {
  const unsigned char* begin = unicode::bytes(line);
  const unsigned char* end = begin + line.size();
  const unsigned char* p = begin;
  while (p < end) {
    if (*p == '<' || *p == '{') {
      const std::size_t tag_end = markup_tag_end(line, static_cast<std::size_t>(p - begin));
      if (tag_end != NO) {
        p = begin + tag_end;
        continue;
      }
    }
    const std::size_t white = unicode::white_space_len(p, end);
    if (white == 0) return true;
    p += white;
  }
  return false;
}

// "-->" inside a cue's text would end the cue for a WebVTT reader (and a
// line of it may read as a time code in either format): a word joiner,
// which shows nothing and allows no line break, keeps the two apart. The
// removal that joined them stays made, as the user asked.
void keep_arrows_apart(std::string& line) {
  for (std::size_t at = line.find("-->"); at != std::string::npos; at = line.find("-->", at + 2))
    line.insert(at + 2, "\u2060");
}

std::size_t shown_lines(std::string_view text) {
  std::size_t shown = 0;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) shown += has_visible_character(line);
  return shown;
}

}  // namespace

std::string clean_cue_text(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  const GuardedText guarded = guard_markup(text, format);
  const bool removed = detail::removes_a_span(guarded.text, options);
  const std::string cleaned = clean_text(guarded.text, options);
  const std::string kept = std::move(detail::keep_cue_lines(std::array{std::string_view(cleaned)}, removed,
                                                            removed ? shown_lines(text) : 0, options.squeeze_blanks)
                                         .front());
  std::string out;
  out.reserve(text.size());
  LineCursor cursor(kept);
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

bool clean_kept_part(SubtitlePart& part, SubtitleFormat format, const CleaningOptions& options) {
  std::string* text = nullptr;
  if (SubtitleCue* cue = std::get_if<SubtitleCue>(&part)) {
    text = &cue->text;
  } else if (SubtitleBlock& block = std::get<SubtitleBlock>(part); block.kind == SubtitleBlockKind::text) {
    text = &block.text;
  } else {
    return true;
  }
  *text = clean_cue_text(*text, format, options);
  return !text->empty();
}

}  // namespace prevadel
