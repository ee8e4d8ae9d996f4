#include "work/ordered_work.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/platform.h"

namespace prevadel {

std::size_t ordered_slot_count(std::size_t count, const OrderedWorkPlan& plan) {
  return std::max<std::size_t>(1, std::min(count, std::max<std::size_t>(plan.ahead, 1)));
}

unsigned ordered_worker_count(std::size_t count, const OrderedWorkPlan& plan) {
  return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(std::max(plan.jobs, 1u), count)));
}

namespace {

// Every item on the calling thread, one after the other.
std::size_t run_here(std::size_t count, std::size_t slots, const OrderedWorkPlan& plan, const OrderedWorkFn& work,
                     const OrderedDeliverFn& deliver) {
  for (std::size_t i = 0; i < count; ++i) {
    if (plan.stop.stop_requested()) return i;
    if (plan.starting) plan.starting(i);
    work(i, i % slots, 0);
    deliver(i, i % slots);
  }
  return count;
}

// One run on several threads. Items are claimed in index order, each by
// whichever thread is free, while the claim stays within `claimable_`: the
// calling thread raises it after each delivery (items may run `ahead` past
// the last delivered) or, with plan.starting, after starting each item.
class OrderedRun {
 public:
  OrderedRun(std::size_t count, std::size_t slots, const OrderedWorkPlan& plan, const OrderedWorkFn& work,
             const OrderedDeliverFn& deliver)
      : count_(count), slots_(slots), plan_(plan), work_(work), deliver_(deliver), done_(slots, 0) {
    if (!plan.starting) claimable_ = std::min(count_, slots_);
  }

  // Runs the items on `threads` threads besides the calling one.
  std::size_t run(unsigned threads) {
    Workers workers{*this, {}};
    // With plan.starting the calling thread must stay free to start items:
    // all threads are others, the first on the caller's processor (which
    // only waits); else the others are helpers beside the caller, which is
    // worker 0.
    const unsigned first = plan_.starting ? 0 : 1;
    for (unsigned k = 0; k < threads; ++k) {
      try {
        const unsigned worker = first + k;
        workers.threads.push_back(start_worker_thread([this, worker] { work_on(worker); }, worker));
      } catch (const std::system_error&) {
        break;  // the system gave fewer threads than asked: those there are do the work
      }
    }
    workers_ = workers.threads.size();
    // No thread at all: the calling thread does the work itself.
    if (workers_ == 0 && plan_.starting) return run_here(count_, slots_, plan_, work_, deliver_);
    return deliver_all();
  }

 private:
  // The threads of the run; destroyed (whatever ends the run), they take no
  // further item and are joined once their items are done.
  struct Workers {
    OrderedRun& run;
    std::vector<std::jthread> threads;
    ~Workers() {
      {
        const std::lock_guard lock(run.mutex_);
        run.closing_ = true;
      }
      run.claim_ready_.notify_all();
      threads.clear();
    }
  };

  // Whether an item may be claimed now (under the mutex).
  bool may_claim() const { return !stopping_ && claimed_ < claimable_; }

  // Whether no item will be claimed any more (under the mutex).
  bool all_claimed() const { return stopping_ || claimed_ == count_; }

  // Claims the next item (under the mutex; may_claim() is true). Returns
  // false, claiming nothing, when a stop was requested (then no item is
  // claimed any more). With plan.starting the stop was seen before the
  // item's start, and a started item is always run.
  bool claim(std::size_t& index) {
    if (!plan_.starting && plan_.stop.stop_requested()) {
      stopping_ = true;
      delivery_ready_.notify_one();  // rare: no need to leave the mutex first
      return false;
    }
    index = claimed_++;
    ++running_;
    return true;
  }

  // Runs item `index` on `worker` without the mutex (`lock` holds it before
  // and after) and posts what came of it.
  void run_item(std::unique_lock<std::mutex>& lock, std::size_t index, unsigned worker) {
    lock.unlock();
    std::exception_ptr failure;
    try {
      work_(index, index % slots_, worker);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    --running_;
    if (failure) {
      // The first failure in index order is the one thrown.
      if (!failure_ || index < failed_) {
        failure_ = std::move(failure);
        failed_ = index;
      }
      stopping_ = true;
    } else {
      done_[index % slots_] = 1;
    }
    // The caller waits for the item it delivers next; with plan.starting
    // also for a thread to be free.
    if (caller_waiting_ && (failure_ || index == delivered_ || plan_.starting)) notify(lock, delivery_ready_);
  }

  // Wakes a thread waiting on `ready` (`lock` holds the mutex before and
  // after): outside the mutex, so that the thread woken does not wake only
  // to wait for it, a switch of threads in vain.
  static void notify(std::unique_lock<std::mutex>& lock, std::condition_variable& ready) {
    lock.unlock();
    ready.notify_one();
    lock.lock();
  }

  // A worker thread: runs items while there are any to claim, and ends once
  // none is left (not waiting for the run's end, where each delivery would
  // wake it in vain).
  void work_on(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!closing_ && !may_claim() && !all_claimed()) {
        ++idle_;
        claim_ready_.wait(lock, [this] { return closing_ || may_claim() || all_claimed(); });
        --idle_;
      }
      if (closing_ || all_claimed()) return;
      std::size_t index = 0;
      if (!claim(index)) continue;
      run_item(lock, index, worker);
    }
  }

