// Every UTF-8 drop payload through split_drop_payload, normalize_paths and
// unquote_uri. The split is compared with a direct reading of the rule table
// (braces and white space are the only characters with a meaning);
// normalize_paths must never throw, and every path it gives is absolute,
// without "." or ".." components, one at most per word. The unquoting is
// compared with a reading of its definition: %XX escapes to bytes, then each
// well-formed sequence kept and every other byte U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "files/path_list.h"

namespace {

using prevadel_fuzz::fail;

std::vector<std::string> reference_split(std::u32string_view cps) {
  std::size_t b = 0, e = cps.size();
  while (b < e && prevadel_fuzz::is_white(cps[b])) ++b;
  while (e > b && prevadel_fuzz::is_white(cps[e - 1])) --e;
  std::vector<std::string> words;
  std::u32string buf;
  bool group = false;
  for (std::size_t i = b; i < e; ++i) {
    const char32_t c = cps[i];
    if (c == U'{') {
      group = true;
      buf.clear();
    } else if (c == U'}') {
      group = false;
      if (!buf.empty()) words.push_back(prevadel_fuzz::encode_utf8(buf));
      buf.clear();
    } else if (!group && prevadel_fuzz::is_white(c)) {
      if (!buf.empty()) words.push_back(prevadel_fuzz::encode_utf8(buf));
      buf.clear();
    } else {
      buf += c;
    }
  }
  if (!buf.empty()) words.push_back(prevadel_fuzz::encode_utf8(buf));
  return words;
}

int hex_digit(char c) {
  const std::string_view digits = "0123456789abcdef";
  const std::size_t lower = digits.find(static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
  return lower == std::string_view::npos ? -1 : static_cast<int>(lower);
}

std::string reference_unquote(std::string_view uri) {
  std::string bytes;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && hex_digit(uri[i + 1]) >= 0 && hex_digit(uri[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_digit(uri[i + 1]) * 16 + hex_digit(uri[i + 2]));
      i += 2;
    } else {
      bytes += uri[i];
    }
  }
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    // The shortest prefix that is one strict UTF-8 character, if any.
    std::size_t length = 0;
    for (std::size_t n = 1; n <= 4 && i + n <= bytes.size() && length == 0; ++n) {
      const auto one = prevadel_fuzz::decode_utf8(std::string_view(bytes).substr(i, n));
      if (one && one->size() == 1) length = n;
    }
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(bytes, i, length);
      i += length;
    }
  }
  return out;
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += "<" + w + ">";
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view payload(reinterpret_cast<const char*>(data), size);
  const auto cps = prevadel_fuzz::decode_utf8(payload);
  if (!cps) return 0;  // the drag-and-drop layer hands over text, never raw bytes

  const std::vector<std::string> words = prevadel::split_drop_payload(payload);
  const std::vector<std::string> expected = reference_split(*cps);
  if (words != expected) fail("split differs from the rule table", join(words) + " | " + join(expected));

  const std::string unquoted = prevadel::unquote_uri(payload);
  if (unquoted != reference_unquote(payload)) fail("unquote_uri differs from its definition", payload);
  if (!prevadel_fuzz::is_valid_utf8(unquoted)) fail("unquote_uri gave bytes that are not UTF-8", unquoted);

  std::vector<std::filesystem::path> paths;
  try {
    paths = prevadel::normalize_paths(payload);
  } catch (...) {
    fail("normalize_paths threw", payload);
  }
  if (paths.size() > words.size()) fail("more paths than words", payload);
  for (const auto& p : paths) {
    if (!p.is_absolute()) fail("a path is not absolute", p.native());
    for (const auto& part : p) {
      if (part == "." || part == "..") fail("a path keeps a . or .. component", p.native());
    }
  }
  return 0;
}
