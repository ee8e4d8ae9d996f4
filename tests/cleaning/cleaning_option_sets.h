// Every combination of the cleaning options that steer clean_text, for tests
// that must hold under each of them.
#pragma once

#include <vector>

#include "cleaning/cleaning_options.h"

namespace prevadel::testing {

inline std::vector<CleaningOptions> all_option_sets() {
  std::vector<CleaningOptions> sets;
  for (BracketRule rule : {BracketRule::all_spans, BracketRule::time_marks, BracketRule::all_brackets}) {
    for (BreakMarks marks : {BreakMarks::common, BreakMarks::sentence_end}) {
      for (int bits = 0; bits < 16; ++bits) {
        CleaningOptions o;
        o.rule = rule;
        o.break_marks = marks;
        o.squeeze_blanks = bits & 1;
        o.break_lines = bits & 2;
        o.remove_break_marks = bits & 4;
        o.keep_numbers = bits & 8;
        sets.push_back(o);
      }
    }
  }
  return sets;
}

}  // namespace prevadel::testing
