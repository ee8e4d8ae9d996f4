// The cleaning pipeline: bracket spans out, optional line breaks after
// punctuation, optional squeezing of blanks, then a trim.
//
// All text is real UTF-8 in std::string (line breaks are single LF). Every
// step works on characters, never bytes. No function here keeps state; all
// are safe to call from any thread.
#pragma once

#include <array>
#include <string>
#include <span>
#include <string_view>

#include "cleaning/cleaning_options.h"

namespace prevadel {

// One kind of bracket: its opening and closing mark (UTF-8).
struct BracketPair {
  std::string_view open;
  std::string_view close;
};

// A removal rule: an opening mark of one of `pairs`, then `prefix` literally,
// then any run of characters other than that pair's closing mark and LF, then
// the closing mark. Spans are found leftmost first and never nest: the first
// opening mark whose span closes on its line starts the span, whatever other
// marks lie inside. `pattern` writes the same as a regular expression (one
// alternative per kind), as documentation only: no regular-expression engine
// runs it.
struct BracketRuleRow {
  BracketRule rule;
  std::string_view pattern;
  std::string_view prefix;
  std::span<const BracketPair> pairs;
};

// A set of break marks: a run of them, with all the white space after it,
// becomes one LF (the marks kept or not). `marks` lists the characters;
// `class_pattern` ("[，。！？；：,.!?;:]+") and `break_pattern`
// ("([，。！？；：,.!?;:]+)\s*") write the run and the break as regular
// expressions, as documentation only.
struct BreakMarksRow {
  BreakMarks set;
  std::string_view class_pattern;
  std::string_view break_pattern;
  std::u32string_view marks;
};

// The two fixed tables, in table order (the order the selectors list them):
// all_spans, time_marks, all_brackets; sentence_end, common.
const std::array<BracketRuleRow, 3>& bracket_rules();
const std::array<BreakMarksRow, 2>& break_mark_sets();

// Returns the literal text that must follow the opening mark for a span to be
// removed under `rule`: "..." for time_marks, else empty.
std::string_view bracket_prefix(BracketRule rule);

// Returns the bracket kinds of `rule`: "[ ]" alone, or for all_brackets
// "[ ]", "【 】", "( )" and "（ ）" in that order.
std::span<const BracketPair> bracket_pairs(BracketRule rule);

// Returns the characters of the break-mark set `set`.
std::u32string_view break_marks(BreakMarks set);

// Returns the cleaned text: empty, or ending in exactly one LF. Requires
// `text` to be valid UTF-8. Never fails. Served by the stops or the masks engine,
// as engines/dispatch.cpp chooses for the options and the processor.
std::string clean_text(std::string_view text, const CleaningOptions& options);

}  // namespace prevadel
