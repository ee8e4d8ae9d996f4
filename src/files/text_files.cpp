// Reading: the file's bytes are read once and the decoders are tried on the
// buffer in the order of the encoding table. UTF-8 is checked and then its
// line ends translated in place; GB 18030 and code page 936 go through the
// table-driven decoders of text_decoding.h, which stop at the first byte
// ICU's strict converters would not map.
#include "files/text_files.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stop_token>
#include <vector>

#include "files/text_decoding.h"
#include "platform/platform.h"
#include "unicode/utf8.h"
#include "work/ordered_work.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

using decoding::ChineseCode;
using decoding::DecodeFailure;

std::string describe(std::string_view encoding, const DecodeFailure& failure) {
  char text[96];
  std::snprintf(text, sizeof text, ": cannot decode byte 0x%02X at offset %zu%s", failure.byte, failure.offset,
                failure.at_end ? " (incomplete sequence at the end)" : "");
  return std::string(encoding) + text;
}

std::string describe(const std::error_code& reason, const fs::path& path) {
  if (path.empty()) return reason.message();
  return reason.message() + ": '" + path_to_utf8(path) + "'";
}

// Runs `act`, turning the platform's failures with `path` into TextFileError.
template <typename Act>
void as_text_file_error(const fs::path& path, Act act) {
  try {
    act();
  } catch (const NotRegularFileError&) {
    throw TextFileError(std::string(NOT_A_REGULAR_FILE));
  } catch (const fs::filesystem_error& error) {
    throw TextFileError(describe(error.code(), path));
  }
}

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Decodes UTF-8, dropping one leading byte-order mark when `drop_bom`. When
// `owned` holds the very bytes of `bytes`, they are first only checked, so
// that they stay as they are for the next decoder should this one fail, and
// then become the text in place. Returns false with `failure` set when the
// bytes are not valid UTF-8.
bool decode_utf8(std::string_view bytes, bool drop_bom, std::string* owned, std::string& text,
                 DecodeFailure& failure) {
  const std::size_t skip = drop_bom && bytes.substr(0, BOM.size()) == BOM ? BOM.size() : 0;
  if (owned != nullptr) {
    bool has_cr = false;
    if (!decoding::validate_utf8(bytes.data() + skip, bytes.size() - skip, failure, &has_cr)) {
      failure.offset += skip;
      return false;
    }
    // Valid: translating the line ends cannot fail, and the text only shrinks.
    char* data = owned->data();
    if (skip != 0 || has_cr) {
      owned->resize(decoding::translate_line_ends_in_place(data, owned->size(), skip));
    }
    text = std::move(*owned);
    return true;
  }
  std::string out;
  out.reserve(bytes.size() - skip);
  if (!decoding::append_utf8_translated(bytes.substr(skip), out, failure)) {
    failure.offset += skip;
    return false;
  }
  text = std::move(out);
  return true;
}

// Decodes GB 18030 or code page 936 into `text`. Returns false with
// `failure` set at the first byte that cannot be decoded.
bool decode_chinese(std::string_view bytes, ChineseCode code, std::string_view encoding, std::string& text,
                    DecodeFailure& failure) {
  std::string out;
  // Two bytes give at most three of UTF-8, four give at most four.
  reserve_large_buffer(out, bytes.size() + bytes.size() / 2);
  try {
    if (!decoding::decode_chinese(bytes, code, out, failure)) return false;
  } catch (const std::runtime_error& e) {
    throw TextFileError(std::string(encoding) + ": " + e.what());
  }
  text = std::move(out);
  return true;
}

// Tries the encodings after UTF-8 in table order, UTF-8 having failed with
// `failure`.
std::pair<std::string, std::string> decode_not_utf8(std::string_view bytes, DecodeFailure failure) {
  std::string text;
  // "utf-8" reads exactly as "utf-8-sig" except that it keeps a leading mark,
  // which is itself valid UTF-8, so on these bytes it fails at the same byte:
  // its attempt is decided without another pass.
  if (decode_chinese(bytes, ChineseCode::gb18030, ENC_GB18030, text, failure)) {
    return {std::move(text), std::string(ENC_GB18030)};
  }
  if (decode_chinese(bytes, ChineseCode::cp936, ENC_CP936, text, failure)) {
    return {std::move(text), std::string(ENC_CP936)};
  }
  throw TextFileError(describe(ENC_CP936, failure));
}

