#include "files/path_list.h"

#include "platform/platform.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::vector<std::string> split_drop_payload(std::string_view raw) {
  using unicode::decode;
  std::vector<std::string> words;
  const std::string_view text = trim_white_space(raw);
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = begin + text.size();
  std::string buffer;
  bool in_group = false;
  for (const unsigned char* p = begin; p < end;) {
    // A byte that does not start a well-formed sequence counts as one
    // character of its own, which is never white space.
    char32_t c = 0;
    const std::size_t length = decode(p, end, c);
    if (c == U'{') {
      in_group = true;
      buffer.clear();
    } else if (c == U'}') {
      in_group = false;
      if (!buffer.empty()) words.push_back(std::move(buffer));
      buffer.clear();
    } else if (!in_group && is_white_space(c)) {
      if (!buffer.empty()) words.push_back(std::move(buffer));
      buffer.clear();
    } else {
      buffer.append(reinterpret_cast<const char*>(p), length);
    }
    p += length;
  }
  if (!buffer.empty()) words.push_back(std::move(buffer));
  return words;
}

std::optional<fs::path> resolve_drop_word(std::string_view word) {
  try {
    std::optional<fs::path> expanded = expand_tilde(path_from_utf8(word));
    if (!expanded) return std::nullopt;
    return real_path(*expanded);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::vector<fs::path> resolve_drop_words(const std::vector<std::string>& words) {
  std::vector<fs::path> paths;
  for (const std::string& word : words) {
    if (word.empty()) continue;
    if (std::optional<fs::path> path = resolve_drop_word(word)) paths.push_back(std::move(*path));
  }
  return paths;
}

// tkdnd 2.6's own unquoting makes each escaped byte a character of its own,
// so "😀" arrived as four Latin-1 characters.
std::string unquote_uri(std::string_view uri) {
  std::string bytes;
  bytes.reserve(uri.size());
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
      i += 2;
    } else {
      bytes += uri[i];
    }
  }
  std::string out;
  out.reserve(bytes.size());
  const unsigned char* p = unicode::bytes(bytes);
  const unsigned char* end = p + bytes.size();
  while (p < end) {
    char32_t cp = 0;
    p += unicode::decode(p, end, cp);
    unicode::append(out, cp == unicode::INVALID_BYTE ? U'\uFFFD' : cp);
  }
  return out;
}

std::vector<fs::path> normalize_paths(std::optional<std::string_view> raw) {
  std::vector<fs::path> paths;
  try {
    for (const std::string& word : split_drop_payload(raw.value_or(std::string_view{}))) {
      // A word that cannot be resolved is left out; the others still count.
      if (std::optional<fs::path> path = resolve_drop_word(word)) paths.push_back(std::move(*path));
    }
  } catch (const std::exception&) {
    // Only running out of memory gets here; what was resolved is kept.
  }
  return paths;
}

}  // namespace prevadel
