// The subtitle layer: blocks and cues read by the line matchers of
// subtitle_lines.h, and the two subtitle modes on top of clean_text.
#include "cleaning/subtitles.h"

#include <cstddef>
#include <string>
#include <vector>

#include "cleaning/cleaning.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace prevadel {

namespace {

// A block: a maximal run of non-blank lines, and what it is.
enum class BlockKind { cue, header, other };

struct Block {
  std::vector<std::string_view> lines;
  BlockKind kind = BlockKind::other;
  std::size_t time_code = 0;  // a cue's time-code line: 0 or 1
};

// True when `line` is "NOTE", "STYLE" or "REGION", alone or followed by a
// blank or tab.
bool starts_header_block(std::string_view line) {
  for (std::string_view word : {"NOTE", "STYLE", "REGION"}) {
    if (line.starts_with(word) && (line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t'))
      return true;
  }
  return false;
}

// Splits `text` into blocks, blank lines between them.
std::vector<Block> split_blocks(std::string_view text) {
  std::vector<Block> blocks;
  bool in_block = false;
  LineCursor lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (is_blank_line(line)) {
      in_block = false;
      continue;
    }
    if (!in_block) blocks.emplace_back();
    in_block = true;
    blocks.back().lines.push_back(line);
  }
  return blocks;
}

// Sets each block's kind under the rules of `format` (SRT or WebVTT). The
// WebVTT signature block is a header even when a time code follows it; a
// NOTE, STYLE or REGION block with a time code on its first or second line is
// a cue, as a WebVTT reader takes any block with a timing line for a cue.
void classify_blocks(std::vector<Block>& blocks, SubtitleFormat format) {
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    Block& block = blocks[b];
    if (format == SubtitleFormat::webvtt && b == 0 && block.lines[0].starts_with("WEBVTT")) {
      block.kind = BlockKind::header;
    } else if (is_time_code_line(block.lines[0])) {
      block.kind = BlockKind::cue;
      block.time_code = 0;
    } else if (block.lines.size() > 1 && is_time_code_line(block.lines[1])) {
      block.kind = BlockKind::cue;
      block.time_code = 1;
    } else if (format == SubtitleFormat::webvtt && starts_header_block(block.lines[0])) {
      block.kind = BlockKind::header;
    }
  }
}

// True when `line` shows something: anything but markup tags and white space.
bool has_visible_character(std::string_view line) {
  return !trim_white_space(remove_markup_tags(line)).empty();
}

// ---------------------------------------------------------------- keep structure

// The markup of a cue's text stands in the pipeline as one private-use
// character each (U+F0000 + index), so that break marks inside a tag
// ("<c.yellow>", "<00:00:01.500>", "&amp;") cannot split it; the pipeline
// treats such a character as a letter, keeps it where it is or removes it
// with a bracket span around it. Text that already holds plane 15 characters,
// or a cue with more tags than the plane holds, goes through unprotected.
constexpr char32_t PLACEHOLDER_BASE = 0xF0000;
constexpr std::size_t PLACEHOLDER_COUNT = 0xFFFE;

bool holds_plane_15(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b0 == 0xF3 && b1 >= 0xB0) return true;
  }
  return false;
}

// Cleans one cue's text (or an other block) for the keep-structure mode.
// Returns the lines to keep, each with a visible character.
std::vector<std::string> clean_block_text(const std::vector<std::string_view>& lines, SubtitleFormat format,
                                          const CleaningOptions& options) {
  std::string joined;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) joined += '\n';
    joined += lines[i];
  }

  std::vector<std::string_view> atoms;
  std::string guarded;
  const bool protect = !holds_plane_15(joined);
  if (protect) {
    guarded.reserve(joined.size());
    std::size_t i = 0;
    while (i < joined.size()) {
      std::size_t end = markup_tag_end(joined, i);
      if (end == std::string_view::npos && format == SubtitleFormat::webvtt) end = webvtt_entity_end(joined, i);
      if (end != std::string_view::npos && atoms.size() < PLACEHOLDER_COUNT) {
        unicode::append(guarded, PLACEHOLDER_BASE + static_cast<char32_t>(atoms.size()));
        atoms.push_back(std::string_view(joined).substr(i, end - i));
        i = end;
      } else {
        guarded += joined[i++];
      }
    }
  }

  const std::string cleaned = clean_text(protect ? guarded : joined, options);
  std::string restored;
  if (protect && !atoms.empty()) {
    restored.reserve(cleaned.size());
    const unsigned char* p = unicode::bytes(cleaned);
    const unsigned char* end = p + cleaned.size();
    while (p < end) {
      char32_t c;
      const std::size_t n = unicode::decode(p, end, c);
      if (c >= PLACEHOLDER_BASE && c - PLACEHOLDER_BASE < atoms.size()) {
        restored += atoms[c - PLACEHOLDER_BASE];
      } else {
        restored.append(reinterpret_cast<const char*>(p), n);
      }
      p += n;
    }
  } else {
    restored = cleaned;
  }

  std::vector<std::string> kept;
  std::size_t start = 0;
  while (start < restored.size()) {
    std::size_t stop = restored.find('\n', start);
    if (stop == std::string::npos) stop = restored.size();
    const std::string_view line = std::string_view(restored).substr(start, stop - start);
    if (has_visible_character(line)) kept.emplace_back(line);
    start = stop + 1;
  }
  return kept;
}