// Tries the encodings of the table in order on the one buffer of bytes.
std::pair<std::string, std::string> decode_smart(std::string_view bytes, std::string* owned) {
  std::string text;
  DecodeFailure failure;
  if (decode_utf8(bytes, /*drop_bom=*/true, owned, text, failure)) return {std::move(text), std::string(ENC_UTF8_SIG)};
  return decode_not_utf8(bytes, failure);
}

// Whether the `size` bytes at `data` are valid UTF-8, checked by up to
// `threads` threads at once, each taking a part that ends after an LF (a
// character never spans such a place, so the parts fail exactly where the
// whole would). Returns true with `has_cr` set, or false with `failure` at
// the first ill-formed sequence.
bool validate_utf8_in_parts(const char* data, std::size_t size, unsigned threads, DecodeFailure& failure,
                            bool& has_cr) {
  // Below this a thread costs more than it saves.
  constexpr std::size_t MIN_PART = std::size_t{1} << 20;
  struct Part {
    std::size_t start = 0, end = 0;
  };
  const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(threads, size / MIN_PART));
  std::vector<Part> parts;
  const std::string_view view(data, size);
  for (std::size_t i = 0, start = 0; i < count && start < size; ++i) {
    std::size_t end = size;
    if (i + 1 < count) {
      const std::size_t lf = view.find('\n', start + std::max<std::size_t>(1, size / count) - 1);
      end = lf == std::string_view::npos ? size : lf + 1;
    }
    parts.push_back({start, end});
    start = end;
  }
  struct Checked {
    bool ok = true, has_cr = false;
    DecodeFailure failure;
  };
  // The first part that fails, in order, is the failure of the whole; the
  // parts after it need not be checked.
  std::stop_source failed;
  OrderedWorkPlan plan;
  plan.jobs = threads;
  plan.ahead = parts.size();
  plan.stop = failed.get_token();
  bool ok = true;
  has_cr = false;
  run_ordered<Checked>(
      parts.size(), plan,
      [&](std::size_t i, Checked& checked) {
        checked.ok = decoding::validate_utf8(data + parts[i].start, parts[i].end - parts[i].start, checked.failure,
                                             &checked.has_cr);
      },
      [&](std::size_t i, Checked& checked) {
        if (!ok) return;
        if (!checked.ok) {
          ok = false;
          failure = checked.failure;
          failure.offset += parts[i].start;
          failed.request_stop();
          return;
        }
        has_cr = has_cr || checked.has_cr;
      });
  return ok;
}

}  // namespace

std::string decode_text_as(std::string_view bytes, std::string_view encoding) {
  std::string text;
  DecodeFailure failure;
  bool ok = false;
  if (encoding == ENC_UTF8_SIG || encoding == ENC_UTF8) {
    ok = decode_utf8(bytes, encoding == ENC_UTF8_SIG, nullptr, text, failure);
  } else if (encoding == ENC_GB18030) {
    ok = decode_chinese(bytes, ChineseCode::gb18030, encoding, text, failure);
  } else if (encoding == ENC_CP936) {
    ok = decode_chinese(bytes, ChineseCode::cp936, encoding, text, failure);
  } else {
    throw std::invalid_argument("unknown encoding: " + std::string(encoding));
  }
  if (!ok) throw TextFileError(describe(encoding, failure));
  return text;
}

std::pair<std::string, std::string> decode_text_smart(std::string_view bytes) {
  return decode_smart(bytes, nullptr);
}

std::string decode_text_in_place(std::string& bytes) {
  auto [text, encoding] = decode_smart(bytes, &bytes);
  bytes = std::move(text);
  return std::move(encoding);
}

std::string decode_and_clean(std::span<char> bytes, const CleaningOptions& options, const BlockSink& deliver,
                             unsigned threads, std::size_t block_bytes) {
  const std::string_view view(bytes.data(), bytes.size());
  const std::size_t skip = view.starts_with(BOM) ? BOM.size() : 0;
  DecodeFailure failure;
  bool has_cr = false;
  if (!validate_utf8_in_parts(bytes.data() + skip, bytes.size() - skip, threads, failure, has_cr)) {
    failure.offset += skip;
    auto [text, encoding] = decode_not_utf8(view, failure);
    clean_blocks(text, options, {}, deliver, block_bytes, threads);
    return std::move(encoding);
  }
  // Valid: each block's line ends are translated (and the mark dropped) by
  // the worker that cleans it, in the block's own bytes.
  BlockPrepare translate;
  if (skip != 0 || has_cr) {
    translate = [skip](char* data, std::size_t size, bool first) {
      return decoding::translate_line_ends_in_place(data, size, first ? skip : 0);
    };
  }
  clean_blocks(bytes, options, translate, deliver, block_bytes, threads);
  return std::string(ENC_UTF8_SIG);
}

