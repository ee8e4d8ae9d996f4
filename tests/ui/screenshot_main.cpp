// Draws the real window with sample content and saves one PNG per tab, and
// one of a file's preview window, with ImageMagick's `import`: screenshot_main <output dir>. Run under Xvfb by
// scripts/screenshots.sh.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch.h"
#include "ui/main_window.h"
#include "ui/option_labels.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Runs `import -window <id> <file>` directly (no shell) and waits for it.
bool capture(const std::string& window_id, const fs::path& file) {
  std::vector<std::string> args{"import", "-window", window_id, file.string()};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "import", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Processes events for a while, past the window's debounced updates.
void settle(prevadel::tk::Interp& interp) {
  for (int i = 0; i < 40; ++i) {
    interp.update();
    usleep(10000);
  }
}

}  // namespace

// Answers the folder dialog with the sample folder; every other dialog is
// cancelled, and nothing is opened.
class SampleFolderDialogs : public prevadel::Dialogs {
 public:
  explicit SampleFolderDialogs(fs::path folder) : folder_(std::move(folder)) {}
  std::optional<fs::path> ask_open_file(const std::string&, const std::vector<prevadel::FileFilter>&) override {
    return std::nullopt;
  }
  std::vector<fs::path> ask_open_files(const std::string&, const std::vector<prevadel::FileFilter>&) override {
    return {};
  }
  std::optional<fs::path> ask_directory(const std::string&) override { return folder_; }
  void show_info(const std::string&, const std::string&) override {}
  void show_error(const std::string&, const std::string&) override {}
  void open_path(const fs::path&) override {}

 private:
  fs::path folder_;
};

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: %s <output dir> [WIDTHxHEIGHT]\n", argv[0]);
    return 2;
  }
  fs::path out = fs::absolute(argv[1]);
  fs::path samples = fs::temp_directory_path() / "prevadel-screenshot-samples";
  fs::remove_all(samples);
  prevadel::testing::write_bytes(samples / "第01集.srt", "1\n00:00:01,000 --> 00:00:04,000\n[音乐] 你好，世界。\n");
  prevadel::testing::write_bytes(samples / "第02集.srt", "1\n00:00:01,000 --> 00:00:03,000\n[笑声] 再见！\n");
  prevadel::testing::write_bytes(samples / "访谈" / "transcript.txt", "[...1.7s] 我们开始吧。 [...0.4s] 好的。\n");
  prevadel::testing::write_bytes(samples / "lecture.vtt", "WEBVTT\n\n00:01.000 --> 00:04.000\n[applause] Welcome!\n");
  try {
    prevadel::Startup started = prevadel::create_main_window();
    prevadel::tk::Interp* interp = started.interp.get();
    prevadel::MainWindow window(interp->root(), started.drops_available,
                                std::make_unique<SampleFolderDialogs>(samples));
    if (argc == 3) interp->call({"wm", "geometry", ".", argv[2]});
    interp->update();
    auto invoke = [&](const char* button) { interp->call({button, "invoke"}); };

    invoke(".outer.nb.files.toolbar.add_folder");
    invoke(".outer.nb.files.toolbar.process");  // the list and the log show a finished run
    while (window.files_tab().batch_running()) {
      interp->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    interp->update();
    std::string id = interp->call({"wm", "frame", "."}).str();
    if (!capture(id, out / "screenshot-files.png")) return 1;

    prevadel::tk::Text(*interp, ".outer.nb.text.input.text")
        .set_all(
            "[...1.7s] 大家好，欢迎收看本期节目。[...0.6s] 今天我们聊聊字幕清理！\n"
            "[音乐] 第一部分：为什么要去掉括号？  因为它们会打断阅读。");
    invoke(".outer.nb.text.toolbar.clean");
    interp->call({".outer.nb", "select", ".outer.nb.text"});
    settle(*interp);  // the live preview marks the input after its pause
    if (!capture(id, out / "screenshot-text.png")) return 1;

    // The preview window of the first listed file, with the all-brackets rule.
    interp->call({".outer.nb", "select", ".outer.nb.files"});
    interp->call({".outer.nb.files.toolbar.rule", "set", prevadel::RULE_BRACKETS_LABEL});
    const std::string tree = ".outer.nb.files.list.tree";
    interp->call({tree, "selection", "set", interp->list_elements(interp->call({tree, "children", ""})).at(0)});
    interp->call({".tree_menu", "invoke", "预览"});
    settle(*interp);
    if (!capture(interp->call({"wm", "frame", ".file_preview"}).str(), out / "screenshot-preview.png")) return 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "screenshots: %s\n", e.what());
    return 1;
  }
  fs::remove_all(samples);
  return 0;
}
