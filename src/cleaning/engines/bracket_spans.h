// Finding the bracket span that an opening mark starts, for the stops and
// the masks engines (stops.cpp, masks.cpp). Internal to the
// cleaning module. Each engine keeps its own record of failed searches.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace prevadel::detail {

// An opening mark in the text.
struct Opener {
  std::size_t kind;           // 0 "[", 1 "(", 2 "【", 3 "（"
  unsigned char close;        // the closing mark, or the last byte of the three-byte one
  const unsigned char* body;  // just past the opening mark
};

// Returns true, and fills `opener`, when an opening mark of the rule starts
// at `at`: "[" always, and with `brackets` (the all-brackets rule) "(", "【"
// and "（" too. Requires at < end.
inline bool opener_at(const unsigned char* at, const unsigned char* end, bool brackets, Opener& opener) {
  switch (*at) {
    case '[':
      opener = {0, ']', at + 1};
      return true;
    case '(':
      if (!brackets) return false;
      opener = {1, ')', at + 1};
      return true;
    case 0xE3:  // "【" E3 80 90, closed by "】" E3 80 91
    case 0xEF:  // "（" EF BC 88, closed by "）" EF BC 89
      if (!brackets || end - at < 3) return false;
      if (*at == 0xE3 ? (at[1] != 0x80 || at[2] != 0x90) : (at[1] != 0xBC || at[2] != 0x88)) return false;
      opener = {*at == 0xE3 ? std::size_t{2} : std::size_t{3}, static_cast<unsigned char>(at[2] + 1), at + 3};
      return true;
    default:
      return false;
  }
}

// Whether the literal `prefix` follows at `q` (before `end`).
inline bool prefix_at(const unsigned char* q, const unsigned char* end, std::string_view prefix) {
  return prefix.empty() ||
         (static_cast<std::size_t>(end - q) >= prefix.size() && std::memcmp(q, prefix.data(), prefix.size()) == 0);
}

// Returns the end of the span that `opener` (at `at`) starts: just past the
// first closing mark of its kind after `prefix` (literally) with no LF
// before it. Returns nullptr when there is none; then `stop` is where the
// search ended (the line's LF or the text's end: no opening mark of this
// kind before it starts a span either), or nullptr when the prefix did not
// follow the mark (which tells nothing of other marks).
inline const unsigned char* span_close(const unsigned char* at, const Opener& opener, const unsigned char* end,
                                       std::string_view prefix, const unsigned char*& stop) {
  stop = nullptr;
  const unsigned char* q = opener.body;
  if (!prefix_at(q, end, prefix)) return nullptr;
  q += prefix.size();
  if (opener.kind < 2) {
    while (q < end && *q != opener.close && *q != '\n') ++q;
    if (q < end && *q == opener.close) return q + 1;
  } else {
    const unsigned char lead = at[0], second = at[1];
    for (; q < end && *q != '\n'; ++q)
      if (*q == lead && end - q >= 3 && q[1] == second && q[2] == opener.close) return q + 3;
  }
  stop = q;
  return nullptr;
}

}  // namespace prevadel::detail
