// The ordered work pool: results in index order whatever the threads,
// the look-ahead bound, a stop, the order of failures, the start hook.
#include "work/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace prevadel {
namespace {

// Work that takes a little while, more for some items than others, so
// that threads finish out of order.
void busy(std::size_t index) {
  if (index % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200 + index % 7 * 50));
  else std::this_thread::yield();
}

struct Slot {
  std::size_t index = 0;
  std::string text;  // kept between items: the slot is reused as left
};

// What a run saw: the deliveries, and the greatest number of items started
// and not yet delivered, and of works at once (each worker number, each
// slot, in one work at a time).
struct Seen {
  std::vector<std::size_t> delivered;
  std::vector<std::string> texts;
  std::size_t most_ahead = 0;
  std::size_t most_at_once = 0;
  bool deliveries_on_caller = true;
  bool work_on_caller_only = true;
  std::size_t returned = 0;
};

Seen run_counted(std::size_t count, OrderedWorkPlan plan) {
  Seen seen;
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<std::size_t> delivered{0}, running{0};
  std::mutex m;
  std::vector<std::atomic<bool>> slot_busy(ordered_slot_count(count, plan));
  std::vector<std::atomic<bool>> worker_busy(ordered_worker_count(count, plan));
  seen.returned = run_ordered<Slot>(
      count, plan,
      [&](std::size_t i, Slot& slot, unsigned worker) {
        EXPECT_LT(worker, worker_busy.size());
        EXPECT_FALSE(worker_busy[worker % worker_busy.size()].exchange(true)) << "worker " << worker << " twice at once";
        const std::size_t at_once = ++running;
        {
          const std::lock_guard lock(m);
          seen.most_ahead = std::max(seen.most_ahead, i + 1 - delivered.load());
          seen.most_at_once = std::max(seen.most_at_once, at_once);
          if (std::this_thread::get_id() != caller) seen.work_on_caller_only = false;
        }
        EXPECT_FALSE(slot_busy[i % slot_busy.size()].exchange(true)) << "slot of item " << i << " in use";
        busy(i);
        slot.index = i;
        slot.text = "item " + std::to_string(i);
        --running;
        worker_busy[worker % worker_busy.size()] = false;
      },
      [&](std::size_t i, Slot& slot) {
        if (std::this_thread::get_id() != caller) seen.deliveries_on_caller = false;
        EXPECT_EQ(slot.index, i);
        seen.delivered.push_back(i);
        seen.texts.push_back(slot.text);
        slot_busy[i % slot_busy.size()] = false;
        ++delivered;
      });
  EXPECT_EQ(running.load(), 0u) << "a work still running after the return";
  return seen;
}

std::vector<std::size_t> up_to(std::size_t n) {
  std::vector<std::size_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = i;
  return v;
}

TEST(RunOrdered, DeliversEveryItemInOrderWithinTheLookAhead) {
  struct Case {
    std::size_t count;
    unsigned jobs;
    std::size_t ahead;
  } const cases[] = {
      {0, 1, 1}, {0, 4, 4},     // nothing to do
      {1, 1, 1}, {1, 8, 8},     // one item, many jobs
      {50, 1, 4}, {50, 2, 2},   // the calling thread alone; as many slots as jobs
      {200, 3, 24}, {200, 4, 1},// look-ahead of one: the threads wait for each delivery
      {5, 16, 16},              // more jobs than items
      {300, 8, 9},
  };
  for (const Case& c : cases) {
    for (const bool with_start : {false, true}) {
      SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.jobs) + " jobs, ahead " +
                   std::to_string(c.ahead) + (with_start ? ", start hook" : ""));
      OrderedWorkPlan plan;
      plan.jobs = c.jobs;
      plan.ahead = c.ahead;
      std::vector<std::size_t> started;
      if (with_start) plan.starting = [&](std::size_t i) { started.push_back(i); };
      const Seen seen = run_counted(c.count, plan);
      EXPECT_EQ(seen.delivered, up_to(c.count));
      EXPECT_EQ(seen.returned, c.count);
      for (std::size_t i = 0; i < seen.texts.size(); ++i) EXPECT_EQ(seen.texts[i], "item " + std::to_string(i));
      EXPECT_LE(seen.most_ahead, std::max<std::size_t>(c.ahead, 1));
      EXPECT_LE(seen.most_at_once, std::max(1u, c.jobs));
      EXPECT_TRUE(seen.deliveries_on_caller);
      if (c.jobs == 1 || c.count <= 1) {
        EXPECT_TRUE(seen.work_on_caller_only);
      }
      if (with_start) {
        EXPECT_EQ(started, up_to(c.count));
      }
    }
  }
}

