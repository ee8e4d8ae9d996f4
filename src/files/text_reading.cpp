// Reading: a file is read whole and decoded where it lies, or, from
// STREAMED_FILE_BYTES on, a piece at a time on several threads, each piece
// checked as UTF-8, translated and cleaned while the next are read.
#include "files/text_reading.h"

#include <optional>

#include "files/text_decoding.h"

namespace fs = std::filesystem;

namespace prevadel {

namespace {

using decoding::DecodeFailure;
using decoding::UTF8_BOM;

// Thrown by a piece of a streamed file that is not UTF-8: the file is then
// decoded whole, by the next encodings.
struct NotUtf8 {};

// Checks a piece of a file read in pieces as UTF-8 after the byte-order mark
// that may open the first piece. Returns the mark's length; throws NotUtf8.
// `has_cr`, when given, tells whether the piece holds a CR.
std::size_t check_utf8_piece(const char* data, std::size_t size, bool first, bool* has_cr = nullptr) {
  const std::size_t skip = first && std::string_view(data, size).starts_with(UTF8_BOM) ? UTF8_BOM.size() : 0;
  DecodeFailure failure;
  if (!decoding::validate_utf8(data + skip, size - skip, failure, has_cr)) throw NotUtf8{};
  return skip;
}

// Whether the file read by `read_at` is UTF-8 throughout (after a byte-order
// mark), checked a piece at a time on `threads` threads; nothing is kept.
bool file_is_utf8(const RangeReader& read_at, std::size_t size, unsigned threads, std::size_t piece_bytes) {
  const PiecePrepare check = [](char* data, std::size_t size, bool first) -> std::size_t {
    check_utf8_piece(data, size, first);
    return 0;  // nothing to clean
  };
  try {
    clean_file_pieces(read_at, size, CleaningOptions{}, check, [](std::string_view, std::size_t) {}, piece_bytes,
                      threads);
  } catch (const NotUtf8&) {
    return false;
  }
  return true;
}

}  // namespace

ReadEncoding decode_and_clean_file(InputFile& file, const fs::path& path, std::string& buffer,
                               const ReadCleanSettings& settings, const PieceSink& deliver) {
  const auto size = static_cast<std::size_t>(file.size());
  const std::function<void()>& restart = settings.restart;
  auto decode_whole = [&] {
    as_text_file_error(path, [&] { file.read_all(buffer); });
    return decode_and_clean(buffer, settings.options, deliver, settings.threads, settings.piece_bytes,
                            settings.encoding);
  };
  const bool may_be_utf8 = settings.encoding == EncodingChoice::detect || settings.encoding == EncodingChoice::utf8;
  if (size < settings.streamed_bytes || !may_be_utf8) return decode_whole();
  const RangeReader read_at = [&](std::size_t offset, char* into, std::size_t size) {
    std::size_t got = 0;
    as_text_file_error(path, [&] { got = file.read_at(offset, into, size); });
    return got;
  };
  // Standard output cannot take back what it was given: there the whole file
  // is first checked, a piece at a time on every thread (reading it again
  // costs less than holding the cleaned text, whose every page the system
  // would zero), and only UTF-8 is cleaned a piece at a time. Elsewhere each
  // piece is checked as it is cleaned and delivered at once.
  if (!restart && !file_is_utf8(read_at, size, settings.threads, settings.piece_bytes)) return decode_whole();
  const PiecePrepare check_and_translate = [](char* data, std::size_t size, bool first) {
    bool has_cr = false;
    const std::size_t skip = check_utf8_piece(data, size, first, &has_cr);
    if (skip == 0 && !has_cr) return size;
    return decoding::translate_line_ends_in_place(data, size, skip);
  };
  try {
    clean_file_pieces(read_at, size, settings.options, check_and_translate, deliver, settings.piece_bytes,
                      settings.threads);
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
  return {Encoding::utf8_sig, false};
}

InputFile open_text_file(const fs::path& path) {
  std::optional<InputFile> file;
  as_text_file_error(path, [&] { file.emplace(path); });
  return std::move(*file);
}

void read_text_file_bytes(const fs::path& path, std::string& bytes) {
  as_text_file_error(path, [&] { read_file_bytes(path, bytes); });
}

ReadEncoding read_text_smart(const fs::path& path, std::string& text, EncodingChoice choice) {
  read_text_file_bytes(path, text);
  return decode_text_in_place(text, choice);
}

DecodedText read_text_smart(const fs::path& path, EncodingChoice choice) {
  DecodedText decoded;
  const ReadEncoding read = read_text_smart(path, decoded.text, choice);
  decoded.encoding = read.encoding;
  decoded.doubtful = read.doubtful;
  return decoded;
}

}  // namespace prevadel
