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

// Blocks cleaned ahead of the one delivered last, per worker: enough to keep
// the workers busy while the deliverer writes, few enough to cost little memory.
constexpr std::size_t BLOCKS_AHEAD_PER_WORKER = 8;

// What the workers share with the deliverer, under `mutex`.
struct Board {
  std::mutex mutex;
  std::condition_variable work_allowed;  // a worker may take the next block
  std::condition_variable block_done;    // a result (or a failure) is in
  std::size_t next_start = 0;            // where the next block to hand out starts
  std::size_t handed = 0;                // blocks handed out
  std::size_t delivered = 0;             // blocks delivered
  std::map<std::size_t, std::pair<std::string, std::size_t>> results;  // index -> {cleaned, block end}
  std::exception_ptr failure;            // of the first block that failed...
  std::size_t failed = 0;                // ...whose index this is
  bool stop = false;
};

class BlockCleaner {
 public:
  BlockCleaner(std::span<char> text, const CleaningOptions& options, const BlockPrepare& prepare,
               std::size_t block_bytes)
      : text_(text), options_(options), prepare_(prepare), block_bytes_(std::max<std::size_t>(block_bytes, 1)) {}

  // The block starting at `start`: where it ends.
  std::size_t end_of_block(std::size_t start) const {
    return next_cut(std::string_view(text_.data(), text_.size()), start + block_bytes_, static_cast<bool>(prepare_));
  }

  // Returns the cleaned text of the block [start, end).
  std::string clean(std::size_t start, std::size_t end) const {
    std::size_t size = end - start;
    if (prepare_) size = prepare_(text_.data() + start, size, start == 0);
    return clean_text(std::string_view(text_.data() + start, size), options_);
  }

  std::size_t size() const { return text_.size(); }

 private:
  std::span<char> text_;
  const CleaningOptions& options_;
  const BlockPrepare& prepare_;
  std::size_t block_bytes_;
};

// A block handed out: its index and where it lies.
struct Block {
  std::size_t index = 0, start = 0, end = 0;
};

// Whether a block may be handed out now (under the board's mutex).
bool may_take(const Board& board, const BlockCleaner& cleaner, std::size_t ahead) {
  return !board.stop && board.next_start < cleaner.size() && board.handed < board.delivered + ahead;
}

// Hands out the next block (under the board's mutex; may_take is true).
Block take(Board& board, const BlockCleaner& cleaner) {
  Block block{board.handed++, board.next_start, cleaner.end_of_block(board.next_start)};
  board.next_start = block.end;
  return block;
}

// Cleans `block` (without the mutex) and posts its result or its failure.
void clean_and_post(Board& board, const BlockCleaner& cleaner, const Block& block) {
  try {
    std::string cleaned = cleaner.clean(block.start, block.end);
    std::lock_guard lock(board.mutex);
    board.results.emplace(block.index, std::pair(std::move(cleaned), block.end));
  } catch (...) {
    std::lock_guard lock(board.mutex);
    if (!board.failure || block.index < board.failed) {
      board.failure = std::current_exception();
      board.failed = block.index;
    }
    board.stop = true;
    board.work_allowed.notify_all();
  }
  board.block_done.notify_all();
}

// A helper thread: cleans blocks while there are any to take.
void help(Board& board, const BlockCleaner& cleaner, std::size_t ahead) {
  for (;;) {
    Block block;
    {
      std::unique_lock lock(board.mutex);
      board.work_allowed.wait(lock, [&] {
        return board.stop || board.next_start >= cleaner.size() || may_take(board, cleaner, ahead);
      });
      if (!may_take(board, cleaner, ahead)) return;
      block = take(board, cleaner);
    }
    clean_and_post(board, cleaner, block);
  }
}

}  // namespace

void clean_blocks(std::span<char> text, const CleaningOptions& options, const BlockPrepare& prepare,
                  const BlockSink& deliver, std::size_t block_bytes, unsigned threads) {
  const BlockCleaner cleaner(text, options, prepare, block_bytes);
  if (threads <= 1 || cleaner.end_of_block(0) >= text.size()) {
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = cleaner.end_of_block(start);
      deliver(cleaner.clean(start, end), end);
      start = end;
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
      board.work_allowed.notify_all();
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
      board.work_allowed.notify_all();
      continue;
    }
    // The blocks before a failed one are delivered, none after it.
    if (board.failure && board.delivered == board.failed) std::rethrow_exception(board.failure);
    if (board.next_start >= text.size() && board.delivered == board.handed) return;
    if (may_take(board, cleaner, ahead)) {
      const Block block = take(board, cleaner);
      lock.unlock();
      clean_and_post(board, cleaner, block);
      lock.lock();
      continue;
    }
    board.block_done.wait(lock);
  }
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
