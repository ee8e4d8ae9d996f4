// Blocks of lines into parts and back, for the formats' parsers and writers.
#include "cleaning/subtitle_blocks.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "unicode/white_space.h"

namespace prevadel::detail {

namespace {

// Lines [begin, end) of a block as one view: a block's lines stand one LF
// apart in the text.
std::string_view lines_text(const std::vector<std::string_view>& lines, std::size_t begin, std::size_t end) {
  if (begin >= end) return {};
  const char* first = lines[begin].data();
  const char* last = lines[end - 1].data() + lines[end - 1].size();
  return {first, static_cast<std::size_t>(last - first)};
}

// Appends the parts of one block (its non-blank lines) to `parts`.
void split_block(const std::vector<std::string_view>& lines, bool first_block, const BlockRules& rules,
                 std::vector<SubtitlePart>& parts) {
  const std::size_t n = lines.size();
  PartSoFar open;
  SubtitleCue cue;  // the open part when open.is_cue
  SubtitleBlockKind kind = SubtitleBlockKind::text;
  std::size_t content = 0;  // the open part's first text line
  std::size_t i = 1;
  std::optional<SubtitleTiming> timing;
  if (rules.is_signature(lines[0], first_block)) {
    kind = SubtitleBlockKind::header;
  } else if ((timing = parse_timing_line(lines[0]))) {
    cue.timing = *timing;
    open.is_cue = true;
    content = 1;
  } else if (n > 1 && (timing = parse_timing_line(lines[1]))) {
    cue.identifier = lines[0];
    cue.timing = *timing;
    open.is_cue = open.has_identifier = true;
    content = i = 2;
  } else {
    kind = rules.kind_of_block(lines[0]);
  }
  auto close = [&](std::size_t end) {
    const std::string_view text = lines_text(lines, content, end);
    if (open.is_cue) {
      cue.text.assign(text);
      parts.emplace_back(std::move(cue));
    } else {
      parts.emplace_back(SubtitleBlock{kind, std::string(text)});
    }
  };
  for (; i < n; ++i) {
    timing = parse_timing_line(lines[i]);
    if (!timing) continue;
    open.lines = i - content;
    // A block other than a cue keeps at least one line.
    const bool identifier = open.lines > (open.is_cue ? 0u : 1u) && rules.is_identifier(lines[i - 1], open);
    close(identifier ? i - 1 : i);
    cue = SubtitleCue{identifier ? lines[i - 1] : std::string_view{}, *timing, {}};
    open = PartSoFar{true, identifier, 0};
    content = i + 1;
  }
  close(n);
}

}  // namespace

SubtitleDocument read_blocks(std::string_view text, bool at_start, const BlockRules& rules) {
  SubtitleDocument document{rules.format, {}};
  std::vector<SubtitlePart>& parts = document.parts;
  parts.reserve(text.size() / 128);  // a cue of two short lines is about 100 bytes
  std::vector<std::string_view> block;
  bool first_block = at_start;
  auto end_block = [&] {
    if (block.empty()) return;
    split_block(block, first_block, rules, parts);
    first_block = false;
    block.clear();
  };
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    // Most lines start with a character that is no white space.
    const bool blank = line.empty() || (unicode::WHITE_SPACE_FIRST_BYTE.kind[static_cast<unsigned char>(line[0])] != 0 &&
                                        is_blank_line(line));
    if (blank) {
      end_block();
    } else {
      block.push_back(line);
    }
  }
  end_block();
  return document;
}

bool is_bare_number(std::string_view line) {
  const std::string_view digits = trim_white_space(line);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  return true;
}

void write_blocks(const SubtitleDocument& document, std::string& out, std::size_t& numbered, const BlockRules& rules) {
  auto text_of = [](const SubtitlePart& part) -> std::string_view {
    if (const SubtitleCue* cue = std::get_if<SubtitleCue>(&part)) return cue->text;
    return std::get<SubtitleBlock>(part).text;
  };
  std::size_t size = out.size();
  for (const SubtitlePart& part : document.parts) size += text_of(part).size() + 64;
  if (size > out.capacity()) out.reserve(std::max(size, 2 * out.capacity()));
  auto append_lines = [&out](std::string_view text) {
    if (text.empty()) return;
    out += text;
    out += '\n';
  };
  for (const SubtitlePart& part : document.parts) {
    if (!out.empty()) out += '\n';
    if (const SubtitleCue* cue = std::get_if<SubtitleCue>(&part)) {
      rules.cue_head(out, *cue, ++numbered);
      append_lines(cue->timing.line);
    }
    append_lines(text_of(part));
  }
}

}  // namespace prevadel::detail
