// The reference cleaning engine: the pipeline's steps one after another,
// each a full pass over the text as code points, written to be read against
// the description of the pipeline rather than to be fast. It is what the
// engines behind clean_text (stops and masks) are tested against.
#pragma once

#include <string>
#include <string_view>

#include "cleaning/cleaning_options.h"

namespace prevadel {

// Returns the cleaned text, the same bytes as clean_text for every valid
// UTF-8 `text`. Bytes that are not valid UTF-8 come out as U+FFFD (the two
// engines need not agree on such input, but neither fails on it). Never fails.
std::string clean_text_reference(std::string_view text, const CleaningOptions& options);

}  // namespace prevadel
