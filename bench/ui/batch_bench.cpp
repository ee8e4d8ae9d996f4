// The batch run with workers, each against a baseline measured in the same run:
//   - 2,000 files of 50 KB through run_batch with 2 workers, against a plain
//     read-and-write copy of the same files on 2 threads (goal: wall at most
//     1.2x);
//   - the window's longest event-loop stall while "开始处理" runs 2,000 files
//     of 50 KB and 4 files of 100 MB (goal: at most 100 ms). A Tcl `after`
//     timer re-armed every 5 ms calls a C++ command that records the largest
//     gap between two calls; the event loop is Tcl's own (vwait).
// Needs an X display: xvfb-run -a build-*/bench/ui/batch_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "corpus.h"
#include "files/batch_runner.h"
#include "platform/platform.h"
#include "bench_window.h"
#include "support/scratch.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int SMALL_FILES = 2000;
constexpr std::size_t SMALL_FILE_BYTES = 50 * 1024;
constexpr int LARGE_FILES = 4;
constexpr std::size_t LARGE_FILE_BYTES = 100u * 1024 * 1024;

std::map<std::string, double> g_seconds;  // wall seconds per iteration
std::map<std::string, double> g_stall_ms; // longest event-loop stall

using prevadel::testing::read_bytes;
using prevadel::testing::write_bytes;

struct Fixture {
  fs::path root, small, large, copies, cleaned;
  std::vector<fs::path> small_files, large_files;

  Fixture() {
    std::random_device rd;
    root = fs::temp_directory_path() / ("prevadel-batch-bench-" + std::to_string(rd()));
    small = root / "small";
    large = root / "large";
    copies = root / "copies";
    cleaned = root / "cleaned";
    for (const fs::path& d : {small, large, copies, cleaned}) fs::create_directories(d);
    for (int i = 0; i < SMALL_FILES; ++i) {
      small_files.push_back(small / ("字幕 " + std::to_string(i) + ".srt"));
      write_bytes(small_files.back(), prevadel_bench::make_subtitle_corpus(SMALL_FILE_BYTES, i + 1));
    }
    const std::string big = prevadel_bench::make_subtitle_corpus(LARGE_FILE_BYTES);
    for (int i = 0; i < LARGE_FILES; ++i) {
      large_files.push_back(large / ("large " + std::to_string(i) + ".srt"));
      write_bytes(large_files.back(), big);
    }
    small = prevadel::real_path(small);
    large = prevadel::real_path(large);
    for (fs::path& f : small_files) f = prevadel::real_path(f);
    for (fs::path& f : large_files) f = prevadel::real_path(f);
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

std::unique_ptr<Fixture> g_fixture;

// --- The runner with 2 workers against a copy on 2 threads -------------------

void BM_CopyTwoThreads(benchmark::State& state) {
  const std::vector<fs::path>& files = g_fixture->small_files;
  double total = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::atomic<std::size_t> next = 0;
    auto copy = [&] {
      for (std::size_t i = next++; i < files.size(); i = next++) {
        write_bytes(g_fixture->copies / files[i].filename(), read_bytes(files[i]));
      }
    };
    {
      std::jthread a(copy), b(copy);
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  g_seconds["copy_2_threads"] = total / static_cast<double>(state.iterations());
}

void BM_RunnerTwoWorkers(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) {
    prevadel::BatchSettings settings;
    settings.output_dir = g_fixture->cleaned;
    settings.jobs = 2;
    const auto start = Clock::now();
    const prevadel::BatchSummary summary = prevadel::run_batch(g_fixture->small_files, settings);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    if (summary.ok != SMALL_FILES) state.SkipWithError("a file failed");
  }
  g_seconds["runner_2_workers"] = total / static_cast<double>(state.iterations());
}

// --- The window's event loop during a run ------------------------------------

struct Window : prevadel_bench::BenchWindow {
  // Lists the files of `folder` and sets the output folder.
  void list(const fs::path& folder) {
    clear_list();
    add_folder(folder);
    set_output_dir(g_fixture->cleaned);
    interp->update();
  }

  // Presses "开始处理" and runs Tcl's event loop until the run ends. Returns
  // the run's wall seconds and the longest gap between two ticks of a 5 ms
  // timer in milliseconds.
  std::pair<double, double> run_and_watch() {
    double longest = 0;
    Clock::time_point last = Clock::now();
    const std::string done_var = "::prevadel_bench_done";
    interp->call({"set", done_var, 0});
    prevadel::tk::Command tick;
    tick = interp->command([&] {
      const Clock::time_point now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
      if (app->files_tab().batch_running()) {
        interp->call({"after", 5, tick.script()});
      } else {
        interp->call({"set", done_var, 1});
      }
    });
    const auto start = Clock::now();
    invoke("process");
    last = Clock::now();
    interp->call({"after", 5, tick.script()});
    interp->call({"vwait", done_var});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string text = log_text();
    clear_log();
    if (text.find("失败 0 个") == std::string::npos) throw std::runtime_error("a file failed");
    return {seconds, longest};
  }
};

std::unique_ptr<Window> g_window;

void window_run(benchmark::State& state, const fs::path& folder, const std::string& name) {
  g_window->list(folder);
  double total = 0, stall = 0;
  for (auto _ : state) {
    const auto [seconds, longest] = g_window->run_and_watch();
    total += seconds;
    stall = std::max(stall, longest);
  }
  state.counters["longest_stall_ms"] = stall;
  g_seconds[name] = total / static_cast<double>(state.iterations());
  g_stall_ms[name] = stall;
}

void BM_WindowRunSmallFiles(benchmark::State& state) { window_run(state, g_fixture->small, "window_2000_files"); }
void BM_WindowRunLargeFiles(benchmark::State& state) { window_run(state, g_fixture->large, "window_4_x_100_MB"); }

BENCHMARK(BM_CopyTwoThreads)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunnerTwoWorkers)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRunSmallFiles)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowRunLargeFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    g_fixture = std::make_unique<Fixture>();
    g_window = std::make_unique<Window>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "batch_bench: %s (an X display is needed: run under xvfb-run -a)\n", e.what());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nSame run (%u hardware threads):\n", prevadel::default_jobs());
  if (g_seconds.count("runner_2_workers") && g_seconds.count("copy_2_threads")) {
    std::printf("%-58s wall %6.2f  (goal <= 1.2)\n", "2,000 x 50 KB: runner, 2 workers / copy, 2 threads",
                g_seconds["runner_2_workers"] / g_seconds["copy_2_threads"]);
  }
  for (const auto& [name, ms] : g_stall_ms) {
    std::printf("%-58s %6.1f ms  (goal <= 100; run %.2f s)\n", ("longest event-loop stall, " + name).c_str(), ms,
                g_seconds[name]);
  }
  benchmark::Shutdown();
  g_window.reset();
  g_fixture.reset();
  return 0;
}
