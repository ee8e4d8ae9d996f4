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
constexpr std::size_t BLOCKS_AHEAD_PER_WORKER = 2;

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

void work(Board& board, const BlockCleaner& cleaner, std::size_t ahead) {
  for (;;) {
    std::size_t index = 0, start = 0, end = 0;
    {
      std::unique_lock lock(board.mutex);
      board.work_allowed.wait(lock, [&] {
        return board.stop || board.next_start >= cleaner.size() || board.handed < board.delivered + ahead;
      });
      if (board.stop || board.next_start >= cleaner.size()) return;
      index = board.handed++;
      start = board.next_start;
      end = cleaner.end_of_block(start);
      board.next_start = end;
    }
    try {
      std::string cleaned = cleaner.clean(start, end);
      std::lock_guard lock(board.mutex);
      board.results.emplace(index, std::pair(std::move(cleaned), end));
    } catch (...) {
      std::lock_guard lock(board.mutex);
      if (!board.failure || index < board.failed) {
        board.failure = std::current_exception();
        board.failed = index;
      }
      board.stop = true;
      board.work_allowed.notify_all();
    }
    board.block_done.notify_one();
  }
}

}  // namespace

void clean_blocks(std::span<char> text, const CleaningOptions& options, const BlockPrepare& prepare,
                  const BlockSink& deliver, std::size_t block_bytes, unsigned threads) {
  const BlockCleaner cleaner(text, options, prepare, block_bytes);
  if (threads > 1 && cleaner.end_of_block(0) < text.size()) {
    Board board;
    const std::size_t ahead = BLOCKS_AHEAD_PER_WORKER * threads;
    std::vector<std::jthread> workers;
    // Declared after the workers, so it is undone first: whatever ends the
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
    for (unsigned i = 0; i < threads; ++i) {
      try {
        workers.emplace_back([&] { work(board, cleaner, ahead); });
      } catch (const std::system_error&) {
        break;  // the system gave fewer threads than asked: those there are do the work
      }
    }
    if (!workers.empty()) {
      for (;;) {
        std::pair<std::string, std::size_t> result;
        {
          std::unique_lock lock(board.mutex);
          board.block_done.wait(lock, [&] {
            return board.results.contains(board.delivered) || (board.failure && board.delivered == board.failed) ||
                   (board.next_start >= text.size() && board.delivered == board.handed);
          });
          // The blocks before a failed one are delivered, none after it.
          if (board.failure && board.delivered == board.failed) std::rethrow_exception(board.failure);
          const auto it = board.results.find(board.delivered);
          if (it == board.results.end()) break;  // all delivered
          result = std::move(it->second);
          board.results.erase(it);
        }
        deliver(result.first, result.second);
        {
          std::lock_guard lock(board.mutex);
          ++board.delivered;
        }
        board.work_allowed.notify_all();
      }
      return;
    }
  }
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = cleaner.end_of_block(start);
    deliver(cleaner.clean(start, end), end);
    start = end;
  }
}

void clean_text_in_place(std::string& text, const CleaningOptions& options, std::size_t block_bytes,
                         unsigned threads) {
  std::size_t write = 0;  // end of the cleaned text at the front of `text`
  std::string spill;      // cleaned text that no longer fits in front (rare: cleaning grew it)
  clean_blocks(
      std::span<char>(text.data(), text.size()), options, {},
      [&](std::string_view cleaned, std::size_t block_end) {
        if (spill.empty() && write + cleaned.size() <= block_end) {
          std::memcpy(text.data() + write, cleaned.data(), cleaned.size());
          write += cleaned.size();
        } else {
          spill += cleaned;
        }
      },
      block_bytes, threads);
  text.resize(write);
  text += spill;
}

}  // namespace prevadel
