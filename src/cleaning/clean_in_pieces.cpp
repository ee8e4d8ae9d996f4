#include "cleaning/clean_in_pieces.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cleaning/cleaning.h"
#include "work/ordered_work.h"

namespace prevadel {

namespace {

inline bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first place at or after `from` where a piece may end: just after an LF
// between two ASCII letters or digits, or (`cr_lf`) after a CR LF between
// them. Returns text.size() when there is none.
std::size_t next_cut(std::string_view text, std::size_t from, bool cr_lf) {
  for (std::size_t lf = text.find('\n', from == 0 ? 1 : from - 1); lf != std::string_view::npos;
       lf = text.find('\n', lf + 1)) {
    if (lf == 0 || lf + 1 >= text.size() || !is_ascii_alnum(text[lf + 1])) continue;
    if (is_ascii_alnum(text[lf - 1])) return lf + 1;
    if (cr_lf && lf >= 2 && text[lf - 1] == '\r' && is_ascii_alnum(text[lf - 2])) return lf + 1;
  }
  return text.size();
}

// A piece of the text, as it is cleaned: one result slot of run_ordered.
struct Piece {
  std::string cleaned;  // freed once delivered: its memory serves the next piece cleaned
  std::size_t end = 0;  // where the piece ends in the text
  bool first = false;   // starts the text
  bool empty = true;    // held no bytes: not delivered
};

// Pieces cleaned ahead of the one delivered last, per worker: enough to keep
// the workers busy while the deliverer writes, few enough to cost little memory.
constexpr std::size_t PIECES_AHEAD_PER_WORKER = 8;

// Cleans `count` pieces on `threads` threads and delivers them in order:
// `load(index, piece, storage)` tells where piece `index` lies (reading it
// into `storage`, the worker's own buffer, if need be) and returns its
// bytes, which are prepared and cleaned there.
template <typename Load>
void clean_from(std::size_t count, const CleaningOptions& options, const PiecePrepare& prepare,
                const PieceSink& deliver, unsigned threads, const Load& load) {
  OrderedWorkPlan plan;
  plan.jobs = threads;
  plan.ahead = PIECES_AHEAD_PER_WORKER * std::max(threads, 1u);
  // A buffer per worker, not per piece: each serves piece after piece, so
  // that the pieces read cost few fresh pages.
  std::vector<std::string> storage(ordered_worker_count(count, plan));
  run_ordered<Piece>(
      count, plan,
      [&](std::size_t index, Piece& piece, unsigned worker) {
        const std::span<char> bytes = load(index, piece, storage[worker]);
        piece.empty = bytes.empty();
        if (piece.empty) return;
        std::size_t size = bytes.size();
        if (prepare) size = prepare(bytes.data(), size, piece.first);
        piece.cleaned = clean_text(std::string_view(bytes.data(), size), options);
      },
      [&](std::size_t, Piece& piece) {
        if (piece.empty) return;
        const std::string cleaned = std::move(piece.cleaned);
        deliver(cleaned, piece.end);
      });
}

// The ends of the pieces of a text held whole, each the first place to cut
// at least `piece_bytes` after the one before; the last is the text's end.
// Found before any piece is cleaned, so that no piece's bytes are read once
// they may have been delivered over.
std::vector<std::size_t> piece_ends(std::string_view text, std::size_t piece_bytes, bool cr_lf) {
  std::vector<std::size_t> ends;
  ends.reserve(text.size() / piece_bytes + 1);
  for (std::size_t start = 0; start < text.size();) {
    start = next_cut(text, start + piece_bytes, cr_lf);
    ends.push_back(start);
  }
  return ends;
}

// Reads the piece of a file handed the bytes [range_start, range_end) into
// `storage` and returns where it lies there: its start and end moved to the
// first place to cut at or after each, reading on past the end until there
// is one. So a piece starts where the one before it ends, whoever reads
// them, and a piece whose bytes hold no place to cut is empty, its bytes
// cleaned as part of the piece before. Sets the piece's end (in the file)
// and whether it starts the file. Throws what reading throws.
class FilePieceReader {
 public:
  FilePieceReader(const RangeReader& read_at, bool cr_lf) : read_at_(read_at), cr_lf_(cr_lf) {}

