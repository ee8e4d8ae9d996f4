// The plain cleaning engine: the pipeline's steps one after another, each a
// full pass over the text as code points, written to be read against the
// description of the pipeline rather than to be fast. It is the reference the
// fast engine behind _clean_text_core is tested against.
#pragma once

#include <string>
#include <string_view>

#include "text/text_cleaning.h"

namespace prevadel {

// Returns the cleaned text, the same bytes as _clean_text_core for every valid
// UTF-8 `text`. Bytes that are not valid UTF-8 come out as U+FFFD (the two
// engines need not agree on such input, but neither fails on it). Never fails.
std::string _clean_text_core_plain(std::string_view text, const CleaningOptions& options);

}  // namespace prevadel
