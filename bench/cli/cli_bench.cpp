// prevadel-clean as whole processes, each run a child whose resource use comes
// from wait4, against baselines run in the same run:
//   - speed on a 20 MB subtitle file with the defaults, as a file argument and
//     from standard input (a file; and breaking off), against `cat` of the same
//     file to /dev/null (goal: at most 4x; breaking off at 2x); and from a pipe
//     fed by `cat`, beside `cat` fed the same way;
//   - peak memory on a 200 MB file, as a batch and from standard input
//     (goal: at most 1.2x the file size), beside a plain copy by cp.
//
// Files written by the companion reach the disk's cache, so the file-argument
// run is also shown beside `cp` of the same file. --compare-with=PROGRAM runs
// another build of the companion (an earlier commit's) on the same files,
// right after each run of this one, for a before/after under the same load.
//
//   cli_bench [--size-mb=N] [--speed-size-mb=N] [--compare-with=PROGRAM] [benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "subtitle_corpus.h"
#include "support/scratch.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path PROGRAM = PREVADEL_CLEAN_PATH;

std::size_t g_size_mb = 200;
std::size_t g_speed_size_mb = 20;
std::string g_compare_with;  // another build of the companion, or empty

// A scratch folder holding the corpus and the outputs, removed at the end.
struct Scratch {
  prevadel::testing::TempDir scratch;
  fs::path dir = scratch.path();
  fs::path corpus;
  std::uintmax_t corpus_bytes = 0;

  std::uintmax_t small_bytes = 0;
  fs::path small_corpus;

  Scratch() {
    corpus = dir / "corpus [1080p].srt";
    corpus_bytes = write_subtitle_corpus(corpus, g_size_mb);
    small_corpus = dir / "small corpus.srt";
    small_bytes = write_subtitle_corpus(small_corpus, g_speed_size_mb);
  }
};

Scratch& scratch() {
  static Scratch s;
  return s;
}

struct ChildUsage {
  int exit_status = -1;
  long max_rss_kb = 0;
  double cpu_seconds = 0;  // user and system time of all its threads
};

// Runs `argv` with standard input from `stdin_path` (or /dev/null) and
// standard output to `stdout_path` (or /dev/null); returns its exit status
// and peak resident size.
// With `through_pipe`, standard input is a pipe fed by `cat stdin_path`, a
// second child started first, whose time is not counted.
ChildUsage run_child(const std::vector<std::string>& argv, const std::optional<fs::path>& stdin_path = {},
                     const std::optional<fs::path>& stdout_path = {}, bool through_pipe = false) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string in = stdin_path ? stdin_path->string() : "/dev/null";
  const std::string out = stdout_path ? stdout_path->string() : "/dev/null";
  pid_t feeder = 0;
  int pipe_fds[2] = {-1, -1};
  if (through_pipe) {
    if (::pipe(pipe_fds) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    posix_spawn_file_actions_t feeder_actions;
    posix_spawn_file_actions_init(&feeder_actions);
    posix_spawn_file_actions_adddup2(&feeder_actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&feeder_actions, pipe_fds[0]);
    char* feeder_argv[] = {const_cast<char*>("cat"), const_cast<char*>(in.c_str()), nullptr};
    const int error = ::posix_spawnp(&feeder, "cat", &feeder_actions, nullptr, feeder_argv, environ);
    posix_spawn_file_actions_destroy(&feeder_actions);
    if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn cat");
    ::close(pipe_fds[1]);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<std::string> copies(argv);
  std::vector<char*> args;
  for (std::string& a : copies) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_fds[0] >= 0) ::close(pipe_fds[0]);
  if (error != 0) throw std::system_error(error, std::generic_category(), "posix_spawn " + argv[0]);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
  }
  while (feeder != 0 && ::waitpid(feeder, nullptr, 0) < 0 && errno == EINTR) {
  }
  ChildUsage result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.max_rss_kb = usage.ru_maxrss;
  result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  return result;
}

// Figures for the summary after the run: seconds per iteration, processor
// seconds (less sensitive to a busy machine than the time it took) and peak.
struct Figure {
  double seconds = 0;
  long max_rss_kb = 0;
  double cpu_seconds = 0;
};
std::map<std::string, Figure> g_figures;

// Times of one program's runs, summed up into its figure.
struct Runs {
  long peak_kb = 0;
  std::vector<double> times, cpu_times;

  void add(double seconds, const ChildUsage& usage) {
    times.push_back(seconds);
    cpu_times.push_back(usage.cpu_seconds);
    peak_kb = std::max(peak_kb, usage.max_rss_kb);
  }
  // The median: a shared machine adds outliers, never removes time.
  Figure figure() {
    std::sort(times.begin(), times.end());
    std::sort(cpu_times.begin(), cpu_times.end());
    return {times[times.size() / 2], peak_kb, cpu_times[cpu_times.size() / 2]};
  }
};

