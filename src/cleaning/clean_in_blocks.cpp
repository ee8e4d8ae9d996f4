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
  std::string storage;   // the bytes, for a block read from a stream
};

// Where the blocks come from, one after the other, in text order. next() is
// called by one thread at a time.
class BlockSource {
 public:
  virtual ~BlockSource() = default;
  // Fills `block` (all but its index) with the next block. Returns false at
  // the end of the text.
  virtual bool next(Block& block) = 0;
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

// The blocks of a text read as it goes: each read into a buffer of its own,
// the bytes after its cut carried into the next.
class StreamSource final : public BlockSource {
 public:
  StreamSource(const ByteReader& read, std::size_t block_bytes, bool cr_lf)
      : read_(read), block_bytes_(block_bytes), cr_lf_(cr_lf) {}

  bool next(Block& block) override {
    std::string& bytes = block.storage;
    // Read a little past the block's size, where a cut is found as a rule.
    std::size_t want = block_bytes_ + READ_PAST_BYTES;
    bytes.reserve(want);
    bytes.assign(carry_);
    std::size_t searched = 0;
    for (;;) {
      fill(bytes, want);
      const std::size_t cut = next_cut(bytes, std::max(block_bytes_, searched), cr_lf_);
      if (cut < bytes.size() || ended_) {
        carry_.assign(bytes, cut);
        bytes.resize(cut);
        break;
      }
      // No place to cut yet: the block grows until there is one (a line
      // or two further, as a rule; by an eighth at a time for text that
      // has none, so that the reads stay few).
      searched = bytes.size();
      want = bytes.size() + std::max<std::size_t>(READ_PAST_BYTES, bytes.size() / 8);
    }
    if (bytes.empty()) return false;
    block.data = bytes.data();
    block.size = bytes.size();
    block.first = offset_ == 0;
    offset_ += bytes.size();
    block.end = offset_;
    return true;
  }

 private:
  // Reads into `bytes` until it holds `want` bytes or the text ends.
  void fill(std::string& bytes, std::size_t want) {
    if (ended_ || bytes.size() >= want) return;
    std::size_t have = bytes.size();
    bytes.resize(want);
    while (have < want) {
      const std::size_t n = read_(bytes.data() + have, want - have);
      if (n == 0) {
        ended_ = true;
        break;
      }
      have += n;
    }
    bytes.resize(have);
  }

  static constexpr std::size_t READ_PAST_BYTES = 4096;

  const ByteReader& read_;
  std::size_t block_bytes_;
  bool cr_lf_;
  std::string carry_;
  std::size_t offset_ = 0;
  bool ended_ = false;
};

// Blocks cleaned ahead of the one delivered last, per worker: enough to keep
// the workers busy while the deliverer writes, few enough to cost little memory.
constexpr std::size_t BLOCKS_AHEAD_PER_WORKER = 8;

// What the workers share with the deliverer, under `mutex`.
struct Board {
  std::mutex mutex;
  std::condition_variable changed;  // a block was taken, cleaned or delivered, or a failure is in
  bool taking = false;              // a worker is taking the next block from the source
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
  return !board.stop && !board.exhausted && !board.taking && board.handed < board.delivered + ahead;
}

// Takes the next block from the source (may_take is true; `lock` holds the
// board's mutex and is released while the source reads). Returns false when
// there is none: the source is at its end or failed, which is posted.
bool take(Board& board, const BlockCleaner& cleaner, std::unique_lock<std::mutex>& lock, Block& block) {
  board.taking = true;
  if (!board.spare_storage.empty()) {
    block.storage = std::move(board.spare_storage.back());
    board.spare_storage.pop_back();
  }
  lock.unlock();
  bool got = false;
  std::exception_ptr failure;
  try {
    got = cleaner.source().next(block);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  board.taking = false;
  if (failure) {
    // After the blocks handed out before it: those are still delivered.
    post_failure(board, board.handed++, std::move(failure));
    got = false;
  } else if (got) {
    block.index = board.handed++;
  } else {
    board.exhausted = true;
  }
  board.changed.notify_all();
  return got;
}

// Cleans `block` (without the mutex) and posts its result or its failure.
void clean_and_post(Board& board, const BlockCleaner& cleaner, Block& block) {
  try {
    std::string cleaned = cleaner.clean(block);
    std::lock_guard lock(board.mutex);
    board.results.emplace(block.index, std::pair(std::move(cleaned), block.end));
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
      if (!may_take(board, ahead) || !take(board, cleaner, lock, block)) {
        if (board.stop || board.exhausted) return;
        continue;
      }
    }
    clean_and_post(board, cleaner, block);
  }
}

// Cleans the blocks of `source` on `threads` threads and delivers them in order.
void clean_from(BlockSource& source, const CleaningOptions& options, const BlockPrepare& prepare,
                const BlockSink& deliver, unsigned threads) {
  const BlockCleaner cleaner(source, options, prepare);
  if (threads <= 1) {
    for (Block block; source.next(block);) deliver(cleaner.clean(block), block.end);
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
      helpers.emplace_back([&] { help(board, cleaner, ahead); });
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
      deliver(result.first, result.second);
      lock.lock();
      ++board.delivered;
      board.changed.notify_all();
      continue;
    }
    // The blocks before a failed one are delivered, none after it.
    if (board.failure && board.delivered == board.failed) std::rethrow_exception(board.failure);
    if (board.exhausted && !board.taking && board.delivered == board.handed) return;
    if (may_take(board, ahead)) {
      Block block;
      if (take(board, cleaner, lock, block)) {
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

void clean_stream(const ByteReader& read, const CleaningOptions& options, const BlockPrepare& prepare,
                  const BlockSink& deliver, std::size_t block_bytes, unsigned threads) {
  StreamSource source(read, std::max<std::size_t>(block_bytes, 1), static_cast<bool>(prepare));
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
