// Reading the drop payload of the drag-and-drop layer: its words, file-URI
// escapes, and absolute paths.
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

// Resolves each word of `words` as resolve_drop_word does, in order, leaving
// out the empty words (a drop names no file by them) and those that cannot
// be resolved.
std::vector<std::filesystem::path> resolve_drop_words(const std::vector<std::string>& words);

// Returns `uri` with each %XX escape (two hexadecimal digits, either case)
// turned into its byte and the result read as UTF-8, each byte that starts
// no well-formed sequence becoming U+FFFD; a "%" without two digits after it
// stays. For the names of a text/uri-list, which file managers send with
// every byte beyond ASCII escaped.
std::string unquote_uri(std::string_view uri);

// Returns one absolute path for each word of the payload that can be resolved,
// in word order: a leading "~" or "~user" expanded, relative words taken from
// the current directory, links resolved as far as the path exists, "." and
// ".." removed. Words that fail (unknown home, a link loop, …) are left out.
// An absent payload counts as empty. Never throws.
std::vector<std::filesystem::path> normalize_paths(std::optional<std::string_view> raw);

}  // namespace prevadel
