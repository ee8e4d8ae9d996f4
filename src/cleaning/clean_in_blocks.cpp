#include "cleaning/clean_in_blocks.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cleaning/cleaning.h"
#include "platform/platform.h"

namespace prevadel {

namespace {

inline bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The first place at or after `from` where a block may end: just after an LF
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

// A block of the text to clean: where its bytes lie and where it ends in
// the text (where the next one starts).
struct Block {
  std::size_t index = 0;
  char* data = nullptr;
  std::size_t size = 0;
  std::size_t end = 0;
  bool first = false;    // starts the text
  std::size_t range_start = 0, range_end = 0;  // the part of a file it was handed, before load()
  std::string storage;   // the bytes, for a block read from a file
};

// Where the blocks come from, one after the other, in text order. next() is
// cheap and called by one thread at a time (under the board's mutex); the
// reading, if any, is load()'s.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // Fills `block` (all but its index) with the next block, or with what
  // load() needs to fill it. Returns false at the end of the text.
  virtual bool next(Block& block) = 0;
  // Fills a block that next() handed out where it lies, on the thread that
  // cleans it (several at once). Throws what reading throws.
  virtual void load(Block&) const {}
};

// The blocks of a text held whole, cleaned where they lie.
class SpanSource final : public BlockSource {
 public:
  SpanSource(std::span<char> text, std::size_t block_bytes, bool cr_lf)
      : text_(text), block_bytes_(block_bytes), cr_lf_(cr_lf) {}

  bool next(Block& block) override {
    if (start_ >= text_.size()) return false;
    const std::size_t end = next_cut(std::string_view(text_.data(), text_.size()), start_ + block_bytes_, cr_lf_);
    block.data = text_.data() + start_;
    block.size = end - start_;
    block.end = end;
    block.first = start_ == 0;
    start_ = end;
    return true;
  }

  // Whether the whole text is one block.
  bool single_block() const {
    return next_cut(std::string_view(text_.data(), text_.size()), block_bytes_, cr_lf_) >= text_.size();
  }

 private:
  std::span<char> text_;
  std::size_t block_bytes_;
  bool cr_lf_;
  std::size_t start_ = 0;
};

// The blocks of a file, each read by the thread that cleans it, so that
// reading goes on on every thread at once. next() only hands out the next
// `block_bytes` of the file; load() reads them and moves their start and end
// to the first place to cut at or after each, reading on past the end until
// there is one. So a block starts where the one before it ends, whoever
// reads them, and a block whose bytes hold no place to cut is empty, its
// bytes cleaned as part of the block before.
class RangeSource final : public BlockSource {
 public:
  RangeSource(const RangeReader& read_at, std::size_t size, std::size_t block_bytes, bool cr_lf)
      : read_at_(read_at), size_(size), block_bytes_(block_bytes), cr_lf_(cr_lf) {}

  bool next(Block& block) override {
    if (next_ >= size_) return false;
    block.range_start = next_;
    next_ += std::min(block_bytes_, size_ - next_);
    block.range_end = next_;
    return true;
  }

  void load(Block& block) const override {
    // A place to cut is seen from the LF before it and the two bytes before
    // that, and needs the byte after it.
    const std::size_t lead = std::min<std::size_t>(block.range_start, 3);
    const std::size_t origin = block.range_start - lead;  // of the bytes read
    const std::size_t range_end = block.range_end - origin;
    Filled bytes{block.storage};
    bool ended = bytes.read(read_at_, origin, range_end + READ_PAST_BYTES);
    std::size_t start = block.range_start == 0 ? 0 : next_cut(bytes.view(), lead, cr_lf_);
    std::size_t end = start;
    if (start < range_end) {
      for (std::size_t searched = range_end;;) {
        end = next_cut(bytes.view(), searched, cr_lf_);
        if (end < bytes.filled || ended) break;
        // No place to cut yet: read on (a line further, as a rule; by an
        // eighth at a time through text that has none).
        searched = bytes.filled;
        ended = bytes.read(read_at_, origin, bytes.filled + std::max<std::size_t>(READ_PAST_BYTES, bytes.filled / 8));
      }
    } else {
      end = start = std::min(start, bytes.filled);  // no place to cut in it: the block before takes its bytes
    }
    block.data = block.storage.data() + start;
    block.size = end - start;
    block.end = origin + end;
    block.first = origin + start == 0;
  }