namespace {

// Thrown by a block of a streamed file that is not UTF-8: the file is then
// decoded whole, by the next encodings.
struct NotUtf8 {};

// Checks a block of a file read in blocks as UTF-8 after the byte-order mark
// that may open the first block. Returns the mark's length; throws NotUtf8.
// `has_cr`, when given, tells whether the block holds a CR.
std::size_t check_utf8_block(const char* data, std::size_t size, bool first, bool* has_cr = nullptr) {
  const std::size_t skip = first && std::string_view(data, size).starts_with(BOM) ? BOM.size() : 0;
  DecodeFailure failure;
  if (!decoding::validate_utf8(data + skip, size - skip, failure, has_cr)) throw NotUtf8{};
  return skip;
}

// Whether the file read by `read_at` is UTF-8 throughout (after a byte-order
// mark), checked a block at a time on `threads` threads; nothing is kept.
bool file_is_utf8(const RangeReader& read_at, std::size_t size, unsigned threads, std::size_t block_bytes) {
  const BlockPrepare check = [](char* data, std::size_t size, bool first) -> std::size_t {
    check_utf8_block(data, size, first);
    return 0;  // nothing to clean
  };
  try {
    clean_file_blocks(read_at, size, CleaningOptions{}, check, [](std::string_view, std::size_t) {}, block_bytes,
                      threads);
  } catch (const NotUtf8&) {
    return false;
  }
  return true;
}

}  // namespace

std::string decode_and_clean_file(InputFile& file, const fs::path& path, std::string& buffer,
                                  const CleaningOptions& options, const BlockSink& deliver,
                                  const std::function<void()>& restart, unsigned threads, std::size_t block_bytes,
                                  std::size_t streamed_bytes) {
  const auto size = static_cast<std::size_t>(file.size());
  auto decode_whole = [&] {
    as_text_file_error(path, [&] { file.read_all(buffer); });
    return decode_and_clean(buffer, options, deliver, threads, block_bytes);
  };
  if (size < streamed_bytes) return decode_whole();
  const RangeReader read_at = [&](std::size_t offset, char* into, std::size_t size) {
    std::size_t got = 0;
    as_text_file_error(path, [&] { got = file.read_at(offset, into, size); });
    return got;
  };
  // Standard output cannot take back what it was given: there the whole file
  // is first checked, a block at a time on every thread (reading it again
  // costs less than holding the cleaned text, whose every page the system
  // would zero), and only UTF-8 is cleaned a block at a time. Elsewhere each
  // block is checked as it is cleaned and delivered at once.
  if (!restart && !file_is_utf8(read_at, size, threads, block_bytes)) return decode_whole();
  const BlockPrepare check_and_translate = [](char* data, std::size_t size, bool first) {
    bool has_cr = false;
    const std::size_t skip = check_utf8_block(data, size, first, &has_cr);
    if (skip == 0 && !has_cr) return size;
    return decoding::translate_line_ends_in_place(data, size, skip);
  };
  try {
    clean_file_blocks(read_at, size, options, check_and_translate, deliver, block_bytes, threads);
  } catch (const NotUtf8&) {
    // Checked whole before, so its bytes changed since: what was delivered
    // stands, and the rest is not made up from other bytes.
    if (!restart) {
      std::string message = "the file changed while it was read";
      if (!path.empty()) message += ": '" + path_to_utf8(path) + "'";
      throw TextFileError(message);
    }
    restart();
    return decode_whole();
  }
  return std::string(ENC_UTF8_SIG);
}

InputFile open_text_file(const fs::path& path) {
  std::optional<InputFile> file;
  as_text_file_error(path, [&] { file.emplace(path); });
  return std::move(*file);
}

void read_text_file_bytes(const fs::path& path, std::string& bytes) {
  as_text_file_error(path, [&] { read_file_bytes(path, bytes); });
}

std::string read_text_smart(const fs::path& path, std::string& text) {
  read_text_file_bytes(path, text);
  return decode_text_in_place(text);
}

std::pair<std::string, std::string> read_text_smart(const fs::path& path) {
  std::string text;
  std::string encoding = read_text_smart(path, text);
  return {std::move(text), std::move(encoding)};
}

void write_text_utf8(const fs::path& path, std::string_view text) {
  // Text that is not valid UTF-8 cannot be written as UTF-8; refuse it before
  // anything on disk is touched.
  DecodeFailure failure;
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
