// The text paste tab with a long single line, as unpunctuated speech
// recognition output comes: importing a 2 MB one-line file, cleaning it and
// pasting it, each followed by a full redisplay (`update`), for each wrap mode
// of the text boxes, against the same text in lines of 80 characters in the
// same run. Prints the seconds and the ratio of one line to lines per mode;
// the goal is under a second per action for the mode the window uses.
// Needs an X display: xvfb-run -a build*/bench/ui/text_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "ui/main_window.h"

namespace fs = std::filesystem;
using prevadel::MainWindow;

namespace {

constexpr std::size_t TEXT_BYTES = 2u << 20;
const char* const WRAP_MODES[] = {"word", "char", "none"};

// Words and CJK runs without punctuation, so cleaning keeps one line.
std::string make_text(bool in_lines) {
  const std::string unit = "hello world 你好世界这是一段没有标点的语音识别文本 again and again ";
  std::string text;
  std::size_t column = 0;
  while (text.size() < TEXT_BYTES) {
    text += unit;
    column += unit.size();
    if (in_lines && column >= 80) {
      text += '\n';
      column = 0;
    }
  }
  return text;
}

class FileDialogs : public prevadel::Dialogs {
 public:
  fs::path file;
  std::optional<fs::path> ask_open_file(const std::string&, const std::vector<prevadel::FileFilter>&) override {
    return file;
  }
  std::vector<fs::path> ask_open_files(const std::string&, const std::vector<prevadel::FileFilter>&) override {
    return {};
  }
  std::optional<fs::path> ask_directory(const std::string&) override { return std::nullopt; }
  void show_info(const std::string&, const std::string&) override {}
  void show_error(const std::string&, const std::string&) override {}
  void open_path(const fs::path&) override {}
};

struct Window {
  prevadel::Startup started = prevadel::create_main_window();
  prevadel::tk::Interp* interp = started.interp.get();
  FileDialogs* dialogs = new FileDialogs;
  std::unique_ptr<MainWindow> app = std::make_unique<MainWindow>(interp->root(), started.drops_available,
                                                                 std::unique_ptr<prevadel::Dialogs>(dialogs));
  const std::string bar = ".outer.nb.text.toolbar";
  const std::string in = ".outer.nb.text.input.text";
  const std::string out = ".outer.nb.text.output.text";

  void invoke(const std::string& button) { interp->call({bar + "." + button, "invoke"}); }
  void update() { interp->call({"update"}); }
};

std::unique_ptr<Window> g_window;
fs::path g_dir;
std::map<std::string, double> g_seconds;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// state.range(0): the wrap mode; state.range(1): 1 for one line, 0 for lines.
void BM_ImportCleanPaste(benchmark::State& state) {
  Window& w = *g_window;
  const char* mode = WRAP_MODES[state.range(0)];
  const bool one_line = state.range(1) == 1;
  const std::string text = make_text(!one_line);
  const fs::path file = g_dir / (one_line ? "one_line.txt" : "lines.txt");
  std::ofstream(file, std::ios::binary) << text;
  for (const std::string& box : {w.in, w.out}) w.interp->call({box, "configure", "-wrap", mode});
  w.dialogs->file = file;
  double import_s = 0, clean_s = 0, paste_s = 0;
  for (auto _ : state) {
    w.invoke("clear");
    w.update();
    auto t0 = std::chrono::steady_clock::now();
    w.invoke("import");
    w.update();
    import_s += seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    w.invoke("clean");
    w.update();
    clean_s += seconds_since(t0);
    w.interp->call({"clipboard", "clear"});
    w.interp->call({"clipboard", "append", "--", text});
    w.interp->call({w.in, "delete", "1.0", "end"});
    w.update();
    t0 = std::chrono::steady_clock::now();
    w.interp->call({"event", "generate", w.in, "<<Paste>>"});
    w.update();
    paste_s += seconds_since(t0);
  }
  const double n = static_cast<double>(state.iterations());
  const std::string key = std::string(mode) + (one_line ? " one line" : " lines");
  state.counters["import_s"] = import_s / n;
  state.counters["clean_s"] = clean_s / n;
  state.counters["paste_s"] = paste_s / n;
  g_seconds[key] = (import_s + clean_s + paste_s) / n;
}

}  // namespace

BENCHMARK(BM_ImportCleanPaste)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  g_dir = fs::temp_directory_path() / ("prevadel-text-bench-" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  g_window = std::make_unique<Window>();
  g_window->interp->call({"wm", "geometry", ".", "1000x700"});
  g_window->update();
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nimport + clean + paste of %zu bytes, with a redisplay after each:\n", TEXT_BYTES);
  for (const char* mode : WRAP_MODES) {
    const std::string m(mode);
    if (!g_seconds.count(m + " one line") || !g_seconds.count(m + " lines")) continue;
    std::printf("  -wrap %-4s  one line %7.3f s   lines %7.3f s   ratio %5.1fx\n", mode, g_seconds[m + " one line"],
                g_seconds[m + " lines"], g_seconds[m + " one line"] / g_seconds[m + " lines"]);
  }
  g_window.reset();
  fs::remove_all(g_dir);
  benchmark::Shutdown();
  return 0;
}