std::string keep_structure(const std::vector<Block>& blocks, SubtitleFormat format, const CleaningOptions& options) {
  std::string out;
  std::size_t number = 0;
  auto start_block = [&out] {
    if (!out.empty()) out += '\n';
  };
  for (const Block& block : blocks) {
    if (block.kind == BlockKind::header) {
      start_block();
      for (std::string_view line : block.lines) (out += line) += '\n';
      continue;
    }
    const std::size_t text_from = block.kind == BlockKind::cue ? block.time_code + 1 : 0;
    const std::vector<std::string_view> text(block.lines.begin() + static_cast<std::ptrdiff_t>(text_from),
                                             block.lines.end());
    const std::vector<std::string> kept = clean_block_text(text, format, options);
    if (kept.empty()) continue;
    start_block();
    if (block.kind == BlockKind::cue) {
      if (format == SubtitleFormat::srt) {
        (out += std::to_string(++number)) += '\n';
      } else if (block.time_code == 1) {
        (out += block.lines[0]) += '\n';
      }
      (out += trim_white_space(block.lines[block.time_code])) += '\n';
    }
    for (const std::string& line : kept) (out += line) += '\n';
  }
  return out;
}

// ---------------------------------------------------------------- text only

std::string text_only(const std::vector<Block>& blocks, SubtitleFormat format, const CleaningOptions& options) {
  std::string transcript;
  std::string last;  // the line kept just before, for rolling captions
  bool any = false;
  auto take = [&](std::string_view line) {
    if (any) transcript += '\n';
    transcript += line;
    last.assign(line);
    any = true;
  };
  for (const Block& block : blocks) {
    if (block.kind == BlockKind::header) continue;
    if (block.kind == BlockKind::other) {
      for (std::string_view line : block.lines) take(line);
      continue;
    }
    for (std::size_t i = block.time_code + 1; i < block.lines.size(); ++i) {
      std::string line = remove_markup_tags(block.lines[i]);
      if (format == SubtitleFormat::webvtt) line = decode_webvtt_entities(line);
      const std::string_view trimmed = trim_white_space(line);
      if (trimmed.empty() || (any && trimmed == last)) continue;
      take(trimmed);
    }
  }
  return clean_text(transcript, options);
}

}  // namespace

SubtitleFormat detect_subtitle_format(std::string_view text) {
  // One pass over the lines, keeping only the current block's first two.
  bool first_block = true;
  std::size_t in_block = 0;  // lines of the current block seen so far
  LineCursor lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (is_blank_line(line)) {
      if (in_block > 0) first_block = false;
      in_block = 0;
      continue;
    }
    ++in_block;
    if (first_block && in_block == 1 && line.starts_with("WEBVTT")) return SubtitleFormat::webvtt;
    if (in_block <= 2 && is_time_code_line(line)) return SubtitleFormat::srt;
  }
  return SubtitleFormat::plain_text;
}

SubtitleFormat subtitle_format_of_extension(std::string_view extension) {
  std::string lower(extension);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == ".srt") return SubtitleFormat::srt;
  if (lower == ".vtt") return SubtitleFormat::webvtt;
  return SubtitleFormat::plain_text;
}

std::string clean_subtitles(std::string_view text, SubtitleFormat format, const CleaningOptions& options) {
  if (options.subtitles == SubtitleMode::plain || format == SubtitleFormat::plain_text)
    return clean_text(text, options);
  std::vector<Block> blocks = split_blocks(text);
  classify_blocks(blocks, format);
  return options.subtitles == SubtitleMode::keep_structure ? keep_structure(blocks, format, options)
                                                           : text_only(blocks, format, options);
}

}  // namespace prevadel
