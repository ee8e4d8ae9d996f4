// The evidence by which decode_text.cpp tells the encodings after UTF-8
// apart: byte-order marks, the zero bytes of UTF-16, a detector's verdict
// (uchardet) and ICU's confidence that a text is Latin, and what a decoded
// sample holds. Each looks at a bounded sample, never at a whole large file.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "files/encoding.h"

namespace prevadel::detection {

// The bytes the evidence is taken from: enough for a verdict on any real
// text, few enough to cost nothing beside decoding a large file.
inline constexpr std::size_t SAMPLE_BYTES = std::size_t{64} << 10;

// A byte-order mark of UTF-16 or UTF-32 at the start of `bytes`.
struct UnicodeMark {
  Encoding encoding;
  std::size_t length;
};
std::optional<UnicodeMark> unicode_mark(std::string_view bytes);

// UTF-16 without a byte-order mark, told by `sample` (the file's first
// bytes): it holds a zero byte and no zero unit, and exactly one byte order
// reads as clean text (surrogates paired, no control but TAB, CR and LF, no
// noncharacter, no unassigned code point), or both do and only one of them
// holds a line end. Returns utf16le, utf16be or nothing.
std::optional<Encoding> utf16_without_mark(std::string_view sample);

// The family uchardet names for `sample`, among those it tells reliably.
enum class DetectorVerdict { none, gb18030, big5, shift_jis, euc_jp, euc_kr, latin, other };
DetectorVerdict detector_verdict(std::string_view sample);

// ICU's confidence (0..100) that `sample` is Latin-script text, when its
// best guess is a Latin-script charset; else nothing.
std::optional<int> latin_confidence(std::string_view sample);

// Whether the UTF-8 `text` is clean: no private-use character and no C0 or
// C1 control but TAB and LF.
bool is_clean(std::string_view text);

// Whether the UTF-8 `text` holds a private-use character or a NUL: signs of
// a wrong encoding even where it decoded.
bool holds_private_use_or_nul(std::string_view text);

// Whether the UTF-8 `text` holds a character of GBK's user-defined areas
// (U+E000..U+E765), where Big5 text read as GB 18030 lands.
bool holds_gbk_user_defined(std::string_view text);

// The share (0..1) of GB 18030 multi-byte characters of `bytes` whose two
// bytes are both 0xA1 or more (the GB 2312 core); 1 when there is none.
// Latin text read as GB 18030 gives accents paired with ASCII letters.
double gb2312_core_share(std::string_view bytes);

// Whether the Big5 `bytes` hold a character that only the Hong Kong
// supplement has (code page 950 gives private use or nothing for it).
bool needs_hkscs(std::string_view bytes);

}  // namespace prevadel::detection
