// Bytes to text: the encodings tried in order on bytes whose encoding is
// declared nowhere, decoding as one given encoding, and decoding and
// cleaning at once; below them, in `decoding`, the strict decoders, each
// translating CR LF and lone CR into LF: UTF-8 (checked, then translated
// where it lies or appended elsewhere), and GB 18030 and code page 936
// through tables taken from ICU's own converters the first time one is needed.
// ICU stays the reference: the tests compare these decoders with ICU's strict
// converters over every 1-, 2- and 4-byte sequence and over random bytes.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "cleaning/clean_in_pieces.h"
#include "cleaning/cleaning_options.h"
#include "files/encoding.h"
#include "files/text_file_error.h"

namespace prevadel {

// A text as UTF-8 with LF line breaks, the encoding that read it, and
// whether that encoding may be wrong (see ReadEncoding).
struct DecodedText {
  std::string text;
  Encoding encoding = Encoding::utf8_sig;
  bool doubtful = false;

  bool operator==(const DecodedText&) const = default;
};

// The encoding a text was read in. `doubtful` when the evidence for it was
// weak: a detected encoding other than UTF-8 whose text holds private-use
// characters or NUL (in its first SAMPLE_BYTES of text), one that no
// detector named (Big5 told by its bytes alone), or Latin text of which
// ICU's detector is less than half sure. A chosen encoding is never doubtful.
struct ReadEncoding {
  Encoding encoding = Encoding::utf8_sig;
  bool doubtful = false;

  bool operator==(const ReadEncoding&) const = default;
};

// Decodes a whole file's bytes, CR LF and lone CR becoming LF. With
// EncodingChoice::detect, the first that applies of: a byte-order mark of
// UTF-16 or UTF-32 (its encoding, strictly); valid UTF-8 (one leading mark
// dropped, "utf-8-sig"); UTF-16 without a mark (detection::utf16_without_mark);
// then, judged on a sample, Big5, Shift_JIS, EUC-JP or EUC-KR when uchardet
// names it and it decodes the sample clean, Big5 when GB 18030 gives
// characters of GBK's user-defined areas and Big5 decodes the sample clean,
// windows-1252 when the GB 18030 reading is not Chinese-like and ICU names a
// Latin charset; else GB 18030, code page 936 and windows-1252 (as before),
// all strict. Any other choice decodes strictly in that encoding alone.
// Throws TextFileError, in Chinese: "无法识别编码（已尝试 UTF-8、GB 18030、Big5
// 等）：第 N 字节 0xXX 无效" (N counting from 1) when nothing fits, or
// "无法按 {encoding} 解码：…" when the chosen encoding, or the one a mark
// names, does not decode.
DecodedText decode_text_smart(std::string_view bytes, EncodingChoice choice = EncodingChoice::detect);

// Decodes `bytes` strictly with `encoding`, CR LF and lone CR becoming LF.
// Returns the text as UTF-8. Throws TextFileError naming the encoding and the
// offset of the first byte it cannot decode, and std::invalid_argument for a
// value that is no encoding.
std::string decode_text_as(std::string_view bytes, Encoding encoding);

// Decodes the bytes held in `bytes` as decode_text_smart does and leaves the
// text in `bytes`: UTF-8 is decoded where it lies, without a second buffer.
// Returns the encoding. Throws as decode_text_smart (then `bytes` is
// unchanged).
ReadEncoding decode_text_in_place(std::string& bytes, EncodingChoice choice = EncodingChoice::detect);

// Decodes the bytes held in `bytes` as decode_text_in_place does and cleans
// the text as clean_text(text, options) does (plain text: no subtitle rules),
// handing the cleaned text to `deliver` in pieces, in order (clean_pieces:
// `deliver` may write over `bytes` before the end it is given). UTF-8 is
// checked by `threads` threads at once and then translated and cleaned a
// piece of about `piece_bytes` at a time by as many; other encodings are
// decoded first. Returns the encoding. Throws as decode_text_smart does,
// before anything is delivered; `bytes` then holds the bytes unchanged.
// Afterwards `bytes` holds no meaningful text.
ReadEncoding decode_and_clean(std::span<char> bytes, const CleaningOptions& options, const PieceSink& deliver,
                              unsigned threads = 1, std::size_t piece_bytes = DEFAULT_PIECE_BYTES,
                              EncodingChoice choice = EncodingChoice::detect);

}  // namespace prevadel

