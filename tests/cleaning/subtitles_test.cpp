// The subtitle layer: its matchers against the documented patterns (run by
// std::regex here, on generated lines), format detection, and the two
// subtitle modes as tables of {input, format, options, expected} rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/cleaning.h"
#include "cleaning/subtitles.h"
#include "unicode/white_space.h"

namespace prevadel {
namespace {

// ---------------------------------------------------------------- matchers

TEST(SubtitlePatterns, DocumentedTexts) {
  // The pattern's text is pinned character by character, so a changed pattern has to be changed
  // here too. Hours are optional and of any length, minutes have one or two digits, seconds
  // exactly two, and anything after the second time must be set off by a blank or tab.
  EXPECT_EQ(TIME_CODE_LINE_PATTERN,
            R"(^[ \t]*(\d+:)?\d{1,2}:\d{2}[.,]\d{1,3}[ \t]*-->[ \t]*(\d+:)?\d{1,2}:\d{2}[.,]\d{1,3}([ \t].*)?$)");
  // A letter has to follow "<" or "</" at once, which is why "a < b > c" in the rows further down
  // is left alone.
  EXPECT_EQ(MARKUP_TAG_PATTERNS[0], R"(</?[A-Za-z][^<>\n]*>)");
  // A timestamp tag needs exactly three digits after the point or comma: <00:00:01.500> is a tag,
  // <1:02.50> stays text.
  EXPECT_EQ(MARKUP_TAG_PATTERNS[1], R"(<\d{1,2}(:\d{2}){1,2}[.,]\d{3}>)");
  // The backslash must follow the brace directly, so "{\\an8}" is removed and "{an8}" is not.
  EXPECT_EQ(MARKUP_TAG_PATTERNS[2], R"(\{\\[^{}\n]*\})");
}

// Lines made of pieces that come close to the patterns, so that both
// matches and near misses are common.
std::string generated_line(std::mt19937& rng, const std::vector<std::string_view>& pieces) {
  // Both bounds of uniform_int_distribution are inclusive, hence size() - 1. An empty list of
  // pieces would make that wrap round to a huge index, so callers must pass at least one piece. A
  // count of 0 gives the empty line, which is a case worth testing too.
  std::uniform_int_distribution<std::size_t> count(0, 14), pick(0, pieces.size() - 1);
  std::string line;
  for (std::size_t n = count(rng); n > 0; --n) line += pieces[pick(rng)];
  return line;
}

TEST(SubtitlePatterns, TimeCodeMatcherAgreesWithThePattern) {
  // std::regex has no constructor from a string_view, so the pattern is copied into a string
  // first.
  const std::regex pattern{std::string(TIME_CODE_LINE_PATTERN)};
  // Whole times and a spaced arrow are among the pieces because single digits and colons would
  // seldom line up into a full time code line. Three draws, "00:00:01,000", " --> " and "00:02.5",
  // already make a match.
  const std::vector<std::string_view> pieces = {"0",  "12", "123", "1234", ":", ".", ",",    "-->", "->",
                                                " ",  "\t", "x",   "日",   "-", ">", "00:00:01,000",
                                                "00:02.5", " --> "};
  // The seed fixes the engine's numbers, but the standard leaves it to each library how a
  // distribution maps them. The lines can therefore differ between platforms, and the test checks
  // a lower bound instead of an exact number of matches.
  std::mt19937 rng(13);
  int matched = 0;
  for (int i = 0; i < 60000; ++i) {
    const std::string line = generated_line(rng, pieces);
    const bool expected = std::regex_match(line, pattern);
    matched += expected;
    // ASSERT ends the test at the first line on which the two disagree, where EXPECT could report
    // thousands of them.
    ASSERT_EQ(is_time_code_line(line), expected) << "line \"" << line << "\"";
  }
  // Without this bound the loop could pass by comparing nothing but lines that both sides reject.
  EXPECT_GT(matched, 30) << "the generator should reach matching lines";
}

TEST(SubtitlePatterns, TagRemovalAgreesWithThePatterns) {
  // Joining the three patterns into one gives a single pass from left to right, so text that
  // closes up after a removal is not searched again: "<<i>>" becomes "<>". Their order does not
  // matter, since what follows the opening character, or that character itself, differs between
  // them and no two can match at the same place.
  const std::regex tags{std::string(MARKUP_TAG_PATTERNS[0]) + "|" + std::string(MARKUP_TAG_PATTERNS[1]) + "|" +
                        std::string(MARKUP_TAG_PATTERNS[2])};
  const std::vector<std::string_view> pieces = {"<", "</", ">", "i", "c.yellow", " ", "v Bob", "00", ":", "12",
                                                ".", ",", "500", "{", "}", "\\", "an8", "a", "日", "=\"red\""};
  std::mt19937 rng(31);
  int changed = 0;
  for (int i = 0; i < 60000; ++i) {
    const std::string line = generated_line(rng, pieces);
    const std::string expected = std::regex_replace(line, tags, "");
    // Counts the lines that lost something, so that the bound after the loop shows that tags were
    // really formed and removed.
    changed += expected != line;
    ASSERT_EQ(remove_markup_tags(line), expected) << "line \"" << line << "\"";
  }
  EXPECT_GT(changed, 300);
}

// The rows sit on both sides of each limit. "100:00:01,000" passes because hours may have any
// number of digits, while in "123:45,000" the first number can only be minutes, which have at most
// two. An ideographic space (U+3000) before the arrow does not count as a blank.
TEST(SubtitlePatterns, TimeCodeLines) {
  struct Row {
    const char* line;
    bool time_code;
  } rows[] = {
      {"00:00:01,000 --> 00:00:02,000", true},
      {"  00:00:01.5-->00:00:02.25", true},
      {"0:01.000 --> 0:02.000", true},
      {"100:00:01,000 --> 100:00:02,000", true},
      {"00:00:01.000 --> 00:00:02.000 align:start position:10%", true},
      {"00:00:01,000 --> 00:00:02,000 ", true},
      {"00:00:01,000 --> 00:00:02,000x", false},
      {"00:00:01,0000 --> 00:00:02,000", false},
      {"00:00:1,000 --> 00:00:02,000", false},
      {"123:45,000 --> 00:01,000", false},
      {"00:00:01 --> 00:00:02", false},
      {"00:00:01,000 -> 00:00:02,000", false},
      {"00:00:01,000\u3000--> 00:00:02,000", false},
      {"", false},
  };
  for (const Row& row : rows) EXPECT_EQ(is_time_code_line(row.line), row.time_code) << row.line;
}

// The digits after the point are a decimal fraction, not a count of milliseconds: ".5" is 500 and
// ".05" is 50. So 1:02:03.5 is 3600000 + 120000 + 3000 + 500 = 3723500. Seconds above 59 are taken
// as they stand (00:99.000 is 99000), and an end before its start is accepted.
TEST(SubtitlePatterns, TimesOfTimeCodeLines) {
  // A time too large for 64 bits of milliseconds is held at this value instead of wrapping round,
  // as the row with twenty digits of hours shows; its text in start is still complete.
  constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
  struct Row {
    const char* line;
    const char* start;
    const char* end;
    // Settings are trimmed at both ends only; the two blanks inside "align:start  line:0" stay.
    const char* settings;
    std::int64_t start_ms;
    std::int64_t end_ms;
  } rows[] = {
      {"00:00:01,000 --> 00:00:02,500", "00:00:01,000", "00:00:02,500", "", 1000, 2500},
      {" \t1:02:03.5-->0:00.05 ", "1:02:03.5", "0:00.05", "", 3723500, 50},
      {"00:01.000 --> 00:02.000 align:start  line:0 ", "00:01.000", "00:02.000", "align:start  line:0", 1000, 2000},
      {"00:99.000 --> 100:00:00,000", "00:99.000", "100:00:00,000", "", 99000, 360000000},
      {"99999999999999999999:00:00,000 --> 00:00,001", "99999999999999999999:00:00,000", "00:00,001", "", MAX, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const std::optional<SubtitleTiming> timing = parse_timing_line(row.line);
    // The optional is dereferenced below, so the test has to stop here if the line was not parsed.
    ASSERT_TRUE(timing.has_value());
    EXPECT_EQ(timing->line, trim_white_space(row.line));
    EXPECT_EQ(timing->start, row.start);
    EXPECT_EQ(timing->end, row.end);
    EXPECT_EQ(timing->settings, row.settings);
    EXPECT_EQ(timing->start_ms, row.start_ms);
    EXPECT_EQ(timing->end_ms, row.end_ms);
  }
  // The parser turns down the same near miss as the matcher does: a character stuck to the second
  // time.
  EXPECT_FALSE(parse_timing_line("00:00:01,000 --> 00:00:02,000x").has_value());
}

// Tags and entities share one row type, so in the entity rows the field without_tags holds the
// decoded text.
TEST(SubtitlePatterns, TagsAndEntities) {
  struct Row {
    const char* line;
    const char* without_tags;
  } tag_rows[] = {
      {"<i>a</i>", "a"},
      {"<font color=\"red\">a</font>", "a"},
      {"<c.yellow>a</c>", "a"},
      {"<v Bob>a", "a"},
      {"a<00:00:01.500>b<01:02.000>c", "abc"},
      {"<1:02.50>", "<1:02.50>"},
      {"{\\an8}a", "a"},
      {"{an8}a", "{an8}a"},
      {"a < b > c", "a < b > c"},
      {"<<i>>", "<>"},
      {"<b>日本</b>", "日本"},
  };
  for (const Row& row : tag_rows) EXPECT_EQ(remove_markup_tags(row.line), row.without_tags) << row.line;

  // Decoding is a single pass: "&amp;lt;" gives "&lt;" and not "<". Names are matched with their
  // case and their semicolon, so "&AMP;" and "&amp" without one stay as they are, as does
  // "&copy;".
  Row entity_rows[] = {
      {"&amp;lt;", "&lt;"},
      {"&lt;i&gt;", "<i>"},
      {"a&nbsp;b&lrm;&rlm;", "a\u00A0b\u200E\u200F"},
      {"&copy; &amp &AMP;", "&copy; &amp &AMP;"},
  };
  for (const Row& row : entity_rows) EXPECT_EQ(decode_webvtt_entities(row.line), row.without_tags) << row.line;
}

// ---------------------------------------------------------------- detection

TEST(SubtitleFormats, DetectedFromTheText) {
  // Blank-looking lines before the signature are skipped, but a blank in front of WEBVTT itself
  // makes the text plain. For SRT a time code counts as the first or second line of a block:
  // "intro", a blank line and a time code are SRT, while a time code third in its block, after "x"
  // and "y", is not.
  struct Row {
    const char* text;
    SubtitleFormat format;
  } rows[] = {
      {"", SubtitleFormat::plain_text},
      {"Hello.\n\nWorld\n", SubtitleFormat::plain_text},
      {"\n \t\nWEBVTT\n", SubtitleFormat::webvtt},
      {"WEBVTT - title\n\n00:01.000 --> 00:02.000\nHi\n", SubtitleFormat::webvtt},
      {" WEBVTT\n", SubtitleFormat::plain_text},
      {"1\n00:00:01,000 --> 00:00:02,000\nHi\n", SubtitleFormat::srt},
      {"intro\n\n00:01.000 --> 00:02.000\nHi", SubtitleFormat::srt},
      {"Hello\n\nx\ny\n00:00:01,000 --> 00:00:02,000\n", SubtitleFormat::plain_text},
      {"At 00:00:01,000 --> 00:00:02,000\n", SubtitleFormat::plain_text},
  };
  for (const Row& row : rows) EXPECT_EQ(detect_subtitle_format(row.text), row.format) << row.text;
}

TEST(SubtitleFormats, FromTheExtension) {
  // The extension comes with its dot, is compared without regard to case and has to match as a
  // whole: ".SRT" is SRT, ".srtx" is plain text. An unknown or empty extension is not an error.
  struct Row {
    const char* extension;
    SubtitleFormat format;
  } rows[] = {
      {".srt", SubtitleFormat::srt},   {".SRT", SubtitleFormat::srt},         {".Vtt", SubtitleFormat::webvtt},
      {".txt", SubtitleFormat::plain_text}, {"", SubtitleFormat::plain_text}, {".srtx", SubtitleFormat::plain_text},
  };
  for (const Row& row : rows) EXPECT_EQ(subtitle_format_of_extension(row.extension), row.format) << row.extension;
}

// ---------------------------------------------------------------- the modes

CleaningOptions with(SubtitleMode mode, bool break_lines = true) {
  // The fields not set here keep the defaults of CleaningOptions, and the expected texts rely on
  // them: by default "[x]" is removed and a run of blanks becomes one. A changed default shows up
  // as failures throughout the tables below.
  CleaningOptions o;
  o.subtitles = mode;
  o.break_lines = break_lines;
  return o;
}

constexpr SubtitleMode KEEP = SubtitleMode::keep_structure;
constexpr SubtitleMode TEXT = SubtitleMode::text_only;
// Named so that with(KEEP, NO_BREAK) reads plainly; it is false because it is passed as
// break_lines.
constexpr bool NO_BREAK = false;

struct Case {
  const char* name;
  const char* input;
  SubtitleFormat format;
  CleaningOptions options;
  const char* expected;
};

void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The format is given by the row and not detected, so a failure here does not come from the
    // detection tested above.
    EXPECT_EQ(clean_subtitles(c.input, c.format, c.options), c.expected);
  }
}

// Shared by the tests of both modes and of the plain mode, so an edit changes several expected
// texts. It holds a cue that the rule empties, a cue with no text at all, a named cue with blanks
// around its time code, a double blank line and a closing text block that belongs to no cue.
const char* const SRT_SAMPLE =
    "1\n"
    "00:00:01,000 --> 00:00:02,000\n"
    "<i>Hello, world.</i>\n"
    "\n"
    "2\n"
    "00:00:03,000 --> 00:00:04,000\n"
    "[MUSIC]\n"
    "\n"
    "3\n"
    "00:00:05,000 --> 00:00:06,000\n"
    "\n"
    "intro\n"
    "  00:00:07,000 --> 00:00:08,500  \n"
    "{\\an8}<font color=\"red\">Run!</font>\n"
    "\n"
    "\n"
    "Note  from the  translator\n";

// The last cue mixes entities with a timestamp tag inside a line, and its final line decodes to
// "<b>" and a no-break space. That line shows the order of steps in a transcript: had tags been
// removed after decoding, it would be lost.
const char* const VTT_SAMPLE =
    "WEBVTT - Some title\n"
    "Kind: captions\n"
    "\n"
    "NOTE a comment\n"
    "spanning lines\n"
    "\n"
    "STYLE\n"
    "::cue { color: red }\n"
    "\n"
    "intro\n"
    "00:00:01.000 --> 00:00:02.000 align:start position:10%\n"
    "<v Bob><c.yellow>Yes.</c></v>\n"
    "\n"
    "00:02.500 --> 00:03.000\n"
    "[music]\n"
    "\n"
    "00:04.000 --> 00:05.000  \n"
    "Tom &amp; Jerry<00:00:04.500> run\n"
    "&lt;b&gt;&nbsp;\n";

// Dropping cues comes before numbering: [MUSIC] and the cue without text go, so "intro" is written
// as 2. With breaking on, "<i>Hello, world.</i>" splits after each mark; the "</i>" left on a line
// of its own is dropped as a line of tags only, which is why the expected text has an opening tag
// without its end.
TEST(KeepStructure, Srt) {
  run_cases({
      {"cues numbered again, empty cues and cues emptied by the rule dropped, tags kept", SRT_SAMPLE,
       SubtitleFormat::srt, with(KEEP),
       "1\n00:00:01,000 --> 00:00:02,000\n<i>Hello\nworld\n\n"
       "2\n00:00:07,000 --> 00:00:08,500\n{\\an8}<font color=\"red\">Run\n\n"
       "Note from the translator\n"},
      {"a cue's lines stay lines when not breaking", SRT_SAMPLE, SubtitleFormat::srt, with(KEEP, NO_BREAK),
       "1\n00:00:01,000 --> 00:00:02,000\n<i>Hello, world.</i>\n\n"
       "2\n00:00:07,000 --> 00:00:08,500\n{\\an8}<font color=\"red\">Run!</font>\n\n"
       "Note from the translator\n"},
      {"a line of tags only is dropped", "5\n00:00:01,000 --> 00:00:02,000\n<i>\nHi [x]\n</i>  \n",
       SubtitleFormat::srt, with(KEEP), "1\n00:00:01,000 --> 00:00:02,000\nHi\n"},
      {"a file without cues: its blocks cleaned one by one", "Hello  there\n\n\n[x]\n\nBye\n",
       SubtitleFormat::srt, with(KEEP, NO_BREAK), "Hello there\n\nBye\n"},
      {"nothing left", "1\n00:00:01,000 --> 00:00:02,000\n[x]\n", SubtitleFormat::srt, with(KEEP), ""},
      {"cues without blank lines between them: each cleaned on its own, time codes never broken",
       "1\n00:00:01,000 --> 00:00:02,000\nHi, you.\n2\n00:00:03,000 --> 00:00:04,000\n[x]\n"
       "00:00:05,000 --> 00:00:06,000\nBye.\n",
       SubtitleFormat::srt, with(KEEP),
       "1\n00:00:01,000 --> 00:00:02,000\nHi\nyou\n\n2\n00:00:05,000 --> 00:00:06,000\nBye\n"},
      {"white-space-only lines separate blocks", "1\n00:00:01,000 --> 00:00:02,000\nA\n \u3000\t\nB\n",
       SubtitleFormat::srt, with(KEEP), "1\n00:00:01,000 --> 00:00:02,000\nA\n\nB\n"},
  });
}

// What a kept subtitle guarantees whatever the rule removed: no "-->" inside
// a cue's text (a word joiner keeps the two apart), each line trimmed.
TEST(KeepStructure, CueTextNeverEndsTheCue) {
  // The first row goes from "A -[sfx]-> B" to "A --> B" once the span is out, and only then can
  // the arrow be seen, so the check has to follow the removal. The word joiner U+2060 goes between
  // the last dash and ">", after three dashes as well. Without it the cleaned line "0:05.0 -->
  // 0:06.0" would be read back as the start of another cue.
  run_cases({
      {"a removal that joins an arrow", "WEBVTT\n\n00:01.000 --> 00:02.000\nA -[sfx]-> B\n", SubtitleFormat::webvtt,
       with(KEEP), "WEBVTT\n\n00:01.000 --> 00:02.000\nA --\u2060> B\n"},
      {"an arrow in the text, longer dashes too", "1\n0:01.0 --> 0:02.0\nA --> B --->C\n", SubtitleFormat::srt,
       with(KEEP, NO_BREAK), "1\n0:01.0 --> 0:02.0\nA --\u2060> B ---\u2060>C\n"},
      {"a line cleaned into a time code", "1\n0:01.0 --> 0:02.0\nA\n[x]0:05.0 --> 0:06.0\n", SubtitleFormat::srt,
       with(KEEP, NO_BREAK), "1\n0:01.0 --> 0:02.0\nA\n0:05.0 --\u2060> 0:06.0\n"},
      {"lines trimmed after cleaning", "1\n0:01.0 --> 0:02.0\nHi [x]\n[music] Hello\n \u3000<i>x</i>\n",
       SubtitleFormat::srt, with(KEEP, NO_BREAK), "1\n0:01.0 --> 0:02.0\nHi\nHello\n<i>x</i>\n"},
  });
}

TEST(KeepStructure, WebVtt) {
  // Header blocks skip the cleaning altogether: "WEBVTT  [b]" keeps its two blanks and its
  // brackets as first block, while the same shape in second place is text and comes out as
  // "WEBVTT". Where a cue follows the header directly, the output gains a blank line between them,
  // and the cue emptied by the rule takes its identifier "1" with it.
  run_cases({
      {"header blocks unchanged, identifiers kept, tags and entities never split by a break", VTT_SAMPLE,
       SubtitleFormat::webvtt, with(KEEP),
       "WEBVTT - Some title\nKind: captions\n\n"
       "NOTE a comment\nspanning lines\n\n"
       "STYLE\n::cue { color: red }\n\n"
       "intro\n00:00:01.000 --> 00:00:02.000 align:start position:10%\n<v Bob><c.yellow>Yes\n\n"
       "00:04.000 --> 00:05.000\nTom &amp; Jerry<00:00:04.500> run\n&lt;b&gt;&nbsp;\n"},
      {"NOTE needs a blank or tab after it to start a header block",
       "WEBVTT\n\nNOTES  [x] a\n\nNOTE\tx  [y]\n\nREGION\nid:r [z]\n", SubtitleFormat::webvtt,
       with(KEEP, NO_BREAK), "WEBVTT\n\nNOTES a\n\nNOTE\tx  [y]\n\nREGION\nid:r [z]\n"},
      {"only the first block is the signature", "WEBVTT  [b]\n\nWEBVTT  [c]\n", SubtitleFormat::webvtt,
       with(KEEP, NO_BREAK), "WEBVTT  [b]\n\nWEBVTT\n"},
      {"a header followed directly by a cue: the cue is cleaned",
       "WEBVTT\n00:01.000 --> 00:02.000\nHi  [x]\n1\n00:03.000 --> 00:04.000\n[y]\n", SubtitleFormat::webvtt,
       with(KEEP, NO_BREAK), "WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n"},
      {"a NOTE block with a time code is a cue", "WEBVTT\n\nNOTE\n00:01.000 --> 00:02.000\nHi  [x]\n",
       SubtitleFormat::webvtt, with(KEEP, NO_BREAK), "WEBVTT\n\nNOTE\n00:01.000 --> 00:02.000\nHi\n"},
  });
}

TEST(TextOnly, TranscriptOfTheCues) {
  // A cue line is compared, once cleaned, with the entry kept just before it and not with all
  // earlier ones, so "We go" comes back after "now". With breaking on, the entry is the line
  // before it is broken: the second "Hi, you." is dropped whole, yet the "you" after it stays,
  // because it differs from "Hi, you." even though the output already ends in "you".
  run_cases({
      // "[MUSIC]", emptied by the rule, leaves no line, even without breaking.
      {"SRT: tags out, trimmed, empty lines out, other blocks unchanged", SRT_SAMPLE, SubtitleFormat::srt,
       with(TEXT, NO_BREAK), "Hello, world.\nRun!\nNote from the translator\n"},
      {"SRT: the whole transcript goes through the pipeline", SRT_SAMPLE, SubtitleFormat::srt, with(TEXT),
       "Hello\nworld\nRun\nNote from the translator\n"},
      {"rolling captions: a line equal to the one kept before is dropped",
       "1\n00:00:01,000 --> 00:00:02,000\n<i>We go</i>\n\n"
       "2\n00:00:02,000 --> 00:00:03,000\n  We go \nnow\nnow\n\n"
       "3\n00:00:03,000 --> 00:00:04,000\nWe go\n",
       SubtitleFormat::srt, with(TEXT, NO_BREAK), "We go\nnow\nWe go\n"},
      {"rolling captions compared after cleaning",
       "1\n0:01.0 --> 0:02.0\n[music] We go,\n\n2\n0:02.0 --> 0:03.0\nWe go\nnow.\n\n3\n0:03.0 --> 0:04.0\n"
       "now [laughs]\n",
       SubtitleFormat::srt, with(TEXT), "We go\nnow\n"},
      {"a repeated line that breaks into several goes whole",
       "1\n0:01.0 --> 0:02.0\nHi, you.\n\n2\n0:02.0 --> 0:03.0\nHi, you.\nyou\n", SubtitleFormat::srt, with(TEXT),
       "Hi\nyou\nyou\n"},
      {"WebVTT: headers out, entities decoded after the tags are removed, before the trim", VTT_SAMPLE,
       SubtitleFormat::webvtt, with(TEXT, NO_BREAK), "Yes.\nTom & Jerry run\n<b>\n"},
      {"cues without blank lines, after a header without one: every cue's text and nothing else",
       "WEBVTT\n00:01.000 --> 00:02.000\nOne\n2\n00:03.000 --> 00:04.000\nTwo\n", SubtitleFormat::webvtt,
       with(TEXT, NO_BREAK), "One\nTwo\n"},
      {"SRT decodes no entities", "1\n00:00:01,000 --> 00:00:02,000\nTom &amp; Jerry\n", SubtitleFormat::srt,
       with(TEXT, NO_BREAK), "Tom &amp; Jerry\n"},
      {"an encoded tag stays text", "WEBVTT\n\n00:01.000 --> 00:02.000\n&lt;i&gt;x&amp;lt;\n",
       SubtitleFormat::webvtt, with(TEXT, NO_BREAK), "<i>x&lt;\n"},
  });
}

// The leftover rules apply to a cue from which the rule removed a span, in
// both modes; each row that shows a rule has a neighbour whose cue is left
// as the pipeline leaves it because nothing was removed from it.
TEST(Leftovers, OnlyWhereASpanWasRemoved) {
  // The sets of options build on each other by copying, so the rule has to be set before the
  // copies are made. This rule also takes full-width pairs such as （笑）, which many rows use.
  CleaningOptions brackets = with(KEEP, NO_BREAK);
  brackets.rule = BracketRule::all_brackets;
  CleaningOptions no_squeeze = brackets;
  no_squeeze.squeeze_blanks = false;
  CleaningOptions text_brackets = brackets;
  text_brackets.subtitles = TEXT;
  // The number is 1 and the time code has no blanks around it, so a kept cue is written with
  // exactly this head and the same string can open both input and expected text.
  const std::string head = "1\n0:01.0 --> 0:02.0\n";
  struct Row {
    const char* name;
    const char* cue_text;
    CleaningOptions options;
    const char* expected;  // the cue's text after cleaning
  } rows[] = {
      {"a line without letter, digit or Han goes", "[music] \u266A\u266A\nHello\n1. [x]", brackets, "Hello\n1."},
      {"... unless nothing was removed", "\u266A\u266A\nHello", brackets, "\u266A\u266A\nHello"},
      {"breaking, though it drops marks, removes no span", "- 你好。\n……", with(KEEP), "- 你好\n……"},
      {"a lone dash goes, and the dash of the one line left", "- （笑）\n- 你好", brackets, "你好"},
      {"... in a transcript too", "- （笑）\n- 你好", text_brackets, "你好"},
      {"... after markup tags", "<i>- [laughs]</i>\n<i>\u2013 Yes</i>", brackets, "<i>Yes</i>"},
      {"two speakers left keep their dashes", "- [x] Yes\n- No", brackets, "- Yes\n- No"},
      {"a cue of one line keeps its dash", "- 你好（笑）", brackets, "- 你好"},
      {"a minus sign or a doubled dash is no dialogue dash", "[x]\n-5度\n", brackets, "-5度"},
      {"", "[x]\n——你好", brackets, "——你好"},
      {"no blank after full-width punctuation", "李四：[笑] 好啊\n王五，\t（笑）\u3000来", brackets,
       "李四：好啊\n王五，来"},
      {"... which a half-width colon is not", "A: [x] b", brackets, "A: b"},
      {"... unless nothing was removed", "李四： 好啊", brackets, "李四： 好啊"},
      {"runs with U+3000 squeezed into one", "你好\u3000[笑]\u3000再见 [x]\t\u3000 b", brackets,
       "你好\u3000再见\u3000b"},
      {"... only while squeezing", "你好\u3000[笑]\u3000再见", no_squeeze, "你好\u3000\u3000再见"},
      {"... unless nothing was removed", "你好\u3000\u3000再见", brackets, "你好\u3000\u3000再见"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string input = head + row.cue_text + "\n";
    // A transcript has neither number nor time code, so only the text and its newline are expected
    // there.
    const std::string expected =
        row.options.subtitles == TEXT ? std::string(row.expected) + "\n" : head + row.expected + "\n";
    EXPECT_EQ(clean_subtitles(input, SubtitleFormat::srt, row.options), expected);
  }
}

TEST(SubtitleModes, PlainModeAndPlainTextAreCleanTextByteForByte) {
  // Besides both samples there are the empty text and a time line that breaks off before its
  // arrow, so that broken input is passed through the same way.
  const char* const texts[] = {SRT_SAMPLE, VTT_SAMPLE, "", "  [x] Hello,  world.  \n\n\n", "1\n00:00:01,000"};
  for (const char* text : texts) {
    const CleaningOptions defaults;
    // The comparison below passes these defaults on as the plain mode, so it would test something
    // else if the default mode changed.
    EXPECT_EQ(defaults.subtitles, SubtitleMode::plain);
    for (SubtitleFormat format : {SubtitleFormat::plain_text, SubtitleFormat::srt, SubtitleFormat::webvtt})
      EXPECT_EQ(clean_subtitles(text, format, defaults), clean_text(text, defaults)) << text;
    // The other way round, a subtitle mode has no effect on plain text: the samples are cleaned as
    // ordinary text, time codes included, even though they look like subtitles, since the format
    // passed in decides.
    for (SubtitleMode mode : {KEEP, TEXT})
      EXPECT_EQ(clean_subtitles(text, SubtitleFormat::plain_text, with(mode)), clean_text(text, with(mode))) << text;
  }
}

}  // namespace
}  // namespace prevadel
