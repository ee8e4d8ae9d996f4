// Writing text files with the platform's line ends: UTF-8, or the output
// encoding chosen (OutputEncoding). Each function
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

// The encodings a text is written in. Each holds every Unicode character, so
// no text ever fails to fit (the tests encode every code point in each).
enum class OutputEncoding {
  utf8,      // UTF-8 without byte-order mark
  utf8_bom,  // UTF-8 after a byte-order mark (Windows players, Notepad)
  gb18030,   // GB 18030 (older hardware players)
  utf16le,   // UTF-16 little-endian after its byte-order mark (Notepad's "Unicode")
};

// Returns the name log lines show for what was written: "utf-8",
// "utf-8-sig" (as a file so read is named), "gb18030", "utf-16le". Throws
// std::invalid_argument for a value that is no output encoding.
std::string_view output_encoding_name(OutputEncoding encoding);

// Appends the valid UTF-8 `text` to `into` in `encoding`, each LF as the
// platform's native line end; `first` puts the byte-order mark of the
// encodings that have one in front. Throws TextFileError should ICU lack its
// GB 18030 converter.
void append_encoded(std::string_view text, OutputEncoding encoding, bool first, std::string& into);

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
// from decoded text), which is not checked again, written in `encoding`.
void write_valid_text_utf8(const std::filesystem::path& path, std::string_view text,
                           OutputEncoding encoding = OutputEncoding::utf8);

// Writes valid UTF-8 text to `path` piece by piece as it is made, in
// `encoding`, giving the very file write_valid_text_utf8 gives for the
// pieces joined, with its failures. Nothing is created before the first piece (or finish(), for no
// text at all); finish() puts the file in place. Destroyed before finish(),
// it leaves no trace and `path` as it was. The pieces must not split a
// character.
class TextFileWriter {
 public:
  explicit TextFileWriter(std::filesystem::path path, OutputEncoding encoding = OutputEncoding::utf8)
      : path_(std::move(path)), encoding_(encoding) {}
  void write(std::string_view text);
  // Forgets the pieces written so far, as if none had been.
  void restart();
  void finish();

 private:
  std::filesystem::path path_;
  OutputEncoding encoding_;
  bool started_ = false;  // the first piece (and its byte-order mark) is written
  std::optional<FileReplacement> replacement_;
  std::string native_;  // a piece with the platform's line ends
};

}  // namespace prevadel
