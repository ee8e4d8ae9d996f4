// The shared batch runner: gathering inputs, the run with its callbacks and
// cancellation, and the log lines.
#include "files/batch_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "cleaning/cleaning.h"
#include "files/file_batch.h"
#include "platform/platform.h"
#include "test_support.h"

namespace prevadel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// The root goes through real_path before anything is built on it, since gathered paths come back
// resolved: a scratch folder that is itself reached through a link would otherwise differ from the
// expected paths in its prefix.
TEST(GatherInputs, WhatEachNamedPathGives) {
  TempDir dir;
  const fs::path root = real_path(dir.path());
  fs::create_directories(root / "f" / "sub");
  write_bytes(root / "f" / "b.srt", "b");
  write_bytes(root / "f" / "a.txt", "a");
  write_bytes(root / "f" / "sub" / "c.txt", "c");
  write_bytes(root / "f" / "skip.doc", "x");
  write_bytes(root / "outside.vtt", "v");
  fs::create_directories(root / "elsewhere");
  write_bytes(root / "elsewhere" / "hidden.txt", "h");
  // The target lies outside the folder searched, so the expected list names outside.vtt and not
  // link.vtt. The next link leads to a folder holding hidden.txt; that file appears in no expected
  // list, which is how entering a linked folder would show.
  fs::create_symlink(root / "outside.vtt", root / "f" / "link.vtt");
  fs::create_symlink(root / "elsewhere", root / "f" / "linked_folder");
  fs::create_symlink(root / "gone.txt", root / "dangling.txt");
  // A link naming itself can never be resolved. The case expects this to count as a path that
  // names nothing, like a dangling link.
  fs::create_symlink(root / "loop.txt", root / "loop.txt");
  write_bytes(root / "notes.doc", "d");

  struct Case {
    const char* name;
    fs::path path;
    NamedPath expected;
    std::vector<fs::path> taken;
  } const cases[] = {
      {"a folder: its files per extension in turn, links to files resolved, linked folders not entered",
       root / "f", NamedPath::gathered,
       {root / "f" / "a.txt", root / "f" / "sub" / "c.txt", root / "f" / "b.srt", root / "outside.vtt"}},
      {"a supported file, resolved", root / "f" / ".." / "outside.vtt", NamedPath::gathered, {root / "outside.vtt"}},
      {"a link to a file: its target", root / "f" / "link.vtt", NamedPath::gathered, {root / "outside.vtt"}},
      {"missing", root / "nothing.txt", NamedPath::names_nothing, {}},
      {"below a file", root / "outside.vtt" / "x.txt", NamedPath::names_nothing, {}},
      {"a dangling link", root / "dangling.txt", NamedPath::names_nothing, {}},
      {"a loop of links", root / "loop.txt", NamedPath::names_nothing, {}},
      {"an unsupported file", root / "notes.doc", NamedPath::unsupported, {}},
  };
  for (const Case& c : cases) {
    std::vector<fs::path> taken;
    // The kind of path is the return value, while the files themselves arrive one by one through
    // the callback. For the cases that gather nothing, the callback must not be called, as taken
    // is compared with an empty list.
    EXPECT_EQ(gather_inputs(c.path, [&](fs::path real) { taken.push_back(std::move(real)); }), c.expected)
        << c.name;
    // The folder's own files come in listing order; compare per extension as sets.
    std::vector<fs::path> got = taken, want = c.taken;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name;
    // This walks taken, not the sorted copy, because sorting by path would hide the order being
    // checked. For the folder the ranks must read 0, 0, 1, 2: two .txt files in either order, then
    // .srt, then .vtt. With fewer than two paths the loop does nothing.
    for (std::size_t i = 1; i < taken.size(); ++i) {
      const auto rank = [](const fs::path& p) { return p.extension() == ".txt" ? 0 : p.extension() == ".srt" ? 1 : 2; };
      EXPECT_LE(rank(taken[i - 1]), rank(taken[i])) << c.name << ": extensions in search order";
    }
  }
}

