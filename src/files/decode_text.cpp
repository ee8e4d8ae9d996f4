// Bytes whose encoding is declared nowhere are decoded once per encoding
// tried, in order, on the one buffer. UTF-8 is checked and then its line
// ends translated in place; GB 18030 and code page 936 go through the
// table-driven decoders of `decoding`, which stop at the first byte ICU's
// strict converters would not map. What is not UTF-8 is told apart by the
// evidence of encoding_detection.h on a sample; GB 18030 stays the answer
// unless that evidence is clear, so every GB 18030 or GBK text reads as it
// always did.
#include "files/text_decoding.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <vector>

#include "files/encoding_detection.h"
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

using decoding::Converter;

// "第 N 字节 0xXX 无效", N counting from 1 as a reader counts.
std::string failure_position(const DecodeFailure& failure) {
  char text[64];
  std::snprintf(text, sizeof text, "第 %zu 字节 0x%02X", failure.offset + 1, failure.byte);
  return std::string(text) + (failure.at_end ? " 起的字符不完整（文件在此结束）" : " 无效");
}

TextFileError cannot_decode_as(Encoding encoding, const DecodeFailure& failure) {
  return TextFileError("无法按 " + std::string(encoding_title(encoding)) + " 解码：" + failure_position(failure));
}

Converter converter_of(Encoding encoding) {
  switch (encoding) {
    case Encoding::utf16le: return Converter::utf16le;
    case Encoding::utf16be: return Converter::utf16be;
    case Encoding::utf32le: return Converter::utf32le;
    case Encoding::utf32be: return Converter::utf32be;
    case Encoding::big5:
    case Encoding::big5_hkscs: return Converter::big5_hkscs;
    case Encoding::shift_jis: return Converter::shift_jis;
    case Encoding::euc_jp: return Converter::euc_jp;
    case Encoding::euc_kr: return Converter::euc_kr;
    case Encoding::windows_1252: return Converter::windows_1252;
    default: break;
  }
  throw std::invalid_argument("no converter for this encoding");
}

// Decodes `bytes` with an ICU converter into `text`; false with `failure`
// set when they do not decode.
bool decode_converted(std::string_view bytes, Encoding encoding, std::string& text, DecodeFailure& failure,
                      bool whole = true) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  try {
    if (!decoding::decode_with_converter(bytes, converter_of(encoding), out, failure, whole)) return false;
  } catch (const std::runtime_error& e) {
    throw TextFileError(std::string(encoding_name(encoding)) + ": " + e.what());
  }
  text = std::move(out);
  return true;
}

// Big5 is logged as "big5-hkscs" only when the text needs the supplement,
// so that "big5" promises a file any Big5 reader takes.
Encoding big5_kind(std::string_view bytes) {
  return detection::needs_hkscs(bytes) ? Encoding::big5_hkscs : Encoding::big5;
}

// Whether the first SAMPLE_BYTES of `text` hold what a wrong encoding leaves.
bool looks_garbled(std::string_view text) {
  return detection::holds_private_use_or_nul(text.substr(0, detection::SAMPLE_BYTES));
}

// The evidence of one input, taken from its first bytes.
class Sample {
 public:
  explicit Sample(std::string_view bytes) : whole_(bytes.size() <= detection::SAMPLE_BYTES) {
    bytes_ = bytes.substr(0, detection::SAMPLE_BYTES);
    // A multi-byte encoding's character never holds an LF but as its last
    // byte: cut after the last one, the sample ends on a character.
    if (!whole_) {
      const std::size_t lf = bytes_.rfind('\n');
      if (lf != std::string_view::npos) bytes_ = bytes_.substr(0, lf + 1);
    }
  }

  std::string_view bytes() const { return bytes_; }

  // Whether the sample decodes clean in `encoding` (a character cut by the
  // end of a sample of a longer input is no fault).
  bool clean_in(Encoding encoding) const {
    std::string text;
    DecodeFailure failure;
    return decode_converted(bytes_, encoding, text, failure, whole_) && detection::is_clean(text);
  }

  // Whether GB 18030 decodes the sample; its text then in `text`.
  bool gb18030(std::string& text) const {
    DecodeFailure failure;
    if (decoding::decode_chinese(bytes_, ChineseCode::gb18030, text, failure)) return true;
    return !whole_ && failure.at_end;
  }

 private:
  std::string_view bytes_;
  bool whole_;
};

