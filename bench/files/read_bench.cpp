// read_text_smart on 20 MB subtitle files (UTF-8 with LF, UTF-8 with CR LF,
// GB 18030, Big5 and UTF-16 LE with its byte-order mark, all with CR LF)
// and reading a code page 936 file as code page 936,
// against reading the same bytes with one read() into a fresh buffer, in the
// same run (goal for GB 18030 and code page 936: at most 4x). And UTF-8
// validation with CR LF translation of the CR LF file in memory against
// memcpy of the same bytes (goal: at least 1/4 of memcpy's speed), with the
// UTF-8 block kernel in use and with each one the processor runs, apart and
// paired with memcpy. The summary prints MB/s and the ratios, in real time
// and in CPU time.
//
//   files_read_bench [--size-mb=N] [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unicode/ucnv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/kernel.h"
#include "files/text_decoding.h"
#include "files/text_reading.h"
#include "files/utf8_blocks.h"
#include "support/scratch.h"

namespace {

namespace fs = std::filesystem;

std::size_t g_size_mb = 20;

// A tiny deterministic generator (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::size_t below(std::size_t n) {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>((z ^ (z >> 31)) % n);
  }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) { return items[below(N)]; }

 private:
  std::uint64_t state_;
};

// About `bytes` bytes of .srt cues, half Chinese and half English lines, with
// bracket spans, full-width punctuation and the given line end.
std::string make_subtitles(std::size_t bytes, const char* line_end) {
  static const char* const hanzi[] = {"你好", "世界", "今天", "天气", "我们", "一起", "电影", "这个",
                                      "问题", "非常", "重要", "真的", "时间", "知道", "朋友", "音乐"};
  static const char* const words[] = {"hello", "world", "the", "weather", "is", "nice", "today",
                                      "we",    "should", "go", "movie", "what", "you", "think"};
  static const char* const zh_marks[] = {"，", "。", "！", "？", "……", "："};
  static const char* const en_marks[] = {",", ".", "!", "?", "...", ";"};
  static const char* const spans[] = {"[music] ", "[...1.7s] ", "[笑声]", "[applause] "};
  Random rng(2026);
  std::string out;
  out.reserve(bytes + 256);
  unsigned cue = 1, ms = 0;
  char stamp[80];
  while (out.size() < bytes) {
    const unsigned a = ms += 500 + static_cast<unsigned>(rng.below(3000));
    const unsigned b = ms += 800 + static_cast<unsigned>(rng.below(3000));
    std::snprintf(stamp, sizeof stamp, "%u%s%02u:%02u:%02u,%03u --> %02u:%02u:%02u,%03u%s", cue++, line_end,
                  a / 3600000 % 100, a / 60000 % 60, a / 1000 % 60, a % 1000, b / 3600000 % 100,
                  b / 60000 % 60, b / 1000 % 60, b % 1000, line_end);
    out += stamp;
    for (std::size_t line = 1 + rng.below(2); line > 0; --line) {
      const bool chinese = rng.below(2) == 0;
      if (rng.below(5) == 0) out += rng.pick(spans);
      for (std::size_t w = 3 + rng.below(8); w > 0; --w) {
        if (chinese) {
          out += rng.pick(hanzi);
        } else {
          out += rng.pick(words);
          out += ' ';
        }
        if (rng.below(4) == 0) out += chinese ? rng.pick(zh_marks) : rng.pick(en_marks);
      }
      out += line_end;
    }
    out += line_end;
  }
  return out;
}

std::string to_encoding(const char* icu_name, const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::string out(utf8.size() * 2 + 16, '\0');
  const int32_t n = ucnv_convert(icu_name, "utf-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                 static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ucnv_convert: ") + u_errorName(status));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The generated files, in a scratch folder removed at the end.
struct Corpus {
  prevadel::testing::TempDir scratch;
  fs::path dir = scratch.path();
  std::map<std::string, fs::path> files;  // kind -> path
  std::map<std::string, std::size_t> sizes;