TEST(RunBatch, ReportsEveryFileInListOrderAndCounts) {
  TempDir dir;
  write_bytes(dir / "one.txt", "[x] a。b");
  write_bytes(dir / "two.srt", "\xFF\xFF\xFF");  // no encoding accepts it
  write_bytes(dir / "three.vtt", "c");
  fs::create_directories(dir / "out");
  // missing.txt is never written. Together with two.srt it gives two different reasons to fail,
  // undecodable bytes and no file at all, and both must keep their place in the numbering.
  const std::vector<fs::path> files = {dir / "one.txt", dir / "two.srt", dir / "missing.txt", dir / "three.vtt"};

  std::vector<std::string> events;
  BatchSettings settings;
  settings.output_dir = dir / "out";
  // Both callbacks append to the same vector, so the comparison below checks how starts and
  // finishes interleave and not just that each came.
  const BatchSummary summary = run_batch(files, settings, {
      .started = [&](std::size_t i, const fs::path& p) { events.push_back("start " + std::to_string(i) + " " + p.filename().string()); },
      .finished = [&](const FileResult& r) { events.push_back("done " + std::to_string(r.index) + " " + (r.ok ? "ok" : "fail")); },
  });
  EXPECT_EQ(events, (std::vector<std::string>{"start 0 one.txt", "done 0 ok", "start 1 two.srt", "done 1 fail",
                                              "start 2 missing.txt", "done 2 fail", "start 3 three.vtt",
                                              "done 3 ok"}));
  EXPECT_EQ(summary.total, 4u);
  // A failed file counts as done: 2 ok and 2 failed make 4 of 4.
  EXPECT_EQ(summary.done, 4u);
  EXPECT_EQ(summary.ok, 2u);
  EXPECT_EQ(summary.failed, 2u);
  EXPECT_FALSE(summary.cancelled);
  // The expected text comes from clean_text with default options, so this checks that the runner
  // writes what cleaning returns; the cleaning rules themselves are not tested here.
  EXPECT_EQ(read_bytes(dir / "out" / "one_clean.txt"), clean_text("[x] a。b", {}));
  EXPECT_FALSE(fs::exists(dir / "out" / "two_clean.srt"));
}

// The stop is requested from inside the finished callback of file 0, which leaves the run exactly
// one place to notice it: before file 1 is started.
TEST(RunBatch, StopsBetweenFiles) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_bytes(dir / name, name);
  const std::vector<fs::path> files = {dir / "a.txt", dir / "b.txt", dir / "c.txt"};
  std::stop_source stop;
  BatchSettings settings;
  // Outputs land beside their sources here, and the _clean suffix keeps the two apart.
  settings.output_dir = dir.path();
  settings.stop = stop.get_token();
  std::vector<std::size_t> started;
  const BatchSummary summary = run_batch(files, settings, {
      .started = [&](std::size_t i, const fs::path&) { started.push_back(i); },
      .finished = [&](const FileResult& r) {
        if (r.index == 0) stop.request_stop();  // a cancel while the first file runs
      },
  });
  EXPECT_EQ(started, std::vector<std::size_t>{0});
  // The run counts as cancelled although the one file it handled succeeded; done stays at 1 of the
  // 3 listed.
  EXPECT_TRUE(summary.cancelled);
  EXPECT_EQ(summary.done, 1u);
  EXPECT_EQ(summary.ok, 1u);
  EXPECT_TRUE(fs::exists(dir / "a_clean.txt"));
  EXPECT_FALSE(fs::exists(dir / "b_clean.txt"));
}

// The log lines and the summary of a run, as the window and the companion show them.
struct RunLog {
  // Lines are kept in the order the finished callbacks came, so comparing two logs compares the
  // reporting order as well as the wording.
  std::vector<std::string> lines;
  BatchSummary summary;
};

// Leaves the started callback empty, so runs made through here also cover a caller that wants
// results only.
RunLog run_logged(std::span<const fs::path> files, const BatchSettings& settings) {
  RunLog log;
  log.summary = run_batch(files, settings, {.started = {}, .finished = [&](const FileResult& r) {
                                               log.lines.push_back(result_line(r));
                                             }});
  return log;
}

