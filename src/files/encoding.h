// The encodings a text file is read in, each with the name log lines show.
// Another encoding is an enumerator here, its name in encoding_name(), its
// decoder behind decode_text_as() and, if it is to be told from the bytes,
// its place in the order decode_text_smart() tries (text_decoding.h); the
// switches over Encoding have no default, so the compiler names each place.
#pragma once

#include <string_view>

namespace prevadel {

enum class Encoding {
  utf8_sig,  // UTF-8, one leading byte-order mark dropped
  utf8,      // UTF-8, a leading byte-order mark kept (as U+FEFF)
  gb18030,   // GB 18030: 1, 2 and 4 bytes
  cp936,     // code page 936 read as GBK
};

// Returns the encoding's name as log lines show it: "utf-8-sig", "utf-8",
// "gb18030", "cp936". Throws std::invalid_argument for a value that is no
// encoding.
std::string_view encoding_name(Encoding encoding);

}  // namespace prevadel
