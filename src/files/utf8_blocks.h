// Block kernels behind the UTF-8 functions of text_decoding.h: UTF-8
// validation (the lookup-table method: three nibble look-ups per byte classify
// every pair of neighbouring bytes, and one comparison catches the third and
// fourth bytes) and CR LF / lone CR translation, 64 bytes at a time. They run
// over whole blocks only and leave the rest, the tail and the exact place of a
// fault, to the portable code of text_decoding.cpp, which stays the reference.
// Each call runs the kernel of the level in use (cpu::active_kernel()): 64-byte
// vectors with byte compression at avx512, 32-byte vectors at avx2, 16-byte
// vectors with byte shuffles at ssse3; below, no block kernel, and the
// portable code does everything.
#pragma once

#include <cstddef>

#include "cpu/kernel.h"

namespace prevadel::decoding::blocks {

// Validates the bytes [from, size) of `text` a block at a time, each byte
// with the up to three before it (bytes before `text` count as ASCII).
// Returns where it stopped: the start of the first block with a fault, or of
// the last fewer than 64 bytes; every byte before that belongs to well-formed
// characters, except that a character may be cut off at the returned place.
// Sets `cr_seen` when a CR was among the bytes passed (leaves it otherwise).
std::size_t validate(const unsigned char* text, std::size_t from, std::size_t size, bool& cr_seen);

// As validate(), and writes the bytes it passes to `out` with each CR LF and
// each lone CR turned into LF, continuing at `out + written` (updated).
// `after_cr` says whether the byte before `from` was a CR (updated). `out`
// must have room for written + (size - from) bytes; it may be `text` itself
// as long as out + written <= text + from.
std::size_t validate_translating(const unsigned char* text, std::size_t from, std::size_t size, char* out,
                                 std::size_t& written, bool& after_cr);

// As validate_translating() without validating.
std::size_t translate(const unsigned char* text, std::size_t from, std::size_t size, char* out,
                      std::size_t& written, bool& after_cr);

}  // namespace prevadel::decoding::blocks