// The names of the files of `dir` and below, for "no temporary file stays".
std::vector<std::string> names_below(const fs::path& dir) {
  std::vector<std::string> names;
  // Folders are walked but not listed. The names are made relative to dir and then sorted, because
  // directory iteration has no defined order and the result is compared with a fixed list.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RunBatch, RefusesOutputsThatClashWithinTheRunForAnyNumberOfWorkers) {
  TempDir tmp;
  const fs::path dir = real_path(tmp.path());
  write_bytes(dir / "a" / "ep1.srt", "[a] one");
  write_bytes(dir / "b" / "ep1.srt", "[b] two");
  write_bytes(dir / "b" / "ep2.srt", "three");
  write_bytes(dir / "out" / "x.txt", "[x] source");
  // This file is both a source in the list and the place where the output of x.txt would go. It is
  // listed after x.txt, so refusing x.txt takes knowledge of the whole list, not just of the files
  // already handled.
  write_bytes(dir / "out" / "x_clean.txt", "listed, not to be replaced");
  write_bytes(dir / "out" / "ep2_clean.srt", "from an earlier run");
  const std::vector<fs::path> files = {dir / "a" / "ep1.srt", dir / "b" / "ep1.srt", dir / "out" / "x.txt",
                                       dir / "out" / "x_clean.txt", dir / "b" / "ep2.srt"};
  // The refusal gives the full path of the file that holds the name, since the two sources are
  // both called ep1.srt and a bare name would not tell them apart.
  const std::vector<std::string> expected = {
      "[OK] ep1.srt (read:utf-8-sig) -> ep1_clean.srt (write:utf-8)",
      "[FAIL] ep1.srt -> 输出文件名 ep1_clean.srt 与本次运行中的 " + path_to_utf8(dir / "a" / "ep1.srt") +
          " 相同，未写入",
      "[FAIL] x.txt -> 输出文件 x_clean.txt 是本次运行的源文件，未写入",
      "[OK] x_clean.txt (read:utf-8-sig) -> x_clean_clean.txt (write:utf-8)",
      "[OK] ep2.srt (read:utf-8-sig) -> ep2_clean.srt (write:utf-8)",  // an earlier run's output is replaced
  };
  // The second round finds the outputs of the first already in the folder. They must be replaced
  // like those of any earlier run, which is why the same lines are expected again.
  for (unsigned jobs : {1u, 3u}) {
    // Put back for each round; otherwise the second round would find the right content already
    // there and the check of ep2_clean.srt could pass without a write.
    write_bytes(dir / "out" / "ep2_clean.srt", "from an earlier run");
    BatchSettings settings;
    settings.output_dir = dir / "out";
    settings.jobs = jobs;
    const RunLog log = run_logged(files, settings);
    EXPECT_EQ(log.lines, expected) << jobs << " workers";
    EXPECT_EQ(log.summary.ok, 3u);
    EXPECT_EQ(log.summary.failed, 2u);
    // The earlier file in the list keeps the name, so the content must come from folder a even
    // when three workers race.
    EXPECT_EQ(read_bytes(dir / "out" / "ep1_clean.srt"), clean_text("[a] one", {}));
    EXPECT_EQ(read_bytes(dir / "out" / "x_clean.txt"), "listed, not to be replaced");
    EXPECT_EQ(read_bytes(dir / "out" / "ep2_clean.srt"), clean_text("three", {}));
  }
}

TEST(RunBatch, SeveralWorkersReportInListOrderWhenTheFirstFileIsSlowest) {
  TempDir tmp;
  const fs::path dir = real_path(tmp.path());
  std::vector<fs::path> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(dir / ("f" + std::to_string(i) + ".txt"));
    write_bytes(files.back(), "[n] " + std::to_string(i) + "。end");
  }
  write_bytes(dir / "bad.txt", "\xFF\xFF");
  // The undecodable file goes in at index 3, giving nine files, so that a failure in the middle
  // has to keep its place in the log.
  files.insert(files.begin() + 3, dir / "bad.txt");
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "many");

  BatchSettings one;
  one.output_dir = dir / "one";
  // The run with a single worker is the reference. The log lines show file names without folders,
  // so the logs of two runs with different output folders can be compared as they are.
  const RunLog expected = run_logged(files, one);

  // File 0 is held until every other file has been read.
  std::mutex m;
  std::condition_variable cv;
  // Guarded by m, as the hook below is called from several workers.
  std::size_t others_read = 0;
  bool others_all_read = false;
  BatchSettings many;
  many.output_dir = dir / "many";
  many.jobs = 3;
  many.before_reading = [&](std::size_t index) {
    std::unique_lock lock(m);
    if (index == 0) {
      // Waiting releases the lock, so the other two workers can get through the remaining 8 files
      // and count them. bad.txt counts too, since the hook comes before reading. If the count is
      // never reached, wait_for gives false after 20 seconds and the test fails instead of
      // hanging.
      others_all_read = cv.wait_for(lock, std::chrono::seconds(20), [&] { return others_read == files.size() - 1; });
    } else {
      ++others_read;
      cv.notify_all();
    }
  };
  const RunLog got = run_logged(files, many);
  EXPECT_TRUE(others_all_read) << "the other files waited for the first";
  EXPECT_EQ(got.lines, expected.lines);
  EXPECT_EQ(got.summary.ok, expected.summary.ok);
  EXPECT_EQ(got.summary.failed, 1u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    // This file fails in both runs and leaves no output to compare.
    if (files[i].filename() == "bad.txt") continue;
    const fs::path name = output_file_name(files[i]);
    EXPECT_EQ(read_bytes(dir / "many" / name), read_bytes(dir / "one" / name)) << name;
  }
}