  Corpus() {
    const std::size_t bytes = g_size_mb * 1000 * 1000;
    add("utf8_lf", make_subtitles(bytes, "\n"));
    add("utf8_crlf", make_subtitles(bytes, "\r\n"));
    // The same share of Chinese text is shorter in GB 18030: generate more.
    for (const auto& [kind, icu_name] : {std::pair<const char*, const char*>{"gb18030_crlf", "gb18030"},
                                         {"cp936_crlf", "windows-936-2000"},
                                         {"big5_crlf", "Big5-HKSCS"}}) {
      std::string encoded = to_encoding(icu_name, make_subtitles(bytes + bytes / 4, "\r\n"));
      encoded.resize(bytes);
      encoded.erase(encoded.rfind('\n') + 1);  // end on a whole line
      add(kind, encoded);
    }
    // UTF-16 takes two bytes for ASCII: generate less.
    std::string utf16 = to_encoding("UTF-16LE", make_subtitles(bytes / 2, "\r\n"));
    add("utf16le_crlf", "\xFF\xFE" + utf16);
  }
  void add(const std::string& kind, const std::string& bytes) {
    const fs::path path = dir / (kind + ".srt");
    prevadel::testing::write_bytes(path, bytes);
    files[kind] = path;
    sizes[kind] = bytes.size();
  }
};

Corpus& corpus() {
  static Corpus instance;
  return instance;
}

std::string file_bytes(const std::string& kind) {
  std::ifstream in(corpus().files.at(kind), std::ios::binary);
  std::string bytes(corpus().sizes.at(kind), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// The baseline: open, one read() of the whole file into a fresh buffer, close.
void read_once(benchmark::State& state, const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  std::string bytes;
  bytes.resize(static_cast<std::size_t>(st.st_size));
  const ssize_t n = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  if (n != st.st_size) state.SkipWithError("short read");
  benchmark::DoNotOptimize(bytes.data());
}

void BM_read(benchmark::State& state, std::string kind) {
  const fs::path& path = corpus().files.at(kind);
  for (auto _ : state) read_once(state, path);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().sizes.at(kind)));
}

void BM_read_text_smart(benchmark::State& state, std::string kind, std::string expected) {
  const fs::path& path = corpus().files.at(kind);
  for (auto _ : state) {
    auto result = prevadel::read_text_smart(path);
    const std::string name(prevadel::encoding_name(result.encoding));
    if (name != expected) state.SkipWithError(("read as " + name).c_str());
    benchmark::DoNotOptimize(result.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().sizes.at(kind)));
}

// Read as the product reads a file whose encoding is given: its own reader,
// then the decoder.
void BM_read_as(benchmark::State& state, std::string kind, prevadel::Encoding encoding) {
  const fs::path& path = corpus().files.at(kind);
  for (auto _ : state) {
    std::string bytes;
    prevadel::read_text_file_bytes(path, bytes);
    std::string text = prevadel::decode_text_as(bytes, encoding);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().sizes.at(kind)));
}

