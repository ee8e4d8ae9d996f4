// Throughput of clean_text on a 20 MB generated subtitle corpus, with
// the default options and with breaking off, against memcpy of the same buffer
// in the same run, with the all-brackets rule and numbers kept whole, and the
// plain engine on the same input. After the runs a
// summary gives MB/s, the ratio to memcpy and the plain-to-fast speed-up.
// Goals: defaults (and the all-brackets rule with numbers kept whole) at
// least 1/10 of memcpy, breaking off at least 1/4.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "corpus.h"
#include "cleaning/clean_text_reference.h"
#include "cleaning/cleaning.h"

namespace {

constexpr std::size_t CORPUS_BYTES = 20u << 20;

const std::string& corpus() {
  static const std::string text = prevadel_bench::make_subtitle_corpus(CORPUS_BYTES);
  return text;
}

prevadel::CleaningOptions defaults() { return {}; }

prevadel::CleaningOptions no_break() {
  prevadel::CleaningOptions o;
  o.break_lines = false;
  return o;
}

// The all-brackets rule with numbers kept whole: the options that add work
// to the scan.
prevadel::CleaningOptions brackets_numbers() {
  prevadel::CleaningOptions o;
  o.rule = prevadel::BracketRule::all_brackets;
  o.keep_numbers = true;
  return o;
}

void BM_memcpy(benchmark::State& state) {
  const std::string& text = corpus();
  std::vector<char> dest(text.size());
  for (auto _ : state) {
    std::memcpy(dest.data(), text.data(), text.size());
    benchmark::DoNotOptimize(dest.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

template <std::string (*Clean)(std::string_view, const prevadel::CleaningOptions&),
          prevadel::CleaningOptions (*Options)()>
void BM_clean(benchmark::State& state) {
  const std::string& text = corpus();
  const prevadel::CleaningOptions options = Options();
  std::size_t out_size = 0;
  for (auto _ : state) {
    std::string out = Clean(text, options);
    out_size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["out_MB"] = static_cast<double>(out_size) / 1e6;
}

BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_clean, prevadel::clean_text, defaults)
    ->Name("fast/defaults")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_clean, prevadel::clean_text, no_break)
    ->Name("fast/no_break")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_clean, prevadel::clean_text, brackets_numbers)
    ->Name("fast/brackets_numbers")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_clean, prevadel::clean_text_reference, defaults)
    ->Name("plain/defaults")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_clean, prevadel::clean_text_reference, no_break)
    ->Name("plain/no_break")->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the fastest seconds-per-iteration of every benchmark for the summary.
// The summary goes by CPU time: on a shared machine the wall clock also counts
// the time other processes held the core, which is no property of the code.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      auto [it, fresh] = best_.emplace(run.run_name.function_name, seconds);
      if (!fresh && seconds < it->second) it->second = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_summary() const {
    const double mb = static_cast<double>(corpus().size()) / 1e6;
    auto rate = [&](const char* name) {
      auto it = best_.find(name);
      return it == best_.end() ? 0.0 : mb / it->second;
    };
    const double memcpy_rate = rate("BM_memcpy");
    std::printf("\nCorpus: %.1f MB of generated subtitles; rates by CPU time, best run\n", mb);
    std::printf("%-22s %10s %12s %10s\n", "", "MB/s", "vs memcpy", "goal");
    std::printf("%-22s %10.0f %12s %10s\n", "memcpy", memcpy_rate, "1", "");
    for (const auto& [name, goal] :
         {std::pair<const char*, const char*>{"fast/defaults", "1/10"}, {"fast/no_break", "1/4"},
          {"fast/brackets_numbers", "1/10"}, {"plain/defaults", ""}, {"plain/no_break", ""}}) {
      const double r = rate(name);
      if (r == 0) continue;
      // One decimal: a step from 1/10.4 to 1/9.6 is the difference to the goal.
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "1/%.1f", memcpy_rate / r);
      std::printf("%-22s %10.0f %12s %10s\n", name, r, ratio, goal);
    }
    for (const char* setting : {"defaults", "no_break"}) {
      const double fast = rate((std::string("fast/") + setting).c_str());
      const double plain = rate((std::string("plain/") + setting).c_str());
      if (fast > 0 && plain > 0)
        std::printf("plain -> fast speed-up, %s: %.1fx\n", setting, fast / plain);
    }
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  corpus();  // generated once, before any timing
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
