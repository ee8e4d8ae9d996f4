// The leftover rules, by code point, with ICU's character properties.
#include "cleaning/cue_leftovers.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>

#include "cleaning/cleaning.h"
#include "cleaning/subtitle_lines.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace prevadel::detail {

namespace {

constexpr std::size_t NO = std::string_view::npos;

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

// The length of the blank, tab or U+3000 at `i` of `line`, or 0.
inline std::size_t space_at(std::string_view line, std::size_t i) {
  const char c = line[i];
  if (c == ' ' || c == '\t') return 1;
  return c == '\xE3' && i + 2 < line.size() && line[i + 1] == '\x80' && line[i + 2] == '\x80' ? 3 : 0;
}

// The character of `line` that ends at `end` (> 0).
char32_t character_before(std::string_view line, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80) --start;
  char32_t c;
  unicode::decode(unicode::bytes(line) + start, unicode::bytes(line) + end, c);
  return c;
}

// True when the leftover rules change the trimmed `line`: white space after
// full-width punctuation, or (while squeezing) a run of two or more of
// blanks, tabs and U+3000, which after clean_text's squeeze holds a U+3000.
// Looks only where white space is.
bool needs_tidying(std::string_view line, bool squeeze) {
  auto changes_at = [&](std::size_t i, std::size_t n) {
    if (i > 0 && static_cast<unsigned char>(line[i - 1]) >= 0x80 &&
        is_full_width_punctuation(character_before(line, i)))
      return true;
    return squeeze && i + n < line.size() && space_at(line, i + n) > 0;
  };
  for (char c : {' ', '\t'})
    for (std::size_t i = line.find(c); i != NO; i = line.find(c, i + 1))
      if (changes_at(i, 1)) return true;
  for (std::size_t i = line.find("\u3000"); i != NO; i = line.find("\u3000", i + 3))
    if (changes_at(i, 3)) return true;
  return false;
}

// Appends the trimmed `line` under the leftover rules: white space after
// full-width punctuation out, runs with U+3000 squeezed.
void append_tidied(std::string& out, std::string_view line, bool squeeze) {
  if (!needs_tidying(line, squeeze)) {
    out += line;
    return;
  }
  bool after_full_width_mark = false;
  std::size_t i = 0;
  while (i < line.size()) {
    if (space_at(line, i) == 0) {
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
    for (std::size_t n; i < line.size() && (n = space_at(line, i)) > 0; i += n) {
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

}  // namespace

bool holds_plane_15(std::string_view text) {
  for (std::size_t i = text.find('\xF3'); i != NO && i + 1 < text.size(); i = text.find('\xF3', i + 1))
    if (static_cast<unsigned char>(text[i + 1]) >= 0xB0) return true;
  return false;
}

bool removes_a_span(std::string_view text, const CleaningOptions& options) {
  // Some span goes exactly when some opening mark, with the prefix after
  // it, has its closing mark later on its line: the leftmost-first scan
  // either removes that span or one that covers its opening mark.
  const std::string_view prefix = bracket_prefix(options.rule);
  for (const BracketPair& pair : bracket_pairs(options.rule)) {
    std::size_t close = 0;  // the first closing mark after an earlier search start (text.size(): none)
    bool close_known = false;
    for (std::size_t at = text.find(pair.open); at != NO;) {
      const std::size_t body = at + pair.open.size();
      if (text.compare(body, prefix.size(), prefix) != 0) {
        at = text.find(pair.open, at + 1);
        continue;
      }
      const std::size_t from = body + prefix.size();
      if (!close_known || close < from) {
        close = std::min(text.find(pair.close, from), text.size());
        close_known = true;
      }
      const std::size_t line_end = std::min(text.find('\n', from), text.size());
      if (close < line_end) return true;
      // No later opening mark of this kind on this line closes either.
      at = text.find(pair.open, line_end);
    }
  }
  return false;
}

std::vector<std::string> keep_cue_lines(std::span<const std::string_view> cleaned, bool removed,
                                        std::size_t shown_before, bool squeeze) {
  std::vector<std::string> kept(cleaned.size());
  std::size_t lines_left = 0;
  std::string* last_left = nullptr;  // the piece of the last line left
  for (std::size_t i = 0; i < cleaned.size(); ++i) {
    std::string& out = kept[i];
    LineCursor cursor(cleaned[i]);
    std::string_view line;
    while (cursor.next(line)) {
      line = trim_white_space(line);
      if (line.empty()) continue;
      // The rules change white space only: the letters are there before.
      if (removed && !has_letter_digit_or_han(line)) continue;
      if (!out.empty()) out += '\n';
      if (removed) {
        append_tidied(out, line, squeeze);
      } else {
        out += line;
      }
      ++lines_left;
      last_left = &out;
    }
  }
  if (removed && lines_left == 1 && shown_before > 1) drop_dialogue_dash(*last_left);
  return kept;
}

}  // namespace prevadel::detail
