// The subtitle modes on generated files of every shape (blank lines between
// cues or none, numbers and identifiers or none, headers followed directly
// by a cue, text that cleaning turns into arrows, time codes, dashes and
// empty lines) under generated options: what each mode promises of its
// output, checked by reading the output back with the format's parser.
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cleaning/cleaning_preview.h"
#include "cleaning/cue_cleaning.h"
#include "cleaning/cue_leftovers.h"
#include "cleaning/subtitle_document.h"
#include "cleaning/subtitles.h"
#include "cleaning/transcript.h"
#include "unicode/white_space.h"

namespace prevadel {
namespace {

template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& from) {
  return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
}

bool chance(std::mt19937& rng, double p) { return std::bernoulli_distribution(p)(rng); }

std::string generated_timing(std::mt19937& rng, SubtitleFormat format) {
  std::uniform_int_distribution<int> n(0, 59);
  const char separator = format == SubtitleFormat::srt ? ',' : '.';
  std::string line = pick<std::string>(rng, {"", " ", "\t"});
  for (int side = 0; side < 2; ++side) {
    if (side == 1) line += pick<std::string>(rng, {" --> ", "-->", " \t-->  "});
    line += "00:" + std::to_string(10 + n(rng) % 50) + ":" + std::to_string(10 + n(rng) % 50) + separator +
            std::to_string(100 + n(rng));
  }
  if (format == SubtitleFormat::webvtt && chance(rng, 0.3)) line += " align:start line:0";
  return line + pick<std::string>(rng, {"", " ", "\t "});
}

// Text lines as cues hold them, and shapes that cleaning changes: spans that
// leave arrows, time codes, lone dashes, nothing or punctuation.
const std::vector<std::string> TEXT_LINES = {
    "Hello, world.", "[music]", "[music] Hello", "- [笑]", "- 你好", "A -[sfx]-> B", "-[x]->", "--[x]>",
    "[x]00:00:05,000 --> 00:00:06,000", "[x]0:05.0 -->[y] 0:06.0", "<i>[x]</i>", "<i>Hi</i>", "Tom &amp; Jerry",
    "♪ [la] ♪", "李四：[笑] 好啊", "你好\u3000[笑]\u3000再见", "（笑）", "【音乐】", "1", "42", "NOTE", "WEBVTT",
    "x --> y", "-->", "  padded  ", "是吗？是的！", "3.5, 10:30",
};

struct Generated {
  std::string text;
  SubtitleFormat format;
};

// A file of up to `max_cues` cues, with its header when `header`.
Generated generated_file(std::mt19937& rng, int max_cues = 8, bool header = true) {
  const SubtitleFormat format = chance(rng, 0.5) ? SubtitleFormat::srt : SubtitleFormat::webvtt;
  std::string text;
  if (format == SubtitleFormat::webvtt && header) {
    text += pick<std::string>(rng, {"WEBVTT\n", "WEBVTT - title\nKind: captions\n"});
    if (chance(rng, 0.6)) text += "\n";
    if (chance(rng, 0.2)) text += "NOTE a [note]\n\n";
  }
  const int cues = std::uniform_int_distribution<int>(0, max_cues)(rng);
  for (int cue = 1; cue <= cues; ++cue) {
    if (chance(rng, 0.5)) text += format == SubtitleFormat::srt || chance(rng, 0.5) ? std::to_string(cue) + "\n"
                                                                                    : "cue-" + std::to_string(cue) + "\n";
    text += generated_timing(rng, format) + "\n";
    for (int n = std::uniform_int_distribution<int>(0, 3)(rng); n > 0; --n) text += pick(rng, TEXT_LINES) + "\n";
    text += pick<std::string>(rng, {"\n", "\n", "", " \t\n", "\n\n"});
  }
  if (chance(rng, 0.2)) text += "trailing [text]\n";
  return {text, format};
}

CleaningOptions generated_options(std::mt19937& rng, SubtitleMode mode) {
  CleaningOptions o;
  o.rule = pick<BracketRule>(rng, {BracketRule::all_spans, BracketRule::time_marks, BracketRule::all_brackets});
  o.squeeze_blanks = chance(rng, 0.5);
  o.break_lines = chance(rng, 0.5);
  o.break_marks = chance(rng, 0.5) ? BreakMarks::common : BreakMarks::sentence_end;
  o.remove_break_marks = chance(rng, 0.5);
  o.keep_numbers = chance(rng, 0.5);
  o.subtitles = mode;
  return o;
}

std::vector<const SubtitleCue*> cues_of(const SubtitleDocument& document) {
  std::vector<const SubtitleCue*> cues;
  for (const SubtitlePart& part : document.parts)
    if (const SubtitleCue* cue = std::get_if<SubtitleCue>(&part)) cues.push_back(cue);
  return cues;
}

// Kept output read back: the cues kept, in order, a subsequence of the
// input's (same timing line and, in WebVTT, the same identifier), numbered
// from 1 in SRT; each cue's text lines present, trimmed, never blank, never
// holding "-->"; the WebVTT header as it was.
void check_kept(const Generated& input, const std::string& output) {
  const SubtitleDocument before = parse_subtitle(input.text, input.format);
  const SubtitleDocument after = parse_subtitle(output, input.format);
  const std::vector<const SubtitleCue*> cues_before = cues_of(before);
  const std::vector<const SubtitleCue*> cues_after = cues_of(after);
  ASSERT_LE(cues_after.size(), cues_before.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < cues_after.size(); ++i) {
    const SubtitleCue& cue = *cues_after[i];
    while (next < cues_before.size() && (cues_before[next]->timing.line != cue.timing.line ||
                                         (input.format == SubtitleFormat::webvtt &&
                                          cues_before[next]->identifier != cue.identifier)))
      ++next;
    ASSERT_LT(next, cues_before.size()) << "cue " << i << " is none of the input's, in order";
    ++next;
    if (input.format == SubtitleFormat::srt) {
      EXPECT_EQ(cue.identifier, std::to_string(i + 1));
    }
    ASSERT_FALSE(cue.text.empty());
    EXPECT_EQ(cue.text.find("-->"), std::string::npos) << cue.text;
    LineCursor lines(cue.text);
    std::string_view line;
    while (lines.next(line)) {
      EXPECT_FALSE(is_blank_line(line));
      EXPECT_EQ(line, trim_white_space(line));
    }
  }
  if (input.format == SubtitleFormat::webvtt && !before.parts.empty()) {
    const auto* header = std::get_if<SubtitleBlock>(&before.parts.front());
    ASSERT_FALSE(after.parts.empty());
    EXPECT_EQ(header->text, std::get<SubtitleBlock>(after.parts.front()).text);
  }
}

// A transcript: lines trimmed, never empty; without breaking (an entry is
// then one line) never the line before again.
void check_transcript(const std::string& output, const CleaningOptions& options) {
  if (output.empty()) return;
  ASSERT_EQ(output.back(), '\n');
  LineCursor lines(output);
  std::string_view line, previous;
  while (lines.next(line)) {
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line, trim_white_space(line));
    if (!options.break_lines) {
      EXPECT_NE(line, previous);
    }
    previous = line;
  }
}

