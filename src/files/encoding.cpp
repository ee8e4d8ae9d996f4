#include "files/encoding.h"

#include <stdexcept>

namespace prevadel {

std::string_view encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::utf8_sig:
      return "utf-8-sig";
    case Encoding::utf8:
      return "utf-8";
    case Encoding::gb18030:
      return "gb18030";
    case Encoding::cp936:
      return "cp936";
  }
  throw std::invalid_argument("unknown encoding");
}

}  // namespace prevadel