// Runs `argv` once per iteration and records its figure as `name`. With
// `partner` (another build's command), that runs right after each run, under
// the same load, and is recorded as "other " + name.
void run_and_record(benchmark::State& state, const std::string& name, const std::vector<std::string>& argv,
                    const std::optional<fs::path>& stdin_path = {}, const std::optional<fs::path>& stdout_path = {},
                    const std::vector<std::string>* partner = nullptr, bool through_pipe = false) {
  const double file_bytes =
      static_cast<double>(name.find("20") != std::string::npos ? scratch().small_bytes : scratch().corpus_bytes);
  Runs runs, partner_runs;
  auto timed = [&](const std::vector<std::string>& command, Runs& into) {
    const auto start = std::chrono::steady_clock::now();
    const ChildUsage usage = run_child(command, stdin_path, stdout_path, through_pipe);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (usage.exit_status != 0) return -1.0;
    into.add(elapsed, usage);
    return elapsed;
  };
  for (auto _ : state) {
    const double elapsed = timed(argv, runs);
    if (elapsed < 0 || (partner != nullptr && timed(*partner, partner_runs) < 0)) {
      state.SkipWithError((name + ": the child failed").c_str());
      return;
    }
    state.SetIterationTime(elapsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(file_bytes) * state.iterations());
  state.counters["peak_MB"] = static_cast<double>(runs.peak_kb) / 1024.0;
  state.counters["peak_to_file"] = static_cast<double>(runs.peak_kb) * 1024.0 / file_bytes;
  g_figures[name] = runs.figure();
  if (partner != nullptr) g_figures["other " + name] = partner_runs.figure();
}

// The other build's command beside `argv`, or null.
const std::vector<std::string>* other_build(std::vector<std::string>& argv) {
  if (g_compare_with.empty()) return nullptr;
  argv[0] = g_compare_with;
  return &argv;
}

void BM_CopyBaseline(benchmark::State& state) {
  run_and_record(state, "cp", {"cp", scratch().corpus.string(), (scratch().dir / "copy.srt").string()});
}

void BM_CleanFileToOutputDir(benchmark::State& state) {
  std::vector<std::string> other = {"", "-o", (scratch().dir / "other").string(), scratch().corpus.string()};
  run_and_record(state, "files",
                 {PROGRAM.string(), "-o", (scratch().dir / "out").string(), scratch().corpus.string()}, {}, {},
                 other_build(other));
}

void BM_CleanStandardInput(benchmark::State& state) {
  std::vector<std::string> other = {""};
  run_and_record(state, "stdin", {PROGRAM.string()}, scratch().corpus, scratch().dir / "stdout.srt",
                 other_build(other));
}

void BM_CatSmall(benchmark::State& state) {
  run_and_record(state, "cat20", {"cat", scratch().small_corpus.string()});
}

void BM_CleanSmallFile(benchmark::State& state) {
  std::vector<std::string> other = {"", "-o", (scratch().dir / "other20").string(), scratch().small_corpus.string()};
  run_and_record(state, "files20",
                 {PROGRAM.string(), "-o", (scratch().dir / "out20").string(), scratch().small_corpus.string()}, {}, {},
                 other_build(other));
}

void BM_CleanSmallStandardInput(benchmark::State& state) {
  std::vector<std::string> other = {""};
  run_and_record(state, "stdin20", {PROGRAM.string()}, scratch().small_corpus, {}, other_build(other));
}

void BM_CleanSmallStandardInputNoBreak(benchmark::State& state) {
  std::vector<std::string> other = {"", "--no-break"};
  run_and_record(state, "stdin20 no-break", {PROGRAM.string(), "--no-break"}, scratch().small_corpus, {},
                 other_build(other));
}

// Standard input as a pipe (which can be read only once, as a stream), fed by
// `cat`; `cat` into `cat` beside it.
void BM_CatThroughPipe(benchmark::State& state) {
  run_and_record(state, "cat|cat20", {"cat"}, scratch().small_corpus, {}, nullptr, true);
}

void BM_CleanSmallPipe(benchmark::State& state) {
  std::vector<std::string> other = {""};
  run_and_record(state, "pipe20", {PROGRAM.string()}, scratch().small_corpus, {}, other_build(other), true);
}

void BM_CopySmall(benchmark::State& state) {
  run_and_record(state, "cp20", {"cp", scratch().small_corpus.string(), (scratch().dir / "copy20.srt").string()});
}

// Whole processes of a few milliseconds: many runs, the median counts.
void register_benchmarks() {
  auto add = [](const char* name, void (*fn)(benchmark::State&), int iterations) {
    benchmark::RegisterBenchmark(name, fn)->Iterations(iterations)->UseManualTime()->Unit(benchmark::kMillisecond);
  };
  add("BM_CatSmall", BM_CatSmall, 15);
  add("BM_CopySmall", BM_CopySmall, 15);
  add("BM_CleanSmallFile", BM_CleanSmallFile, 15);
  add("BM_CleanSmallStandardInput", BM_CleanSmallStandardInput, 15);
  add("BM_CleanSmallStandardInputNoBreak", BM_CleanSmallStandardInputNoBreak, 15);
  add("BM_CatThroughPipe", BM_CatThroughPipe, 15);
  add("BM_CleanSmallPipe", BM_CleanSmallPipe, 15);
  add("BM_CopyBaseline", BM_CopyBaseline, 2);
  add("BM_CleanFileToOutputDir", BM_CleanFileToOutputDir, 2);
  add("BM_CleanStandardInput", BM_CleanStandardInput, 2);
}

void print_summary() {
  const auto cat = g_figures.find("cat20");
  std::FILE* load = std::fopen("/proc/loadavg", "r");
  char load_text[128] = "";
  if (load != nullptr) {
    if (std::fgets(load_text, sizeof load_text, load) == nullptr) load_text[0] = 0;
    std::fclose(load);
  }
  std::printf("\nload average at the end: %s", load_text[0] ? load_text : "unknown\n");
  std::printf("prevadel-clean, whole process with the defaults, on a %.0f MB subtitle file (median)\n",
              static_cast<double>(scratch().small_bytes) / (1 << 20));
  const auto cp = g_figures.find("cp20");
  for (const char* name : {"files20", "stdin20", "stdin20 no-break", "pipe20", "other files20", "other stdin20",
                           "other stdin20 no-break", "other pipe20"}) {
    const auto it = g_figures.find(name);
    if (it == g_figures.end() || cat == g_figures.end() || cat->second.seconds <= 0) continue;
    const bool no_break = std::string_view(name).ends_with("no-break");
    std::printf("  %-22s %.1f ms = %.1fx the time of cat (%.1f ms)  goal: <= %s", name, it->second.seconds * 1e3,
                it->second.seconds / cat->second.seconds, cat->second.seconds * 1e3, no_break ? "2x" : "4x");
    if (const auto piped = g_figures.find("cat|cat20");
        std::string_view(name).ends_with("pipe20") && piped != g_figures.end()) {
      std::printf("; %.1fx cat through a pipe (%.1f ms)", it->second.seconds / piped->second.seconds,
                  piped->second.seconds * 1e3);
    }
    if (std::string_view(name).find("files") != std::string_view::npos && cp != g_figures.end()) {
      std::printf("; %.1fx cp (%.1f ms)", it->second.seconds / cp->second.seconds, cp->second.seconds * 1e3);
    }
    std::printf("\n  %-22s processor time %.1f ms = %.1fx cat's (%.1f ms)\n", "", it->second.cpu_seconds * 1e3,
                it->second.cpu_seconds / cat->second.cpu_seconds, cat->second.cpu_seconds * 1e3);
  }
  if (!g_compare_with.empty()) std::printf("  (other: %s)\n", g_compare_with.c_str());
  const double file_mb = static_cast<double>(scratch().corpus_bytes) / (1 << 20);
  std::printf("prevadel-clean on a %.0f MB subtitle file (peak goal: <= 1.2x the file size)\n", file_mb);
  const auto copy = g_figures.find("cp");
  for (const char* name : {"files", "stdin", "other files", "other stdin"}) {
    const auto it = g_figures.find(name);
    if (it == g_figures.end() || it->second.seconds <= 0) continue;
    const Figure& f = it->second;
    std::printf("  %-12s peak %.0f MB = %.2fx the file size; %.1f MB/s", name, f.max_rss_kb / 1024.0,
                f.max_rss_kb * 1024.0 / static_cast<double>(scratch().corpus_bytes), file_mb / f.seconds);
    if (copy != g_figures.end() && copy->second.seconds > 0) {
      std::printf(" = %.1fx the time of cp (%.0f MB/s)", f.seconds / copy->second.seconds,
                  file_mb / copy->second.seconds);
    }
    std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--size-mb=", 10) == 0) {
      g_size_mb = std::strtoul(argv[i] + 10, nullptr, 10);
    } else if (std::strncmp(argv[i], "--speed-size-mb=", 16) == 0) {
      g_speed_size_mb = std::strtoul(argv[i] + 16, nullptr, 10);
    } else if (std::strncmp(argv[i], "--compare-with=", 15) == 0) {
      g_compare_with = argv[i] + 15;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int rest_argc = static_cast<int>(rest.size());
  benchmark::Initialize(&rest_argc, rest.data());
  if (benchmark::ReportUnrecognizedArguments(rest_argc, rest.data())) return 1;
  register_benchmarks();
  scratch();  // the corpus is written before any timing
  benchmark::RunSpecifiedBenchmarks();
  print_summary();
  benchmark::Shutdown();
  return 0;
}
