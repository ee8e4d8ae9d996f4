// One cue's text through the pipeline, the leftover rules and, for a kept
// subtitle, the markup and "-->" guards.
#include "cleaning/cue_cleaning.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "cleaning/cleaning.h"
#include "cleaning/cleaning_preview.h"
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
// with a bracket span around it, and the leftover rules count it as no
// letter. Text that already holds plane 15 characters, or a cue with more
// tags than the plane holds, goes through unprotected.
constexpr char32_t PLACEHOLDER_BASE = 0xF0000;
constexpr std::size_t PLACEHOLDER_COUNT = 0xFFFE;

bool is_placeholder(char32_t c) { return c >= PLACEHOLDER_BASE && c < PLACEHOLDER_BASE + PLACEHOLDER_COUNT; }

bool holds_plane_15(std::string_view text) {
  for (std::size_t i = text.find('\xF3'); i != NO && i + 1 < text.size(); i = text.find('\xF3', i + 1))
    if (static_cast<unsigned char>(text[i + 1]) >= 0xB0) return true;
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

// ---------------------------------------------------------------- leftovers

bool is_letter_digit_or_han(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  UErrorCode error = U_ZERO_ERROR;
  return u_isalnum(static_cast<UChar32>(c)) || uscript_getScript(static_cast<UChar32>(c), &error) == USCRIPT_HAN;
}

bool is_full_width_punctuation(char32_t c) {
  // Every such mark lies in these blocks (〈〉, CJK symbols and punctuation,
  // kana, vertical and compatibility forms, full-width forms, U+16FE2), so
  // most characters need no look-up.
  const bool may_be = (c >= 0x2329 && c <= 0x232A) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0xFE10 && c <= 0xFE6F) ||
                      (c >= 0xFF00 && c <= 0xFF65) || c == 0x16FE2;
  if (!may_be) return false;
  const auto width = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return u_ispunct(static_cast<UChar32>(c)) && (width == U_EA_WIDE || width == U_EA_FULLWIDTH);
}

bool is_dialogue_dash(char32_t c) {
  return c == U'-' || c == U'\u2010' || c == U'\u2012' || c == U'\u2013' || c == U'\u2014' || c == U'\uFF0D';
}

bool has_letter_digit_or_han(std::string_view line) {
  const unsigned char* p = unicode::bytes(line);
  const unsigned char* end = p + line.size();
  while (p < end) {
    char32_t c;
    p += unicode::decode(p, end, c);
    if (is_letter_digit_or_han(c)) return true;
  }
  return false;
}

// The leftover rules of one trimmed line: white space after full-width
// punctuation out, runs with U+3000 squeezed.
std::string tidy_line(std::string_view line, bool squeeze) {
  const bool any_space = std::any_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t'; });
  if (!any_space && line.find("\u3000") == NO) return std::string(line);
  // The length of the blank, tab or U+3000 at `i`, or 0.
  auto space_at = [line](std::size_t i) -> std::size_t {
    if (line[i] == ' ' || line[i] == '\t') return 1;
    return line.substr(i, 3) == "\u3000" ? 3 : 0;
  };
  std::string out;
  out.reserve(line.size());
  bool after_full_width_mark = false;
  std::size_t i = 0;
  while (i < line.size()) {
    if (space_at(i) == 0) {
      const auto b = static_cast<unsigned char>(line[i]);
      if (b < 0x80) {
        out += line[i++];
        after_full_width_mark = false;
        continue;
      }
      char32_t c;
      const std::size_t n = unicode::decode(unicode::bytes(line) + i, unicode::bytes(line) + line.size(), c);
      out.append(line, i, n);
      after_full_width_mark = is_full_width_punctuation(c);
      i += n;
      continue;
    }
    const std::size_t run = i;
    std::size_t count = 0;
    bool ideographic = false;
    for (std::size_t n; i < line.size() && (n = space_at(i)) > 0; i += n) {
      ideographic |= n == 3;
      ++count;
    }
    if (after_full_width_mark) {
      // dropped
    } else if (squeeze && count >= 2) {
      out += ideographic ? "\u3000" : " ";
    } else {
      out.append(line, run, i - run);
    }
    after_full_width_mark = false;
  }
  return out;
}

