// Where the companion's time goes, in one process on the 20 MB subtitle file
// of cli_bench, each stage beside memcpy of the same bytes in the same run:
// reading the file, UTF-8 validation, line-end translation, clean_text of the
// whole text with the defaults (the validator's and the kernel's own work),
// and the whole decode-and-clean of the companion on one thread and on every
// hardware thread. The summary prints each stage's time as a multiple of
// memcpy's, and the process's own share: what is neither read, validation,
// translation nor cleaning.
//
//   process_stages_bench [--size-mb=N] [benchmark flags]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "cleaning/cleaning.h"
#include "files/batch_runner.h"
#include "files/text_decoding.h"
#include "files/text_reading.h"
#include "subtitle_corpus.h"
#include "support/scratch.h"

namespace {

// Each stage reads one shared corpus, built on first use, and times its own work with the steady
// clock. It leaves its fastest iteration in a shared map under a stage name, and the summary looks
// the figures up by those same names once all benchmarks have run. The size option therefore has
// to be parsed before the corpus is first touched, because later changes to the size would not
// rebuild it.
std::size_t g_size_mb = 20;

// Member order matters: path is initialised from dir, so dir has to be declared first. bytes keeps
// the file as read, for the stages that start from undecoded input.
struct Corpus {
  prevadel::testing::TempDir dir;
  std::filesystem::path path = dir.path() / "corpus.srt";
  std::string bytes;
  std::string text;  // decoded
  Corpus() {
    write_subtitle_corpus(path, g_size_mb);
    prevadel::read_text_file_bytes(path, bytes);
    // Decoding works in place, so it gets a copy and bytes stays raw.
    text = bytes;
    prevadel::decode_text_in_place(text);
  }
};

Corpus& corpus() {
  static Corpus c;
  return c;
}

std::map<std::string, double> g_seconds;  // fastest iteration per stage

// Fits stages that can be repeated without restoring their input; those that overwrite it have
// their own loop with the reset outside the clock.
template <typename Stage>
void run_stage(benchmark::State& state, const char* name, Stage stage) {
  double best = 1e9;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    stage();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    best = std::min(best, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(corpus().bytes.size()) * state.iterations());
  g_seconds[name] = best;
}

void BM_Memcpy(benchmark::State& state) {
  // Allocated and filled before the loop, so the first touch of its pages is not timed as copying.
  std::string copy(corpus().bytes.size(), '\0');
  run_stage(state, "memcpy", [&] {
    std::memcpy(copy.data(), corpus().bytes.data(), copy.size());
    benchmark::DoNotOptimize(copy.data());
  });
}

void BM_ReadFile(benchmark::State& state) {
  std::string bytes;  // reused, as a batch reuses its buffer
  run_stage(state, "read", [&] { prevadel::read_text_file_bytes(corpus().path, bytes); });
}

void BM_Validate(benchmark::State& state) {
  run_stage(state, "validate", [&] {
    prevadel::decoding::DecodeFailure failure;
    bool has_cr = false;
    benchmark::DoNotOptimize(
        prevadel::decoding::validate_utf8(corpus().bytes.data(), corpus().bytes.size(), failure, &has_cr));
  });
}

// Translation overwrites its buffer, so a second pass without the reset would find the line ends
// already translated. The call gets a pointer and a length, so work keeps its size and the memcpy
// restores all of it.
void BM_Translate(benchmark::State& state) {
  std::string work = corpus().bytes;
  double best = 1e9;
  for (auto _ : state) {
    std::memcpy(work.data(), corpus().bytes.data(), work.size());  // untimed: the bytes again
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(prevadel::decoding::translate_line_ends_in_place(work.data(), work.size(), 0));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    best = std::min(best, s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(work.size()) * state.iterations());
  g_seconds["translate"] = best;
}

// Starts from the decoded text, which keeps validation and translation out of this figure. The
// returned string is destroyed inside the stage, so its release is timed too.
void BM_CleanText(benchmark::State& state) {
  run_stage(state, "clean_text", [&] {
    benchmark::DoNotOptimize(prevadel::clean_text(corpus().text, prevadel::CleaningOptions{}));
  });
}

void decode_and_clean_stage(benchmark::State& state, const char* name, unsigned threads) {
  std::string bytes;
  double best = 1e9;
  for (auto _ : state) {
    bytes = corpus().bytes;  // untimed: the bytes again, as read
    const auto start = std::chrono::steady_clock::now();
    // The callback only adds up sizes, so no cost of writing output enters the figure.
    std::size_t out = 0;
    prevadel::decode_and_clean(
        bytes, prevadel::CleaningOptions{}, [&out](std::string_view cleaned, std::size_t) { out += cleaned.size(); },
        threads);
    benchmark::DoNotOptimize(out);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    best = std::min(best, s);
  }
  // Counts the corpus size, not that of bytes, which was handed over to be worked on in place.
  state.SetBytesProcessed(static_cast<int64_t>(corpus().bytes.size()) * state.iterations());
  g_seconds[name] = best;
}

void BM_DecodeAndCleanOneThread(benchmark::State& state) { decode_and_clean_stage(state, "decode_and_clean_1", 1); }
void BM_DecodeAndCleanAllThreads(benchmark::State& state) {
  decode_and_clean_stage(state, "decode_and_clean_n", prevadel::default_jobs());
}

// Manual time makes the library report what SetIterationTime was given, which leaves the untimed
// resets out. Registration runs before main but does not touch the corpus.
BENCHMARK(BM_Memcpy)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFile)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Translate)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanText)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndCleanOneThread)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeAndCleanAllThreads)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void print_summary() {
  const double memcpy_s = g_seconds["memcpy"];
  // The lookup yields 0 when a filter left memcpy out; without that baseline there are no
  // multiples to print.
  if (memcpy_s <= 0) return;
  std::printf("\nStages on a %zu MB subtitle file (fastest run), as multiples of memcpy (%.2f ms)\n", g_size_mb,
              memcpy_s * 1e3);
  for (const char* name :
       {"read", "validate", "translate", "clean_text", "decode_and_clean_1", "decode_and_clean_n"}) {
    const auto it = g_seconds.find(name);
    if (it == g_seconds.end()) continue;
    std::printf("  %-20s %7.2f ms = %5.1fx memcpy\n", name, it->second * 1e3, it->second / memcpy_s);
  }
  // With 2 ms, 1 ms and 10 ms the sum is 13 ms, and a one-thread run of 15 ms is shown as adding 2
  // ms. Each figure is the fastest of its own runs, so a small difference can be noise.
  const double own = g_seconds["validate"] + g_seconds["translate"] + g_seconds["clean_text"];
  if (g_seconds.contains("decode_and_clean_1")) {
    std::printf("  validation + translation + clean_text: %.2f ms; decode_and_clean on one thread adds %.2f ms\n",
                own * 1e3, (g_seconds["decode_and_clean_1"] - own) * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The size option is held back from the library, which would report it as unrecognized.
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size-mb=", 10) == 0) {
      // The prefix is 10 characters long, so "--size-mb=50" is parsed from "50".
      g_size_mb = std::strtoul(argv[i] + 10, nullptr, 10);
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_argc, rest.data())) return 1;
  corpus();
  benchmark::RunSpecifiedBenchmarks();
  print_summary();
  benchmark::Shutdown();
  return 0;
}
