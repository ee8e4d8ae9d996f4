#include "cleaning/clean_in_blocks.h"

#include <cstring>
#include <string_view>

#include "cleaning/cleaning.h"

namespace prevadel {

namespace {

inline bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first place at or after `from` where a block may end: just after an LF
// between two ASCII letters or digits. Returns text.size() when there is none.
std::size_t next_cut(std::string_view text, std::size_t from) {
  for (std::size_t lf = text.find('\n', from == 0 ? 1 : from - 1); lf != std::string_view::npos;
       lf = text.find('\n', lf + 1)) {
    if (lf >= 1 && lf + 1 < text.size() && is_ascii_alnum(text[lf - 1]) && is_ascii_alnum(text[lf + 1])) {
      return lf + 1;
    }
  }
  return text.size();
}

}  // namespace

void clean_text_in_place(std::string& text, const CleaningOptions& options, std::size_t block_bytes) {
  if (block_bytes == 0) block_bytes = 1;
  std::size_t read = 0;   // start of the text not yet cleaned
  std::size_t write = 0;  // end of the cleaned text at the front of `text`
  std::string spill;      // cleaned text that no longer fits in front (rare: cleaning grew it)
  while (read < text.size()) {
    const std::size_t cut = next_cut(text, read + block_bytes);
    const std::string cleaned = clean_text(std::string_view(text).substr(read, cut - read), options);
    read = cut;
    if (spill.empty() && write + cleaned.size() <= read) {
      std::memcpy(text.data() + write, cleaned.data(), cleaned.size());
      write += cleaned.size();
    } else {
      spill += cleaned;
    }
  }
  text.resize(write);
  text += spill;
}

}  // namespace prevadel
