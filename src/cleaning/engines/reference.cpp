// The reference engine: one function per step, each scanning the whole text from
// left to right and replacing every match, matches never overlapping.
#include "cleaning/clean_text_reference.h"

#include <span>
#include <vector>

#include "cleaning/cleaning.h"

#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace prevadel {

namespace {

using unicode::bytes;
using unicode::INVALID_BYTE;

std::u32string to_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  const unsigned char* p = bytes(text);
  const unsigned char* end = p + text.size();
  while (p < end) {
    char32_t c;
    p += unicode::decode(p, end, c);
    out += c == INVALID_BYTE ? U'\uFFFD' : c;
  }
  return out;
}

std::string to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) unicode::append(out, c);
  return out;
}

// A bracket kind as code points.
struct Pair {
  char32_t open;
  char32_t close;
};

std::vector<Pair> to_pairs(std::span<const BracketPair> pairs) {
  std::vector<Pair> out;
  for (const BracketPair& p : pairs) out.push_back({to_code_points(p.open)[0], to_code_points(p.close)[0]});
  return out;
}

// The end of the match of open + prefix + "[^close\n]*" + close at `at` for
// the first pair whose opening mark is s[at], or npos.
std::size_t bracket_match_end(const std::u32string& s, std::size_t at, const std::u32string& prefix,
                              const std::vector<Pair>& pairs) {
  for (const Pair& pair : pairs) {
    if (s[at] != pair.open) continue;
    std::size_t i = at + 1;
    if (s.compare(i, prefix.size(), prefix) != 0) return std::u32string::npos;
    i += prefix.size();
    while (i < s.size() && s[i] != pair.close && s[i] != U'\n') ++i;
    return i < s.size() && s[i] == pair.close ? i + 1 : std::u32string::npos;
  }
  return std::u32string::npos;
}

// Step 1: every bracket span of the rule is replaced by nothing.
std::u32string remove_bracket_spans(const std::u32string& s, BracketRule rule) {
  const std::u32string prefix = to_code_points(bracket_prefix(rule));
  const std::vector<Pair> pairs = to_pairs(bracket_pairs(rule));
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t end = bracket_match_end(s, i, prefix, pairs);
    if (end != std::u32string::npos) {
      i = end;
    } else {
      out += s[i++];
    }
  }
  return out;
}

bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

// Step 2.1: every run of marks with all the white space after it becomes one
// LF, or the run of marks followed by one LF. With `keep_numbers`, a run that
// is one ".", "," or ":" with an ASCII digit right before and right after it
// stays as it is.
std::u32string break_after_punctuation(const std::u32string& s, std::u32string_view marks,
                                       bool remove_punct, bool keep_numbers) {
  auto is_mark = [&](char32_t c) { return marks.find(c) != std::u32string_view::npos; };
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!is_mark(s[i])) {
      out += s[i++];
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && is_mark(s[j])) ++j;
    const bool inside_number = j == i + 1 && (s[i] == U'.' || s[i] == U',' || s[i] == U':') && i > 0 &&
                               is_ascii_digit(s[i - 1]) && j < s.size() && is_ascii_digit(s[j]);
    if (keep_numbers && inside_number) {
      out += s[i++];
      continue;
    }
    const std::u32string group1 = s.substr(i, j - i);
    while (j < s.size() && is_white_space(s[j])) ++j;
    if (!remove_punct) out += group1;
    out += U'\n';
    i = j;
  }
  return out;
}

// Replaces every run of at least `min_run` characters for which `in_run`
// holds by what `replace` makes of that run.
template <typename InRun, typename Replace>
std::u32string replace_runs(const std::u32string& s, std::size_t min_run, InRun in_run,
                            Replace replace) {
  std::u32string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (!in_run(s[i])) {
      out += s[i++];
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && in_run(s[j])) ++j;
    if (j - i >= min_run) {
      out += replace(i, j);
    } else {
      out.append(s, i, j - i);
    }
    i = j;
  }
  return out;
}

// Step 2.2: "\n{2,}" becomes one LF.
std::u32string collapse_line_breaks(const std::u32string& s) {
  return replace_runs(s, 2, [](char32_t c) { return c == U'\n'; },
                      [](std::size_t, std::size_t) { return std::u32string(U"\n"); });
}

// Step 3.1: "[ \t]{2,}" becomes one blank.
std::u32string squeeze_blanks_and_tabs(const std::u32string& s) {
  return replace_runs(s, 2, [](char32_t c) { return c == U' ' || c == U'\t'; },
                      [](std::size_t, std::size_t) { return std::u32string(U" "); });
}

// Step 3.2: " +\n" becomes one LF.
std::u32string drop_blanks_before_line_breaks(const std::u32string& s) {
  return replace_runs(s, 1, [](char32_t c) { return c == U' '; },
                      [&s](std::size_t i, std::size_t j) {
                        return j < s.size() && s[j] == U'\n' ? std::u32string()
                                                             : s.substr(i, j - i);
                      });
}

// Step 4: white space off both ends; what is left gets one final LF.
std::u32string trim_and_terminate(const std::u32string& s) {
  std::size_t begin = 0;
  std::size_t end = s.size();
  while (begin < end && is_white_space(s[begin])) ++begin;
  while (end > begin && is_white_space(s[end - 1])) --end;
  if (begin == end) return {};
  return s.substr(begin, end - begin) + U'\n';
}

}  // namespace

std::string clean_text_reference(std::string_view text, const CleaningOptions& options) {
  std::u32string s = to_code_points(text);
  s = remove_bracket_spans(s, options.rule);
  if (options.break_lines) {
    s = break_after_punctuation(s, break_marks(options.break_marks), options.remove_break_marks,
                                options.keep_numbers);
    s = collapse_line_breaks(s);
  }
  if (options.squeeze_blanks) {
    s = squeeze_blanks_and_tabs(s);
    s = drop_blanks_before_line_breaks(s);
  }
  return to_utf8(trim_and_terminate(s));
}

}  // namespace prevadel
