// Bytes whose encoding is declared nowhere are decoded once per encoding
// tried, in order, on the one buffer. UTF-8 is checked and then its line
// ends translated in place; GB 18030 and code page 936 go through the
// table-driven decoders of `decoding`, which stop at the first byte ICU's
// strict converters would not map.
#include "files/text_decoding.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "platform/platform.h"
#include "work/ordered_work.h"

namespace prevadel {

namespace {

using decoding::ChineseCode;
using decoding::DecodeFailure;
using decoding::UTF8_BOM;

std::string describe(Encoding encoding, const DecodeFailure& failure) {
  char text[96];
  std::snprintf(text, sizeof text, ": cannot decode byte 0x%02X at offset %zu%s", failure.byte, failure.offset,
                failure.at_end ? " (incomplete sequence at the end)" : "");
  return std::string(encoding_name(encoding)) + text;
}

// Decodes UTF-8, dropping one leading byte-order mark when `drop_bom`. When
// `owned` holds the very bytes of `bytes`, they are first only checked, so
// that they stay as they are for the next decoder should this one fail, and
// then become the text in place. Returns false with `failure` set when the
// bytes are not valid UTF-8.
bool decode_utf8(std::string_view bytes, bool drop_bom, std::string* owned, std::string& text,
                 DecodeFailure& failure) {
  const std::size_t skip = drop_bom && bytes.substr(0, UTF8_BOM.size()) == UTF8_BOM ? UTF8_BOM.size() : 0;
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
bool decode_chinese(std::string_view bytes, ChineseCode code, Encoding encoding, std::string& text,
                    DecodeFailure& failure) {
  std::string out;
  // Two bytes give at most three of UTF-8, four give at most four.
  reserve_large_buffer(out, bytes.size() + bytes.size() / 2);
  try {
    if (!decoding::decode_chinese(bytes, code, out, failure)) return false;
  } catch (const std::runtime_error& e) {
    throw TextFileError(std::string(encoding_name(encoding)) + ": " + e.what());
  }
  text = std::move(out);
  return true;
}

// Tries the encodings after UTF-8 in table order, UTF-8 having failed with
// `failure`.
DecodedText decode_not_utf8(std::string_view bytes, DecodeFailure failure) {
  std::string text;
  // "utf-8" reads exactly as "utf-8-sig" except that it keeps a leading mark,
  // which is itself valid UTF-8, so on these bytes it fails at the same byte:
  // its attempt is decided without another pass.
  if (decode_chinese(bytes, ChineseCode::gb18030, Encoding::gb18030, text, failure)) {
    return {std::move(text), Encoding::gb18030};
  }
  if (decode_chinese(bytes, ChineseCode::cp936, Encoding::cp936, text, failure)) {
    return {std::move(text), Encoding::cp936};
  }
  throw TextFileError(describe(Encoding::cp936, failure));
}

// Tries the encodings of the table in order on the one buffer of bytes.
DecodedText decode_smart(std::string_view bytes, std::string* owned) {
  std::string text;
  DecodeFailure failure;
  if (decode_utf8(bytes, /*drop_bom=*/true, owned, text, failure)) return {std::move(text), Encoding::utf8_sig};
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
  struct PartBounds {
    std::size_t start = 0, end = 0;
  };
  const std::size_t count = std::max<std::size_t>(1, std::min<std::size_t>(threads, size / MIN_PART));
  std::vector<PartBounds> parts;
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
  struct PartCheck {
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
  run_ordered<PartCheck>(
      parts.size(), plan,
      [&](std::size_t i, PartCheck& checked) {
        checked.ok = decoding::validate_utf8(data + parts[i].start, parts[i].end - parts[i].start, checked.failure,
                                             &checked.has_cr);
      },
      [&](std::size_t i, PartCheck& checked) {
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

std::string decode_text_as(std::string_view bytes, Encoding encoding) {
  std::string text;
  DecodeFailure failure;
  const bool ok = [&] {
    switch (encoding) {
      case Encoding::utf8_sig:
      case Encoding::utf8:
        return decode_utf8(bytes, encoding == Encoding::utf8_sig, nullptr, text, failure);
      case Encoding::gb18030:
        return decode_chinese(bytes, ChineseCode::gb18030, encoding, text, failure);
      case Encoding::cp936:
        return decode_chinese(bytes, ChineseCode::cp936, encoding, text, failure);
    }
    throw std::invalid_argument("unknown encoding");
  }();
  if (!ok) throw TextFileError(describe(encoding, failure));
  return text;
}

DecodedText decode_text_smart(std::string_view bytes) { return decode_smart(bytes, nullptr); }

Encoding decode_text_in_place(std::string& bytes) {
  DecodedText decoded = decode_smart(bytes, &bytes);
  bytes = std::move(decoded.text);
  return decoded.encoding;
}

Encoding decode_and_clean(std::span<char> bytes, const CleaningOptions& options, const PieceSink& deliver,
                             unsigned threads, std::size_t piece_bytes) {
  const std::string_view view(bytes.data(), bytes.size());
  const std::size_t skip = view.starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
  DecodeFailure failure;
  bool has_cr = false;
  if (!validate_utf8_in_parts(bytes.data() + skip, bytes.size() - skip, threads, failure, has_cr)) {
    failure.offset += skip;
    DecodedText decoded = decode_not_utf8(view, failure);
    clean_pieces(decoded.text, options, {}, deliver, piece_bytes, threads);
    return decoded.encoding;
  }
  // Valid: each piece's line ends are translated (and the mark dropped) by
  // the worker that cleans it, in the piece's own bytes.
  PiecePrepare translate;
  if (skip != 0 || has_cr) {
    translate = [skip](char* data, std::size_t size, bool first) {
      return decoding::translate_line_ends_in_place(data, size, first ? skip : 0);
    };
  }
  clean_pieces(bytes, options, translate, deliver, piece_bytes, threads);
  return Encoding::utf8_sig;
}

}  // namespace prevadel
