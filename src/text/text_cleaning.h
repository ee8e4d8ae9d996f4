// The cleaning pipeline: bracket spans out, optional line breaks after
// punctuation, optional squeezing of blanks, then a trim.
//
// All text is real UTF-8 in std::string (line breaks are single LF). Every
// pattern matches characters, never bytes. No function here keeps state; all
// are safe to call from any thread.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace prevadel {

// Labels of the two removal rules and the two punctuation modes; the selectors
// of both tabs list exactly these, in table order.
inline constexpr std::string_view RULE_ALL_LABEL = "去除所有 [ ... ]（含括号）";
inline constexpr std::string_view RULE_MARKS_LABEL = "仅去除时间标记 [...1.7s]（以...开头）";
inline constexpr std::string_view MODE_END_LABEL = "句末标点（。！？.!?）";
inline constexpr std::string_view MODE_COMMON_LABEL = "常用标点（，。！？；：,.!?;:）";

// The five options that steer `_clean_text_core`, in their canonical order,
// with the defaults that both tabs start from.
struct CleaningOptions {
  std::string rule_label{RULE_ALL_LABEL};
  bool squeeze_space = true;
  bool punct_break = true;
  std::string punct_mode_label{MODE_COMMON_LABEL};
  bool remove_punct = true;
};

// A removal rule's pattern: "[", then `prefix` literally, then any run of
// characters other than "]" and LF, then "]". `text` is its regular-expression
// form, for display and documentation.
struct BracketPattern {
  std::string_view text;
  std::string_view prefix;
};

struct RuleRow {
  std::string_view label;
  BracketPattern pattern;
};

// A punctuation mode: `class_pattern` is the class as pattern text
// ("[，。！？；：,.!?;:]+"); `marks` lists its characters as code points.
struct PunctModeRow {
  std::string_view label;
  std::string_view class_pattern;
  std::u32string_view marks;
};

// A break pattern: "(" + class + ")\s*", the run of marks as group 1 followed
// by all the white space after it. `marks` is the class's characters.
struct BreakPattern {
  std::string text;
  std::u32string_view marks;
};

// The two fixed tables, in table order.
const std::array<RuleRow, 2>& rule_map();
const std::array<PunctModeRow, 2>& punct_modes();

// Labels for the selectors, in table order.
std::vector<std::string> rule_labels();
std::vector<std::string> punct_mode_labels();

// Returns the pattern of the rule labelled `rule_label`; any other text gives
// the remove-all rule's pattern.
const BracketPattern& _regex_for_rule(std::string_view rule_label);

// Returns the break pattern of the mode labelled `mode_label`; any other text
// gives the sentence-end mode's break pattern (not the common mode's).
const BreakPattern& _punct_break_regex(std::string_view mode_label);

// True for the Unicode white-space set that every trim and white-space test of
// the system uses (Zs, or bidi class WS, B or S).
bool is_white_space(char32_t c);

// Removes white space (the set above) from both ends of `s`. Requires valid UTF-8.
std::string_view trim_white_space(std::string_view s);

// Returns the cleaned text: empty, or ending in exactly one LF. Requires
// `text` to be valid UTF-8. Never fails.
std::string _clean_text_core(std::string_view text, const CleaningOptions& options);

}  // namespace prevadel