// windows-1252 for `bytes`, when ICU names a Latin charset for the sample
// and windows-1252 decodes it clean.
std::optional<DecodedText> as_latin(std::string_view bytes, const Sample& sample) {
  // Below this ICU's Latin guess is noise (binary bytes get 10 and less).
  constexpr int MIN_CONFIDENCE = 20;
  constexpr int SURE_CONFIDENCE = 50;
  const std::optional<int> confidence = detection::latin_confidence(sample.bytes());
  if (!confidence || *confidence < MIN_CONFIDENCE || !sample.clean_in(Encoding::windows_1252)) return std::nullopt;
  DecodedText decoded;
  DecodeFailure failure;
  if (!decode_converted(bytes, Encoding::windows_1252, decoded.text, failure)) return std::nullopt;
  decoded.encoding = Encoding::windows_1252;
  decoded.doubtful = *confidence < SURE_CONFIDENCE;
  return decoded;
}

// The whole of `bytes` in `encoding`, when it decodes.
std::optional<DecodedText> as_converted(std::string_view bytes, Encoding encoding, bool doubtful) {
  DecodedText decoded;
  DecodeFailure failure;
  if (!decode_converted(bytes, encoding, decoded.text, failure)) return std::nullopt;
  decoded.encoding = encoding == Encoding::big5 ? big5_kind(bytes) : encoding;
  decoded.doubtful = doubtful || looks_garbled(decoded.text);
  return decoded;
}

// The encodings after UTF-8, UTF-8 having failed with `failure`.
DecodedText decode_not_utf8(std::string_view bytes, DecodeFailure failure) {
  if (const auto mark = detection::unicode_mark(bytes)) {
    DecodedText decoded;
    if (!decode_converted(bytes.substr(mark->length), mark->encoding, decoded.text, failure)) {
      failure.offset += mark->length;
      throw cannot_decode_as(mark->encoding, failure);
    }
    decoded.encoding = mark->encoding;
    decoded.doubtful = looks_garbled(decoded.text);
    return decoded;
  }
  if (const auto utf16 = detection::utf16_without_mark(bytes.substr(0, detection::SAMPLE_BYTES))) {
    if (auto decoded = as_converted(bytes, *utf16, false)) return std::move(*decoded);
  }
  const Sample sample(bytes);
  const detection::DetectorVerdict verdict = detection::detector_verdict(sample.bytes());
  using detection::DetectorVerdict;
  std::optional<Encoding> named;
  switch (verdict) {
    case DetectorVerdict::big5: named = Encoding::big5; break;
    case DetectorVerdict::shift_jis: named = Encoding::shift_jis; break;
    case DetectorVerdict::euc_jp: named = Encoding::euc_jp; break;
    case DetectorVerdict::euc_kr: named = Encoding::euc_kr; break;
    default: break;
  }
  if (named && sample.clean_in(*named)) {
    if (auto decoded = as_converted(bytes, *named, false)) return std::move(*decoded);
  }
  std::string gb_sample;
  const bool gb_fits = sample.gb18030(gb_sample);
  if (gb_fits && detection::holds_gbk_user_defined(gb_sample) && sample.clean_in(Encoding::big5)) {
    // No detector named Big5: told by the bytes alone, so shown as doubtful.
    if (auto decoded = as_converted(bytes, Encoding::big5, true)) return std::move(*decoded);
  }
  // Latin text read as GB 18030 pairs accents with ASCII letters: few of its
  // characters are GB 2312's, which Chinese text is made of.
  constexpr double LATIN_CORE_SHARE = 0.3;
  const bool latin_tried = gb_fits && detection::gb2312_core_share(sample.bytes()) < LATIN_CORE_SHARE;
  if (latin_tried) {
    if (auto decoded = as_latin(bytes, sample)) return std::move(*decoded);
  }
  std::string text;
  if (decode_chinese(bytes, ChineseCode::gb18030, Encoding::gb18030, text, failure)) {
    const bool doubtful = looks_garbled(text);
    return {std::move(text), Encoding::gb18030, doubtful};
  }
  if (decode_chinese(bytes, ChineseCode::cp936, Encoding::cp936, text, failure)) {
    const bool doubtful = looks_garbled(text);
    return {std::move(text), Encoding::cp936, doubtful};
  }
  if (!latin_tried) {
    if (auto decoded = as_latin(bytes, sample)) return std::move(*decoded);
  }
  throw TextFileError("无法识别编码（已尝试 UTF-8、GB 18030、Big5 等）：" + failure_position(failure));
}

