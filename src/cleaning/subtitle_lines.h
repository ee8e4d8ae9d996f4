// The lines of subtitle files, one at a time: blank lines, time-code lines
// and their times, markup tags and WebVTT character references. Every format's
// parser and the subtitle modes read lines through these.
//
// Text is real UTF-8 with single LF line breaks. The patterns below are
// written as regular expressions for documentation only: hand-written
// matchers implement them, matching ASCII digits and letters only. Nothing
// here keeps state; all are safe to call from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace prevadel {

// A line that starts a cue's timing: "00:00:01,000 --> 00:00:02,500" with
// optional hours, one to three fraction digits and, after a blank or tab,
// anything (WebVTT cue settings).
inline constexpr std::string_view TIME_CODE_LINE_PATTERN =
    R"(^[ \t]*(\d+:)?\d{1,2}:\d{2}[.,]\d{1,3}[ \t]*-->[ \t]*(\d+:)?\d{1,2}:\d{2}[.,]\d{1,3}([ \t].*)?$)";

// The markup tags inside cue text: HTML-like and WebVTT tags ("<i>",
// "<font color=\"red\">", "<c.yellow>", "<v Bob>"), WebVTT timestamps inside a
// cue ("<00:00:01.500>"), override blocks ("{\an8}").
inline constexpr std::array<std::string_view, 3> MARKUP_TAG_PATTERNS = {
    R"(</?[A-Za-z][^<>\n]*>)",
    R"(<\d{1,2}(:\d{2}){1,2}[.,]\d{3}>)",
    R"(\{\\[^{}\n]*\})",
};

// The WebVTT character references that a transcript decodes.
struct EntityRow {
  std::string_view name;  // "&amp;"
  std::string_view text;  // "&"
};
inline constexpr std::array<EntityRow, 6> WEBVTT_ENTITIES = {{
    {"&amp;", "&"},
    {"&lt;", "<"},
    {"&gt;", ">"},
    {"&nbsp;", "\u00A0"},
    {"&lrm;", "\u200E"},
    {"&rlm;", "\u200F"},
}};

// A time-code line read: its pieces as they stand (views into the line) and
// the two times. A time is ((hours * 60 + minutes) * 60 + seconds) * 1000 plus
// the fraction read as a decimal fraction of a second ("5" is 500 ms, "05"
// 50 ms); the pattern bounds neither minutes nor seconds, so "00:99.000" is
// 99 s; hours too large for the count saturate at INT64_MAX.
struct SubtitleTiming {
  std::string_view line;      // the line without white space at its ends
  std::string_view start;     // "00:00:01,000"
  std::string_view end;       // "00:00:02,500"
  std::string_view settings;  // after the end time and its white space; empty when none
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};

// True when `line` holds only white space (the set of white_space.h), or
// nothing.
bool is_blank_line(std::string_view line);

// The timing of `line` (without its LF) when it matches
// TIME_CODE_LINE_PATTERN, else nothing.
std::optional<SubtitleTiming> parse_timing_line(std::string_view line);

// True when `line` (without its LF) matches TIME_CODE_LINE_PATTERN.
bool is_time_code_line(std::string_view line);

// The first place at or after `from` where markup may start: a "<" or "{"
// (a tag), and with `entities` a "&" (a WebVTT character reference); npos
// when there is none.
std::size_t next_markup_start(std::string_view s, std::size_t from, bool entities);

// The end of the markup tag (MARKUP_TAG_PATTERNS, tried in order) that starts
// at `at`, or npos. Requires at < s.size().
std::size_t markup_tag_end(std::string_view s, std::size_t at);

// The end of the WEBVTT_ENTITIES name that starts at `at`, or npos. Requires
// at < s.size().
std::size_t webvtt_entity_end(std::string_view s, std::size_t at);

// Returns `line` without the matches of MARKUP_TAG_PATTERNS, found from left
// to right, leftmost first, never overlapping.
std::string remove_markup_tags(std::string_view line);

// Returns `line` with each WEBVTT_ENTITIES name replaced by its text, in one
// pass from left to right (so "&amp;lt;" gives "&lt;", not "<").
std::string decode_webvtt_entities(std::string_view line);

// The lines of a text one after another, without their LF, as views into it.
// A final LF ends the last line; it starts none.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}
  // Sets `line` to the next line; returns false when there is none.
  bool next(std::string_view& line) {
    if (start_ >= text_.size()) return false;
    std::size_t end = text_.find('\n', start_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(start_, end - start_);
    start_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t start_ = 0;
};

}  // namespace prevadel
