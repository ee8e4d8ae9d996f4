// The two fixed tables of the cleaning pipeline, their lookups with their
// fallbacks, and the white-space set. The engines are in cleaning_fast.cpp
// (behind _clean_text_core) and cleaning_reference.cpp (the plain one).
//
// The patterns are kept as data for purpose-built matchers rather than handed
// to a regular-expression library: they are fixed, every one is "a bracket, a
// literal prefix, a run up to the first ']' or LF" or "a run of marks, then a
// run of white space", and no engine's \s is the white-space set used here.
#include "text/text_cleaning.h"

#include "text/cleaning_utf8.h"

namespace prevadel {

namespace {

constexpr std::string_view REMOVE_ALL_PATTERN = R"(\[[^\]\n]*\])";
constexpr std::string_view TIME_MARK_PATTERN = R"(\[\.\.\.[^\]\n]*\])";

constexpr std::string_view END_CLASS = "[。！？.!?]+";
constexpr std::string_view COMMON_CLASS = "[，。！？；：,.!?;:]+";
constexpr std::u32string_view END_MARKS = U"。！？.!?";
constexpr std::u32string_view COMMON_MARKS = U"，。！？；：,.!?;:";

}  // namespace

const std::array<RuleRow, 2>& rule_map() {
  static const std::array<RuleRow, 2> rows{{
      {RULE_ALL_LABEL, {REMOVE_ALL_PATTERN, ""}},
      {RULE_MARKS_LABEL, {TIME_MARK_PATTERN, "..."}},
  }};
  return rows;
}

const std::array<PunctModeRow, 2>& punct_modes() {
  static const std::array<PunctModeRow, 2> rows{{
      {MODE_END_LABEL, END_CLASS, END_MARKS},
      {MODE_COMMON_LABEL, COMMON_CLASS, COMMON_MARKS},
  }};
  return rows;
}

std::vector<std::string> rule_labels() {
  std::vector<std::string> labels;
  for (const RuleRow& row : rule_map()) labels.emplace_back(row.label);
  return labels;
}

std::vector<std::string> punct_mode_labels() {
  std::vector<std::string> labels;
  for (const PunctModeRow& row : punct_modes()) labels.emplace_back(row.label);
  return labels;
}

const BracketPattern& _regex_for_rule(std::string_view rule_label) {
  for (const RuleRow& row : rule_map())
    if (row.label == rule_label) return row.pattern;
  return rule_map()[0].pattern;  // the remove-all rule
}

const BreakPattern& _punct_break_regex(std::string_view mode_label) {
  // Built once, in table order, for both modes.
  static const std::array<BreakPattern, 2> patterns = [] {
    std::array<BreakPattern, 2> built;
    for (std::size_t i = 0; i < built.size(); ++i) {
      const PunctModeRow& row = punct_modes()[i];
      built[i].text = "(" + std::string(row.class_pattern) + ")\\s*";
      built[i].marks = row.marks;
    }
    return built;
  }();
  for (std::size_t i = 0; i < patterns.size(); ++i)
    if (punct_modes()[i].label == mode_label) return patterns[i];
  return patterns[0];  // the sentence-end mode, not the initial selection
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view s) {
  using namespace cleaning_detail;
  const unsigned char* begin = bytes(s);
  const unsigned char* end = begin + s.size();
  while (begin < end) {
    const std::size_t n = white_space_len(begin, end);
    if (n == 0) break;
    begin += n;
  }
  while (begin < end) {
    const std::size_t n = trailing_white_space_len(begin, end);
    if (n == 0) break;
    end -= n;
  }
  return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(end - begin)};
}

}  // namespace prevadel
