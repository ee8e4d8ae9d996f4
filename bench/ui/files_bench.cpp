// The file batch tab at the sizes a real user reaches, each against a
// baseline measured in the same run:
//   - adding a folder of 50,000 files through list_add_paths, against three
//     bare std::filesystem recursive walks of the same tree (goal: at most 2x);
//     the list view's own row insertion and the searches alone are measured
//     on their own to show where the time goes;
//   - a batch of 2,000 files of 50 KB (half UTF-8, half GB 18030) through
//     on_process_files, against a plain read-and-write copy of the same files
//     (goal: at most 2x); clean_file without the window shows the core's share.
// Needs an X display: xvfb-run -a build-*/bench/ui/files_bench
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "files/file_batch.h"
#include "platform/platform.h"
#include "support/scratch.h"
#include "bench_window.h"

namespace fs = std::filesystem;

namespace {

constexpr int TREE_FOLDERS = 50;
constexpr int TREE_SUBFOLDERS = 10;
constexpr int TREE_FILES_PER_SUBFOLDER = 100;
constexpr int TREE_FILES = TREE_FOLDERS * TREE_SUBFOLDERS * TREE_FILES_PER_SUBFOLDER;  // 50,000
constexpr int BATCH_FILES = 2000;
constexpr size_t BATCH_FILE_BYTES = 50 * 1024;

// Seconds per iteration of each benchmark, wall clock and the process's CPU
// time, for the ratios printed at the end. The machine may be shared: the CPU
// ratio is the steadier one where no disk wait is involved.
struct Seconds {
  double wall = 0;
  double cpu = 0;
};
std::map<std::string, Seconds> g_seconds;

double cpu_now() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

class Stopwatch {
 public:
  void start() {
    start_ = std::chrono::steady_clock::now();
    cpu_start_ = cpu_now();
  }
  void stop() {
    total_.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    total_.cpu += cpu_now() - cpu_start_;
  }
  const Seconds& total() const { return total_; }

