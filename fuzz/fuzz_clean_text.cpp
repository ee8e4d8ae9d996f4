// Every UTF-8 text through clean_text with every option combination.
// The first byte chooses the options; the rest is the text. The result must
// agree byte for byte with the reference engine, and must satisfy what
// the pipeline's steps guarantee whatever the engine: valid UTF-8, empty or
// ending in exactly one LF with no white space at either end, no bracket span
// left by the remove-all rules, no mark left when a break removes them (but
// for a number's separator kept whole), no run
// of line breaks when breaking (without squeeze), no run of blanks and tabs
// and no blank before a line break when squeezing.
// With bit 7 of the first byte set the text goes through a subtitle mode
// instead (clean_subtitles): it must not fail, must give valid UTF-8, the
// transcript must satisfy the pipeline's invariants (it is one clean_text
// run), and a kept subtitle must be empty or end in exactly one LF with no
// blank line other than single ones between blocks and no white-space-only
// line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_util.h"
#include "cleaning/cleaning.h"
#include "cleaning/subtitles.h"

#include "cleaning/clean_text_reference.h"

namespace {

using prevadel_fuzz::fail;

// Bits of the first byte: 0 rule (time marks), 1 squeeze, 2 break, 3 break
// marks (sentence ends), 4 remove the marks, 5 keep numbers whole, 6 rule
// (all brackets, before bit 0); with bit 7 the text goes through a subtitle
// mode instead, bit 5 then also choosing the mode (text only, else keep the
// structure) and bit 6 the rules (WebVTT, else SRT).
prevadel::CleaningOptions options_from(uint8_t b) {
  prevadel::CleaningOptions o;
  o.rule = b & 64 ? prevadel::BracketRule::all_brackets
           : b & 1 ? prevadel::BracketRule::time_marks
                   : prevadel::BracketRule::all_spans;
  o.keep_numbers = b & 32;
  o.squeeze_blanks = b & 2;
  o.break_lines = b & 4;
  o.break_marks = b & 8 ? prevadel::BreakMarks::sentence_end : prevadel::BreakMarks::common;
  o.remove_break_marks = b & 16;
  if (b & 128) o.subtitles = b & 32 ? prevadel::SubtitleMode::text_only : prevadel::SubtitleMode::keep_structure;
  return o;
}

// A kept subtitle: blocks of lines that are not white space only, one empty
// line between blocks, one LF at the end.
void check_kept_subtitle(std::string_view r, std::string_view input) {
  if (r.empty()) return;
  if (r.back() != '\n') fail("kept subtitle does not end in LF", input);
  if (r.front() == '\n') fail("kept subtitle starts with an empty line", input);
  if (r.find("\n\n\n") != std::string_view::npos) fail("kept subtitle has two blank lines in a row", input);
  if (r.size() >= 2 && r[r.size() - 2] == '\n') fail("kept subtitle ends in a blank line", input);
  std::size_t start = 0;
  while (start < r.size()) {
    const std::size_t end = r.find('\n', start);
    const std::string_view line = r.substr(start, end - start);
    if (!line.empty() && prevadel::is_blank_line(line)) fail("kept subtitle has a white-space-only line", input);
    start = end + 1;
  }
}

bool is_mark(char32_t c, bool common) {
  switch (c) {
    case U'。': case U'！': case U'？': case U'.': case U'!': case U'?':
      return true;
    case U'，': case U'；': case U'：': case U',': case U';': case U':':
      return common;
    default:
      return false;
  }
}

void check_invariants(std::u32string_view r, const prevadel::CleaningOptions& o,
                      std::string_view input) {
  if (r.empty()) return;
  if (r.back() != U'\n') fail("result does not end in LF", input);
  if (prevadel_fuzz::is_white(r.front())) fail("result starts with white space", input);
  if (r.size() < 2 || prevadel_fuzz::is_white(r[r.size() - 2]))
    fail("result has white space before its final LF", input);

  const bool remove_all = o.rule != prevadel::BracketRule::time_marks;
  const bool four_kinds = o.rule == prevadel::BracketRule::all_brackets;
  const bool common = o.break_marks == prevadel::BreakMarks::common;
  constexpr char32_t OPENS[] = {U'[', U'【', U'(', U'（'};
  constexpr char32_t CLOSES[] = {U']', U'】', U')', U'）'};
  bool open[4] = {};  // an opening mark of the kind earlier on this line
  auto digit = [](char32_t c) { return c >= U'0' && c <= U'9'; };
  for (std::size_t i = 0; i < r.size(); ++i) {
    const char32_t c = r[i];
    const char32_t next = i + 1 < r.size() ? r[i + 1] : 0;
    const char32_t before = i > 0 ? r[i - 1] : 0;
    if (c == U'\n') open[0] = open[1] = open[2] = open[3] = false;
    for (int k = 0; k < (four_kinds ? 4 : 1); ++k) {
      if (c == OPENS[k]) open[k] = true;
      if (remove_all && c == CLOSES[k] && open[k]) fail("a bracket span survived the remove-all rule", input);
    }
    const bool number_kept = o.keep_numbers && (c == U'.' || c == U',' || c == U':') && digit(before) && digit(next);
    if (o.break_lines && o.remove_break_marks && is_mark(c, common) && !number_kept)
      fail("a mark survived the break", input);
    if (o.break_lines && !o.squeeze_blanks && c == U'\n' && next == U'\n')
      fail("a run of line breaks survived the collapse", input);
    if (o.squeeze_blanks && (c == U' ' || c == U'\t') && (next == U' ' || next == U'\t'))
      fail("a run of blanks and tabs survived the squeeze", input);
    if (o.squeeze_blanks && c == U' ' && next == U'\n') fail("a blank before a line break survived", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const prevadel::CleaningOptions options = options_from(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (!prevadel_fuzz::is_valid_utf8(text)) return 0;

  if (options.subtitles != prevadel::SubtitleMode::plain) {
    const prevadel::SubtitleFormat format =
        data[0] & 64 ? prevadel::SubtitleFormat::webvtt : prevadel::SubtitleFormat::srt;
    const std::string r = prevadel::clean_subtitles(text, format, options);
    const auto r_cps = prevadel_fuzz::decode_utf8(r);
    if (!r_cps) fail("subtitle result is not valid UTF-8", text);
    if (options.subtitles == prevadel::SubtitleMode::text_only) {
      check_invariants(*r_cps, options, text);
    } else {
      check_kept_subtitle(r, text);
    }
    // Detection never fails and names one of the three.
    (void)prevadel::detect_subtitle_format(text);
    return 0;
  }

  const std::string result = prevadel::clean_text(text, options);
  const auto cps = prevadel_fuzz::decode_utf8(result);
  if (!cps) fail("result is not valid UTF-8", text);
  check_invariants(*cps, options, text);

  const std::string reference = prevadel::clean_text_reference(text, options);
  if (reference != result) fail("the engines disagree", text);
  return 0;
}
