/*
 * Translates between the selectors' texts and the option enums. Each enum has one table of label
 * and value rows, and the label lists and the lookups in both directions all scan that table from
 * the top. A new row therefore reaches the selector and both lookups at once, but the array size
 * in the return type must grow with it.
 */
#include "ui/option_labels.h"

namespace prevadel {

const std::array<RuleChoice, 3>& rule_choices() {
  // Static storage keeps the returned reference valid after the call.
  static constexpr std::array<RuleChoice, 3> rows{{
      {RULE_ALL_LABEL, BracketRule::all_spans},
      {RULE_MARKS_LABEL, BracketRule::time_marks},
      {RULE_BRACKETS_LABEL, BracketRule::all_brackets},
  }};
  return rows;
}

const std::array<BreakMarksChoice, 2>& break_mark_choices() {
  static constexpr std::array<BreakMarksChoice, 2> rows{{
      {MODE_END_LABEL, BreakMarks::sentence_end},
      {MODE_COMMON_LABEL, BreakMarks::common},
  }};
  return rows;
}

std::vector<std::string> rule_labels() {
  std::vector<std::string> labels;
  for (const RuleChoice& row : rule_choices()) labels.emplace_back(row.label);
  return labels;
}

std::vector<std::string> break_mark_labels() {
  std::vector<std::string> labels;
  for (const BreakMarksChoice& row : break_mark_choices()) labels.emplace_back(row.label);
  return labels;
}

BracketRule rule_from_label(std::string_view label) {
  for (const RuleChoice& row : rule_choices())
    if (row.label == label) return row.rule;
  // The match is exact, so a label with one extra blank also ends here. This fallback is fixed by
  // name and does not follow the row order.
  return BracketRule::all_spans;
}

BreakMarks break_marks_from_label(std::string_view label) {
  for (const BreakMarksChoice& row : break_mark_choices())
    if (row.label == label) return row.marks;
  return BreakMarks::sentence_end;
}

std::string_view label_of(BracketRule rule) {
  for (const RuleChoice& row : rule_choices())
    if (row.rule == rule) return row.label;
  return rule_choices()[0].label;
}

std::string_view label_of(BreakMarks marks) {
  for (const BreakMarksChoice& row : break_mark_choices())
    if (row.marks == marks) return row.label;
  // Reached only by a value without a row. Unlike the fallback for an unknown label, this one is
  // whichever row stands first, so reordering the table changes it.
  return break_mark_choices()[0].label;
}

const std::array<SubtitleModeChoice, 3>& subtitle_mode_choices() {
  static constexpr std::array<SubtitleModeChoice, 3> rows{{
      {SUBTITLES_PLAIN_LABEL, SubtitleMode::plain},
      {SUBTITLES_KEEP_LABEL, SubtitleMode::keep_structure},
      {SUBTITLES_TEXT_LABEL, SubtitleMode::text_only},
  }};
  return rows;
}

std::vector<std::string> subtitle_mode_labels() {
  std::vector<std::string> labels;
  // Table order becomes list order in the selector.
  for (const SubtitleModeChoice& row : subtitle_mode_choices()) labels.emplace_back(row.label);
  return labels;
}

SubtitleMode subtitle_mode_from_label(std::string_view label) {
  for (const SubtitleModeChoice& row : subtitle_mode_choices())
    if (row.label == label) return row.mode;
  return SubtitleMode::plain;
}

std::string_view label_of(SubtitleMode mode) {
  for (const SubtitleModeChoice& row : subtitle_mode_choices())
    if (row.mode == mode) return row.label;
  return subtitle_mode_choices()[0].label;
}

}  // namespace prevadel
