// Cleaning a large text where it lies, a block of lines at a time, so that a
// file costs its own buffer and one block, not a second buffer of its size.
#pragma once

#include <cstddef>
#include <string>

#include "cleaning/cleaning_options.h"

namespace prevadel {

// Replaces `text` (valid UTF-8, LF line breaks) with clean_text(text,
// options), byte for byte the same. The text is cut into blocks of about
// `block_bytes` only after an LF between two letters or digits of ASCII, where
// no step of the pipeline reaches across (a bracket span ends on its line, the
// white space taken after break marks and the trim meet no white space or
// mark there); each block is cleaned alone and its result written over the
// part of `text` already consumed. Text without such a place is cleaned whole.
void clean_text_in_place(std::string& text, const CleaningOptions& options,
                         std::size_t block_bytes = std::size_t{1} << 20);

}  // namespace prevadel
