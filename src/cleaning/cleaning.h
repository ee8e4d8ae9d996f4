// The cleaning pipeline: bracket spans out, optional line breaks after
// punctuation, optional squeezing of blanks, then a trim.
//
// All text is real UTF-8 in std::string (line breaks are single LF). Every
// step works on characters, never bytes. No function here keeps state; all
// are safe to call from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"

namespace prevadel {

// A removal rule: "[", then `prefix` literally, then any run of characters
// other than "]" and LF, then "]". `pattern` writes the same as a regular
// expression, as documentation only: no regular-expression engine runs it.
struct BracketRuleRow {
  BracketRule rule;
  std::string_view pattern;
  std::string_view prefix;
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
// all_spans, time_marks; sentence_end, common.
const std::array<BracketRuleRow, 2>& bracket_rules();
const std::array<BreakMarksRow, 2>& break_mark_sets();

// Returns the literal text that must follow "[" for a span to be removed
// under `rule`: empty for all_spans, "..." for time_marks.
std::string_view bracket_prefix(BracketRule rule);

// Returns the characters of the break-mark set `set`.
std::u32string_view break_marks(BreakMarks set);

// Returns the cleaned text: empty, or ending in exactly one LF. Requires
// `text` to be valid UTF-8. Never fails. The fast engine.
std::string clean_text(std::string_view text, const CleaningOptions& options);

}  // namespace prevadel
