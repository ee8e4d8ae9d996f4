// The two fixed tables of the cleaning pipeline and their look-ups. The
// engines that read them are in engines/.
//
// The patterns are kept as documentation for purpose-built matchers rather
// than handed to a regular-expression library: they are fixed, every one is
// "an opening mark, a literal prefix, a run up to the first closing mark of
// its kind or LF" or "a run of marks, then a run of white space", and no
// engine's \s is the white-space set used here.
#include "cleaning/cleaning.h"

namespace prevadel {

namespace {

constexpr BracketPair SQUARE[] = {{"[", "]"}};
constexpr BracketPair FOUR_KINDS[] = {{"[", "]"}, {"【", "】"}, {"(", ")"}, {"（", "）"}};

}  // namespace

const std::array<BracketRuleRow, 3>& bracket_rules() {
  static constexpr std::array<BracketRuleRow, 3> rows{{
      {BracketRule::all_spans, R"(\[[^\]\n]*\])", "", SQUARE},
      {BracketRule::time_marks, R"(\[\.\.\.[^\]\n]*\])", "...", SQUARE},
      {BracketRule::all_brackets, R"(\[[^\]\n]*\]|【[^】\n]*】|\([^)\n]*\)|（[^）\n]*）)", "", FOUR_KINDS},
  }};
  return rows;
}

const std::array<BreakMarksRow, 2>& break_mark_sets() {
  static constexpr std::array<BreakMarksRow, 2> rows{{
      {BreakMarks::sentence_end, "[。！？.!?]+", R"(([。！？.!?]+)\s*)", U"。！？.!?"},
      {BreakMarks::common, "[，。！？；：,.!?;:]+", R"(([，。！？；：,.!?;:]+)\s*)", U"，。！？；：,.!?;:"},
  }};
  return rows;
}

std::string_view bracket_prefix(BracketRule rule) {
  for (const BracketRuleRow& row : bracket_rules())
    if (row.rule == rule) return row.prefix;
  return bracket_rules()[0].prefix;  // a value outside the enum: remove all spans
}

std::span<const BracketPair> bracket_pairs(BracketRule rule) {
  for (const BracketRuleRow& row : bracket_rules())
    if (row.rule == rule) return row.pairs;
  return bracket_rules()[0].pairs;
}

std::u32string_view break_marks(BreakMarks set) {
  for (const BreakMarksRow& row : break_mark_sets())
    if (row.set == set) return row.marks;
  return break_mark_sets()[0].marks;  // a value outside the enum: sentence ends
}

}  // namespace prevadel
