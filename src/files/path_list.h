// Parsing the drop payload of the drag-and-drop layer into absolute paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prevadel {

// Splits a drop payload into its words: white space separates words outside
// braces; "{" starts a group afresh (throwing away a half-built word), "}"
// ends the word being built; an unclosed group runs to the end. The payload is
// trimmed first. Requires valid UTF-8.
std::vector<std::string> split_drop_payload(std::string_view raw);

// Resolves one word as normalize_paths does: a leading "~" or "~user"
// expanded, a relative word taken from the current directory, links resolved
// as far as the path exists, "." and ".." removed. Returns nothing when the
// word cannot be resolved (unknown home, a loop of links, …). Never throws.
std::optional<std::filesystem::path> resolve_drop_word(std::string_view word);

// Returns one absolute path for each word of the payload that can be resolved,
// in word order: a leading "~" or "~user" expanded, relative words taken from
// the current directory, links resolved as far as the path exists, "." and
// ".." removed. Words that fail (unknown home, a link loop, …) are left out.
// An absent payload counts as empty. Never throws.
std::vector<std::filesystem::path> normalize_paths(std::optional<std::string_view> raw);

}  // namespace prevadel
