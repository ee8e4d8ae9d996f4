// The encodings a text file is read in, each with the name log lines show,
// and the choice of encoding a reader is given.
#pragma once

#include <string_view>

namespace prevadel {

enum class Encoding {
  utf8_sig,      // UTF-8, one leading byte-order mark dropped
  utf8,          // UTF-8, a leading byte-order mark kept (as U+FEFF)
  gb18030,       // GB 18030: 1, 2 and 4 bytes
  cp936,         // code page 936 read as GBK
  utf16le,       // UTF-16, little-endian (a leading byte-order mark dropped)
  utf16be,       // UTF-16, big-endian (a leading byte-order mark dropped)
  utf32le,       // UTF-32, little-endian, read only after its byte-order mark
  utf32be,       // UTF-32, big-endian, read only after its byte-order mark
  big5,          // Big5 as Windows' code page 950 holds it
  big5_hkscs,    // Big5 with characters only the Hong Kong supplement holds
  shift_jis,     // Shift_JIS as Windows' code page 932
  euc_jp,        // EUC-JP with JIS X 0212
  euc_kr,        // EUC-KR and its superset, Windows' code page 949 (UHC)
  windows_1252,  // Western European, the last resort of Latin text
};

// Returns the encoding's name as log lines show it: "utf-8-sig", "utf-8",
// "gb18030", "cp936", "utf-16le", "utf-16be", "utf-32le", "utf-32be",
// "big5", "big5-hkscs", "shift_jis", "euc-jp", "euc-kr", "windows-1252".
// Throws std::invalid_argument for a value that is no encoding.
std::string_view encoding_name(Encoding encoding);

// Returns the encoding's name as a message to the user spells it ("UTF-8",
// "GB 18030", "Big5", "UTF-16LE", "Shift_JIS", ...). Throws as encoding_name.
std::string_view encoding_title(Encoding encoding);

// How a reader picks the encoding of bytes whose encoding is declared nowhere.
enum class EncodingChoice {
  detect,        // a byte-order mark, then UTF-8, UTF-16 and the rest by their evidence
  utf8,          // UTF-8, one leading byte-order mark dropped
  gb18030,
  big5,          // Big5 with the Hong Kong supplement
  utf16,         // UTF-16 by its byte-order mark, little-endian without one
  shift_jis,
  euc_jp,
  euc_kr,
  windows_1252,
};

}  // namespace prevadel
