// Hand-written matchers of the line patterns in subtitle_lines.h.
#include "cleaning/subtitle_lines.h"

#include <algorithm>
#include <limits>

#include "unicode/white_space.h"

namespace prevadel {

namespace {

constexpr std::size_t NO = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// The length of the run of ASCII digits at `at`.
std::size_t digit_run(std::string_view s, std::size_t at) {
  std::size_t n = 0;
  while (at + n < s.size() && is_digit(s[at + n])) ++n;
  return n;
}

// The value of the `n` digits at `at`, saturating at INT64_MAX.
std::int64_t digits_value(std::string_view s, std::size_t at, std::size_t n) {
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const int d = s[at + k] - '0';
    if (v > (MAX - d) / 10) return MAX;
    v = v * 10 + d;
  }
  return v;
}

// a * m + b, saturating at INT64_MAX (all three are never negative).
std::int64_t scaled_sum(std::int64_t a, std::int64_t m, std::int64_t b) {
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  if (a > (MAX - b) / m) return MAX;
  return a * m + b;
}

// Matches "(\d+:)?\d{1,2}:\d{2}[.,]\d{1,3}" at `at`, the fraction's digit run
// ending there, and stores its time in `ms`. Returns the end of the match, or
// npos. Every digit run of the pattern is followed by a fixed non-digit, so
// each run is taken whole.
std::size_t match_timestamp(std::string_view s, std::size_t at, std::int64_t& ms) {
  const std::size_t a = digit_run(s, at);
  if (a == 0 || at + a >= s.size() || s[at + a] != ':') return NO;
  std::size_t i = at + a + 1;
  const std::size_t b = digit_run(s, i);
  std::int64_t hours = 0, minutes = 0, seconds = 0;
  if (i + b < s.size() && s[i + b] == ':') {
    // With hours: a = hours, b = minutes (1 or 2 digits), then 2 seconds digits.
    if (b < 1 || b > 2) return NO;
    const std::size_t c = digit_run(s, i + b + 1);
    if (c != 2) return NO;
    hours = digits_value(s, at, a);
    minutes = digits_value(s, i, b);
    seconds = digits_value(s, i + b + 1, c);
    i += b + 1 + c;
  } else {
    // Without hours: a = minutes (1 or 2 digits), b = seconds (2 digits).
    if (a > 2 || b != 2) return NO;
    minutes = digits_value(s, at, a);
    seconds = digits_value(s, i, b);
    i += b;
  }
  if (i >= s.size() || (s[i] != '.' && s[i] != ',')) return NO;
  ++i;
  const std::size_t f = digit_run(s, i);
  if (f < 1 || f > 3) return NO;
  std::int64_t fraction = digits_value(s, i, f);
  for (std::size_t k = f; k < 3; ++k) fraction *= 10;
  ms = scaled_sum(scaled_sum(scaled_sum(hours, 60, minutes), 60, seconds), 1000, fraction);
  return i + f;
}

std::size_t skip_blanks_and_tabs(std::string_view s, std::size_t i) {
  while (i < s.size() && is_blank_or_tab(s[i])) ++i;
  return i;
}

// The WEBVTT_ENTITIES row whose name starts at `at`, or null.
const EntityRow* entity_at(std::string_view s, std::size_t at) {
  if (s[at] != '&') return nullptr;
  for (const EntityRow& row : WEBVTT_ENTITIES)
    if (s.substr(at).starts_with(row.name)) return &row;
  return nullptr;
}

}  // namespace

bool is_blank_line(std::string_view line) { return trim_white_space(line).empty(); }

std::optional<SubtitleTiming> parse_timing_line(std::string_view line) {
  const std::size_t start = skip_blanks_and_tabs(line, 0);
  if (start >= line.size() || !is_digit(line[start])) return std::nullopt;  // most lines, at once
  SubtitleTiming timing;
  std::size_t i = match_timestamp(line, start, timing.start_ms);
  if (i == NO) return std::nullopt;
  timing.start = line.substr(start, i - start);
  i = skip_blanks_and_tabs(line, i);
  if (line.substr(i, 3) != "-->") return std::nullopt;
  const std::size_t end = skip_blanks_and_tabs(line, i + 3);
  i = match_timestamp(line, end, timing.end_ms);
  if (i == NO || (i < line.size() && !is_blank_or_tab(line[i]))) return std::nullopt;
  timing.end = line.substr(end, i - end);
  timing.line = trim_white_space(line);
  timing.settings = trim_white_space(line.substr(i));
  return timing;
}

bool is_time_code_line(std::string_view line) { return parse_timing_line(line).has_value(); }

std::size_t next_markup_start(std::string_view s, std::size_t from, bool entities) {
  // One memchr a character (find_first_of calls one for every character of
  // the text); npos is the largest.
  std::size_t at = std::min(s.find('<', from), s.find('{', from));
  if (entities) at = std::min(at, s.find('&', from));
  return at;
}

std::size_t markup_tag_end(std::string_view s, std::size_t at) {
  if (s[at] == '<') {
    // </?[A-Za-z][^<>\n]*>
    std::size_t i = at + 1;
    if (i < s.size() && s[i] == '/') ++i;
    if (i < s.size() && is_ascii_letter(s[i])) {
      ++i;
      while (i < s.size() && s[i] != '<' && s[i] != '>' && s[i] != '\n') ++i;
      if (i < s.size() && s[i] == '>') return i + 1;
    }
    // <\d{1,2}(:\d{2}){1,2}[.,]\d{3}>
    i = at + 1;
    const std::size_t h = digit_run(s, i);
    if (h < 1 || h > 2) return NO;
    i += h;
    int groups = 0;
    while (groups < 2 && i < s.size() && s[i] == ':' && digit_run(s, i + 1) == 2) {
      i += 3;
      ++groups;
    }
    if (groups == 0 || i >= s.size() || (s[i] != '.' && s[i] != ',')) return NO;
    ++i;
    if (digit_run(s, i) != 3) return NO;
    i += 3;
    return i < s.size() && s[i] == '>' ? i + 1 : NO;
  }
  if (s[at] == '{' && at + 1 < s.size() && s[at + 1] == '\\') {
    // \{\\[^{}\n]*\}
    std::size_t i = at + 2;
    while (i < s.size() && s[i] != '{' && s[i] != '}' && s[i] != '\n') ++i;
    return i < s.size() && s[i] == '}' ? i + 1 : NO;
  }
  return NO;
}

std::size_t webvtt_entity_end(std::string_view s, std::size_t at) {
  const EntityRow* row = entity_at(s, at);
  return row ? at + row->name.size() : NO;
}

std::string remove_markup_tags(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t from = 0;  // the text not copied yet
  std::size_t i = next_markup_start(line, 0, false);
  while (i != NO) {
    const std::size_t end = markup_tag_end(line, i);
    if (end != NO) {
      out.append(line, from, i - from);
      from = i = end;
    } else {
      ++i;
    }
    i = next_markup_start(line, i, false);
  }
  out.append(line, from);
  return out;
}

std::string decode_webvtt_entities(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    if (const EntityRow* row = entity_at(line, i)) {
      out += row->text;
      i += row->name.size();
    } else {
      out += line[i++];
    }
  }
  return out;
}

}  // namespace prevadel
