// Cleaning a large text a block of lines at a time: where it lies, so that a
// file costs its own buffer and a few blocks, not a second buffer of its size,
// and on several threads at once, each block being independent of the others.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"

namespace prevadel {

// The size of block the callers clean by: small enough that a block's text
// and its cleaned text stay in a core's cache between the steps, and that the
// memory allocator hands the same memory back block after block (no fresh
// pages, which cost a fault and a zeroing each); large enough that handing
// blocks between threads costs nothing that shows.
inline constexpr std::size_t DEFAULT_BLOCK_BYTES = std::size_t{64} << 10;

// Rewrites a block's bytes where they lie before it is cleaned (such as
// translating its line ends) and returns the block's new size, at most
// `size`. `first` is true for the block that starts the text. Called on a
// worker thread, for each block once, while other blocks are prepared and
// cleaned: it must touch only its own block.
using BlockPrepare = std::function<std::size_t(char* data, std::size_t size, bool first)>;

// Receives the cleaned text of the blocks, one after the other in text
// order, on the thread that called clean_blocks, with the offset in the text
// where the block ended (where the next one starts).
using BlockSink = std::function<void(std::string_view cleaned, std::size_t block_end)>;

// Cleans `text` as clean_text(text, options) does and hands the result to
// `deliver` in pieces, in order: their concatenation is byte for byte what
// clean_text gives for the whole. The text is cut into blocks of about
// `block_bytes` only after an LF between two letters or digits of ASCII,
// where no step of the pipeline reaches across (a bracket span ends on its
// line, the white space taken after break marks and the trim meet no white
// space or mark there); text without such a place is one block. When
// `prepare` is given, each block goes through it first and the text before
// it is the raw text whose line ends it translates: then a CR LF between two
// such characters is a place to cut too. Requires the text (after `prepare`)
// to be valid UTF-8 with LF line breaks.
//
// `threads` workers (1: the calling thread alone) clean blocks at once, at
// most a few blocks ahead of the one delivered last, so that the cleaned
// text waiting to be delivered stays a few blocks. `deliver` may write over
// the part of `text` before `block_end`: no worker reads there any more. An exception thrown by `prepare` or the
// cleaning of a block is thrown here once the blocks before it are
// delivered and all workers have stopped; no block after it is delivered.
void clean_blocks(std::span<char> text, const CleaningOptions& options, const BlockPrepare& prepare,
                  const BlockSink& deliver, std::size_t block_bytes = DEFAULT_BLOCK_BYTES, unsigned threads = 1);

// Reads bytes of a file from `offset` into `into`, at most `size` of them.
// Returns how many: fewer only at the end of the file, 0 past it. May be
// called by several threads at once.
using RangeReader = std::function<std::size_t(std::size_t offset, char* into, std::size_t size)>;

// As clean_blocks, for the `size` bytes of a file read through `read_at`
// instead of a text held whole: each block is read into a buffer of its own
// by the thread that cleans it (reading on a little past its end, to where
// it may end), prepared there and cleaned, so that the file is read on every
// thread at once and the memory used stays a few blocks whatever its size.
// A block may be empty (its bytes held no place to cut and went with the
// block before). `block_end` is where each block's bytes end in the file.
// An exception thrown by `read_at` is thrown here as one of the block it
// was reading.
void clean_file_blocks(const RangeReader& read_at, std::size_t size, const CleaningOptions& options,
                       const BlockPrepare& prepare, const BlockSink& deliver,
                       std::size_t block_bytes = DEFAULT_BLOCK_BYTES, unsigned threads = 1);

// A BlockSink that gathers the cleaned blocks at the front of the very buffer
// they were cleaned from: each is copied over the part already consumed,
// or, should cleaning have grown the text past it (rare), kept aside and
// appended at the end. finish() leaves the whole cleaned text in `text`.
class CleanedInPlace {
 public:
  explicit CleanedInPlace(std::string& text) : text_(text) {}
  void operator()(std::string_view cleaned, std::size_t block_end);
  void finish();

 private:
  std::string& text_;
  std::size_t write_ = 0;  // end of the cleaned text at the front of `text_`
  std::string spill_;      // cleaned text that no longer fits in front
};

// Replaces `text` (valid UTF-8, LF line breaks) with clean_text(text,
// options), byte for byte the same, cleaning it with clean_blocks (no
// `prepare`) into CleanedInPlace.
void clean_text_in_place(std::string& text, const CleaningOptions& options,
                         std::size_t block_bytes = DEFAULT_BLOCK_BYTES, unsigned threads = 1);

}  // namespace prevadel