// A stop lets the items started finish and be delivered, and starts no other.
TEST(RunOrdered, StopStartsNoFurtherItem) {
  for (const unsigned jobs : {1u, 2u, 5u}) {
    for (const bool with_start : {false, true}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs" + (with_start ? ", start hook" : ""));
      std::stop_source stop;
      OrderedWorkPlan plan;
      plan.jobs = jobs;
      plan.ahead = 3;
      plan.stop = stop.get_token();
      std::vector<std::size_t> started;
      if (with_start) plan.starting = [&](std::size_t i) { started.push_back(i); };
      std::atomic<std::size_t> worked{0};
      std::vector<std::size_t> delivered;
      const std::size_t returned = run_ordered<Slot>(
          100, plan, [&](std::size_t i, Slot&) { ++worked, busy(i); },
          [&](std::size_t i, Slot&) {
            delivered.push_back(i);
            if (i == 10) stop.request_stop();
          });
      EXPECT_EQ(returned, delivered.size());
      EXPECT_EQ(delivered, up_to(returned));
      EXPECT_EQ(worked.load(), returned) << "every item worked on was delivered";
      EXPECT_GE(returned, 11u);
      EXPECT_LE(returned, 10u + 3u) << "no item started after the stop, beyond the look-ahead";
      if (with_start) {
        EXPECT_EQ(started, up_to(returned));
      }
    }
  }
}

// A stop requested before the run starts nothing; one requested in the
// start hook still runs the item being started.
TEST(RunOrdered, StopBeforeOrWhileStarting) {
  for (const unsigned jobs : {1u, 3u}) {
    std::stop_source before;
    before.request_stop();
    OrderedWorkPlan plan;
    plan.jobs = jobs;
    plan.ahead = 4;
    plan.stop = before.get_token();
    std::size_t calls = 0;
    EXPECT_EQ(run_ordered<Slot>(10, plan, [&](std::size_t, Slot&) { ++calls; }, [&](std::size_t, Slot&) { ++calls; }),
              0u);
    EXPECT_EQ(calls, 0u) << jobs << " jobs";

    std::stop_source during;
    plan.stop = during.get_token();
    plan.starting = [&](std::size_t i) {
      if (i == 1) during.request_stop();
    };
    std::vector<std::size_t> delivered;
    EXPECT_EQ(run_ordered<Slot>(10, plan, [](std::size_t, Slot&) {}, [&](std::size_t i, Slot&) {
      delivered.push_back(i);
    }), 2u);
    EXPECT_EQ(delivered, up_to(2)) << jobs << " jobs";
  }
}

// The first failing item in index order is the one thrown, once the items
// before it are delivered; nothing after it is delivered, though a later
// item failed first.
TEST(RunOrdered, WorkFailureIsThrownAfterTheItemsBeforeIt) {
  for (const unsigned jobs : {1u, 2u, 4u}) {
    for (const bool with_start : {false, true}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs" + (with_start ? ", start hook" : ""));
      OrderedWorkPlan plan;
      plan.jobs = jobs;
      plan.ahead = 8;
      if (with_start) plan.starting = [](std::size_t) {};
      std::vector<std::size_t> delivered;
      std::atomic<int> running{0};
      try {
        run_ordered<Slot>(
            60, plan,
            [&](std::size_t i, Slot&) {
              ++running;
              if (i == 21) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));  // item 23 fails first
                --running;
                throw std::runtime_error("item 21");
              }
              if (i == 23) {
                --running;
                throw std::runtime_error("item 23");
              }
              busy(i);
              --running;
            },
            [&](std::size_t i, Slot&) { delivered.push_back(i); });
        ADD_FAILURE() << "no exception";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "item 21");
      }
      EXPECT_EQ(delivered, up_to(21));
      EXPECT_EQ(running.load(), 0) << "every thread joined";
    }
  }
}

