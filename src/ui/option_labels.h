// The selector labels of the cleaning options: the words both tabs show for
// the removal rules and the break-mark sets, their order, and the fall-back
// for a text that is no label. The core knows only the enums.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/cleaning_options.h"

namespace prevadel {

inline constexpr std::string_view RULE_ALL_LABEL = "去除所有 [ ... ]（含括号）";
inline constexpr std::string_view RULE_MARKS_LABEL = "仅去除时间标记 [...1.7s]（以...开头）";
inline constexpr std::string_view RULE_BRACKETS_LABEL = "去除所有括号内容（[] 【】 () （））";
inline constexpr std::string_view MODE_END_LABEL = "句末标点（。！？.!?）";
inline constexpr std::string_view MODE_COMMON_LABEL = "常用标点（，。！？；：,.!?;:）";

inline constexpr std::string_view SUBTITLES_PLAIN_LABEL = "按普通文本处理";
inline constexpr std::string_view SUBTITLES_KEEP_LABEL = "保留字幕结构";
inline constexpr std::string_view SUBTITLES_TEXT_LABEL = "只保留字幕文字";

struct RuleChoice {
  std::string_view label;
  BracketRule rule;
};

struct BreakMarksChoice {
  std::string_view label;
  BreakMarks marks;
};

struct SubtitleModeChoice {
  std::string_view label;
  SubtitleMode mode;
};

// The "字幕处理" selector's rows, in the order it lists them: as plain text
// (the default), keep the structure, text only.
const std::array<SubtitleModeChoice, 3>& subtitle_mode_choices();
std::vector<std::string> subtitle_mode_labels();

// Returns the subtitle mode labelled `label`; any other text gives plain.
SubtitleMode subtitle_mode_from_label(std::string_view label);

// Returns the label of `mode`.
std::string_view label_of(SubtitleMode mode);

// The selectors' rows, in the order they list them: remove all, time marks,
// all bracket kinds; sentence ends, common marks.
const std::array<RuleChoice, 3>& rule_choices();
const std::array<BreakMarksChoice, 2>& break_mark_choices();

// The labels alone, in the same order.
std::vector<std::string> rule_labels();
std::vector<std::string> break_mark_labels();

// Returns the rule labelled `label`; any other text gives remove-all.
BracketRule rule_from_label(std::string_view label);

// Returns the break-mark set labelled `label`; any other text gives the
// sentence ends (not the common marks that the selectors start with).
BreakMarks break_marks_from_label(std::string_view label);

// Returns the label of `rule` / `marks`.
std::string_view label_of(BracketRule rule);
std::string_view label_of(BreakMarks marks);

}  // namespace prevadel
