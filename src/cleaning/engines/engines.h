// The masks engine: clean_text for the most used option sets, 64 bytes at a
// time without a branch per character. Internal to the cleaning module;
// clean_text (stops.cpp) calls it where it serves.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"

namespace prevadel::detail {

// True when clean_text_by_blocks serves `options` on this processor: x86-64
// with AVX2 and a fast BMI2 (bit gather and scatter in a few cycles), and
// options that neither keep the break marks nor keep numbers whole.
bool block_engine_serves(const CleaningOptions& options);

// Returns clean_text(text, options), byte for byte. Requires
// block_engine_serves(options).
std::string clean_text_by_blocks(std::string_view text, const CleaningOptions& options);

// The pipeline's last step on a buffer the engines wrote into: `out` holds
// `size` bytes of cleaned text (and maybe spare bytes after them). Returns
// them without the white space at both ends, with one final LF, or empty
// when nothing is left.
std::string trim_and_terminate(std::string&& out, std::size_t size);

}  // namespace prevadel::detail
