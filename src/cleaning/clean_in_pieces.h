// Cleaning a large text a piece of lines at a time: where it lies, so that a
// file costs its own buffer and a few pieces, not a second buffer of its size,
// and on several threads at once, each piece being independent of the others.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"

namespace prevadel {

// The size of piece the callers clean by: small enough that a piece's text
// and its cleaned text stay in a core's cache between the steps, and that the
// memory allocator hands the same memory back piece after piece (no fresh
// pages, which cost a fault and a zeroing each); large enough that handing
// pieces between threads costs nothing that shows.
inline constexpr std::size_t DEFAULT_PIECE_BYTES = std::size_t{64} << 10;

// Rewrites a piece's bytes where they lie before it is cleaned (such as
// translating its line ends) and returns the piece's new size, at most
// `size`. `first` is true for the piece that starts the text. Called on a
// worker thread, for each piece once, while other pieces are prepared and
// cleaned: it must touch only its own piece.
using PiecePrepare = std::function<std::size_t(char* data, std::size_t size, bool first)>;

// Receives the cleaned text of the pieces, one after the other in text
// order, on the thread that called clean_pieces, with the offset in the text
// where the piece ended (where the next one starts).
using PieceSink = std::function<void(std::string_view cleaned, std::size_t piece_end)>;

// Cleans `text` as clean_text(text, options) does and hands the result to
// `deliver` in pieces, in order: their concatenation is byte for byte what
// clean_text gives for the whole. The text is cut into pieces of about
// `piece_bytes` only after an LF between two letters or digits of ASCII,
// where no step of the pipeline reaches across (a bracket span ends on its
// line, the white space taken after break marks and the trim meet no white
// space or mark there); text without such a place is one piece. When
// `prepare` is given, each piece goes through it first and the text before
// it is the raw text whose line ends it translates: then a CR LF between two
// such characters is a place to cut too. Requires the text (after `prepare`)
// to be valid UTF-8 with LF line breaks.
//
// `threads` workers (1: the calling thread alone) clean pieces at once, at
// most a few pieces ahead of the one delivered last, so that the cleaned
// text waiting to be delivered stays a few pieces. `deliver` may write over
// the part of `text` before `piece_end`: no worker reads there any more. An exception thrown by `prepare` or the
// cleaning of a piece is thrown here once the pieces before it are
// delivered and all workers have stopped; no piece after it is delivered.
void clean_pieces(std::span<char> text, const CleaningOptions& options, const PiecePrepare& prepare,
                  const PieceSink& deliver, std::size_t piece_bytes = DEFAULT_PIECE_BYTES, unsigned threads = 1);

// Reads bytes of a file from `offset` into `into`, at most `size` of them.
// Returns how many: fewer only at the end of the file, 0 past it. May be
// called by several threads at once.
using RangeReader = std::function<std::size_t(std::size_t offset, char* into, std::size_t size)>;

// As clean_pieces, for the `size` bytes of a file read through `read_at`
// instead of a text held whole: each piece is read into a buffer of its own
// by the thread that cleans it (reading on a little past its end, to where
// it may end), prepared there and cleaned, so that the file is read on every
// thread at once and the memory used stays a few pieces whatever its size.
// A piece may be empty (its bytes held no place to cut and went with the
// piece before). `piece_end` is where each piece's bytes end in the file.
// An exception thrown by `read_at` is thrown here as one of the piece it
// was reading.
void clean_file_pieces(const RangeReader& read_at, std::size_t size, const CleaningOptions& options,
                       const PiecePrepare& prepare, const PieceSink& deliver,
                       std::size_t piece_bytes = DEFAULT_PIECE_BYTES, unsigned threads = 1);

// A PieceSink that gathers the cleaned pieces at the front of the very buffer
// they were cleaned from: each is copied over the part already consumed,
// or, should cleaning have grown the text past it (rare), kept aside and
// appended at the end. finish() leaves the whole cleaned text in `text`.
class CleanedInPlace {
 public:
  explicit CleanedInPlace(std::string& text) : text_(text) {}
  void operator()(std::string_view cleaned, std::size_t piece_end);
  void finish();

 private:
  std::string& text_;
  std::size_t write_ = 0;  // end of the cleaned text at the front of `text_`
  std::string spill_;      // cleaned text that no longer fits in front
};

// Replaces `text` (valid UTF-8, LF line breaks) with clean_text(text,
// options), byte for byte the same, cleaning it with clean_pieces (no
// `prepare`) into CleanedInPlace.
void clean_text_in_place(std::string& text, const CleaningOptions& options,
                         std::size_t piece_bytes = DEFAULT_PIECE_BYTES, unsigned threads = 1);

}  // namespace prevadel