// Takes a dialogue dash, and the white space after it, off the start of
// `line` (after any markup placeholders).
void drop_dialogue_dash(std::string& line) {
  const unsigned char* begin = unicode::bytes(line);
  const unsigned char* end = begin + line.size();
  const unsigned char* p = begin;
  char32_t c = 0;
  std::size_t n = 0;
  while (p < end) {
    n = unicode::decode(p, end, c);
    if (!is_placeholder(c)) break;
    p += n;
  }
  if (p >= end || !is_dialogue_dash(c)) return;
  const unsigned char* after = p + n;
  if (after < end) {
    char32_t next;
    unicode::decode(after, end, next);
    if (is_dialogue_dash(next) || (next >= U'0' && next <= U'9')) return;
  }
  while (after < end) {
    const std::size_t w = unicode::white_space_len(after, end);
    if (w == 0) break;
    after += w;
  }
  line.erase(static_cast<std::size_t>(p - begin), static_cast<std::size_t>(after - p));
}

// ---------------------------------------------------------------- the pipeline

bool removes_a_span(std::string_view text, const CleaningOptions& options) {
  bool opens = false;
  for (const BracketPair& pair : bracket_pairs(options.rule)) opens = opens || text.find(pair.open) != NO;
  if (!opens) return false;
  CleaningOptions spans_only = options;
  spans_only.break_lines = false;  // the spans do not depend on breaking; the breaks are not wanted
  return !preview_cleaning(text, spans_only).removed.empty();
}

// Each of `pieces` (of one cue) through clean_text on its own, then its lines
// trimmed and, when a span was removed from any piece, the leftover rules
// over all of them. `shown_before()` tells how many of the cue's lines
// showed something before cleaning (asked only when it matters). Returns,
// for each piece, the lines it gives joined by LF (empty for none).
template <typename ShownBefore>
std::vector<std::string> clean_pieces(std::span<const std::string> pieces, ShownBefore shown_before,
                                      const CleaningOptions& options) {
  bool removed = false;
  for (const std::string& piece : pieces) removed = removed || removes_a_span(piece, options);
  std::vector<std::string> cleaned_pieces(pieces.size());
  std::size_t lines_left = 0;
  std::string* last_left = nullptr;  // the piece of the last line left
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string cleaned = clean_text(pieces[i], options);
    std::string& out = cleaned_pieces[i];
    LineCursor cursor(cleaned);
    std::string_view line;
    std::string tidy;
    while (cursor.next(line)) {
      line = trim_white_space(line);
      if (removed) {
        tidy = tidy_line(line, options.squeeze_blanks);
        if (!has_letter_digit_or_han(tidy)) continue;
        line = tidy;
      }
      if (!out.empty()) out += '\n';
      out += line;
      ++lines_left;
      last_left = &out;
    }
  }
  if (removed && lines_left == 1 && shown_before() > 1) drop_dialogue_dash(*last_left);
  return cleaned_pieces;
}

std::size_t shown_lines(std::string_view text) {
  std::size_t shown = 0;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) shown += has_visible_character(line);
  return shown;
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
  std::vector<std::string> entries = clean_pieces(lines, [&lines] { return lines.size(); }, options);
  std::erase_if(entries, [](const std::string& entry) { return entry.empty(); });
  return entries;
}

}  // namespace

std::string clean_cue_text(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  const GuardedText guarded = guard_markup(text, format);
  const std::string cleaned =
      std::move(clean_pieces({&guarded.text, 1}, [text] { return shown_lines(text); }, options).front());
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