// Whether a cue lost a span decides the leftover rules: the quick answer
// agrees with the spans the preview lists, for every rule.
TEST(SubtitleModesOnGeneratedFiles, SpanCheckAgreesWithThePreview) {
  const std::vector<std::string> pieces = {"[", "]", "(", ")", "【", "】", "（", "）", "...", ".", "\n", "a", " "};
  std::mt19937 rng(31);
  int removed = 0;
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int n = std::uniform_int_distribution<int>(0, 12)(rng); n > 0; --n) text += pick(rng, pieces);
    CleaningOptions options;
    options.break_lines = false;
    for (BracketRule rule : {BracketRule::all_spans, BracketRule::time_marks, BracketRule::all_brackets}) {
      options.rule = rule;
      const bool expected = !preview_cleaning(text, options).removed.empty();
      removed += expected;
      ASSERT_EQ(detail::removes_a_span(text, options), expected) << static_cast<int>(rule) << " \"" << text << "\"";
    }
  }
  EXPECT_GT(removed, 1000) << "the generator should reach spans";
}

TEST(SubtitleModesOnGeneratedFiles, WhatEachModePromises) {
  std::mt19937 rng(23);
  for (int i = 0; i < 4000; ++i) {
    const Generated input = generated_file(rng);
    SCOPED_TRACE(input.text);
    check_kept(input, clean_subtitles(input.text, input.format, generated_options(rng, SubtitleMode::keep_structure)));
    const CleaningOptions options = generated_options(rng, SubtitleMode::text_only);
    const std::string transcript = clean_subtitles(input.text, input.format, options);
    check_transcript(transcript, options);
    // A line of plane 15 makes the transcript clean line by line instead of
    // in one run: the same entries, and that line's.
    EXPECT_EQ(clean_subtitles(input.text + "\n\n\U000F0001\n", input.format, options), transcript + "\U000F0001\n");
    if (HasFailure()) return;
  }
}

// The modes go through a large file a piece at a time: the result is the
// whole document's, cleaned part by part and written (or transcribed) in one.
TEST(SubtitleModesOnGeneratedFiles, LargeFilesCleanAsOneDocument) {
  std::mt19937 rng(37);
  for (SubtitleFormat format : {SubtitleFormat::srt, SubtitleFormat::webvtt}) {
    Generated input{format == SubtitleFormat::webvtt ? "WEBVTT\n" : "", format};
    while (input.text.size() < 300000) {
      Generated more = generated_file(rng, 40, false);
      input.text += more.text;
    }
    for (SubtitleMode mode : {SubtitleMode::keep_structure, SubtitleMode::text_only}) {
      SCOPED_TRACE(static_cast<int>(mode) * 10 + static_cast<int>(format));
      const CleaningOptions options = generated_options(rng, mode);
      SubtitleDocument document = parse_subtitle(input.text, format);
      std::string expected;
      if (mode == SubtitleMode::text_only) {
        TranscriptBuilder transcript(options);
        transcript.add(document);
        expected = transcript.take();
      } else {
        std::erase_if(document.parts, [&](SubtitlePart& part) { return !clean_kept_part(part, format, options); });
        expected = write_subtitle(document);
      }
      EXPECT_EQ(clean_subtitles(input.text, format, options), expected);
    }
  }
}

}  // namespace
}  // namespace prevadel
