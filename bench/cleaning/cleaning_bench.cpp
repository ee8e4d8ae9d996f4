// Throughput of clean_text on a 20 MB generated subtitle corpus, with
// the default options and with breaking off, against memcpy of the same buffer
// in the same run, with the all-brackets rule and numbers kept whole, at each
// kernel level of the processor (what a processor of that level runs), and
// the reference engine on the same input. After the runs a summary gives
// MB/s, the ratio to memcpy and the reference-to-clean_text speed-up.
// Goals, at the best level: defaults (and the all-brackets rule with numbers
// kept whole) at least 1/10 of memcpy, breaking off at least 1/4.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>
#include <string>
#include <vector>

#include "corpus.h"
#include "cleaning/clean_text_reference.h"
#include "cleaning/cleaning.h"
#include "cpu/kernel.h"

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

using Clean = std::string (*)(std::string_view, const prevadel::CleaningOptions&);

void BM_clean(benchmark::State& state, Clean clean, prevadel::CleaningOptions (*options_of)()) {
  const std::string& text = corpus();
  const prevadel::CleaningOptions options = options_of();
  std::size_t out_size = 0;
  for (auto _ : state) {
    std::string out = clean(text, options);
    out_size = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["out_MB"] = static_cast<double>(out_size) / 1e6;
}

void BM_clean_at(benchmark::State& state, prevadel::cpu::Kernel kernel, prevadel::CleaningOptions (*options_of)()) {
  const prevadel::cpu::ScopedKernel level(kernel);
  BM_clean(state, prevadel::clean_text, options_of);
}

struct Setting {
  const char* name;
  prevadel::CleaningOptions (*options)();
  const char* goal;  // at the best level
};
constexpr Setting SETTINGS[] = {{"defaults", defaults, "1/10"},
                                {"no_break", no_break, "1/4"},
                                {"brackets_numbers", brackets_numbers, "1/10"}};

std::string row_name(std::string_view engine, std::string_view setting) {
  return std::string(engine) + "/" + std::string(setting);
}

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
    auto rate = [&](const std::string& name) {
      auto it = best_.find(name);
      return it == best_.end() ? 0.0 : mb / it->second;
    };
    const double memcpy_rate = rate("BM_memcpy");
    const std::string best(prevadel::cpu::kernel_name(prevadel::cpu::best_kernel()));
    std::printf("\nCorpus: %.1f MB of generated subtitles; rates by CPU time, best run\n", mb);
    std::printf("%-26s %10s %12s %10s\n", "", "MB/s", "vs memcpy", "goal");
    std::printf("%-26s %10.0f %12s %10s\n", "memcpy", memcpy_rate, "1", "");
    auto print_row = [&](const std::string& name, const char* goal) {
      const double r = rate(name);
      if (r == 0) return;
      // One decimal: a step from 1/10.4 to 1/9.6 is the difference to the goal.
      char ratio[32];
      std::snprintf(ratio, sizeof ratio, "1/%.1f", memcpy_rate / r);
      std::printf("%-26s %10.0f %12s %10s\n", name.c_str(), r, ratio, goal);
    };
    for (prevadel::cpu::Kernel kernel : prevadel::cpu::processor_kernels())
      for (const Setting& setting : SETTINGS)
        print_row(row_name(prevadel::cpu::kernel_name(kernel), setting.name),
                  kernel == prevadel::cpu::best_kernel() ? setting.goal : "");
    for (const char* setting : {"defaults", "no_break"}) print_row(row_name("reference", setting), "");
    for (const char* setting : {"defaults", "no_break"}) {
      const double fast = rate(row_name(best, setting));
      const double reference = rate(row_name("reference", setting));
      if (fast > 0 && reference > 0)
        std::printf("reference -> clean_text (%s) speed-up, %s: %.1fx\n", best.c_str(), setting, fast / reference);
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
  benchmark::RegisterBenchmark("BM_memcpy", BM_memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (prevadel::cpu::Kernel kernel : prevadel::cpu::processor_kernels())
    for (const Setting& setting : SETTINGS)
      benchmark::RegisterBenchmark(row_name(prevadel::cpu::kernel_name(kernel), setting.name).c_str(), BM_clean_at,
                                   kernel, setting.options)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  for (const Setting& setting : {SETTINGS[0], SETTINGS[1]})
    benchmark::RegisterBenchmark(row_name("reference", setting.name).c_str(), BM_clean,
                                 prevadel::clean_text_reference, setting.options)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