 private:
  static constexpr std::size_t READ_PAST_BYTES = 4096;

  // The bytes of a block's buffer that hold what was read: the buffer's size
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
  std::size_t size_;
  std::size_t block_bytes_;
  bool cr_lf_;
  std::size_t next_ = 0;
};

// The end of a block that held no bytes, which is not delivered.
constexpr std::size_t EMPTY_BLOCK = static_cast<std::size_t>(-1);

// Blocks cleaned ahead of the one delivered last, per worker: enough to keep
// the workers busy while the deliverer writes, few enough to cost little memory.
constexpr std::size_t BLOCKS_AHEAD_PER_WORKER = 8;

// What the workers share with the deliverer, under `mutex`.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;  // a block was taken, cleaned or delivered, or a failure is in
  bool exhausted = false;           // the source has no more blocks
  std::size_t handed = 0;           // blocks handed out
  std::size_t delivered = 0;        // blocks delivered
  std::map<std::size_t, std::pair<std::string, std::size_t>> results;  // index -> {cleaned, block end}
  std::exception_ptr failure;       // of the first block that failed...
  std::size_t failed = 0;           // ...whose index this is
  bool stop = false;
  // Buffers of blocks cleaned, for the next blocks read: memory handed back
  // and forth between threads would be returned to the system and faulted
  // in again, block after block.
  std::vector<std::string> spare_storage;
};

// Cleans the blocks of a source, each by clean_text after `prepare`.
class BlockCleaner {
 public:
  BlockCleaner(BlockSource& source, const CleaningOptions& options, const BlockPrepare& prepare)
      : source_(source), options_(options), prepare_(prepare) {}

  // Returns the cleaned text of `block`.
  std::string clean(Block& block) const {
    source_.load(block);
    std::size_t size = block.size;
    if (prepare_) size = prepare_(block.data, size, block.first);
    return clean_text(std::string_view(block.data, size), options_);
  }

  BlockSource& source() const { return source_; }

 private:
  BlockSource& source_;
  const CleaningOptions& options_;
  const BlockPrepare& prepare_;
};

// Records `failure` as that of block `index` (under the board's mutex).
void post_failure(Board& board, std::size_t index, std::exception_ptr failure) {
  if (!board.failure || index < board.failed) {
    board.failure = std::move(failure);
    board.failed = index;
  }
  board.stop = true;
}

// Whether a block may be taken now (under the board's mutex).
bool may_take(const Board& board, std::size_t ahead) {
  return !board.stop && !board.exhausted && board.handed < board.delivered + ahead;
}

// Takes the next block from the source (under the board's mutex; may_take
// is true), with a spare buffer for load(). Returns false at the end.
bool take(Board& board, const BlockCleaner& cleaner, Block& block) {
  if (!board.spare_storage.empty()) {
    block.storage = std::move(board.spare_storage.back());
    board.spare_storage.pop_back();
  }
  if (!cleaner.source().next(block)) {
    board.exhausted = true;
    board.changed.notify_all();
    return false;
  }
  block.index = board.handed++;
  return true;
}

// Cleans `block` (without the mutex) and posts its result or its failure.
void clean_and_post(Board& board, const BlockCleaner& cleaner, Block& block) {
  try {
    std::string cleaned = cleaner.clean(block);
    std::lock_guard lock(board.mutex);
    board.results.emplace(block.index, std::pair(std::move(cleaned), block.size == 0 ? EMPTY_BLOCK : block.end));
    if (block.storage.capacity() != 0) board.spare_storage.push_back(std::move(block.storage));
  } catch (...) {
    std::lock_guard lock(board.mutex);
    post_failure(board, block.index, std::current_exception());
  }
  board.changed.notify_all();
}

