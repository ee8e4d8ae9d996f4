// Every UTF-8 drop payload through split_drop_payload and normalize_paths.
// The split is compared with a direct reading of the rule table (braces and
// white space are the only characters with a meaning); normalize_paths must
// never throw, and every path it gives is absolute, without "." or ".."
// components, one at most per word.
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
