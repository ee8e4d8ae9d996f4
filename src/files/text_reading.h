// Reading text files whose encoding is declared nowhere: whole, or decoded
// and cleaned as they are read. Each function touches only the one file,
// keeps no state and reports failures only by throwing TextFileError.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "cleaning/clean_in_pieces.h"
#include "cleaning/cleaning_options.h"
#include "files/text_decoding.h"
#include "files/text_file_error.h"
#include "platform/platform.h"

namespace prevadel {

// Reads the file at `path` and decodes it as decode_text_smart does. Throws
// TextFileError: NOT_A_REGULAR_FILE when `path` leads to something other
// than a regular file, the system's reason and the path when the file
// cannot be opened or read (missing, no permission), else the decoding
// failure.
DecodedText read_text_smart(const std::filesystem::path& path, EncodingChoice choice = EncodingChoice::detect);

// As above, the text going into `text`, whose buffer is reused (a batch reads
// its files into one buffer), in the encoding `choice` says. Returns the
// encoding.
ReadEncoding read_text_smart(const std::filesystem::path& path, std::string& text,
                             EncodingChoice choice = EncodingChoice::detect);

// Reads the bytes of the file at `path` into `bytes` (its buffer reused),
// undecoded, throwing TextFileError as read_text_smart does when the file
// cannot be read.
void read_text_file_bytes(const std::filesystem::path& path, std::string& bytes);

// Opens the file at `path` for decode_and_clean_file. Throws TextFileError as
// read_text_smart does when it cannot be read.
InputFile open_text_file(const std::filesystem::path& path);

// Files from this size on are read in pieces by decode_and_clean_file.
inline constexpr std::size_t STREAMED_FILE_BYTES = std::size_t{4} << 20;

// The size of piece such a file is read and cleaned by: larger than
// DEFAULT_PIECE_BYTES, as each piece also costs a read and a hand-over
// between threads, yet small enough to stay in a core's cache.
inline constexpr std::size_t FILE_PIECE_BYTES = std::size_t{256} << 10;

// How decode_and_clean_file reads and cleans a file.
struct ReadCleanSettings {
  CleaningOptions options;  // plain text: no subtitle rules
  // Threads that check and clean pieces at once.
  unsigned threads = 1;
  // The size of piece a streamed file is read and cleaned by.
  std::size_t piece_bytes = FILE_PIECE_BYTES;
  // Files from this size on are streamed: read a piece at a time.
  std::size_t streamed_bytes = STREAMED_FILE_BYTES;
  // When set, a streamed file's pieces are delivered as they are cleaned,
  // and this is called should the file prove not to be UTF-8 (what was
  // delivered is to be forgotten); see decode_and_clean_file.
  std::function<void()> restart;
  // How the encoding is found: detected, or the one chosen. Only UTF-8 is
  // streamed; other encodings are read whole.
  EncodingChoice encoding = EncodingChoice::detect;
};

// Decodes and cleans the text of `file` as decode_and_clean does with its
// bytes, handing the cleaned text to `deliver` in pieces, in order, and
// returns the encoding. A file smaller than settings.streamed_bytes is read
// whole into `buffer` and decoded there, nothing delivered before the whole
// has decoded. A larger one is read a piece at a time, each piece checked as
// UTF-8, translated and cleaned on settings.threads threads while the next
// are read, so that its bytes are never held whole. Without
// settings.restart, the whole file is first checked as UTF-8 (read a piece
// at a time, nothing kept), and the pieces are then delivered as they are
// cleaned; should the file no longer be UTF-8 by then (it changed while it
// was read), TextFileError is thrown after what was delivered. With
// settings.restart, each piece is delivered as it is cleaned; should the
// file prove not to be UTF-8, restart is called (what was delivered is to be
// forgotten) and the file is read whole and decoded by the next encodings.
// `buffer`'s memory serves the caller's next file. Throws TextFileError as
// decode_and_clean does when no encoding fits, before anything is delivered
// (after restart, when it is given), and with the system's reason and
// `path` (only the reason when `path` is empty) when reading fails, which
// may come after pieces were delivered.
ReadEncoding decode_and_clean_file(InputFile& file, const std::filesystem::path& path, std::string& buffer,
                               const ReadCleanSettings& settings, const PieceSink& deliver);

}  // namespace prevadel