  // Starts items while a thread is free for them (plan.starting; under the mutex).
  void start_items(std::unique_lock<std::mutex>& lock) {
    while (starting_open_ && !stopping_ && claimable_ < count_ && claimable_ < delivered_ + slots_ &&
           (claimable_ - claimed_) + running_ < workers_) {
      if (plan_.stop.stop_requested()) {
        starting_open_ = false;
        return;
      }
      const std::size_t index = claimable_;
      lock.unlock();
      plan_.starting(index);
      lock.lock();
      ++claimable_;
      if (idle_ != 0) notify(lock, claim_ready_);
    }
  }

  // Whether no item will be delivered any more (under the mutex).
  bool finished() const {
    if (plan_.starting) return delivered_ == claimable_ && (claimable_ == count_ || !starting_open_);
    return delivered_ == claimed_ && (claimed_ == count_ || stopping_);
  }

  // The calling thread: delivers the items in order, starts them or works
  // on them meanwhile, and waits when there is nothing else to do.
  std::size_t deliver_all() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (plan_.starting) start_items(lock);
      // Deliver first, so that the threads may go on.
      if (delivered_ < claimed_ && done_[delivered_ % slots_] != 0) {
        done_[delivered_ % slots_] = 0;
        lock.unlock();
        deliver_(delivered_, delivered_ % slots_);
        lock.lock();
        ++delivered_;
        if (!plan_.starting && claimable_ < count_) {
          ++claimable_;  // the slot just delivered is free for the item `slots_` after it
          if (idle_ != 0) notify(lock, claim_ready_);
        }
        continue;
      }
      // The items before a failed one are delivered, none after it.
      if (failure_ && failed_ == delivered_) {
        const std::exception_ptr failure = failure_;
        lock.unlock();
        std::rethrow_exception(failure);
      }
      if (finished()) return delivered_;
      std::size_t index = 0;
      if (!plan_.starting && may_claim()) {
        if (claim(index)) run_item(lock, index, 0);
        continue;
      }
      caller_waiting_ = true;
      delivery_ready_.wait(lock);
      caller_waiting_ = false;
    }
  }

  const std::size_t count_;
  const std::size_t slots_;
  const OrderedWorkPlan& plan_;
  const OrderedWorkFn& work_;
  const OrderedDeliverFn& deliver_;
  std::size_t workers_ = 0;

  std::mutex mutex_;                       // guards everything below
  std::condition_variable claim_ready_;    // to the threads: an item to claim, or closing
  std::condition_variable delivery_ready_; // to the caller: an item done or failed, a thread free, a stop
  std::vector<unsigned char> done_;        // per slot: its item's work is done
  std::size_t claimable_ = 0;              // items below this may be claimed
  std::size_t claimed_ = 0;
  std::size_t running_ = 0;                // claimed, work not yet over
  std::size_t delivered_ = 0;
  unsigned idle_ = 0;                      // threads waiting for an item to claim
  bool caller_waiting_ = false;            // the caller waits for delivery_ready_
  bool stopping_ = false;                  // no item is claimed any more (a failure, a stop)
  bool starting_open_ = true;              // plan.starting: items may still start
  bool closing_ = false;                   // the threads return
  std::exception_ptr failure_;             // of the first item that failed...
  std::size_t failed_ = 0;                 // ...whose index this is
};

}  // namespace

std::size_t run_ordered_in_slots(std::size_t count, const OrderedWorkPlan& plan, const OrderedWorkFn& work,
                                 const OrderedDeliverFn& deliver) {
  const std::size_t slots = ordered_slot_count(count, plan);
  const unsigned jobs = ordered_worker_count(count, plan);
  if (count == 0) return 0;
  if (jobs == 1) return run_here(count, slots, plan, work, deliver);
  OrderedRun run(count, slots, plan, work, deliver);
  return run.run(plan.starting ? jobs : jobs - 1);
}

}  // namespace prevadel
