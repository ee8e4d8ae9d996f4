// One way to spread work over threads: items 0..count-1 run on up to `jobs`
// threads, and their results reach the calling thread in index order, never
// more than a bounded number of items ahead of the last one delivered, so
// that the results waiting stay few. Every parallel run of the program (the
// batch's files, a text's pieces, a file's UTF-8 check, a GB 18030 text's
// parts) goes through run_ordered.
#pragma once

#include <cstddef>
#include <functional>
#include <stop_token>
#include <type_traits>
#include <utility>
#include <vector>

namespace prevadel {

// How run_ordered runs its items.
struct OrderedWorkPlan {
  // Threads working at once (0 counts as 1), never more than there are
  // items. With 1 every item runs on the calling thread and no thread starts.
  unsigned jobs = 1;
  // The most items started and not yet delivered (0 counts as 1): an item
  // starts only when it is fewer than this many places after the last one
  // delivered. This many result slots exist; at least `jobs` keeps every
  // thread busy.
  std::size_t ahead = 1;
  // Once a stop is requested no further item starts; the items started
  // finish and are delivered.
  std::stop_token stop;
  // When set, called on the calling thread just before item `index` starts,
  // once a thread is free for it (the item starts after it returns). The
  // calling thread then only starts and delivers items while `jobs` threads
  // work; without it, the calling thread works too, beside `jobs` - 1 others.
  std::function<void(std::size_t index)> starting;
};

// The work of an item, told the item's result slot (slot = index % slot
// count) and the number of the thread running it (0 up to the worker count:
// memory of that thread's own, which no other touches meanwhile).
using OrderedWorkFn = std::function<void(std::size_t index, std::size_t slot, unsigned worker)>;
// The delivery of an item's result.
using OrderedDeliverFn = std::function<void(std::size_t index, std::size_t slot)>;

// The number of result slots a run of `count` items by `plan` uses.
std::size_t ordered_slot_count(std::size_t count, const OrderedWorkPlan& plan);

// The number of workers a run of `count` items by `plan` may number (at least 1).
unsigned ordered_worker_count(std::size_t count, const OrderedWorkPlan& plan);

// Runs `work(index, slot, worker)` for the items 0..count-1 on the threads
// `plan` gives (threads from start_worker_thread; the system giving fewer
// than asked, those there are do the work), and calls `deliver(index, slot)`
// on the calling thread for each item in index order once its work is done.
// Slot `slot` is the item's alone from its work until its delivery returns;
// a later item then reuses it. Returns the number of items delivered: count,
// or fewer after a stop. An exception thrown by the work of item i is thrown
// here once the items before i are delivered, none after it; an exception
// thrown by `deliver` or `plan.starting` is thrown here at once. Either way
// no further item starts, and every thread has ended when this returns.
std::size_t run_ordered_in_slots(std::size_t count, const OrderedWorkPlan& plan, const OrderedWorkFn& work,
                                 const OrderedDeliverFn& deliver);

// As run_ordered_in_slots, each slot a `Slot` held here:
// `work(index, Slot&)` (or `work(index, Slot&, worker)`) fills it,
// `deliver(index, Slot&)` takes its result. A slot is reused as it was left,
// so that memory it holds (buffers) serves the next item in it.
template <typename Slot, typename Work, typename Deliver>
std::size_t run_ordered(std::size_t count, const OrderedWorkPlan& plan, Work&& work, Deliver&& deliver) {
  std::vector<Slot> slots(ordered_slot_count(count, plan));
  return run_ordered_in_slots(
      count, plan,
      [&](std::size_t index, std::size_t slot, unsigned worker) {
        if constexpr (std::is_invocable_v<Work&, std::size_t, Slot&, unsigned>) {
          work(index, slots[slot], worker);
        } else {
          work(index, slots[slot]);
        }
      },
      [&](std::size_t index, std::size_t slot) { deliver(index, slots[slot]); });
}

}  // namespace prevadel
