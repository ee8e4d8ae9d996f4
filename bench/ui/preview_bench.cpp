// The text paste tab's live preview on a 1 MB input (a generated subtitle
// corpus), driven through the window's widgets:
//   - a keystroke: one character typed into the box and the events it
//     causes (the modified flag, the rescheduled debounce), which is all that
//     typing itself waits for;
//   - the debounced refresh that follows (reading the box, the positions in
//     one pass, the count line, the marks around the visible lines), run as
//     the event loop runs it; goal: under 50 ms, so that a keystroke that
//     arrives while it runs waits no longer than that;
//   - baselines in the same run: reading the box's whole text alone, the
//     positions alone (preview_cleaning), and clean_text on the same text
//     (what "去除 →" costs).
// Needs an X display: xvfb-run -a build/bench/ui/preview_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "../cleaning/corpus.h"
#include "cleaning/cleaning.h"
#include "cleaning/cleaning_preview.h"
#include "bench_window.h"

namespace {

constexpr std::size_t INPUT_BYTES = 1u << 20;
const std::string BOX = ".outer.nb.text.input.text";

std::map<std::string, double> g_seconds;  // best wall seconds per iteration

struct Window {
  prevadel::Startup started = prevadel::create_main_window();
  prevadel::tk::Interp* interp = started.interp.get();
  std::unique_ptr<prevadel::MainWindow> app = std::make_unique<prevadel::MainWindow>(
      interp->root(), started.drops_available, std::make_unique<prevadel_bench::FolderDialogs>());
  std::string text = prevadel_bench::make_subtitle_corpus(INPUT_BYTES);

  Window() {
    interp->call({".outer.nb", "select", ".outer.nb.text"});
    interp->call({BOX, "insert", "1.0", text});
    interp->call({BOX, "mark", "set", "insert", "end"});
    interp->call({BOX, "see", "insert"});
    run_pending_refresh();
  }

  // The scheduled refresh's script (the only `after` the window sets), run
  // now as the event loop would run it; false when none is scheduled.
  bool run_pending_refresh() {
    interp->update();
    bool ran = false;
    for (const prevadel::tk::Obj& id : interp->list_elements(interp->call({"after", "info"}))) {
      const auto info = interp->list_elements(interp->call({"after", "info", id}));
      interp->call({"after", "cancel", id});
      interp->call({"uplevel", "#0", info.at(0)});
      ran = true;
    }
    return ran;
  }
};

std::unique_ptr<Window> g_window;

template <typename F>
void timed(benchmark::State& state, const char* name, F&& body) {
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    body(state);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    if (s < best) best = s;
  }
  g_seconds[name] = best;
}

void BM_Keystroke(benchmark::State& state) {
  Window& w = *g_window;
  timed(state, "keystroke", [&](benchmark::State&) {
    w.interp->call({BOX, "insert", "insert", "x"});
    w.interp->update();
  });
  w.run_pending_refresh();
}

void BM_Refresh(benchmark::State& state) {
  Window& w = *g_window;
  for (auto _ : state) {
    state.PauseTiming();
    w.interp->call({BOX, "insert", "insert", "y"});
    w.interp->update();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    if (!w.run_pending_refresh()) state.SkipWithError("no refresh was scheduled");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    auto it = g_seconds.find("refresh");
    if (it == g_seconds.end() || s < it->second) g_seconds["refresh"] = s;
  }
}

void BM_ReadBox(benchmark::State& state) {
  Window& w = *g_window;
  timed(state, "read_box", [&](benchmark::State&) {
    benchmark::DoNotOptimize(w.interp->call({BOX, "get", "1.0", "end-1c"}).str().size());
  });
}

void BM_PreviewPositions(benchmark::State& state) {
  Window& w = *g_window;
  timed(state, "positions", [&](benchmark::State&) {
    benchmark::DoNotOptimize(prevadel::preview_cleaning(w.text, prevadel::CleaningOptions{}).breaks.size());
  });
}

void BM_CleanText(benchmark::State& state) {
  Window& w = *g_window;
  timed(state, "clean_text", [&](benchmark::State&) {
    benchmark::DoNotOptimize(prevadel::clean_text(w.text, prevadel::CleaningOptions{}).size());
  });
}

BENCHMARK(BM_Keystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_Refresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReadBox)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PreviewPositions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_CleanText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    g_window = std::make_unique<Window>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "preview_bench: %s (an X display is needed: run under xvfb-run -a)\n", e.what());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  const double refresh = g_seconds["refresh"];
  std::printf("\nOn a %.1f MB input (best wall time per iteration, same run):\n", INPUT_BYTES / 1e6);
  std::printf("  keystroke              %7.2f ms\n", g_seconds["keystroke"] * 1e3);
  std::printf("  debounced refresh      %7.2f ms   goal: under 50 ms\n", refresh * 1e3);
  std::printf("  reading the box alone  %7.2f ms   refresh / read = %.1fx\n", g_seconds["read_box"] * 1e3,
              refresh / g_seconds["read_box"]);
  std::printf("  of which the positions %7.2f ms\n", g_seconds["positions"] * 1e3);
  std::printf("  clean_text (去除 →)     %7.2f ms   refresh / clean = %.1fx\n", g_seconds["clean_text"] * 1e3,
              refresh / g_seconds["clean_text"]);
  benchmark::Shutdown();
  g_window.reset();
  return 0;
}