// Two workers and two callbacks are set against each other: file 0 waits in the hook until a stop
// is requested, and the stop is requested when file 1 is reported as started. Both files are thus
// in progress when the cancel comes.
TEST(RunBatch, CancelLetsFilesInProgressFinishAndStartsNoOther) {
  TempDir tmp;
  const fs::path dir = real_path(tmp.path());
  std::vector<fs::path> files;
  for (int i = 0; i < 6; ++i) {
    files.push_back(dir / "in" / ("f" + std::to_string(i) + ".txt"));
    write_bytes(files.back(), std::string(200000, 'a') + std::to_string(i));
  }
  fs::create_directories(dir / "out");
  std::stop_source stop;
  BatchSettings settings;
  settings.output_dir = dir / "out";
  settings.jobs = 2;
  settings.stop = stop.get_token();
  // The first file is still being cleaned when the cancel comes, with the second started.
  std::atomic<bool> cancelled_before_first_read = false;
  settings.before_reading = [&](std::size_t index) {
    if (index != 0) return;
    // At most 2000 waits of 5 ms, about 10 seconds. If file 1 is not reported as started while
    // file 0 is held, the loop runs out and the flag stays false.
    for (int k = 0; k < 2000 && !stop.stop_requested(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancelled_before_first_read = stop.stop_requested();
  };
  std::vector<std::size_t> started;
  std::vector<std::string> lines;
  const BatchSummary summary = run_batch(files, settings, {
      .started = [&](std::size_t i, const fs::path&) {
        started.push_back(i);
        if (i == 1) stop.request_stop();
      },
      .finished = [&](const FileResult& r) { lines.push_back(result_line(r)); },
  });
  EXPECT_TRUE(cancelled_before_first_read);
  EXPECT_EQ(started, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_TRUE(summary.cancelled);
  EXPECT_EQ(summary_line(summary),
            "[取消] 已处理 2/6 个文件：成功 2 个，失败 0 个。输出目录：" + path_to_utf8(dir / "out"));
  // Listing the whole folder rules out both a third output and a leftover temporary file.
  EXPECT_EQ(names_below(dir / "out"), (std::vector<std::string>{"f0_clean.txt", "f1_clean.txt"}));
  // The comparison is made inside EXPECT_TRUE so that a failure does not print two strings of
  // 200,000 characters.
  EXPECT_TRUE(read_bytes(dir / "out" / "f0_clean.txt") == clean_text(std::string(200000, 'a') + "0", {}))
      << "the file in progress is written whole";
}

TEST(BatchLogLines, ExactBytes) {
  FileResult ok;
  ok.source = "/in/第一集.srt";
  ok.ok = true;
  ok.encoding = "gb18030";
  ok.output = "/out/第一集_clean.srt";
  FileResult fail;
  fail.source = "/in/x.txt";
  fail.error = "No such file or directory: '/in/x.txt'";
  // done and total are left unset here, because the line of a completed run does not show them.
  BatchSummary summary;
  summary.ok = 3;
  summary.failed = 1;
  summary.output_dir = "/out dir";
  // Copied so that the counts stay the same: 3 ok and 1 failed agree with the 4 done of 9 set
  // below.
  BatchSummary cancelled = summary;
  cancelled.cancelled = true;
  cancelled.done = 4;
  cancelled.total = 9;
  const struct {
    std::string got;
    std::string_view expected;
  } cases[] = {
      {result_line(ok), "[OK] 第一集.srt (read:gb18030) -> 第一集_clean.srt (write:utf-8)"},
      {result_line(fail), "[FAIL] x.txt -> No such file or directory: '/in/x.txt'"},
      {summary_line(summary), "[完成] 成功 3 个，失败 1 个。输出目录：/out dir"},
      {summary_line(cancelled), "[取消] 已处理 4/9 个文件：成功 3 个，失败 1 个。输出目录：/out dir"},
      {std::string(NOTHING_FOUND_HINT), "[提示] 未找到可处理文件（仅支持 .txt / .srt / .vtt）。"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

}  // namespace
}  // namespace prevadel