// A failing delivery or start hook ends the run with its exception at once.
TEST(RunOrdered, DeliveryOrStartFailureEndsTheRun) {
  for (const unsigned jobs : {1u, 3u}) {
    OrderedWorkPlan plan;
    plan.jobs = jobs;
    plan.ahead = 6;
    std::atomic<int> running{0};
    std::size_t delivered = 0;
    auto work = [&](std::size_t i, Slot&) {
      ++running;
      busy(i);
      --running;
    };
    EXPECT_THROW(run_ordered<Slot>(50, plan, work,
                                   [&](std::size_t i, Slot&) {
                                     ++delivered;
                                     if (i == 4) throw std::runtime_error("disk full");
                                   }),
                 std::runtime_error);
    EXPECT_EQ(delivered, 5u) << jobs << " jobs";
    EXPECT_EQ(running.load(), 0);

    std::size_t started = 0;
    plan.starting = [&](std::size_t i) {
      ++started;
      if (i == 7) throw std::logic_error("refused");
    };
    EXPECT_THROW(run_ordered<Slot>(50, plan, work, [](std::size_t, Slot&) {}), std::logic_error);
    EXPECT_EQ(started, 8u) << jobs << " jobs";
    EXPECT_EQ(running.load(), 0);
  }
}

// With the start hook an item starts only once a thread is free for it, and
// its work begins after the hook has returned; the slowest first item holds
// up no other (the look-ahead allowing).
TEST(RunOrdered, StartHookRunsOnTheCallerBeforeEachItem) {
  const std::thread::id caller = std::this_thread::get_id();
  OrderedWorkPlan plan;
  plan.jobs = 3;
  plan.ahead = 20;
  std::mutex m;
  std::vector<bool> hook_done(20, false);
  std::size_t started_not_done = 0, most_started_not_done = 0;
  bool hook_on_caller = true;
  std::atomic<bool> others_done_first{false};
  std::atomic<int> others_done{0};
  plan.starting = [&](std::size_t i) {
    const std::lock_guard lock(m);
    hook_on_caller = hook_on_caller && std::this_thread::get_id() == caller;
    hook_done[i] = true;
    most_started_not_done = std::max(most_started_not_done, ++started_not_done);
  };
  std::vector<std::size_t> delivered;
  run_ordered<Slot>(
      20, plan,
      [&](std::size_t i, Slot&) {
        {
          const std::lock_guard lock(m);
          EXPECT_TRUE(hook_done[i]) << "item " << i << " began before its start";
        }
        if (i == 0) {
          for (int k = 0; k < 4000 && others_done < 19; ++k) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          others_done_first = others_done == 19;
        } else {
          ++others_done;
        }
        const std::lock_guard lock(m);
        --started_not_done;
      },
      [&](std::size_t i, Slot&) { delivered.push_back(i); });
  EXPECT_TRUE(hook_on_caller);
  EXPECT_TRUE(others_done_first) << "the other items waited for the first";
  EXPECT_LE(most_started_not_done, 3u) << "more items started than threads";
  EXPECT_EQ(delivered, up_to(20));
}

// Many short runs of tiny items: the hand-over between threads neither loses
// an item nor hangs (run under ThreadSanitizer and on Windows, where a
// private scheduler once hung).
TEST(RunOrdered, ManyShortRunsOfTinyItems) {
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    OrderedWorkPlan plan;
    plan.jobs = 1 + rng() % 6;
    plan.ahead = 1 + rng() % 12;
    if (round % 2) plan.starting = [](std::size_t) {};
    const std::size_t count = rng() % 200;
    std::size_t sum = 0, next = 0;
    run_ordered<std::size_t>(
        count, plan, [](std::size_t i, std::size_t& slot) { slot = i * i; },
        [&](std::size_t i, std::size_t& slot) {
          ASSERT_EQ(i, next++);
          sum += slot;
        });
    EXPECT_EQ(next, count);
    EXPECT_EQ(sum, count == 0 ? 0 : (count - 1) * count * (2 * count - 1) / 6) << "round " << round;
  }
}

}  // namespace
}  // namespace prevadel
