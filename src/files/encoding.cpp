/*
 * One switch pairs each encoding's log spelling with the title users see, and the two public
 * functions each return one half of that pair.
 */
#include "files/encoding.h"

#include <stdexcept>

namespace prevadel {

namespace {

struct Names {
  // Both views point at string literals, so they outlive the Names that carries them.
  std::string_view log, title;
};

Names names(Encoding encoding) {
  switch (encoding) {
    case Encoding::utf8_sig: return {"utf-8-sig", "UTF-8"};
    // Shares its title with utf8_sig: only the log name tells the two apart.
    case Encoding::utf8: return {"utf-8", "UTF-8"};
    case Encoding::gb18030: return {"gb18030", "GB 18030"};
    case Encoding::cp936: return {"cp936", "GBK"};
    case Encoding::utf16le: return {"utf-16le", "UTF-16LE"};
    case Encoding::utf16be: return {"utf-16be", "UTF-16BE"};
    case Encoding::utf32le: return {"utf-32le", "UTF-32LE"};
    case Encoding::utf32be: return {"utf-32be", "UTF-32BE"};
    case Encoding::big5: return {"big5", "Big5"};
    case Encoding::big5_hkscs: return {"big5-hkscs", "Big5-HKSCS"};
    case Encoding::shift_jis: return {"shift_jis", "Shift_JIS"};
    case Encoding::euc_jp: return {"euc-jp", "EUC-JP"};
    case Encoding::euc_kr: return {"euc-kr", "EUC-KR"};
    case Encoding::windows_1252: return {"windows-1252", "windows-1252"};
  }
  // Reached only by a value cast from outside the enumerators, such as static_cast<Encoding>(99).
  throw std::invalid_argument("unknown encoding");
}

}  // namespace

std::string_view encoding_name(Encoding encoding) { return names(encoding).log; }

std::string_view encoding_title(Encoding encoding) { return names(encoding).title; }

}  // namespace prevadel