// In memory, into a fresh buffer each time, as decoding a file does.
void BM_memcpy(benchmark::State& state) {
  const std::string bytes = file_bytes("utf8_crlf");
  for (auto _ : state) {
    std::string copy(bytes);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_decode_utf8(benchmark::State& state) {
  const std::string bytes = file_bytes("utf8_crlf");
  for (auto _ : state) {
    std::string text = prevadel::decode_text_as(bytes, prevadel::Encoding::utf8);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The GB 18030 decoder alone, in memory (the file's bytes already read; a
// large input in parts on two threads).
void BM_decode_gb18030(benchmark::State& state) {
  const std::string bytes = file_bytes("gb18030_crlf");
  for (auto _ : state) {
    std::string text = prevadel::decode_text_as(bytes, prevadel::Encoding::gb18030);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// Code page 936 the same way.
void BM_decode_cp936(benchmark::State& state) {
  const std::string bytes = file_bytes("cp936_crlf");
  for (auto _ : state) {
    std::string text = prevadel::decode_text_as(bytes, prevadel::Encoding::cp936);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

// The same at each kernel level of the processor (what processors of a lower
// level get; below ssse3 the portable code alone).
void BM_decode_utf8_kernel(benchmark::State& state, prevadel::cpu::Kernel kernel) {
  const prevadel::cpu::ScopedKernel level(kernel);
  BM_decode_utf8(state);
}

double thread_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The memcpy and the decoding with `kernel` in turn, each timed apart in this
// thread's CPU time; the median of their ratios goes to the summary. On a
// shared machine the load changes between separate benchmarks, which moves
// their ratio more than a change of the kernel does; a pair sees about the
// same load.
std::map<std::string, double> g_paired_ratio;  // kernel name -> decoding time / memcpy time

void BM_decode_utf8_paired(benchmark::State& state, prevadel::cpu::Kernel kernel) {
  const prevadel::cpu::ScopedKernel level(kernel);
  const std::string bytes = file_bytes("utf8_crlf");
  std::vector<double> ratios;
  for (auto _ : state) {
    const double start = thread_cpu_seconds();
    {
      std::string copy(bytes);
      benchmark::DoNotOptimize(copy.data());
    }
    const double copied = thread_cpu_seconds();
    {
      std::string text = prevadel::decode_text_as(bytes, prevadel::Encoding::utf8);
      benchmark::DoNotOptimize(text.data());
    }
    const double decoded = thread_cpu_seconds();
    if (copied > start) ratios.push_back((decoded - copied) / (copied - start));
  }
  if (ratios.empty()) return;
  std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
  const double median = ratios[ratios.size() / 2];
  state.counters["decode_per_memcpy"] = median;
  g_paired_ratio[std::string(prevadel::cpu::kernel_name(kernel))] = median;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

double process_cpu_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double real_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One read() and reading the file as the product does (`encoding` empty:
// read_text_smart, else its reader and decode_text_as), in turn; the medians
// of their ratios in real time and in the CPU time of the whole process
// (the decoder's second thread included) go to the summary. A pair sees
// about the same load, which on a shared machine moves separate benchmarks
// more than a change of the decoder does.
struct PairedRatio {
  double real = 0, cpu = 0;
};
std::map<std::string, PairedRatio> g_read_paired;  // kind -> reading time / read() time

void BM_read_paired(benchmark::State& state, std::string kind, std::optional<prevadel::Encoding> encoding) {
  const fs::path& path = corpus().files.at(kind);
  std::vector<double> real_ratios, cpu_ratios;
  for (auto _ : state) {
    const double real0 = real_seconds(), cpu0 = process_cpu_seconds();
    read_once(state, path);
    const double real1 = real_seconds(), cpu1 = process_cpu_seconds();
    if (!encoding) {
      auto result = prevadel::read_text_smart(path);
      benchmark::DoNotOptimize(result.text.data());
    } else {
      std::string bytes;
      prevadel::read_text_file_bytes(path, bytes);
      std::string text = prevadel::decode_text_as(bytes, *encoding);
      benchmark::DoNotOptimize(text.data());
    }
    const double real2 = real_seconds(), cpu2 = process_cpu_seconds();
    if (real1 > real0) real_ratios.push_back((real2 - real1) / (real1 - real0));
    if (cpu1 > cpu0) cpu_ratios.push_back((cpu2 - cpu1) / (cpu1 - cpu0));
  }
  auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
  };
  PairedRatio& ratio = g_read_paired[kind];
  ratio.real = median(real_ratios);
  ratio.cpu = median(cpu_ratios);
  state.counters["per_read"] = ratio.real;
  state.counters["per_read_cpu"] = ratio.cpu;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus().sizes.at(kind)));
}

// Keeps the fastest seconds-per-iteration of every benchmark for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      const double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      auto [it, fresh] = best_.emplace(run.run_name.function_name, seconds);
      if (!fresh && seconds < it->second) it->second = seconds;
      // CPU time (user and system, page faults included) beside: on a
      // shared machine real time also counts the waits for a processor.
      const double cpu = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      auto [jt, cpu_fresh] = best_cpu_.emplace(run.run_name.function_name, cpu);
      if (!cpu_fresh && cpu < jt->second) jt->second = cpu;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_summary() const {
    std::printf("\n%-14s %8s %14s %14s %10s %10s\n", "file", "MB", "read() MB/s", "smart MB/s", "smart/read",
                "(CPU time)");
    for (const auto& [kind, size] : corpus().sizes) {
      std::string smart = "read_text_smart/" + kind;
      if (best_.count(smart) == 0) smart = "read_as/" + kind;
      const std::string base = "read/" + kind;
      if (best_.count(base) == 0 || best_.count(smart) == 0) continue;
      const double mb = static_cast<double>(size) / 1e6;
      std::printf("%-14s %8.1f %14.0f %14.0f %9.1fx %9.1fx\n", kind.c_str(), mb, mb / best_.at(base),
                  mb / best_.at(smart), best_.at(smart) / best_.at(base), best_cpu_.at(smart) / best_cpu_.at(base));
    }
    std::printf("goal for gb18030 and cp936 (cp936 read as cp936): smart/read <= 4x\n");
    for (const auto& [kind, ratio] : g_read_paired) {
      std::printf("goal for gb18030 and cp936, %s paired with read(): %.1fx in real time, %.1fx in process CPU time"
                  "  goal: <= 4x (real time)\n",
                  kind.c_str(), ratio.real, ratio.cpu);
    }
    if (best_.count("memcpy/utf8_crlf") == 0) return;
    const double mb = static_cast<double>(corpus().sizes.at("utf8_crlf")) / 1e6;
    const double copy = best_.at("memcpy/utf8_crlf"), copy_cpu = best_cpu_.at("memcpy/utf8_crlf");
    std::vector<std::pair<std::string, std::string>> rows = {{"decode_utf8/utf8_crlf", "in use"}};
    for (prevadel::cpu::Kernel kernel : prevadel::cpu::processor_kernels()) {
      const std::string name(prevadel::cpu::kernel_name(kernel));
      rows.emplace_back("decode_utf8_" + name + "/utf8_crlf", name);
    }
    for (const auto& [name, label] : rows) {
      if (best_.count(name) == 0) continue;
      std::printf("UTF-8 validation + CR LF translation in memory (%s): %.0f MB/s = 1/%.1f of memcpy (%.0f MB/s),"
                  " CPU time 1/%.1f  goal: >= 1/4\n",
                  label.c_str(), mb / best_.at(name), best_.at(name) / copy, mb / copy, best_cpu_.at(name) / copy_cpu);
    }
    for (const auto& [kernel, ratio] : g_paired_ratio) {
      std::printf("UTF-8 validation + CR LF translation in memory (%s), paired with memcpy in CPU time: 1/%.1f"
                  "  goal: >= 1/4\n",
                  kernel.c_str(), ratio);
    }
  }

 private:
  std::map<std::string, double> best_, best_cpu_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size-mb=", 10) == 0) g_size_mb = std::strtoul(argv[i] + 10, nullptr, 10);
    else args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  corpus();  // generated once, before any timing
  for (const auto& [kind, expected] : {std::pair<const char*, const char*>{"utf8_lf", "utf-8-sig"},
                                       {"utf8_crlf", "utf-8-sig"},
                                       {"gb18030_crlf", "gb18030"},
                                       {"big5_crlf", "big5-hkscs"},  // the generated text is simplified Chinese, some of it only in HKSCS
                                       {"utf16le_crlf", "utf-16le"}}) {
    benchmark::RegisterBenchmark(("read/" + std::string(kind)).c_str(), BM_read, std::string(kind))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("read_text_smart/" + std::string(kind)).c_str(), BM_read_text_smart,
                                 std::string(kind), std::string(expected))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("read/cp936_crlf", BM_read, std::string("cp936_crlf"))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("read_as/cp936_crlf", BM_read_as, std::string("cp936_crlf"), prevadel::Encoding::cp936)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("decode_gb18030/gb18030_crlf", BM_decode_gb18030)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("decode_cp936/cp936_crlf", BM_decode_cp936)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("read_paired/gb18030_crlf", BM_read_paired, std::string("gb18030_crlf"),
                               std::optional<prevadel::Encoding>())
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0);
  benchmark::RegisterBenchmark("read_paired/cp936_crlf", BM_read_paired, std::string("cp936_crlf"),
                               std::optional<prevadel::Encoding>(prevadel::Encoding::cp936))
      ->Unit(benchmark::kMillisecond)
      ->MinTime(1.0);
  benchmark::RegisterBenchmark("memcpy/utf8_crlf", BM_memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("decode_utf8/utf8_crlf", BM_decode_utf8)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (prevadel::cpu::Kernel kernel : prevadel::cpu::processor_kernels()) {
    const std::string name(prevadel::cpu::kernel_name(kernel));
    benchmark::RegisterBenchmark(("decode_utf8_" + name + "/utf8_crlf").c_str(), BM_decode_utf8_kernel, kernel)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (prevadel::cpu::Kernel kernel : prevadel::cpu::processor_kernels().subspan(1)) {
    const std::string name(prevadel::cpu::kernel_name(kernel));
    benchmark::RegisterBenchmark(("decode_utf8_paired_" + name + "/utf8_crlf").c_str(), BM_decode_utf8_paired, kernel)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.print_summary();
  benchmark::Shutdown();
  return 0;
}
