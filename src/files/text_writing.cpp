#include "files/text_writing.h"

#include <cstdio>

#include "files/text_decoding.h"

namespace fs = std::filesystem;

namespace prevadel {

void write_text_utf8(const fs::path& path, std::string_view text) {
  // Text that is not valid UTF-8 cannot be written as UTF-8; refuse it before
  // anything on disk is touched.
  decoding::DecodeFailure failure;
  if (!decoding::validate_utf8(text.data(), text.size(), failure)) {
    char reason[96];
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

void write_valid_text_utf8(const fs::path& path, std::string_view text) {
  TextFileWriter writer(path);
  writer.write(text);
  writer.finish();
}

void TextFileWriter::write(std::string_view text) {
  as_text_file_error(path_, [&] {
    if (!replacement_) replacement_.emplace(path_);
    if (NATIVE_LINE_END == "\n") {
      replacement_->write(text);
      return;
    }
    native_.clear();
    native_.reserve(text.size() + text.size() / 16);
    append_with_native_line_ends(text, native_);
    replacement_->write(native_);
  });
}

void TextFileWriter::restart() {
  as_text_file_error(path_, [&] {
    if (replacement_) replacement_->restart();
  });
}

void TextFileWriter::finish() {
  as_text_file_error(path_, [&] {
    if (!replacement_) replacement_.emplace(path_);
    replacement_->commit();
  });
}

}  // namespace prevadel
