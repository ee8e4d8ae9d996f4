// preview_cleaning: the bracket spans and the break points of a text in one
// left-to-right pass over its code points, the steps' rules read as positions.
#include "cleaning/cleaning_preview.h"

#include <array>
#include <string>

#include "cleaning/cleaning.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace prevadel {

namespace {

class PreviewScanner {
 public:
  PreviewScanner(std::string_view text, const CleaningOptions& options)
      : text_(text),
        prefix_(bracket_prefix(options.rule)),
        pairs_(bracket_pairs(options.rule)),
        marks_(break_marks(options.break_marks)),
        break_(options.break_lines),
        keep_numbers_(options.keep_numbers) {
    fail_from_.fill(0);
    fail_until_.fill(0);
    // The first bytes of the opening marks, and while breaking of the marks:
    // every other byte is passed over with one table look-up.
    for (const BracketPair& pair : pairs_) first_byte_[static_cast<unsigned char>(pair.open[0])] = OPENS;
    if (break_) {
      for (char32_t c : marks_) {
        std::string mark;
        unicode::append(mark, c);
        first_byte_[static_cast<unsigned char>(mark[0])] |= MARK;
      }
    }
  }

  CleaningPreview run() {
    CleaningPreview out;
    std::size_t i = 0;
    const std::size_t n = text_.size();
    while (i < n) {
      const unsigned char b = static_cast<unsigned char>(text_[i]);
      const unsigned char kind = first_byte_[b];
      if (kind == 0) {
        previous_ = b;  // only ever compared with ASCII digits
        ++i;
        continue;
      }
      if (kind & OPENS) {
        if (const std::size_t end = span_end(i)) {
          out.removed.push_back({i, end});
          i = end;
          continue;
        }
      }
      if (kind & MARK) {
        char32_t c;
        decode_at(i, c);
        if (is_mark(c)) {
          i = break_at(i, out);
          continue;
        }
      }
      previous_ = b;
      ++i;
    }
    return out;
  }

 private:
  // The run of marks at `i` and the white space after it: records the break
  // (and the spans inside) unless it is a number's separator kept whole.
  // Returns where the scan goes on.
  std::size_t break_at(std::size_t i, CleaningPreview& out) {
    // The spans inside go straight to `out`; taken back for a number's mark.
    std::vector<ByteRange>& spans = out.removed;
    const std::size_t spans_before = spans.size();
    std::size_t j = i;
    std::size_t marks = 0;
    std::size_t marks_end = i;
    char32_t first = 0;
    char32_t last = 0;
    for (;;) {
      if (j < text_.size()) {
        if (const std::size_t end = span_end(j)) {
          spans.push_back({j, end});
          j = end;
          continue;
        }
        char32_t c;
        const std::size_t len = decode_at(j, c);
        if (is_mark(c)) {
          if (marks++ == 0) first = c;
          last = c;
          j += len;
          marks_end = j;
          continue;
        }
      }
      break;
    }
    if (keep_numbers_ && marks == 1 && (first == U'.' || first == U',' || first == U':') && is_digit(previous_) &&
        j < text_.size() && is_digit(static_cast<unsigned char>(text_[j]))) {
      previous_ = first;
      spans.resize(spans_before);
      return i + 1;  // the spans after it are found again by the main scan
    }
    previous_ = last;
    std::size_t k = j;
    while (k < text_.size()) {
      if (const std::size_t end = span_end(k)) {
        spans.push_back({k, end});
        k = end;
        continue;
      }
      char32_t c;
      const std::size_t len = decode_at(k, c);
      if (!is_white_space(c)) break;
      previous_ = c;
      k += len;
    }
    out.breaks.push_back({i, marks_end, k});
    return k;
  }

  // The end of the span of the rule that starts at byte `at`, or 0.
  std::size_t span_end(std::size_t at) {
    for (std::size_t kind = 0; kind < pairs_.size(); ++kind) {
      const BracketPair& pair = pairs_[kind];
      if (text_.compare(at, pair.open.size(), pair.open) != 0) continue;
      if (at >= fail_from_[kind] && at < fail_until_[kind]) return 0;
      std::size_t q = at + pair.open.size();
      if (text_.compare(q, prefix_.size(), prefix_) != 0) return 0;
      q += prefix_.size();
      for (; q < text_.size() && text_[q] != '\n'; ++q)
        if (text_.compare(q, pair.close.size(), pair.close) == 0) return q + pair.close.size();
      // No opening mark of this kind from here to the line's end has its
      // span. (Spans before it may be asked for again after a number's mark.)
      fail_from_[kind] = at;
      fail_until_[kind] = q;
      return 0;
    }
    return 0;
  }

  std::size_t decode_at(std::size_t i, char32_t& c) const {
    const unsigned char* p = unicode::bytes(text_) + i;
    return unicode::decode(p, unicode::bytes(text_) + text_.size(), c);
  }

  bool is_mark(char32_t c) const { return marks_.find(c) != std::u32string_view::npos; }
  static bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

  std::string_view text_;
  std::string_view prefix_;
  std::span<const BracketPair> pairs_;
  std::u32string_view marks_;
  bool break_;
  bool keep_numbers_;
  char32_t previous_ = 0;  // the last character (or byte) kept by step 1 before the scan
  static constexpr unsigned char OPENS = 1, MARK = 2;
  std::array<unsigned char, 256> first_byte_{};
  std::array<std::size_t, 4> fail_from_;
  std::array<std::size_t, 4> fail_until_;
};

}  // namespace

CleaningPreview preview_cleaning(std::string_view text, const CleaningOptions& options) {
  return PreviewScanner(text, options).run();
}

}  // namespace prevadel
