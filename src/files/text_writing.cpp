/*
 * Turns UTF-8 text with LF breaks into the bytes of the chosen encoding and puts them in place of
 * the target. The checked entry point validates first and then joins the unchecked one, which
 * drives a TextFileWriter through one write and a finish. The writer converts each piece, passes
 * the bytes to a FileReplacement and commits it at the end. Its started_ flag decides which piece
 * opens the output and so carries the byte-order mark.
 */
#include "files/text_writing.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <vector>

#include "files/text_decoding.h"
#include "unicode/utf8.h"

namespace fs = std::filesystem;

namespace prevadel {

void write_text_utf8(const fs::path& path, std::string_view text) {
  // Text that is not valid UTF-8 cannot be written as UTF-8; refuse it before
  // anything on disk is touched.
  decoding::DecodeFailure failure;
  if (!decoding::validate_utf8(text.data(), text.size(), failure)) {
    char reason[96];
    // Even a 20-digit offset keeps the message within the 96 bytes.
    std::snprintf(reason, sizeof reason, "cannot encode the text as UTF-8 (byte 0x%02X at offset %zu)", failure.byte,
                  failure.offset);
    throw TextFileError(std::string(reason) + ": '" + path_to_utf8(path) + "'");
  }
  write_valid_text_utf8(path, text);
}

void append_with_native_line_ends(std::string_view text, std::string& into) {
  if (NATIVE_LINE_END == "\n") {
    into += text;
    return;
  }
  // With "\r\n" as line end, "a\nb" gives "a", "\r\n", then "b" from start 2. After a final LF,
  // start equals the size and the last append adds nothing.
  for (std::size_t start = 0;;) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) {
      into.append(text, start);
      return;
    }
    into.append(text, start, lf - start);
    into += NATIVE_LINE_END;
    start = lf + 1;
  }
}

std::string_view output_encoding_name(OutputEncoding encoding) {
  switch (encoding) {
    case OutputEncoding::utf8: return "utf-8";
    case OutputEncoding::utf8_bom: return "utf-8-sig";
    case OutputEncoding::gb18030: return "gb18030";
    case OutputEncoding::utf16le: return "utf-16le";
  }
  throw std::invalid_argument("unknown output encoding");
}

namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Appends the valid UTF-8 `text` as UTF-16 LE bytes.
void append_utf16le(std::string_view text, std::string& into) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = p + text.size();
  // Low byte first; `u` must be at most 0xFFFF, so larger code points are split before they get
  // here.
  auto unit = [&into](char32_t u) {
    into += static_cast<char>(u & 0xFF);
    into += static_cast<char>(u >> 8);
  };
  while (p < end) {
    char32_t cp = 0;
    p += unicode::decode(p, end, cp);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600 after the subtraction: the top ten bits give D83D, the low ten DE00,
      // written as 3D D8 00 DE.
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
}

// Appends the valid UTF-8 `text` in GB 18030, which maps every code point:
// the stop callback is never reached, and a failure is ICU's own.
void append_gb18030(std::string_view text, std::string& into) {
  UErrorCode status = U_ZERO_ERROR;
  // UTF-16 never needs more units than UTF-8 has bytes (four bytes become two units at most); the
  // extra one holds the terminator.
  std::vector<UChar> units(text.size() + 1);
  int32_t count = 0;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &count, text.data(),
                static_cast<int32_t>(text.size()), &status);
  // ICU calls do nothing once `status` holds a failure, so an error from any step reaches the
  // single check below.
  const std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open("gb18030", &status));
  if (U_SUCCESS(status)) {
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  }
  const std::size_t start = into.size();
  // A UTF-16 unit takes at most four bytes in GB 18030, and a surrogate pair four for both units;
  // the surplus is cut off after the conversion.
  into.resize(start + static_cast<std::size_t>(count) * 4 + 8);
  const int32_t length = U_SUCCESS(status) ? ucnv_fromUChars(converter.get(), into.data() + start,
                                                             static_cast<int32_t>(into.size() - start),
                                                             units.data(), count, &status)
                                           : 0;
  if (U_FAILURE(status)) {
    // Gives `into` back as it came, without the room added for the output.
    into.resize(start);
    throw TextFileError(std::string("cannot write GB 18030: ") + u_errorName(status));
  }
  into.resize(start + static_cast<std::size_t>(length));
}

}  // namespace

void append_encoded(std::string_view text, OutputEncoding encoding, bool first, std::string& into) {
  std::string native;
  std::string_view lines = text;
  // Line ends are translated before encoding, so that an added CR also becomes two bytes in
  // UTF-16.
  if (NATIVE_LINE_END != "\n") {
    native.reserve(text.size() + text.size() / 16);
    append_with_native_line_ends(text, native);
    lines = native;
  }
  switch (encoding) {
    case OutputEncoding::utf8:
      into += lines;
      return;
    case OutputEncoding::utf8_bom:
      if (first) into += decoding::UTF8_BOM;
      into += lines;
      return;
    case OutputEncoding::gb18030:
      append_gb18030(lines, into);
      return;
    case OutputEncoding::utf16le:
      if (first) into += "\xFF\xFE";
      append_utf16le(lines, into);
      return;
  }
  throw std::invalid_argument("unknown output encoding");
}

void write_valid_text_utf8(const fs::path& path, std::string_view text, OutputEncoding encoding) {
  TextFileWriter writer(path, encoding);
  writer.write(text);
  writer.finish();
}

void TextFileWriter::write(std::string_view text) {
  const bool first = !started_;
  started_ = true;
  as_text_file_error(path_, [&] {
    if (!replacement_) replacement_.emplace(path_);
    // An empty first piece still writes the mark; a later one adds nothing.
    if (text.empty()) {
      native_.clear();
      append_encoded({}, encoding_, first, native_);  // the mark alone, if any
      if (!native_.empty()) replacement_->write(native_);
      return;
    }
    if (encoding_ == OutputEncoding::utf8 && NATIVE_LINE_END == "\n") {
      replacement_->write(text);
      return;
    }
    native_.clear();
    // Translates straight into native_, sparing the temporary string append_encoded would build.
    if (encoding_ == OutputEncoding::utf8) {
      native_.reserve(text.size() + text.size() / 16);
      append_with_native_line_ends(text, native_);
    } else {
      append_encoded(text, encoding_, first, native_);
    }
    replacement_->write(native_);
  });
}

void TextFileWriter::restart() {
  // The next piece counts as the first again and brings its own byte-order mark.
  started_ = false;
  as_text_file_error(path_, [&] {
    if (replacement_) replacement_->restart();
  });
}

void TextFileWriter::finish() {
  // An empty text still gets its byte-order mark, as Notepad writes it.
  if (!started_) write({});
  as_text_file_error(path_, [&] {
    if (!replacement_) replacement_.emplace(path_);
    replacement_->commit();
  });
}

}  // namespace prevadel
