// Writing UTF-8 text files with the platform's line ends. Each function
// touches only the one file, keeps no state and reports failures only by
// throwing TextFileError.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "files/text_file_error.h"
#include "platform/platform.h"

namespace prevadel {

// Appends `text` to `into` with each LF as the platform's native line end
// (NATIVE_LINE_END), as files and standard output get it.
void append_with_native_line_ends(std::string_view text, std::string& into);

// Writes `text` (UTF-8, LF line breaks) to `path` as UTF-8 without byte-order
// mark, each LF as the platform's native line end. Creates no directory. The
// text goes to a temporary file beside the target that is then renamed over
// it, so a failed write leaves an existing file as it was; a symbolic link at
// `path` is replaced, never written through (replace_file_contents). Throws
// TextFileError, with the message NOT_A_REGULAR_FILE when `path` is a pipe,
// device, socket or directory.
void write_text_utf8(const std::filesystem::path& path, std::string_view text);

// As write_text_utf8, for text that is valid UTF-8 by construction (cleaned
// from decoded text), which is not checked again.
void write_valid_text_utf8(const std::filesystem::path& path, std::string_view text);

// Writes valid UTF-8 text to `path` piece by piece as it is made, giving the
// very file write_valid_text_utf8 gives for the pieces joined, with its
// failures. Nothing is created before the first piece (or finish(), for no
// text at all); finish() puts the file in place. Destroyed before finish(),
// it leaves no trace and `path` as it was. The pieces must not split a
// character.
class TextFileWriter {
 public:
  explicit TextFileWriter(std::filesystem::path path) : path_(std::move(path)) {}
  void write(std::string_view text);
  // Forgets the pieces written so far, as if none had been.
  void restart();
  void finish();

 private:
  std::filesystem::path path_;
  std::optional<FileReplacement> replacement_;
  std::string native_;  // a piece with the platform's line ends
};

}  // namespace prevadel