 private:
  std::chrono::steady_clock::time_point start_;
  double cpu_start_ = 0;
  Seconds total_;
};

void record(benchmark::State& state, const std::string& name, const Seconds& total) {
  const double n = static_cast<double>(state.iterations());
  g_seconds[name] = {total.wall / n, total.cpu / n};
}

using prevadel::testing::read_bytes;
using prevadel::testing::write_bytes;

std::string to_gb18030(const std::string& utf8) {
  iconv_t cd = iconv_open("GB18030", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no GB18030 converter");
  std::string out(utf8.size() * 2 + 16, '\0');
  char* in_p = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_p = out.data();
  size_t out_left = out.size();
  size_t r = iconv(cd, &in_p, &in_left, &out_p, &out_left);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("GB18030 conversion failed");
  out.resize(out.size() - out_left);
  return out;
}

// Subtitle-like text of about `bytes` bytes: cues with time codes, bracket
// spans, time marks, Chinese and Latin sentences.
std::string subtitle_text(size_t bytes, unsigned seed) {
  static const char* const lines[] = {
      "[音乐] 大家好，欢迎收看本期节目。今天我们来聊一聊字幕的整理！",
      "[...1.7s] 这是第二句话；它有一个分号：还有冒号？",
      "Hello, world. This line is plain [applause] English text!",
      "  多余的   空格   也会被   压缩。  ",
      "[笑声][掌声] 好的，我们继续。下一段内容更加精彩。",
  };
  std::mt19937 rng(seed);
  std::string text;
  int cue = 1;
  while (text.size() < bytes) {
    int second = cue * 3;
    char head[96];
    std::snprintf(head, sizeof head, "%d\n00:%02d:%02d,000 --> 00:%02d:%02d,500\n", cue, second / 60 % 60,
                  second % 60, (second + 2) / 60 % 60, (second + 2) % 60);
    text += head;
    text += lines[rng() % std::size(lines)];
    text += "\n";
    text += lines[rng() % std::size(lines)];
    text += "\n\n";
    ++cue;
  }
  return text;
}

// The generated data, made once and removed at exit.
struct Fixture {
  prevadel::testing::TempDir scratch;
  fs::path root = scratch.path();
  fs::path tree;    // TREE_FILES files in folders two deep
  fs::path batch;   // BATCH_FILES files of about 50 KB
  fs::path copies;  // the baseline's output
  fs::path cleaned; // the batch run's output

  Fixture() {
    tree = root / "tree";
    batch = root / "batch";
    copies = root / "copies";
    cleaned = root / "cleaned";
    static const char* const exts[] = {".txt", ".srt", ".vtt"};
    int n = 0;
    for (int a = 0; a < TREE_FOLDERS; ++a) {
      for (int b = 0; b < TREE_SUBFOLDERS; ++b) {
        fs::path dir = tree / ("season " + std::to_string(a)) / ("第" + std::to_string(b) + "集");
        fs::create_directories(dir);
        for (int i = 0; i < TREE_FILES_PER_SUBFOLDER; ++i, ++n) {
          std::ofstream(dir / ("episode " + std::to_string(i) + exts[n % 3]));
        }
      }
    }
    fs::create_directories(batch);
    fs::create_directories(copies);
    fs::create_directories(cleaned);
    for (int i = 0; i < BATCH_FILES; ++i) {
      std::string text = subtitle_text(BATCH_FILE_BYTES, static_cast<unsigned>(i));
      if (i % 2) text = to_gb18030(text);
      write_bytes(batch / ("字幕 " + std::to_string(i) + (i % 2 ? ".srt" : ".txt")), text);
    }
  }
};

std::unique_ptr<Fixture> g_fixture;
Fixture& fixture() { return *g_fixture; }

using Window = prevadel_bench::BenchWindow;

std::unique_ptr<Window> g_window;
Window& window() { return *g_window; }

// --- Adding a folder of 50,000 files ---------------------------------------

void BM_ThreeBareWalks(benchmark::State& state) {
  const fs::path& tree = fixture().tree;
  Stopwatch sw;
  for (auto _ : state) {
    sw.start();
    size_t found = 0;
    for (std::string_view ext : prevadel::SUPPORTED_EXTS) {
      for (const fs::directory_entry& e : fs::recursive_directory_iterator(tree)) {
        if (e.is_regular_file() && e.path().extension() == ext) ++found;
      }
    }
    sw.stop();
    if (found != TREE_FILES) state.SkipWithError("walks found the wrong number of files");
  }
  record(state, "walks", sw.total());
}

void BM_AddFolder(benchmark::State& state) {
  Window& w = window();
  const fs::path& tree = fixture().tree;
  Stopwatch sw;
  for (auto _ : state) {
    w.clear_list();
    w.clear_log();
    sw.start();
    w.add_folder(tree);
    sw.stop();
    if (w.rows() != TREE_FILES) state.SkipWithError("the list holds the wrong number of files");
  }
  w.clear_list();
  record(state, "add_folder", sw.total());
}

// The search of an add alone (one pass for the three extensions), without
// the window, the resolution or the duplicate index.
void BM_SearchOnly(benchmark::State& state) {
  const fs::path& tree = fixture().tree;
  Stopwatch sw;
  for (auto _ : state) {
    sw.start();
    size_t found = 0;
    prevadel::search_folder_noting_links(tree, prevadel::SUPPORTED_EXTS,
                                         [&](const fs::path&, bool, std::size_t) { ++found; });
    sw.stop();
    if (found != TREE_FILES) state.SkipWithError("the search found the wrong number of files");
  }
  record(state, "search", sw.total());
}

// The list view's own share: inserting 50,000 rows of the same texts.
void BM_ListViewInsertOnly(benchmark::State& state) {
  Window& w = window();
  std::vector<std::string> texts;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(fixture().tree)) {
    if (e.is_regular_file()) texts.push_back(prevadel::path_to_utf8(e.path()));
  }
  Stopwatch sw;
  for (auto _ : state) {
    w.clear_list();
    sw.start();
    // In batches, as adding does.
    const prevadel::tk::Treeview tree(*w.interp, w.tree);
    tree.append_rows(texts, prevadel::tk::Obj("待处理"), [](std::size_t) {});
    sw.stop();
  }
  // Rows without items: removed straight from the list view.
  w.interp->call({w.tree, "delete", w.interp->call({w.tree, "children", ""})});
  record(state, "listview_insert", sw.total());
}

// --- A batch of 2,000 files of 50 KB -----------------------------------------

std::vector<fs::path> batch_files() {
  std::vector<fs::path> files;
  for (const fs::directory_entry& e : fs::directory_iterator(fixture().batch)) files.push_back(e.path());
  return files;
}

void BM_CopyBaseline(benchmark::State& state) {
  const std::vector<fs::path> files = batch_files();
  const fs::path& out = fixture().copies;
  Stopwatch sw;
  for (auto _ : state) {
    sw.start();
    for (const fs::path& f : files) write_bytes(out / f.filename(), read_bytes(f));
    sw.stop();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BATCH_FILES * BATCH_FILE_BYTES);
  record(state, "copy", sw.total());
}

void BM_ProcessFiles(benchmark::State& state) {
  Window& w = window();
  w.clear_list();
  w.add_folder(fixture().batch);
  w.set_output_dir(fixture().cleaned);
  Stopwatch sw;
  for (auto _ : state) {
    w.clear_log();
    sw.start();
    w.invoke("process");
    // The run goes on in the background; it ends with its last log line.
    while (w.app->files_tab().batch_running()) {
      w.interp->update();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    sw.stop();
    if (w.log_text().find("失败 0 个") == std::string::npos) state.SkipWithError("a file failed");
  }
  w.clear_list();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BATCH_FILES * BATCH_FILE_BYTES);
  record(state, "process", sw.total());
}

// The text core's share: clean_file on every file, without the window.
void BM_CleanFileOnly(benchmark::State& state) {
  const std::vector<fs::path> files = batch_files();
  const prevadel::CleaningOptions options;
  Stopwatch sw;
  for (auto _ : state) {
    sw.start();
    for (const fs::path& f : files) prevadel::clean_file(f, fixture().cleaned, options);
    sw.stop();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BATCH_FILES * BATCH_FILE_BYTES);
  record(state, "clean_file", sw.total());
}

BENCHMARK(BM_ThreeBareWalks)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddFolder)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchOnly)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListViewInsertOnly)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyBaseline)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessFiles)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CleanFileOnly)->Iterations(3)->Unit(benchmark::kMillisecond);

void print_ratio(const char* what, const std::string& a, const std::string& b, double goal) {
  if (!g_seconds.count(a) || !g_seconds.count(b)) return;
  const double wall = g_seconds[a].wall / g_seconds[b].wall;
  const double cpu = g_seconds[a].cpu / g_seconds[b].cpu;
  std::printf("%-52s wall %6.2f  cpu %6.2f", what, wall, cpu);
  if (goal > 0) std::printf("  (goal <= %.0f)", goal);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    g_fixture = std::make_unique<Fixture>();
    g_window = std::make_unique<Window>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "files_bench: %s (an X display is needed: run under xvfb-run -a)\n", e.what());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nRatios (seconds per iteration, same run):\n");
  print_ratio("add folder of 50,000 / three bare walks", "add_folder", "walks", 2);
  print_ratio("  of which list view row insertion / three walks", "listview_insert", "walks", 0);
  print_ratio("  of which the search alone / three walks", "search", "walks", 0);
  print_ratio("batch of 2,000 x 50 KB / plain read-and-write copy", "process", "copy", 2);
  print_ratio("  of which clean_file without the window / copy", "clean_file", "copy", 0);
  benchmark::Shutdown();
  g_window.reset();
  g_fixture.reset();
  return 0;
}
