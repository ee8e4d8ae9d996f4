// The subtitle corpus of the companion's benchmarks, written to a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// Subtitle cues as the tool meets them: cue numbers, time codes, Chinese
// and English lines, bracket spans and time marks, runs of punctuation,
// blanks, tabs, ideographic and no-break spaces, CR LF line ends.
// Returns the bytes written.
inline std::uintmax_t write_subtitle_corpus(const std::filesystem::path& path, std::size_t size_mb) {
  static const char* const LINES[] = {
      "[music] Hello,  world.\t\tHow are you?",
      "[...1.7s] 你好，世界！真的？？\u3000\u3000好的。",
      "这是第二行字幕；包含：冒号、顿号和省略号…… [笑]",
      "So... what do you think?! [laughs]  Not bad\u00a0at all.",
      "   Indented line with [unclosed bracket and trailing blanks   ",
      "第三句。第四句！Fifth sentence; sixth: seventh.",
  };
  std::string block;
  for (int cue = 0; cue < 64; ++cue) {
    char time_code[64];
    std::snprintf(time_code, sizeof time_code, "00:%02d:%02d,%03d --> 00:%02d:%02d,%03d", cue % 60, cue % 60,
                  cue * 7 % 1000, cue % 60, (cue + 1) % 60, cue * 13 % 1000);
    block += std::to_string(cue + 1) + "\r\n" + time_code + "\r\n" + LINES[cue % 6] + "\r\n" +
             LINES[(cue * 5 + 1) % 6] + "\r\n\r\n";
  }
  const std::uintmax_t target = static_cast<std::uintmax_t>(size_mb) << 20;
  std::ofstream file(path, std::ios::binary);
  std::uintmax_t written = 0;
  for (; written < target; written += block.size()) {
    file.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  if (!file.flush()) throw std::runtime_error("cannot write the corpus");
  return written;
}