  std::span<char> read(std::size_t range_start, std::size_t range_end, Piece& piece, std::string& storage) const {
    // A place to cut is seen from the LF before it and the two bytes before
    // that, and needs the byte after it.
    const std::size_t lead = std::min<std::size_t>(range_start, 3);
    const std::size_t origin = range_start - lead;  // of the bytes read
    const std::size_t range_stop = range_end - origin;
    Filled bytes{storage};
    bool ended = bytes.read(read_at_, origin, range_stop + READ_PAST_BYTES);
    std::size_t start = range_start == 0 ? 0 : next_cut(bytes.view(), lead, cr_lf_);
    std::size_t end = start;
    if (start < range_stop) {
      for (std::size_t searched = range_stop;;) {
        end = next_cut(bytes.view(), searched, cr_lf_);
        if (end < bytes.filled || ended) break;
        // No place to cut yet: read on (a line further, as a rule; by an
        // eighth at a time through text that has none).
        searched = bytes.filled;
        ended = bytes.read(read_at_, origin, bytes.filled + std::max<std::size_t>(READ_PAST_BYTES, bytes.filled / 8));
      }
    } else {
      end = start = std::min(start, bytes.filled);  // no place to cut in it: the piece before takes its bytes
    }
    piece.end = origin + end;
    piece.first = origin + start == 0;
    return {storage.data() + start, end - start};
  }

 private:
  static constexpr std::size_t READ_PAST_BYTES = 4096;

  // The bytes of a piece's buffer that hold what was read: the buffer's size
  // only grows, so that a buffer used again is not zero-filled again.
  struct Filled {
    std::string& storage;
    std::size_t filled = 0;

    std::string_view view() const { return {storage.data(), filled}; }

    // Reads the file's bytes from `origin + filled` until `want` are held.
    // Returns whether the file ended first.
    bool read(const RangeReader& read_at, std::size_t origin, std::size_t want) {
      if (storage.size() < want) storage.resize(want);
      while (filled < want) {
        const std::size_t n = read_at(origin + filled, storage.data() + filled, want - filled);
        if (n == 0) return true;
        filled += n;
      }
      return false;
    }
  };

  const RangeReader& read_at_;
  bool cr_lf_;
};

}  // namespace

void clean_pieces(std::span<char> text, const CleaningOptions& options, const PiecePrepare& prepare,
                  const PieceSink& deliver, std::size_t piece_bytes, unsigned threads) {
  const std::vector<std::size_t> ends =
      piece_ends(std::string_view(text.data(), text.size()), std::max<std::size_t>(piece_bytes, 1),
                 static_cast<bool>(prepare));
  // A text of one piece is not worth a thread.
  clean_from(ends.size(), options, prepare, deliver, ends.size() <= 1 ? 1 : threads,
             [&](std::size_t index, Piece& piece, std::string&) {
               const std::size_t start = index == 0 ? 0 : ends[index - 1];
               piece.end = ends[index];
               piece.first = start == 0;
               return text.subspan(start, piece.end - start);
             });
}

void clean_file_pieces(const RangeReader& read_at, std::size_t size, const CleaningOptions& options,
                       const PiecePrepare& prepare, const PieceSink& deliver, std::size_t piece_bytes,
                       unsigned threads) {
  piece_bytes = std::max<std::size_t>(piece_bytes, 1);
  const FilePieceReader reader(read_at, static_cast<bool>(prepare));
  clean_from((size + piece_bytes - 1) / piece_bytes, options, prepare, deliver, threads,
             [&](std::size_t index, Piece& piece, std::string& storage) {
               const std::size_t range_start = index * piece_bytes;
               return reader.read(range_start, std::min(size, range_start + piece_bytes), piece, storage);
             });
}

void CleanedInPlace::operator()(std::string_view cleaned, std::size_t piece_end) {
  if (spill_.empty() && write_ + cleaned.size() <= piece_end) {
    std::memcpy(text_.data() + write_, cleaned.data(), cleaned.size());
    write_ += cleaned.size();
  } else {
    spill_ += cleaned;
  }
}

void CleanedInPlace::finish() {
  text_.resize(write_);
  text_ += spill_;
  std::string().swap(spill_);
}

void clean_text_in_place(std::string& text, const CleaningOptions& options, std::size_t piece_bytes,
                         unsigned threads) {
  CleanedInPlace gathered(text);
  clean_pieces(text, options, {}, std::ref(gathered), piece_bytes, threads);
  gathered.finish();
}

}  // namespace prevadel
