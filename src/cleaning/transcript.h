// The text-only mode's transcript, built from the documents of a file's
// pieces in order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "cleaning/cleaning_options.h"
#include "cleaning/subtitle_document.h"

namespace prevadel {

// A transcript's entries are the lines of the cues' text (markup tags
// removed, in WebVTT character references decoded) and of the text blocks
// (as they stand) that show something once trimmed, each cleaned on its
// own by the pipeline, the leftover rules (cue_leftovers.h) applying to a
// part's lines as a whole: the lines an entry gives, each trimmed, joined by
// LF. Header blocks give none, and neither do entries left empty. An entry
// equal to the one kept just before is dropped (rolling captions repeat a
// line; compared after cleaning). Every kept entry ends in LF.
class TranscriptBuilder {
 public:
  explicit TranscriptBuilder(const CleaningOptions& options) : options_(options) {}

  // Adds the entries of `document`, which follows the documents added before.
  void add(const SubtitleDocument& document);

  // The transcript of the documents added.
  std::string take() { return std::move(transcript_); }

 private:
  void keep(std::string_view entry);

  CleaningOptions options_;
  std::string transcript_;
  // The entry kept last, as its place in the transcript.
  std::size_t last_at_ = 0;
  std::size_t last_size_ = 0;
};

}  // namespace prevadel
