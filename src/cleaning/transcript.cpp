// A document's transcript lines through the pipeline in one run, then cut
// back into each line's own result.
#include "cleaning/transcript.h"

#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "cleaning/cleaning.h"
#include "cleaning/cue_leftovers.h"
#include "cleaning/subtitle_lines.h"
#include "unicode/white_space.h"

namespace prevadel {

namespace {

constexpr std::size_t NO = std::string_view::npos;

// Each line of the run starts with this placeholder (U+F0000). No step of
// the pipeline removes, moves or reaches across it (it is no bracket, mark
// or white space, and a span never crosses a line), so the run's output
// cuts at the placeholders into what cleaning each line alone gives, at a
// fraction of the cost of one run per line.
constexpr std::string_view LINE_START = "\xF3\xB0\x80\x80";

// A document's transcript lines in one run, and where each line and part is.
struct LineRun {
  std::string run;                       // each line: LINE_START, the line, LF
  std::vector<std::size_t> begins;       // where each line's text begins in `run`
  std::vector<std::size_t> sizes;        // and its size
  std::vector<std::size_t> parts_end;    // for each part, one past its last line
  bool holds_plane_15 = false;           // a line holds plane 15 characters itself

  std::string_view line(std::size_t i) const { return std::string_view(run).substr(begins[i], sizes[i]); }
};

LineRun prepare_lines(const SubtitleDocument& document) {
  const bool webvtt = document.format == SubtitleFormat::webvtt;
  LineRun lines;
  std::string shown;
  for (const SubtitlePart& part : document.parts) {
    const SubtitleCue* cue = std::get_if<SubtitleCue>(&part);
    const SubtitleBlock* block = std::get_if<SubtitleBlock>(&part);
    if (cue || block->kind == SubtitleBlockKind::text) {
      LineCursor cursor(cue ? std::string_view(cue->text) : std::string_view(block->text));
      std::string_view line;
      while (cursor.next(line)) {
        if (cue && next_markup_start(line, 0, webvtt) != NO) {
          shown = remove_markup_tags(line);
          if (webvtt) shown = decode_webvtt_entities(shown);
          line = shown;
        }
        line = trim_white_space(line);
        if (line.empty()) continue;
        lines.holds_plane_15 = lines.holds_plane_15 || detail::holds_plane_15(line);
        lines.run += LINE_START;
        lines.begins.push_back(lines.run.size());
        lines.sizes.push_back(line.size());
        lines.run += line;
        lines.run += '\n';
      }
    }
    lines.parts_end.push_back(lines.begins.size());
  }
  return lines;
}

// Each line's output of the pipeline: views into `cleaned_run` or, for a
// text that holds plane 15 characters itself (the placeholders would not
// tell its lines apart), into `cleaned_alone`, one run per line.
std::vector<std::string_view> clean_lines(const LineRun& lines, const CleaningOptions& options,
                                          std::string& cleaned_run, std::vector<std::string>& cleaned_alone) {
  std::vector<std::string_view> cleaned;
  cleaned.reserve(lines.begins.size());
  if (!lines.holds_plane_15) {
    cleaned_run = clean_text(lines.run, options);
    const std::string_view all = cleaned_run;
    for (std::size_t at = all.find(LINE_START); at != NO;) {
      const std::size_t begin = at + LINE_START.size();
      at = all.find(LINE_START, begin);
      cleaned.push_back(all.substr(begin, (at == NO ? all.size() : at) - begin));
    }
    // Always so, as argued at LINE_START; were it not, the lines are
    // cleaned one by one below rather than matched to the wrong results.
    if (cleaned.size() == lines.begins.size()) return cleaned;
    cleaned.clear();
  }
  cleaned_alone.reserve(lines.begins.size());
  for (std::size_t i = 0; i < lines.begins.size(); ++i) {
    cleaned_alone.push_back(clean_text(lines.line(i), options));
    cleaned.push_back(cleaned_alone.back());
  }
  return cleaned;
}

}  // namespace

void TranscriptBuilder::add(const SubtitleDocument& document) {
  const LineRun lines = prepare_lines(document);
  std::string cleaned_run;
  std::vector<std::string> cleaned_alone;
  const std::vector<std::string_view> cleaned = clean_lines(lines, options_, cleaned_run, cleaned_alone);
  std::size_t first = 0;
  for (const std::size_t end : lines.parts_end) {
    if (first == end) continue;
    // The part's lines stand together in the run (with placeholders between).
    const std::size_t run_end = lines.begins[end - 1] + lines.sizes[end - 1];
    const bool removed =
        detail::removes_a_span(std::string_view(lines.run).substr(lines.begins[first], run_end - lines.begins[first]),
                               options_);
    const std::span<const std::string_view> part_lines(cleaned.data() + first, end - first);
    for (const std::string& entry : detail::keep_cue_lines(part_lines, removed, end - first, options_.squeeze_blanks))
      if (!entry.empty()) keep(entry);
    first = end;
  }
}

void TranscriptBuilder::keep(std::string_view entry) {
  if (!transcript_.empty() && std::string_view(transcript_).substr(last_at_, last_size_) == entry) return;
  last_at_ = transcript_.size();
  last_size_ = entry.size();
  (transcript_ += entry) += '\n';
}

}  // namespace prevadel