// A helper thread: cleans blocks while there are any to take.
void help(Board& board, const BlockCleaner& cleaner, std::size_t ahead) {
  for (;;) {
    Block block;
    {
      std::unique_lock lock(board.mutex);
      board.changed.wait(lock, [&] { return board.stop || board.exhausted || may_take(board, ahead); });
      if (!may_take(board, ahead) || !take(board, cleaner, block)) return;
    }
    clean_and_post(board, cleaner, block);
  }
}

// Cleans the blocks of `source` on `threads` threads and delivers them in order.
void clean_from(BlockSource& source, const CleaningOptions& options, const BlockPrepare& prepare,
                const BlockSink& deliver, unsigned threads) {
  const BlockCleaner cleaner(source, options, prepare);
  if (threads <= 1) {
    for (Block block; source.next(block);) {
      std::string cleaned = cleaner.clean(block);
      if (block.size != 0) deliver(cleaned, block.end);
    }
    return;
  }
  Board board;
  const std::size_t ahead = BLOCKS_AHEAD_PER_WORKER * threads;
  std::vector<std::jthread> helpers;
  // Declared after the helpers, so it is undone first: whatever ends the
  // delivery (the end, a failure, a throwing sink) stops them before they are joined.
  struct Stop {
    Board& board;
    ~Stop() {
      {
        std::lock_guard lock(board.mutex);
        board.stop = true;
      }
      board.changed.notify_all();
    }
  } stop{board};
  // The calling thread is one of the workers: on a busy machine, where a
  // helper may wait long for a core, the work still goes on.
  for (unsigned i = 1; i < threads; ++i) {
    try {
      helpers.push_back(start_worker_thread([&] { help(board, cleaner, ahead); }, i));
    } catch (const std::system_error&) {
      break;  // the system gave fewer threads than asked: those there are do the work
    }
  }
  std::unique_lock lock(board.mutex);
  for (;;) {
    // Deliver first, so that the helpers may go on; else clean a block here;
    // else wait for a helper's result.
    if (const auto it = board.results.find(board.delivered); it != board.results.end()) {
      const std::pair<std::string, std::size_t> result = std::move(it->second);
      board.results.erase(it);
      lock.unlock();
      if (result.second != EMPTY_BLOCK) deliver(result.first, result.second);
      lock.lock();
      ++board.delivered;
      board.changed.notify_all();
      continue;
    }
    // The blocks before a failed one are delivered, none after it.
    if (board.failure && board.delivered == board.failed) std::rethrow_exception(board.failure);
    if (board.exhausted && board.delivered == board.handed) return;
    if (may_take(board, ahead)) {
      Block block;
      if (take(board, cleaner, block)) {
        lock.unlock();
        clean_and_post(board, cleaner, block);
        lock.lock();
      }
      continue;
    }
    board.changed.wait(lock);
  }
}

}  // namespace

void clean_blocks(std::span<char> text, const CleaningOptions& options, const BlockPrepare& prepare,
                  const BlockSink& deliver, std::size_t block_bytes, unsigned threads) {
  SpanSource source(text, std::max<std::size_t>(block_bytes, 1), static_cast<bool>(prepare));
  // A text of one block is not worth a thread.
  clean_from(source, options, prepare, deliver, source.single_block() ? 1 : threads);
}

void clean_file_blocks(const RangeReader& read_at, std::size_t size, const CleaningOptions& options,
                       const BlockPrepare& prepare, const BlockSink& deliver, std::size_t block_bytes,
                       unsigned threads) {
  RangeSource source(read_at, size, std::max<std::size_t>(block_bytes, 1), static_cast<bool>(prepare));
  clean_from(source, options, prepare, deliver, threads);
}

void CleanedInPlace::operator()(std::string_view cleaned, std::size_t block_end) {
  if (spill_.empty() && write_ + cleaned.size() <= block_end) {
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

void clean_text_in_place(std::string& text, const CleaningOptions& options, std::size_t block_bytes,
                         unsigned threads) {
  CleanedInPlace gathered(text);
  clean_blocks(text, options, {}, std::ref(gathered), block_bytes, threads);
  gathered.finish();
}

}  // namespace prevadel
