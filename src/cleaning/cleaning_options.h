// The options that steer the cleaning pipeline: typed, no labels. The window
// and the companion map their own words onto these.
#pragma once

namespace prevadel {

// Which bracket spans step 1 removes.
enum class BracketRule {
  all_spans,   // every "[...]" on one line, brackets included
  time_marks,  // only spans that start with "..." ("[...1.7s]")
  all_brackets,  // every "[...]", "【...】", "(...)" and "（...）" on one line
};

// Which marks the line break after punctuation breaks at.
enum class BreakMarks {
  sentence_end,  // 。！？.!?
  common,        // ，。！？；：,.!?;:
};

// How a subtitle file (SRT or WebVTT) is treated. Only clean_subtitles
// (subtitles.h) reads it; clean_text always cleans plain text.
enum class SubtitleMode {
  plain,           // as plain text, like any other text
  keep_structure,  // a valid subtitle again: cues cleaned one by one
  text_only,       // a transcript: the cues' text lines only
};

// The options, in their canonical order, with the defaults that both
// tabs and the companion start from.
struct CleaningOptions {
  BracketRule rule = BracketRule::all_spans;
  bool squeeze_blanks = true;
  bool break_lines = true;
  BreakMarks break_marks = BreakMarks::common;
  bool remove_break_marks = true;

  // A lone ".", "," or ":" between two ASCII digits is no break point
  // ("3.5", "1,000", "10:30"); only matters while breaking.
  bool keep_numbers = false;

  // Around the pipeline: what a subtitle file becomes.
  SubtitleMode subtitles = SubtitleMode::plain;
};

}  // namespace prevadel
