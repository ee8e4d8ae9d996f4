#include "text/path_list.h"

#include <cstdint>

#include "text/platform.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

// The white-space set that every trim and test of the program uses: general
// category Zs or bidirectional class WS, B or S.
bool is_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point at `i` and the length of its sequence. A byte that does not
// start a well-formed sequence counts as one character of its own, which is
// never white space.
char32_t next_char(std::string_view s, std::size_t i, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  length = 1;
  if (b0 < 0x80) return b0;
  const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 1;
  if (n == 1 || i + n > s.size()) return 0xFFFD;
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (b & 0x3F);
  }
  length = n;
  return c;
}

std::string_view trim(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    std::size_t length = 0;
    if (!is_space(next_char(s, begin, length))) break;
    begin += length;
  }
  // From the front again, remembering where the last non-space ends, since
  // UTF-8 is not read backwards here.
  std::size_t stop = begin;
  for (std::size_t i = begin; i < s.size();) {
    std::size_t length = 0;
    const char32_t c = next_char(s, i, length);
    i += length;
    if (!is_space(c)) stop = i;
  }
  return s.substr(begin, stop - begin);
}

// Expands a leading "~" or "~name" component. Returns nothing when the home
// directory cannot be determined.
std::optional<fs::path> expand_tilde(const fs::path& word) {
  if (word.has_root_name() || word.has_root_directory()) return word;
  auto first = word.begin();
  if (first == word.end()) return word;
  const std::string head = path_to_utf8(*first);
  if (head.empty() || head.front() != '~') return word;
  std::optional<fs::path> home = home_directory(std::string_view(head).substr(1));
  if (!home) return std::nullopt;
  fs::path result = *home;
  for (auto it = std::next(first); it != word.end(); ++it) result /= *it;
  return result;
}

}  // namespace

std::vector<std::string> split_drop_payload(std::string_view raw) {
  std::vector<std::string> words;
  const std::string_view text = trim(raw);
  std::string buffer;
  bool in_group = false;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 0;
    const char32_t c = next_char(text, i, length);
    if (c == U'{') {
      in_group = true;
      buffer.clear();
    } else if (c == U'}') {
      in_group = false;
      if (!buffer.empty()) words.push_back(std::move(buffer));
      buffer.clear();
    } else if (!in_group && is_space(c)) {
      if (!buffer.empty()) words.push_back(std::move(buffer));
      buffer.clear();
    } else {
      buffer.append(text.substr(i, length));
    }
    i += length;
  }
  if (!buffer.empty()) words.push_back(std::move(buffer));
  return words;
}

std::vector<fs::path> normalize_paths(std::optional<std::string_view> raw) {
  std::vector<fs::path> paths;
  try {
    for (const std::string& word : split_drop_payload(raw.value_or(std::string_view{}))) {
      try {
        std::optional<fs::path> expanded = expand_tilde(path_from_utf8(word));
        if (!expanded) continue;
        paths.push_back(real_path(*expanded));
      } catch (const std::exception&) {
        // A word that cannot be resolved is left out; the others still count.
      }
    }
  } catch (const std::exception&) {
    // Only running out of memory gets here; what was resolved is kept.
  }
  return paths;
}

}  // namespace prevadel
