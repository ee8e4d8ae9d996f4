// The reference for the GB 18030 and code page 936 decoders: ICU's strict
// converters ("gb18030", "windows-936-2000") run over the whole input in one
// call, the way the files were read before the table-driven decoders, with
// code page 936's rule that a character starts only on ASCII or a lead byte
// 0x81..0xFE. Header-only so that the tests and the fuzz target share it.
#pragma once

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace prevadel::reference {

// A decoding's outcome: the text (UTF-8, CR LF and lone CR as LF), or where
// and how it failed.
struct Decoded {
  bool ok = false;
  std::string text;
  std::size_t offset = 0;
  unsigned char byte = 0;
  bool at_end = false;

  bool operator==(const Decoded&) const = default;
};

// CR LF and lone CR become LF. Byte-wise is right for UTF-8 and GB 18030
// alike: neither ever uses 0x0A or 0x0D inside a multi-byte character.
inline std::string lf_line_ends(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r') {
      out += '\n';
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    } else {
      out += in[i];
    }
  }
  return out;
}

class IcuDecoder {
 public:
  // `cp936`: "windows-936-2000" with the start rule; else "gb18030".
  explicit IcuDecoder(bool cp936) : cp936_(cp936) {
    UErrorCode status = U_ZERO_ERROR;
    converter_.reset(ucnv_open(cp936 ? "windows-936-2000" : "gb18030", &status));
    if (U_SUCCESS(status)) {
      ucnv_setToUCallBack(converter_.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    if (U_FAILURE(status)) throw std::runtime_error("no ICU converter");
  }

  // Decodes `bytes` (under 2 GiB) with ICU.
  Decoded decode(std::string_view bytes) {
    ucnv_reset(converter_.get());
    // At most one unit per byte, and one more for a pair.
    units_.assign(bytes.size() + 1, u'\0');
    UChar* target = reinterpret_cast<UChar*>(units_.data());
    UChar* const target_begin = target;
    const char* source = bytes.data();
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter_.get(), &target, target + units_.size(), &source, bytes.data() + bytes.size(), nullptr,
                   /*flush=*/true, &status);
    units_.resize(static_cast<std::size_t>(target - target_begin));
    Decoded result;
    std::optional<std::size_t> rejected;
    if (U_FAILURE(status)) {
      char invalid[32];
      int8_t length = sizeof invalid;
      UErrorCode ignored = U_ZERO_ERROR;
      ucnv_getInvalidChars(converter_.get(), invalid, &length, &ignored);
      if (U_FAILURE(ignored)) length = 0;
      rejected = static_cast<std::size_t>(source - bytes.data()) - static_cast<std::size_t>(length);
      result.at_end = status == U_TRUNCATED_CHAR_FOUND;
    }
    if (cp936_) {
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
      const std::size_t limit = rejected.value_or(bytes.size());
      for (std::size_t i = 0; i < limit;) {
        if (p[i] < 0x80) {
          ++i;
        } else if (p[i] >= 0x81 && p[i] <= 0xFE) {
          i += 2;
        } else {
          rejected = i;
          result.at_end = false;
          break;
        }
      }
    }
    if (rejected) {
      result.offset = *rejected;
      result.byte = static_cast<unsigned char>(bytes[*rejected]);
      return result;
    }
    result.ok = true;
    result.at_end = false;
    bool pending_cr = false;
    for (std::size_t k = 0; k < units_.size(); ++k) {
      char32_t c = units_[k];
      if (U16_IS_LEAD(c) && k + 1 < units_.size() && U16_IS_TRAIL(units_[k + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, units_[k + 1]);
        ++k;
      }
      if (c == '\n' && pending_cr) {
        pending_cr = false;
        continue;
      }
      pending_cr = c == '\r';
      append_utf8(result.text, c == '\r' ? U'\n' : c);
    }
    return result;
  }

 private:
  static void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  struct Closer {
    void operator()(UConverter* c) const { ucnv_close(c); }
  };
  std::unique_ptr<UConverter, Closer> converter_;
  bool cp936_;
  std::u16string units_;  // reused from call to call
};

}  // namespace prevadel::reference
