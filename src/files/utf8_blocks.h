// Block kernels behind the UTF-8 functions of text_decoding.h: UTF-8
// validation (the lookup-table method: three nibble look-ups per byte classify
// every pair of neighbouring bytes, and one comparison catches the third and
// fourth bytes) and CR LF / lone CR translation, 64 bytes at a time. They run
// over whole blocks only and leave the rest, the tail and the exact place of a
// fault, to the portable code of text_decoding.cpp, which stays the reference.
// The kernel is chosen once at run time from what the processor offers.
#pragma once

#include <cstddef>

namespace prevadel::decoding::blocks {

// The block kernels, from none at all (portable code only) upwards.
enum class Kernel {
  portable,  // no block kernel: the portable code does everything
  ssse3,     // 16-byte vectors with byte shuffles (any x86-64 since about 2008)
  avx2,      // 32-byte vectors
  avx512,    // 64-byte vectors with byte compression (AVX512-VBMI2)
};

// Returns the best kernel this processor runs.
Kernel best_kernel();

// Returns the kernel in use: best_kernel() unless use_kernel() chose another.
Kernel active_kernel();

// Makes later calls use `kernel`, which must not be above best_kernel() (a
// higher one is lowered to it). For tests that compare the kernels.
void use_kernel(Kernel kernel);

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
