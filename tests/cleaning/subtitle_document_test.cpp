// The formats' documents: what each parser makes of real shapes of files
// (cues without blank lines between them, with and without numbers or
// identifiers, a header followed directly by a cue), as tables of {input,
// parts} rows, and what the writers make of documents.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cleaning/subtitle_document.h"

namespace prevadel {
namespace {

// A part as one line of text, so that a row reads as the file's parts.
std::string describe(const SubtitlePart& part) {
  // get_if gives null when the part holds no cue, so blocks fall through to the code below. The
  // brackets make blanks and empty values visible: an identifier line " 3 " reads as "cue [ 3 ]
  // ...", and a cue without one as "cue [] ...".
  if (const SubtitleCue* cue = std::get_if<SubtitleCue>(&part))
    return "cue [" + std::string(cue->identifier) + "] " + std::string(cue->timing.line) + " [" + cue->text + "]";
  // std::get throws std::bad_variant_access if the part is not a block either, so a new kind of
  // part would fail here instead of being described wrongly.
  const SubtitleBlock& block = std::get<SubtitleBlock>(part);
  // Any kind other than header reads as "text", so a new block kind needs its own word here before
  // rows can tell it apart.
  return (block.kind == SubtitleBlockKind::header ? "header [" : "text [") + block.text + "]";
}

// One line for each part, in document order. The strings own their characters, so the result can
// outlive a temporary document. The document's format is not part of it, and comparing two
// descriptions says nothing about formats.
std::vector<std::string> describe(const SubtitleDocument& document) {
  std::vector<std::string> out;
  for (const SubtitlePart& part : document.parts) out.push_back(describe(part));
  return out;
}

// The expected parts are written in the notation of describe(), so a change to its wording changes
// every row of both parser tables.
struct ParseRow {
  const char* name;
  const char* input;
  std::vector<std::string> parts;
};

// Every row parses into its parts, and so does the row's text cut after
// any blank line, piece by piece: no block's reading depends on the blocks
// before it (but for the WebVTT signature, which only the file's first
// block is).
void check_parses(SubtitleFormat format, const std::vector<ParseRow>& rows) {
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string_view text = row.input;
    // The whole text is parsed with the default third argument, as the start of a file; only the
    // second piece of a cut passes false below.
    EXPECT_EQ(describe(parse_subtitle(text, format)), row.parts);
    // Searching on from cut + 1 rather than cut + 2 lets matches overlap, so three newlines in a
    // row would give two cuts. Only "\n\n" is found: a row whose separating line holds blanks or
    // tabs is parsed whole and not cut there.
    for (std::size_t cut = text.find("\n\n"); cut != std::string_view::npos; cut = text.find("\n\n", cut + 1)) {
      // The first newline stays with the first piece and the second opens the next one.
      // "WEBVTT\n\nWEBVTT\n\nNOTES x\n" is cut at 6 and at 14; at 6 the pieces are "WEBVTT\n" and
      // "\nWEBVTT\n\nNOTES x\n".
      std::vector<std::string> pieces = describe(parse_subtitle(text.substr(0, cut + 1), format));
      // The false says that this piece does not begin the file. Without it the second piece of
      // that example would open with a signature and read as "header [WEBVTT]" where the row
      // expects "text [WEBVTT]".
      for (std::string& part : describe(parse_subtitle(text.substr(cut + 1), format, false))) pieces.push_back(part);
      EXPECT_EQ(pieces, row.parts) << "cut at " << cut;
    }
  }
}

// In SRT two kinds of line become an identifier: whatever stands first in a block directly before
// the time code, such as "intro", and further down only a line that is a number alone. So "2"
// leaves the cue above it, even if that empties the cue, while "Call 911" stays text.
TEST(SubtitleDocument, SrtParts) {
  check_parses(
      SubtitleFormat::srt,
      {
          {"well-formed", "1\n0:01.0 --> 0:02.0\nA\nB\n\n2\n  0:03.0 --> 0:04.0 \nC\n",
           {"cue [1] 0:01.0 --> 0:02.0 [A\nB]", "cue [2] 0:03.0 --> 0:04.0 [C]"}},
          {"no blank lines, numbered: each number goes with the time code after it",
           "1\n0:01.0 --> 0:02.0\nA\n2\n0:03.0 --> 0:04.0\nB\nC\n 3 \n0:05.0 --> 0:06.0\nD",
           {"cue [1] 0:01.0 --> 0:02.0 [A]", "cue [2] 0:03.0 --> 0:04.0 [B\nC]",
            "cue [ 3 ] 0:05.0 --> 0:06.0 [D]"}},
          {"no blank lines, no numbers: the text stays its cue's", "0:01.0 --> 0:02.0\nA\nB\n0:03.0 --> 0:04.0\nC\n",
           {"cue [] 0:01.0 --> 0:02.0 [A\nB]", "cue [] 0:03.0 --> 0:04.0 [C]"}},
          {"a number is the next cue's even when it was all of a cue's text, as players read it",
           "1\n0:01.0 --> 0:02.0\n2\n0:03.0 --> 0:04.0\nB\n",
           {"cue [1] 0:01.0 --> 0:02.0 []", "cue [2] 0:03.0 --> 0:04.0 [B]"}},
          {"a line that is more than a number stays text", "1\n0:01.0 --> 0:02.0\nCall 911\n0:03.0 --> 0:04.0\nB\n",
           {"cue [1] 0:01.0 --> 0:02.0 [Call 911]", "cue [] 0:03.0 --> 0:04.0 [B]"}},
          {"text before a cue in the same block", "Title\nby me\n7\n0:01.0 --> 0:02.0\nA\n",
           {"text [Title\nby me]", "cue [7] 0:01.0 --> 0:02.0 [A]"}},
          {"a block's first line before its time code is the identifier, whatever it says",
           "intro\n0:01.0 --> 0:02.0\nA\n\nx\ny\n\n0:03.0 --> 0:04.0\n",
           {"cue [intro] 0:01.0 --> 0:02.0 [A]", "text [x\ny]", "cue [] 0:03.0 --> 0:04.0 []"}},
          {"blank-looking lines separate blocks; time codes inside text are cues",
           "0:01.0 --> 0:02.0\nA\n \t\n0:03.0 --> 0:04.0\n0:05.0 --> 0:06.0\nB",
           {"cue [] 0:01.0 --> 0:02.0 [A]", "cue [] 0:03.0 --> 0:04.0 []", "cue [] 0:05.0 --> 0:06.0 [B]"}},
      });
}

// Further down a block, WebVTT takes an identifier by what the current cue has. After the named
// cue "intro" with the lines "A" and "next", "next" names the following cue; after an unnamed cue
// with "A" and "B", both stay text. A lone "NOTE" directly before a time code is that cue's
// identifier, but "NOTE a" with a second line "b" is a header block.
TEST(SubtitleDocument, WebVttParts) {
  check_parses(
      SubtitleFormat::webvtt,
      {
          {"the header ends at its first time code",
           "WEBVTT\n0:01.0 --> 0:02.0 align:start\nA\n",
           {"header [WEBVTT]", "cue [] 0:01.0 --> 0:02.0 align:start [A]"}},
          {"header lines before the first time code stay the header's",
           "WEBVTT - title\nKind: captions\n0:01.0 --> 0:02.0\nA\n",
           {"header [WEBVTT - title\nKind: captions]", "cue [] 0:01.0 --> 0:02.0 [A]"}},
          {"a number before the first time code is the cue's", "WEBVTT\n1\n0:01.0 --> 0:02.0\nA\n2\n0:03.0 --> 0:04.0\nB",
           {"header [WEBVTT]", "cue [1] 0:01.0 --> 0:02.0 [A]", "cue [2] 0:03.0 --> 0:04.0 [B]"}},
          {"cues without identifiers keep every text line", "WEBVTT\n\n0:01.0 --> 0:02.0\nA\nB\n0:03.0 --> 0:04.0\nC\n",
           {"header [WEBVTT]", "cue [] 0:01.0 --> 0:02.0 [A\nB]", "cue [] 0:03.0 --> 0:04.0 [C]"}},
          {"after a named cue the line before a time code names the next",
           "WEBVTT\n\nintro\n0:01.0 --> 0:02.0\nA\nnext\n0:03.0 --> 0:04.0\nB\n",
           {"header [WEBVTT]", "cue [intro] 0:01.0 --> 0:02.0 [A]", "cue [next] 0:03.0 --> 0:04.0 [B]"}},
          {"but never takes a named cue's only text line, a line with an arrow or a NOTE line",
           "WEBVTT\n\nintro\n0:01.0 --> 0:02.0\nA\n0:03.0 --> 0:04.0\nB\nC --> D\n0:05.0 --> 0:06.0\nE\n\n"
           "id\n0:07.0 --> 0:08.0\nF\nNOTE\n0:09.0 --> 0:10.0\nG\n",
           {"header [WEBVTT]", "cue [intro] 0:01.0 --> 0:02.0 [A]", "cue [] 0:03.0 --> 0:04.0 [B\nC --> D]",
            "cue [] 0:05.0 --> 0:06.0 [E]", "cue [id] 0:07.0 --> 0:08.0 [F\nNOTE]", "cue [] 0:09.0 --> 0:10.0 [G]"}},
          {"NOTE, STYLE and REGION blocks end at a time code too",
           "WEBVTT\n\nNOTE a\nb\n0:01.0 --> 0:02.0\nA\n\nSTYLE\n::cue {}\n\nNOTE\n0:03.0 --> 0:04.0\nB\n",
           {"header [WEBVTT]", "header [NOTE a\nb]", "cue [] 0:01.0 --> 0:02.0 [A]", "header [STYLE\n::cue {}]",
            "cue [NOTE] 0:03.0 --> 0:04.0 [B]"}},
          {"only the first block is the signature; other blocks are text",
           "WEBVTT\n\nWEBVTT\n\nNOTES x\n", {"header [WEBVTT]", "text [WEBVTT]", "text [NOTES x]"}},
      });
}

// The input's SRT numbers are not carried over: 7 and 9 are written as 1 and 2, and a text block
// between cues does not advance the count. Parts end up one blank line apart however many the
// input had, and the last line gets its newline even if the input lacked one.
TEST(SubtitleDocument, WritersSeparatePartsAndNumberSrtCues) {
  struct Row {
    const char* name;
    SubtitleFormat format;
    const char* input;
    const char* written;
  } rows[] = {
      {"SRT without blank lines", SubtitleFormat::srt, "7\n0:01.0 --> 0:02.0\nA\n9\n 0:03.0 --> 0:04.0\nB\nC",
       "1\n0:01.0 --> 0:02.0\nA\n\n2\n0:03.0 --> 0:04.0\nB\nC\n"},
      {"SRT text blocks count no number", SubtitleFormat::srt, "x\n\n0:01.0 --> 0:02.0\n\n\ny\n",
       "x\n\n1\n0:01.0 --> 0:02.0\n\ny\n"},
      {"WebVTT as it stands, identifiers and settings kept", SubtitleFormat::webvtt,
       "WEBVTT\nKind: captions\n\nNOTE x\n\nid\n0:01.0 --> 0:02.0 line:0\n<v A>a\n\n0:03.0 --> 0:04.0\nb\n",
       "WEBVTT\nKind: captions\n\nNOTE x\n\nid\n0:01.0 --> 0:02.0 line:0\n<v A>a\n\n0:03.0 --> 0:04.0\nb\n"},
      {"WebVTT header without a blank line", SubtitleFormat::webvtt, "WEBVTT\n0:01.0 --> 0:02.0\nA",
       "WEBVTT\n\n0:01.0 --> 0:02.0\nA\n"},
      {"nothing", SubtitleFormat::srt, "\n \n", ""},
  };
  // Parser and writer run back to back, so a wrong result here may come from either; the tables
  // above test the parser alone.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(write_subtitle(parse_subtitle(row.input, row.format)), row.written);
  }
}

TEST(SubtitleDocument, PlainTextHasNone) {
  // The format is refused with an exception rather than read as a document with one text block, so
  // callers have to sort out plain text first.
  EXPECT_THROW(parse_subtitle("x", SubtitleFormat::plain_text), std::invalid_argument);
  // The document has no parts, so it is the format alone that makes the writer throw, not
  // something it met while writing.
  EXPECT_THROW(write_subtitle(SubtitleDocument{SubtitleFormat::plain_text, {}}), std::invalid_argument);
}

}  // namespace
}  // namespace prevadel
