// A batch run in the background: the window stays usable, shows progress,
// refuses a second run and changes to the list, cancels, and closes cleanly.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "files/batch_runner.h"
#include "files_test_support.h"

namespace prevadel::testing {
namespace {

using namespace std::chrono_literals;

// Holds every file of a run before it is read until opened.
class Gate {
 public:
  // The hook for set_batch_file_hook; a file waits at most 30 s.
  std::function<void(std::size_t)> hook() {
    // Each worker that calls the hook sleeps here. The predicate is checked before sleeping, so
    // files that start after opening pass straight through. The result of the wait is ignored:
    // after the time limit the file simply goes on.
    return [this](std::size_t) {
      std::unique_lock lock(mutex_);
      opened_.wait_for(lock, 30s, [this] { return open_; });
    };
  }
  void open() {
    {
      // The flag changes under the mutex so that a worker between testing it and falling asleep
      // cannot miss the notification.
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    // Notifies after the lock is released, so the woken workers need not wait for this thread.
    opened_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  // Nothing sets this back to false, so a gate opened once stays open and opening it again is
  // harmless.
  bool open_ = false;
};

// Holds a run at a known point: a test lists files, installs the gate's hook before pressing
// start, and pumps events until as many rows are in progress as there are workers. It then acts on
// the window, opens the gate and checks rows, log and folder.
class BackgroundRunTest : public FilesTabTest {
 protected:
  void TearDown() override {
    // An assertion that fails in mid-test returns with the gate still shut, so it is opened before
    // the base teardown.
    gate.open();  // never leave a worker waiting
    FilesTabTest::TearDown();
  }

  // Lists `count` files "f{i}.txt" in a fresh folder; returns their paths.
  std::vector<fs::path> list_files(std::size_t count) {
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < count; ++i) {
      // The cleaned output of f0.txt is "第0行" and a line break: the bracketed tag and the full
      // stop go. The number in the text tells the outputs apart.
      files.push_back(write_file(folder / ("f" + std::to_string(i) + ".txt"), "[x] 第" + std::to_string(i) + "行。\n"));
    }
    add_files(files);
    return files;
  }

  // Processes events until `done` holds, at most 30 s.
  template <class Done>
  bool pump_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    // The condition is tested before any event is handled, so one that already holds returns true
    // at once.
    while (!done()) {
      // Returning false lets the caller's assertion fail instead of hanging the test.
      if (std::chrono::steady_clock::now() > deadline) return false;
      pump();
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  std::size_t count_status(std::string_view status) {
    std::size_t n = 0;
    for (const std::string& s : row_statuses()) n += s == status;
    return n;
  }

  std::string state_of(const std::string& path) { return tcl({path, "cget", "-state"}); }

  std::set<std::string> names_in_folder() {
    std::set<std::string> names;
    // Directory order is unspecified; the set sorts the names so that they can be compared.
    for (const auto& e : fs::directory_iterator(folder)) names.insert(path_to_utf8(e.path().filename()));
    return names;
  }

  // Must stay above folder, whose initializer uses it: members are initialized in the order they
  // are declared.
  TempDir tmp;
  const fs::path folder = real_path(tmp.path());
  Gate gate;
  // Files a run has in progress at once.
  const std::size_t workers = default_jobs();
};

const std::string FILES = ".outer.nb.files";

TEST_F(BackgroundRunTest, DuringARunTheControlsThatChangeItAreOffAndASecondStartDoesNothing) {
  // Two files more than the workers can hold: with 4 workers, 6 files give 4 in progress and 2
  // waiting.
  const std::vector<fs::path> files = list_files(workers + 2);
  // Marks the last row as done by an earlier run. Were the mark not reset at the start, only one
  // row would count as waiting below instead of two.
  ui().tree.call({"set", interp->list_elements(ui().tree.call({"children", ""})).back(), "status", "完成"});
  app->files_tab().set_batch_file_hook(gate.hook());
  invoke_button(ui().tab_files, "开始处理");
  ASSERT_TRUE(app->files_tab().batch_running());
  ASSERT_TRUE(pump_until([&] { return count_status("处理中") == workers; }));
  EXPECT_EQ(count_status("待处理"), 2u) << "every other row waits, a previous run's status too";

  // Selectors go back to "readonly", not "normal", or users could type into them. The cancel
  // button is the reverse of the others, and opening the output folder stays possible throughout.
  struct Control {
    std::string path;
    std::string during;
    std::string after;
  } const controls[] = {
      {FILES + ".toolbar.add_files", "disabled", "normal"},
      {FILES + ".toolbar.add_folder", "disabled", "normal"},
      {FILES + ".toolbar.clear", "disabled", "normal"},
      {FILES + ".toolbar.rule", "disabled", "readonly"},
      {FILES + ".toolbar.process", "disabled", "normal"},
      {FILES + ".toolbar.open_output", "normal", "normal"},
      {ui().chk_squeeze_blanks.path(), "disabled", "normal"},
      {ui().chk_break_lines.path(), "disabled", "normal"},
      {ui().cb_break_marks.path(), "disabled", "readonly"},
      {ui().chk_remove_break_marks.path(), "disabled", "normal"},
      {ui().ent_out.path(), "disabled", "normal"},
      {FILES + ".output_dir.choose", "disabled", "normal"},
      {FILES + ".output_dir.reset", "disabled", "normal"},
      {FILES + ".progress.cancel", "normal", "disabled"},
  };
  for (const Control& c : controls) EXPECT_EQ(state_of(c.path), c.during) << c.path;
  for (int entry : {0, 1}) EXPECT_EQ(tcl({ui().tree_menu.path(), "entrycget", entry, "-state"}), "disabled");
  const std::string label = tcl({FILES + ".progress.label", "cget", "-text"});
  EXPECT_TRUE(label.starts_with("0/" + std::to_string(files.size()) + "  f")) << "done/total and a file in progress: " << label;

  // The window stays alive: it switches tabs and repaints.
  select_tab(ui().tab_text);
  pump();
  EXPECT_EQ(selected_tab(), "text");
  select_tab(ui().tab_files);

  // Drops on the list change nothing.
  if (drops_available) drop(ui().tree, {write_file(folder / "dropped.txt", "x\n")});

  // Pressing "开始处理" again, even with its button forced on, starts nothing.
  tcl({FILES + ".toolbar.process", "configure", "-state", "normal"});
  // Invoking a disabled button does nothing, so the button was enabled first to make the press
  // reach its command. The count of log lines below shows that no second run followed.
  invoke_button(ui().tab_files, "开始处理");
  // Taken while the gate is shut, so no file has finished and logged its line yet.
  const std::size_t log_lines_before = log_lines().size();

  gate.open();
  wait_for_batch();
  const std::vector<std::string> lines = log_lines();
  // One line for each file and one summary: 6 files add 7 lines. A second run would add more.
  EXPECT_EQ(lines.size(), log_lines_before + files.size() + 1);
  EXPECT_EQ(lines.back(), "[完成] 成功 " + std::to_string(files.size()) + " 个，失败 0 个。输出目录：" +
                              path_to_utf8(folder));
  EXPECT_EQ(count_status("完成"), files.size());
  for (const Control& c : controls) EXPECT_EQ(state_of(c.path), c.after) << c.path;
  for (int entry : {0, 1}) EXPECT_EQ(tcl({ui().tree_menu.path(), "entrycget", entry, "-state"}), "normal");
  // The bar's value counts files and is compared as text, so it has to be a whole number such as
  // "6".
  EXPECT_EQ(tcl({FILES + ".progress.bar", "cget", "-value"}), std::to_string(files.size()));
  EXPECT_EQ(tcl({FILES + ".progress.label", "cget", "-text"}),
            std::to_string(files.size()) + "/" + std::to_string(files.size()));

  // The list and the options did not change during the run; after it they can.
  EXPECT_EQ(app->files_tab().listed_files(), files);
  invoke_button(ui().tab_files, "清空列表");
  EXPECT_TRUE(app->files_tab().listed_files().empty());
}

TEST_F(BackgroundRunTest, CancelFinishesTheFilesInProgressAndStartsNoOther) {
  // Three files more than the workers can hold, so that there are some which must never start.
  const std::vector<fs::path> files = list_files(workers + 3);
  app->files_tab().set_batch_file_hook(gate.hook());
  invoke_button(ui().tab_files, "开始处理");
  ASSERT_TRUE(pump_until([&] { return count_status("处理中") == workers; }));
  invoke_button(ui().tab_files, "取消");
  // Opened only after cancel was pressed; in the other order a worker could finish its file and
  // take another before the cancel.
  gate.open();
  wait_for_batch();

  std::vector<std::string> expected_status(files.size(), "待处理");
  std::set<std::string> expected_names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Inputs are expected too, because the outputs are written to the same folder.
    expected_names.insert(path_to_utf8(files[i].filename()));
    // Files are taken in list order, so those in progress are the first rows. With 4 workers and 7
    // files, rows 0 to 3 finish and rows 4 to 6 keep waiting.
    if (i < workers) {
      expected_status[i] = "完成";
      expected_names.insert(path_to_utf8(output_file_name(files[i])));
      EXPECT_EQ(read_bytes(folder / output_file_name(files[i])), native_line_ends("第" + std::to_string(i) + "行\n"));
    }
  }
  EXPECT_EQ(row_statuses(), expected_status);
  EXPECT_EQ(names_in_folder(), expected_names) << "outputs of started files only, no temporary file";
  EXPECT_EQ(log_lines().back(), "[取消] 已处理 " + std::to_string(workers) + "/" + std::to_string(files.size()) +
                                    " 个文件：成功 " + std::to_string(workers) + " 个，失败 0 个。输出目录：" +
                                    path_to_utf8(folder));
  EXPECT_EQ(state_of(FILES + ".toolbar.process"), "normal");
}

TEST_F(BackgroundRunTest, LogLinesKeepListOrderWhenTheFirstFileIsTheSlowest) {
  // A lone worker would sit in the first file until the time limit, as no other file could start
  // meanwhile.
  if (workers < 2) GTEST_SKIP() << "one hardware thread: one worker";
  const std::vector<fs::path> files = list_files(6);
  // The first file is read only once every other file has been read.
  std::mutex m;
  // The hook uses these locals by reference from worker threads, so they must outlive the run.
  std::condition_variable cv;
  std::size_t others = 0;
  bool first_was_last = false;
  app->files_tab().set_batch_file_hook([&](std::size_t index) {
    std::unique_lock lock(m);
    if (index == 0) {
      // wait_for returns the predicate's value: true only when the five other files were counted
      // within the limit.
      first_was_last = cv.wait_for(lock, 30s, [&] { return others == files.size() - 1; });
    } else {
      ++others;
      cv.notify_all();
    }
  });
  process_files();
  EXPECT_TRUE(first_was_last);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < files.size(); ++i) {
    expected.push_back("[OK] f" + std::to_string(i) + ".txt (read:utf-8-sig) -> f" + std::to_string(i) +
                       "_clean.txt (write:utf-8)");
  }
  expected.push_back("[完成] 成功 6 个，失败 0 个。输出目录：" + path_to_utf8(folder));
  const std::vector<std::string> lines = log_lines();
  // The last seven lines are six files and the summary; lines logged earlier, when the files were
  // added, are left out.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()), expected);
}

TEST_F(BackgroundRunTest, ClosingTheWindowDuringARunWaitsForTheFilesInProgress) {
  const std::vector<fs::path> files = list_files(workers + 2);
  app->files_tab().set_batch_file_hook(gate.hook());
  invoke_button(ui().tab_files, "开始处理");
  ASSERT_TRUE(pump_until([&] { return count_status("处理中") == workers; }));
  // The files in progress go on a moment after the close.
  std::jthread opener([this] {
    // The delay lets the close begin while the files are still held. It needs a thread of its own
    // because closing blocks this one until those files are done.
    std::this_thread::sleep_for(200ms);
    gate.open();
  });
  // Without a script argument, wm protocol returns the handler now set. It is then called as a
  // single word, so it has to be a plain command name.
  const std::string close_command = tcl({"wm", "protocol", ".", "WM_DELETE_WINDOW"});
  tcl({close_command});
  EXPECT_FALSE(app->files_tab().batch_running());
  // Tk's own commands, winfo among them, stop working once the main window is destroyed. info
  // belongs to Tcl and still answers; a widget's command disappears with the widget.
  EXPECT_EQ(tcl({"info", "commands", FILES}), "") << "the window is gone";
  std::set<std::string> expected_names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    expected_names.insert(path_to_utf8(files[i].filename()));
    if (i < workers) expected_names.insert(path_to_utf8(output_file_name(files[i])));
  }
  EXPECT_EQ(names_in_folder(), expected_names) << "whole outputs of the files in progress, no temporary file";
  for (std::size_t i = 0; i < workers; ++i) {
    EXPECT_EQ(read_bytes(folder / output_file_name(files[i])), native_line_ends("第" + std::to_string(i) + "行\n"));
  }
}

}  // namespace
}  // namespace prevadel::testing