namespace prevadel::decoding {

// The byte-order mark of UTF-8.
inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

// Where decoding stopped: the offset of the first byte that starts no
// decodable character, that byte, and whether the bytes ran out in the middle
// of a character (a sequence cut off by the end of the input).
struct DecodeFailure {
  std::size_t offset = 0;
  unsigned char byte = 0;
  bool at_end = false;
};

// Validates `bytes` as UTF-8 and appends them to `out`, each CR LF and each
// lone CR becoming LF. Returns true, or false with `failure` set at the first
// ill-formed sequence (then `out` holds an unspecified part of the text).
bool append_utf8_translated(std::string_view bytes, std::string& out, DecodeFailure& failure);

// Moves the `size` bytes at `data + skip` to `data`, each CR LF and each
// lone CR becoming LF, without checking anything else. Returns the new size.
std::size_t translate_line_ends_in_place(char* data, std::size_t size, std::size_t skip);

// Returns whether the `size` bytes at `in` are valid UTF-8 throughout, setting
// `failure` at the first ill-formed sequence when not, else `*has_cr` (when
// given) to whether they hold a CR. Changes nothing else.
bool validate_utf8(const char* in, std::size_t size, DecodeFailure& failure, bool* has_cr = nullptr);

// The two multi-byte Chinese encodings.
enum class ChineseCode {
  gb18030,  // GB 18030 as ICU's "gb18030" reads it: 1, 2 and 4 bytes
  cp936,    // code page 936 as ICU's "windows-936-2000" reads it, except that a
            // character starts only on ASCII or a lead byte 0x81..0xFE (so a
            // lone 0x80 and 0xFF fail)
};

// The parts that decode_chinese() cuts an input of 4 MiB or more into, to
// decode them on two threads: each ends after the first LF at least this
// many bytes after the part before. Small enough that a part's text stays
// in a core's cache until it is appended, large enough that handing parts
// between the threads costs nothing that shows.
inline constexpr std::size_t CHINESE_PART_BYTES = std::size_t{256} << 10;

// Decodes `bytes` strictly as `code` and appends the text as UTF-8 to `out`,
// each CR LF and each lone CR becoming LF. The input is taken in pieces of
// about `piece_bytes` that end on a character boundary, so inputs of any size
// (also beyond 2 GiB) decode alike. Returns true, or false with `failure` set
// at the first byte that cannot be decoded (offsets count from the start of
// `bytes`); then `out` holds an unspecified part of the text. Throws
// std::runtime_error when ICU offers no converter to take the tables from.
bool decode_chinese(std::string_view bytes, ChineseCode code, std::string& out, DecodeFailure& failure,
                    std::size_t piece_bytes = std::size_t{1} << 20);

}  // namespace prevadel::decoding

namespace prevadel::decoding {

// The encodings ICU's converters decode.
enum class Converter { utf16le, utf16be, utf32le, utf32be, big5_hkscs, shift_jis, euc_jp, euc_kr, windows_1252 };

// Decodes `bytes` strictly with `converter` and appends the text as UTF-8 to
// `out`, each CR LF and each lone CR becoming LF. With `whole` false the
// bytes are a sample cut anywhere, and a character cut off by their end is
// dropped instead of failing. Returns true, or false with `failure` set at
// the first byte that cannot be decoded (then `out` holds an unspecified
// part of the text). Throws std::runtime_error when ICU lacks the converter.
bool decode_with_converter(std::string_view bytes, Converter converter, std::string& out, DecodeFailure& failure,
                           bool whole = true);

}  // namespace prevadel::decoding