// The encoding a choice other than detect reads in, for `bytes`; sets
// `skip` to the length of a byte-order mark it drops.
Encoding chosen_encoding(std::string_view bytes, EncodingChoice choice, std::size_t& skip) {
  skip = 0;
  switch (choice) {
    case EncodingChoice::utf8: return Encoding::utf8_sig;
    case EncodingChoice::gb18030: return Encoding::gb18030;
    case EncodingChoice::big5: return Encoding::big5;
    case EncodingChoice::utf16:
      if (bytes.starts_with("\xFE\xFF")) {
        skip = 2;
        return Encoding::utf16be;
      }
      if (bytes.starts_with("\xFF\xFE")) skip = 2;
      return Encoding::utf16le;
    case EncodingChoice::shift_jis: return Encoding::shift_jis;
    case EncodingChoice::euc_jp: return Encoding::euc_jp;
    case EncodingChoice::euc_kr: return Encoding::euc_kr;
    case EncodingChoice::windows_1252: return Encoding::windows_1252;
    case EncodingChoice::detect: break;
  }
  throw std::invalid_argument("not a chosen encoding");
}

// Decodes `bytes` in the chosen encoding alone (not UTF-8, which the
// callers decode on their own buffer).
DecodedText decode_chosen(std::string_view bytes, EncodingChoice choice) {
  std::size_t skip = 0;
  const Encoding encoding = chosen_encoding(bytes, choice, skip);
  DecodedText decoded;
  DecodeFailure failure;
  const bool ok = encoding == Encoding::gb18030
                      ? decode_chinese(bytes, ChineseCode::gb18030, encoding, decoded.text, failure)
                      : decode_converted(bytes.substr(skip), encoding, decoded.text, failure);
  if (!ok) {
    failure.offset += skip;
    throw cannot_decode_as(encoding, failure);
  }
  decoded.encoding = encoding == Encoding::big5 ? big5_kind(bytes) : encoding;
  return decoded;
}

// Tries the encodings of the table in order on the one buffer of bytes, or
// the chosen one alone.
DecodedText decode_smart(std::string_view bytes, std::string* owned, EncodingChoice choice) {
  if (choice != EncodingChoice::detect && choice != EncodingChoice::utf8) return decode_chosen(bytes, choice);
  std::string text;
  DecodeFailure failure;
  if (decode_utf8(bytes, /*drop_bom=*/true, owned, text, failure)) return {std::move(text), Encoding::utf8_sig};
  if (choice == EncodingChoice::utf8) throw cannot_decode_as(Encoding::utf8_sig, failure);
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
  bool ok = false;
  switch (encoding) {
    case Encoding::utf8_sig:
    case Encoding::utf8:
      ok = decode_utf8(bytes, encoding == Encoding::utf8_sig, nullptr, text, failure);
      break;
    case Encoding::gb18030:
      ok = decode_chinese(bytes, ChineseCode::gb18030, encoding, text, failure);
      break;
    case Encoding::cp936:
      ok = decode_chinese(bytes, ChineseCode::cp936, encoding, text, failure);
      break;
    default:
      ok = decode_converted(bytes, encoding, text, failure);
      break;
  }
  if (!ok) throw TextFileError(describe(encoding, failure));
  return text;
}

DecodedText decode_text_smart(std::string_view bytes, EncodingChoice choice) {
  return decode_smart(bytes, nullptr, choice);
}

ReadEncoding decode_text_in_place(std::string& bytes, EncodingChoice choice) {
  DecodedText decoded = decode_smart(bytes, &bytes, choice);
  bytes = std::move(decoded.text);
  return {decoded.encoding, decoded.doubtful};
}

ReadEncoding decode_and_clean(std::span<char> bytes, const CleaningOptions& options, const PieceSink& deliver,
                              unsigned threads, std::size_t piece_bytes, EncodingChoice choice) {
  const std::string_view view(bytes.data(), bytes.size());
  if (choice != EncodingChoice::detect && choice != EncodingChoice::utf8) {
    DecodedText decoded = decode_chosen(view, choice);
    clean_pieces(decoded.text, options, {}, deliver, piece_bytes, threads);
    return {decoded.encoding, decoded.doubtful};
  }
  const std::size_t skip = view.starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
  DecodeFailure failure;
  bool has_cr = false;
  if (!validate_utf8_in_parts(bytes.data() + skip, bytes.size() - skip, threads, failure, has_cr)) {
    failure.offset += skip;
    if (choice == EncodingChoice::utf8) throw cannot_decode_as(Encoding::utf8_sig, failure);
    DecodedText decoded = decode_not_utf8(view, failure);
    clean_pieces(decoded.text, options, {}, deliver, piece_bytes, threads);
    return {decoded.encoding, decoded.doubtful};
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
  return {Encoding::utf8_sig, false};
}

}  // namespace prevadel
