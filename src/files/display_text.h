// How names and other outside text are shown: in log lines, the file list's
// rows, status cells, entries and the companion's lines. A name is data; its
// display text can neither start a new line nor reach a terminal as an escape
// sequence, and bytes that are not UTF-8 stay visible as what they are.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace prevadel {

// Returns `text` with what must not be shown raw escaped: each byte that
// starts no well-formed UTF-8 sequence as `\xNN`; control characters as
// `\n`, `\r`, `\t` or `\xNN` (C0 and DEL) and `\u0080`…`\u009F` (C1); the line
// and paragraph separators as `\u2028` and `\u2029`. Everything else, a
// backslash included, is kept. The result is valid UTF-8 and holds no control
// character.
std::string display_text(std::string_view text);

// Returns the display text of `path`: its native text as UTF-8 (the bytes
// themselves on POSIX), passed through display_text. For showing only: a path
// is never made back from it.
std::string path_display_text(const std::filesystem::path& path);

}  // namespace prevadel
