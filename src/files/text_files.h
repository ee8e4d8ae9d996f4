// Reading text files whose encoding is declared nowhere, and writing UTF-8.
//
// Both functions touch only the one file, keep no state and report failures
// only by throwing TextFileError, whose what() is shown to the user unchanged.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "cleaning/clean_in_blocks.h"
#include "cleaning/cleaning_options.h"
#include "platform/platform.h"

namespace prevadel {

// A failure to read, decode or write a file. The message names the cause: for
// a decoding failure the encoding and the offset of the offending byte, for a
// file-system failure the system's reason and the path.
class TextFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Encoding names, exactly as log lines show them.
inline constexpr std::string_view ENC_UTF8_SIG = "utf-8-sig";
inline constexpr std::string_view ENC_UTF8 = "utf-8";
inline constexpr std::string_view ENC_GB18030 = "gb18030";
inline constexpr std::string_view ENC_CP936 = "cp936";

// Decodes a whole file's bytes: UTF-8 (one leading byte-order mark dropped),
// then GB 18030, then code page 936 read as GBK, all strict; CR LF and lone CR
// become LF. Returns {text as UTF-8, encoding name}. Throws TextFileError with
// the code page 936 decoding failure when no encoding accepts the bytes.
std::pair<std::string, std::string> decode_text_smart(std::string_view bytes);

// Decodes `bytes` strictly with the one encoding named `encoding` ("utf-8-sig",
// "utf-8", "gb18030" or "cp936", as in the table above), CR LF and lone CR
// becoming LF. Returns the text as UTF-8. Throws TextFileError naming the
// encoding and the offset of the first byte it cannot decode, and
// std::invalid_argument for any other encoding name.
std::string decode_text_as(std::string_view bytes, std::string_view encoding);

// Decodes the bytes held in `bytes` as decode_text_smart does and leaves the
// text in `bytes`: UTF-8 is decoded where it lies, without a second buffer.
// Returns the encoding name. Throws as decode_text_smart (then `bytes` is
// unchanged).
std::string decode_text_in_place(std::string& bytes);

// Decodes the bytes held in `bytes` as decode_text_in_place does and cleans
// the text as clean_text(text, options) does (plain text: no subtitle rules),
// handing the cleaned text to `deliver` in pieces, in order (clean_blocks:
// `deliver` may write over `bytes` before the end it is given). UTF-8 is
// checked by `threads` threads at once and then translated and cleaned a
// block of about `block_bytes` at a time by as many; other encodings are
// decoded first. Returns the encoding name. Throws as decode_text_smart does,
// before anything is delivered; `bytes` then holds the bytes unchanged.
// Afterwards `bytes` holds no meaningful text.
std::string decode_and_clean(std::span<char> bytes, const CleaningOptions& options, const BlockSink& deliver,
                             unsigned threads = 1, std::size_t block_bytes = DEFAULT_BLOCK_BYTES);

// Opens the file at `path` for decode_and_clean_file. Throws TextFileError as
// read_text_smart does when it cannot be read.
InputFile open_text_file(const std::filesystem::path& path);

// Files from this size on are read in pieces by decode_and_clean_file.
inline constexpr std::size_t STREAMED_FILE_BYTES = std::size_t{4} << 20;

// The size of block such a file is read and cleaned by: larger than
// DEFAULT_BLOCK_BYTES, as each block also costs a read and a hand-over
// between threads, yet small enough to stay in a core's cache.
inline constexpr std::size_t FILE_BLOCK_BYTES = std::size_t{256} << 10;

// Decodes and cleans the text of `file` as decode_and_clean does with its
// bytes, handing the cleaned text to `deliver` in pieces, in order, and
// returns the encoding name. A file smaller than `streamed_bytes` is read
// whole into `buffer` and decoded there, nothing delivered before the whole
// has decoded. A larger one is read a block at a time, each block checked as
// UTF-8, translated and cleaned on `threads` threads while the next are
// read, so that its bytes are never held whole. Without `restart`, the whole
// file is first checked as UTF-8 (read a block at a time, nothing kept), and
// the blocks are then delivered as they are cleaned; should the file no
// longer be UTF-8 by then (it changed while it was read), TextFileError is
// thrown after what was delivered. With `restart`, each block is delivered
// as it is cleaned; should the file prove not to be UTF-8, `restart` is
// called (what was delivered is to be forgotten) and the file is read whole
// and decoded by the next encodings. `buffer`'s memory serves the caller's
// next file. Throws TextFileError as decode_and_clean does when no encoding
// fits, before anything is delivered (after `restart`, when it is given), and
// with the system's reason and `path` (only the reason when `path` is empty)
// when reading fails, which may come after blocks were delivered.
std::string decode_and_clean_file(InputFile& file, const std::filesystem::path& path, std::string& buffer,
                                  const CleaningOptions& options, const BlockSink& deliver,
                                  const std::function<void()>& restart = {}, unsigned threads = 1,
                                  std::size_t block_bytes = FILE_BLOCK_BYTES,
                                  std::size_t streamed_bytes = STREAMED_FILE_BYTES);

// The message of a file that is not a regular file (a folder, a named pipe,
// a device, a socket): such a file is never read.
inline constexpr std::string_view NOT_A_REGULAR_FILE = "不是普通文件";

// Reads the file at `path` and decodes it as decode_text_smart does. Returns
// {text, encoding name}. Throws TextFileError: NOT_A_REGULAR_FILE when `path`
// leads to something other than a regular file, the system's reason and the
// path when the file cannot be opened or read (missing, no permission), else
// the decoding failure.
std::pair<std::string, std::string> read_text_smart(const std::filesystem::path& path);

// As above, the text going into `text`, whose buffer is reused (a batch reads
// its files into one buffer). Returns the encoding name.
std::string read_text_smart(const std::filesystem::path& path, std::string& text);

// Reads the bytes of the file at `path` into `bytes` (its buffer reused),
// undecoded, throwing TextFileError as read_text_smart does when the file
// cannot be read.
void read_text_file_bytes(const std::filesystem::path& path, std::string& bytes);

// Appends `text` to `into` with each LF as the platform's native line end
// (NATIVE_LINE_END), as files and standard output get it.
void append_with_native_line_ends(std::string_view text, std::string& into);

// Writes `text` (UTF-8, LF line breaks) to `path` as UTF-8 without byte-order
// mark, each LF as the platform's native line end. Creates no directory. The
// text goes to a temporary file beside the target that is then renamed over
// it, so a failed write leaves an existing file as it was; a symbolic link at
// `path` is replaced, never written through (replace_file_contents). Throws
// TextFileError, with the message "不是普通文件" when `path` is a pipe,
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
