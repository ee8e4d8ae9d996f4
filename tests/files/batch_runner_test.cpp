// The shared batch runner: gathering inputs, the run with its callbacks and
// cancellation, and the log lines.
#include "files/batch_runner.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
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
#include "support/child.h"
#include "support/line_ends.h"
#include "support/scratch.h"

namespace prevadel {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

// Each row of the table names one path to gather_inputs and states two things: the NamedPath it
// returns and the files its callback receives. The files are compared twice, first as sorted
// copies, because listing order within an extension is not fixed, and then in the order received,
// to check that the extensions come in turn.
TEST(GatherInputs, WhatEachNamedPathGives) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: the C++ library cannot make them on Windows, where they also need a privilege";
#else
  TempDir dir;
  // The expected paths are built from the resolved root, because the callback receives resolved
  // paths. If the scratch folder itself were reached through a link, an unresolved root would
  // match none of them.
  const fs::path root = real_path(dir.path());
  fs::create_directories(root / "f" / "sub");
  write_bytes(root / "f" / "b.srt", "b");
  write_bytes(root / "f" / "a.txt", "a");
  write_bytes(root / "f" / "sub" / "c.txt", "c");
  write_bytes(root / "f" / "skip.doc", "x");
  write_bytes(root / "outside.vtt", "v");
  fs::create_directories(root / "elsewhere");
  write_bytes(root / "elsewhere" / "hidden.txt", "h");
  // The same link serves two rows with opposite outcomes: a search of "f" passes it over because
  // it leads out of the folder, while naming it directly yields its target, outside.vtt.
  fs::create_symlink(root / "outside.vtt", root / "f" / "link.vtt");
  fs::create_symlink(root / "elsewhere", root / "f" / "linked_folder");
  // gone.txt is not created, so this link has no target. The next one points to itself, so
  // resolving it fails instead of ending at a file. Both are expected to count as names_nothing,
  // like a plain missing path.
  fs::create_symlink(root / "gone.txt", root / "dangling.txt");
  fs::create_symlink(root / "loop.txt", root / "loop.txt");
  write_bytes(root / "notes.doc", "d");

  struct Case {
    const char* name;
    fs::path path;
    NamedPath expected;
    std::vector<fs::path> taken;
  } const cases[] = {
      {"a folder: its files per extension in turn, a link out of it passed over, linked folders not entered",
       root / "f", NamedPath::gathered,
       {root / "f" / "a.txt", root / "f" / "sub" / "c.txt", root / "f" / "b.srt"}},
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
    // No note callback is given here, so the search has to pass over link.vtt without one.
    EXPECT_EQ(gather_inputs(c.path, [&](fs::path real) { taken.push_back(std::move(real)); }), c.expected)
        << c.name;
    // The folder's own files come in listing order; compare per extension as sets.
    std::vector<fs::path> got = taken, want = c.taken;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.name;
    // `taken` still has the order of the callbacks; only the copies were sorted. Neighbours may
    // share a rank but may not go down: a.txt, sub/c.txt, b.srt gives 0, 0, 1. With fewer than two
    // files the loop does not run.
    for (std::size_t i = 1; i < taken.size(); ++i) {
      const auto rank = [](const fs::path& p) { return p.extension() == ".txt" ? 0 : p.extension() == ".srt" ? 1 : 2; };
      EXPECT_LE(rank(taken[i - 1]), rank(taken[i])) << c.name << ": extensions in search order";
    }
  }
#endif
}

// A folder search follows a link only to a file inside the folder searched;
// links leading out, and entries the file system fails on, are passed over
// with a note each, and the rest of the folder is still searched.
TEST(GatherInputs, FolderSearchKeepsToTheFolderAndPassesOverBadEntries) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links and pipes: the C++ library cannot make links on Windows (they also need a privilege there), and named pipes are no files there";
#else
  TempDir dir;
  const fs::path root = real_path(dir.path());
  const fs::path pack = root / "downloads" / "pack";
  fs::create_directories(pack / "sub");
  fs::create_directories(root / "work");
  write_bytes(pack / "ep01.srt", "1");
  write_bytes(pack / "sub" / "ep02.srt", "2");
  write_bytes(root / "work" / "notes.txt", "the user's notes");
  // A relative target is resolved from the folder of the link, so this one is pack/sub/ep02.srt.
  // It lies inside, so that file is expected twice: once for itself and once through the link.
  fs::create_symlink("sub/ep02.srt", pack / "inside.srt");
  // The target climbs out of pack and comes back: pack/sub, pack, downloads, then pack/ep01.srt.
  // Only the resolved end point may decide, so a check that refuses a target merely for its ".."
  // parts would fail here.
  fs::create_symlink("sub/../../pack/ep01.srt", pack / "inside_roundabout.vtt");
  fs::create_symlink("../../work/notes.txt", pack / "a.txt");
  fs::create_symlink(root / "work" / "notes.txt", pack / "absolute.txt");
  // On Linux this target is a regular file, so it is not dropped for its type as /dev/zero below
  // is. It has to be refused for where it lies.
  fs::create_symlink("/proc/self/environ", pack / "ep03.srt");
  fs::create_symlink("/dev/zero", pack / "z.txt");  // no regular file: not listed at all
  // Making the link succeeds because its target is only stored text. The failure comes on
  // following it, since a name of 300 bytes is over the usual limit of 255 for one path component.
  fs::create_symlink(std::string(300, 'n'), pack / "long.txt");  // ENAMETOOLONG
  // Opening a pipe that has no writer blocks, so a search that tried to read this entry would hang
  // instead of failing.
  ASSERT_EQ(::mkfifo((pack / "d.txt").c_str(), 0600), 0);        // no regular file: not listed
  write_bytes(pack / "zz_last.txt", "searched after the bad entries");

  std::vector<fs::path> taken;
  std::vector<std::string> notes;
  // The result stays NamedPath::gathered although several entries are refused or fail: bad entries
  // show up only through the note callback.
  EXPECT_EQ(gather_inputs(
                pack, [&](fs::path real) { taken.push_back(std::move(real)); },
                [&](const GatherNote& note) { notes.push_back(gather_note_line(note)); }),
            NamedPath::gathered);
  // Sorting keeps duplicates, and they matter: ep01.srt and ep02.srt are each reached by their own
  // name and through a link, and gather_inputs is expected to hand over both.
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<fs::path>{pack / "ep01.srt", pack / "ep01.srt", pack / "sub" / "ep02.srt",
                                          pack / "sub" / "ep02.srt", pack / "zz_last.txt"}));
  // Sorted by bytes, the notes on outside links come before the one on the unreadable entry,
  // because 指 (U+6307) precedes 无 (U+65E0) where the two texts first differ. Among the outside
  // links, a.txt precedes absolute.txt because '.' sorts before 'b'.
  std::sort(notes.begin(), notes.end());
  const std::string outside = "[提示] 已跳过指向文件夹外的链接：";
  EXPECT_EQ(notes, (std::vector<std::string>{
                       outside + (pack / "a.txt").string(),
                       outside + (pack / "absolute.txt").string(),
                       outside + (pack / "ep03.srt").string(),
                       "[提示] 已跳过无法读取的条目：" + (pack / "long.txt").string() + "（" +
                           std::generic_category().message(ENAMETOOLONG) + "）",
                   }));

  // Named directly, a link is the user's choice and keeps its resolution.
  taken.clear();
  gather_inputs(pack / "a.txt", [&](fs::path real) { taken.push_back(std::move(real)); });
  EXPECT_EQ(taken, std::vector<fs::path>{root / "work" / "notes.txt"});
#endif
}

// A folder that may not be read is passed over with a note, the rest searched.
TEST(GatherInputs, UnreadableSubfolderIsPassedOverWithANote) {
#ifdef _WIN32
  GTEST_SKIP() << "no owner read bit on Windows: permissions() sets only the read-only attribute";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  TempDir dir;
  const fs::path root = real_path(dir.path());
  // Neither "a" nor "b" is created by a line of its own, so this relies on write_bytes making the
  // parent folders.
  write_bytes(root / "a" / "x.txt", "x");
  write_bytes(root / "b" / "y.txt", "y");
  fs::permissions(root / "a", fs::perms::none);
  std::vector<fs::path> taken;
  std::vector<GatherNote> notes;
  gather_inputs(
      root, [&](fs::path real) { taken.push_back(std::move(real)); },
      [&](const GatherNote& note) { notes.push_back(note); });
  // The rights are given back before any check, because the ASSERT below can leave the test early
  // and the folder must be readable again for its contents to be removed.
  fs::permissions(root / "a", fs::perms::owner_all);
  EXPECT_EQ(taken, std::vector<fs::path>{root / "b" / "y.txt"});
  ASSERT_EQ(notes.size(), 1u);  // once, though three extensions are searched for
  EXPECT_EQ(notes[0].path, root / "a");
  EXPECT_EQ(notes[0].reason, std::errc::permission_denied);
#endif
}

// Two good files and two bad ones alternate, so the run has to carry on after a failure. With
// `jobs` left at its default, each file's finish is expected before the next file's start.
TEST(RunBatch, ReportsEveryFileInListOrderAndCounts) {
  TempDir dir;
  write_bytes(dir / "one.txt", "[x] a。b");
  write_bytes(dir / "two.srt", "\xFF\xFF\xFF");  // no encoding accepts it
  write_bytes(dir / "three.vtt", "c");
  fs::create_directories(dir / "out");
  // missing.txt is not created. It still gets both a start and a finish event and counts as done
  // and failed, so an index in the events always matches the position in this list.
  const std::vector<fs::path> files = {dir / "one.txt", dir / "two.srt", dir / "missing.txt", dir / "three.vtt"};

  std::vector<std::string> events;
  BatchSettings settings;
  settings.output_dir = dir / "out";
  const BatchSummary summary = run_batch(files, settings, {
      .started = [&](std::size_t i, const fs::path& p) { events.push_back("start " + std::to_string(i) + " " + p.filename().string()); },
      .finished = [&](const FileResult& r) { events.push_back("done " + std::to_string(r.index) + " " + (r.ok ? "ok" : "fail")); },
  });
  EXPECT_EQ(events, (std::vector<std::string>{"start 0 one.txt", "done 0 ok", "start 1 two.srt", "done 1 fail",
                                              "start 2 missing.txt", "done 2 fail", "start 3 three.vtt",
                                              "done 3 ok"}));
  EXPECT_EQ(summary.total, 4u);
  EXPECT_EQ(summary.done, 4u);
  EXPECT_EQ(summary.ok, 2u);
  EXPECT_EQ(summary.failed, 2u);
  EXPECT_FALSE(summary.cancelled);
  // The expected bytes come from clean_text itself, so this checks that the runner reads, cleans
  // and writes with default options, not what the cleaning rules are.
  EXPECT_EQ(read_bytes(dir / "out" / "one_clean.txt"), testing::native_line_ends(clean_text("[x] a。b", {})));
  EXPECT_FALSE(fs::exists(dir / "out" / "two_clean.srt"));
}

// The stop is requested from the finished callback of file 0, so the runner has to look at the
// token again before it starts file 1. What was already written stays, and the summary counts one
// file as done, with `cancelled` set.
TEST(RunBatch, StopsBetweenFiles) {
  TempDir dir;
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) write_bytes(dir / name, name);
  const std::vector<fs::path> files = {dir / "a.txt", dir / "b.txt", dir / "c.txt"};
  std::stop_source stop;
  BatchSettings settings;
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
  EXPECT_TRUE(summary.cancelled);
  EXPECT_EQ(summary.done, 1u);
  EXPECT_EQ(summary.ok, 1u);
  EXPECT_TRUE(fs::exists(dir / "a_clean.txt"));
  EXPECT_FALSE(fs::exists(dir / "b_clean.txt"));
}

// Subtitle files follow the mode by their extension (.txt never does); a
// transcript is written to <stem>_clean.txt and the log line names it.
TEST(RunBatch, SubtitleModesByExtension) {
  // GBK with CRLF: "<i>你好，世界</i>", then a rolling repeat and "[音乐]".
  const std::string gbk_srt =
      "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>" "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7" "</i>\r\n\r\n"
      "2\r\n00:00:02,000 --> 00:00:03,000\r\n" "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7" "\r\n"
      "[\xD2\xF4\xC0\xD6]\r\n";
  // The same cues as the GBK text, decoded and with LF line ends. It is both the content of c.txt
  // and, passed through clean_text, what the plain mode should make of the GBK file.
  const std::string srt_as_utf8 =
      "1\n00:00:01,000 --> 00:00:02,000\n<i>你好，世界</i>\n\n2\n00:00:02,000 --> 00:00:03,000\n你好，世界\n[音乐]\n";
  // The entity tells the modes apart: keep_structure leaves "&amp;" as it is, while text_only
  // turns it into "&".
  const std::string vtt = "WEBVTT\n\n00:01.000 --> 00:02.000\nTom &amp; Jerry\n";
  struct Output {
    std::string name;
    std::string content;
  };
  // In the .srt, keep_structure retains numbers, times and tags, breaks the line at the comma and
  // drops "[音乐]", yet the repeated text stays in cue 2. In text_only the repeat goes as well,
  // leaving "你好" and "世界" once. c.txt expects the same output in all three rows, because a .txt
  // file ignores the mode.
  const struct {
    SubtitleMode mode;
    std::vector<Output> outputs;  // in list order: 第一集.srt, b.VTT, c.txt
  } cases[] = {
      {SubtitleMode::plain,
       {{"第一集_clean.srt", clean_text(srt_as_utf8, {})}, {"b_clean.VTT", clean_text(vtt, {})},
        {"c_clean.txt", clean_text(srt_as_utf8, {})}}},
      {SubtitleMode::keep_structure,
       {{"第一集_clean.srt", "1\n00:00:01,000 --> 00:00:02,000\n<i>你好\n世界</i>\n\n"
                           "2\n00:00:02,000 --> 00:00:03,000\n你好\n世界\n"},
        {"b_clean.VTT", vtt},
        {"c_clean.txt", clean_text(srt_as_utf8, {})}}},
      {SubtitleMode::text_only,
       {{"第一集_clean.txt", "你好\n世界\n"}, {"b_clean.txt", "Tom & Jerry\n"},
        {"c_clean.txt", clean_text(srt_as_utf8, {})}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Each mode gets a fresh folder. The modes name their outputs differently, so files left by an
    // earlier mode would upset the count of three at the end of the loop.
    TempDir dir;
    // The name goes through path_from_utf8 because a path built from a narrow string on Windows is
    // read in the system's code page, not as UTF-8.
    write_bytes(dir / "in" / path_from_utf8("第一集.srt"), gbk_srt);
    write_bytes(dir / "in" / "b.VTT", vtt);
    write_bytes(dir / "in" / "c.txt", srt_as_utf8);
    fs::create_directories(dir / "out");
    const std::vector<fs::path> files = {dir / "in" / path_from_utf8("第一集.srt"), dir / "in" / "b.VTT",
                                         dir / "in" / "c.txt"};
    BatchSettings settings;
    settings.output_dir = dir / "out";
    settings.options.subtitles = c.mode;
    std::vector<std::string> lines;
    // `started` is left empty, so the run has to work without that callback.
    const BatchSummary summary =
        run_batch(files, settings, {.started = {}, .finished = [&](const FileResult& r) { lines.push_back(result_line(r)); }});
    EXPECT_EQ(summary.ok, 3u);
    // These run parallel to `files` and to the outputs of each case, so all of them must keep one
    // order. UTF-8 input is logged as "utf-8-sig" although these files begin with no byte order
    // mark.
    const char* const encodings[] = {"gb18030", "utf-8-sig", "utf-8-sig"};
    const char* const sources[] = {"第一集.srt", "b.VTT", "c.txt"};
    ASSERT_EQ(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      const Output& out = c.outputs[i];
      EXPECT_EQ(lines[i], std::string("[OK] ") + sources[i] + " (read:" + encodings[i] + ") -> " + out.name +
                              " (write:utf-8)");
      // The .srt came in with CR LF but is expected with the line ends of this platform, so the
      // input's own line ends do not carry over. The name check also covers "b_clean.VTT", whose
      // extension keeps its capitals.
      EXPECT_EQ(read_bytes(dir / "out" / path_from_utf8(out.name)), testing::native_line_ends(out.content)) << out.name;
    }
    std::size_t written = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "out")) ++written;
    EXPECT_EQ(written, 3u) << "nothing but the outputs named";
  }
}

// The log lines and the summary of a run, as the window and the companion show them.
struct RunLog {
  // One entry per finished callback, in the order the callbacks came, so comparing it with a list
  // also checks the order of reporting.
  std::vector<std::string> lines;
  BatchSummary summary;
};

// Runs the batch with only the finished callback set and collects its lines. The callback appends
// without a lock, so for several workers this relies on run_batch not calling it from two threads
// at once.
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
  // Names are relative to `dir` and sorted, because directory iteration has no fixed order.
  // Folders are walked but not listed, so an empty one does not show.
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Covers two kinds of clash: two sources with one output name, where the earlier in the list wins,
// and an output that would land on a file which is itself a source. The log must be the same for
// one worker and for three, so who wins may not depend on which worker is faster.
TEST(RunBatch, RefusesOutputsThatClashWithinTheRunForAnyNumberOfWorkers) {
  TempDir tmp;
  const fs::path dir = real_path(tmp.path());
  write_bytes(dir / "a" / "ep1.srt", "[a] one");
  write_bytes(dir / "b" / "ep1.srt", "[b] two");
  write_bytes(dir / "b" / "ep2.srt", "three");
  write_bytes(dir / "out" / "x.txt", "[x] source");
  // This file is both the output name of x.txt and a source of its own, listed after x.txt. The
  // runner therefore has to know the whole list before it writes the first output; checking only
  // the files already handled would miss this.
  write_bytes(dir / "out" / "x_clean.txt", "listed, not to be replaced");
  write_bytes(dir / "out" / "ep2_clean.srt", "from an earlier run");
  const std::vector<fs::path> files = {dir / "a" / "ep1.srt", dir / "b" / "ep1.srt", dir / "out" / "x.txt",
                                       dir / "out" / "x_clean.txt", dir / "b" / "ep2.srt"};
  const std::vector<std::string> expected = {
      "[OK] ep1.srt (read:utf-8-sig) -> ep1_clean.srt (write:utf-8)",
      "[FAIL] ep1.srt -> 输出文件名 ep1_clean.srt 与本次运行中的 " + path_to_utf8(dir / "a" / "ep1.srt") +
          " 相同，未写入",
      "[FAIL] x.txt -> 输出文件 x_clean.txt 是本次运行的源文件，未写入",
      "[OK] x_clean.txt (read:utf-8-sig) -> x_clean_clean.txt (write:utf-8)",
      "[OK] ep2.srt (read:utf-8-sig) -> ep2_clean.srt (write:utf-8)",  // an earlier run's output is replaced
  };
  for (unsigned jobs : {1u, 3u}) {
    // Puts the old content back for each round. The round before has already replaced it, so
    // without this the second round could pass without replacing anything.
    write_bytes(dir / "out" / "ep2_clean.srt", "from an earlier run");
    BatchSettings settings;
    settings.output_dir = dir / "out";
    settings.jobs = jobs;
    const RunLog log = run_logged(files, settings);
    EXPECT_EQ(log.lines, expected) << jobs << " workers";
    EXPECT_EQ(log.summary.ok, 3u);
    EXPECT_EQ(log.summary.failed, 2u);
    // ep1_clean.srt must hold the text of a/ep1.srt. A result of "[b] two" would mean the refused
    // file had been written after all.
    EXPECT_EQ(read_bytes(dir / "out" / "ep1_clean.srt"), testing::native_line_ends(clean_text("[a] one", {})));
    EXPECT_EQ(read_bytes(dir / "out" / "x_clean.txt"), "listed, not to be replaced");
    EXPECT_EQ(read_bytes(dir / "out" / "ep2_clean.srt"), testing::native_line_ends(clean_text("three", {})));
  }
}

// First runs the list with default jobs as the reference, then with three workers while file 0 is
// held back. Lines, counts and output bytes must agree, so results that are ready early have to
// wait for their turn in the report.
TEST(RunBatch, SeveralWorkersReportInListOrderWhenTheFirstFileIsSlowest) {
  TempDir tmp;
  const fs::path dir = real_path(tmp.path());
  std::vector<fs::path> files;
  for (int i = 0; i < 8; ++i) {
    files.push_back(dir / ("f" + std::to_string(i) + ".txt"));
    write_bytes(files.back(), "[n] " + std::to_string(i) + "。end");
  }
  write_bytes(dir / "bad.txt", "\xFF\xFF");
  // Inserted at index 3, the unreadable file moves f3 to f7 up by one and makes nine files. It
  // puts a failure among the results that must wait for file 0.
  files.insert(files.begin() + 3, dir / "bad.txt");
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "many");

  BatchSettings one;
  one.output_dir = dir / "one";
  const RunLog expected = run_logged(files, one);

  // File 0 is held until every other file has been read.
  std::mutex m;
  std::condition_variable cv;
  // Both this counter and the wait in the hook use `m`, because before_reading runs on the worker
  // threads.
  std::size_t others_read = 0;
  bool others_all_read = false;
  BatchSettings many;
  many.output_dir = dir / "many";
  many.jobs = 3;
  // The hook blocks only the worker that holds file 0; the other two have to get through the
  // remaining eight files meanwhile. A runner that let them go only a fixed distance ahead of the
  // first unfinished file could stall here.
  many.before_reading = [&](std::size_t index) {
    std::unique_lock lock(m);
    if (index == 0) {
      // wait_for releases the lock while it waits and returns the value of the condition. If the
      // others never get through, it gives false after 20 seconds and the test fails instead of
      // hanging. The condition also covers workers that notified before this wait began.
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
    // The failed file has no output in either folder, so there is nothing to compare.
    if (files[i].filename() == "bad.txt") continue;
    const fs::path name = output_file_name(files[i]);
    EXPECT_EQ(read_bytes(dir / "many" / name), read_bytes(dir / "one" / name)) << name;
  }
}

// The hook holds file 0 before its reading until the started callback of file 1 requests the stop.
// Both files are then in progress when the cancel comes: both must finish and be reported, and
// files 2 to 5 must not start.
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
    // Bounded at 2000 waits of 5 ms, about 10 seconds. If file 1 is not started while file 0 is
    // held, no stop comes; the loop then ends and the flag below records false instead of the test
    // hanging.
    for (int k = 0; k < 2000 && !stop.stop_requested(); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancelled_before_first_read = stop.stop_requested();
  };
  std::vector<std::size_t> started;
  std::vector<std::string> lines;
  const BatchSummary summary = run_batch(files, settings, {
      .started = [&](std::size_t i, const fs::path&) {
        started.push_back(i);
        // Requested from the callback of file 1 itself, so that file already counts as started and
        // has to be finished like file 0.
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
  // The exact list shows that no output of files 2 to 5 exists and that no temporary file was left
  // behind.
  EXPECT_EQ(names_below(dir / "out"), (std::vector<std::string>{"f0_clean.txt", "f1_clean.txt"}));
  // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print both texts of some 200,000
  // characters on a mismatch.
  EXPECT_TRUE(read_bytes(dir / "out" / "f0_clean.txt") ==
              testing::native_line_ends(clean_text(std::string(200000, 'a') + "0", {})))
      << "the file in progress is written whole";
}

TEST(BatchLogLines, ExactBytes) {
#ifdef _WIN32
  GTEST_SKIP() << "the names here are POSIX byte strings (a leading /, bytes that are not UTF-8), which "
                  "Windows names cannot hold";
#else
  // The results and summaries are filled in by hand and no batch is run, so only the formatting is
  // under test. Sources and outputs are full paths, of which the lines show just the file name.
  FileResult ok;
  ok.source = "/in/第一集.srt";
  ok.ok = true;
  ok.encoding = Encoding::gb18030;
  ok.output = "/out/第一集_clean.srt";
  FileResult fail;
  fail.source = "/in/x.txt";
  fail.error = "No such file or directory: '/in/x.txt'";
  // `done` and `total` are left unset because the line of a completed run does not show them; only
  // the cancelled form does.
  BatchSummary summary;
  summary.ok = 3;
  summary.failed = 1;
  summary.output_dir = "/out dir";
  // Names that would forge a line, clear a terminal, or are not UTF-8.
  FileResult forged;
  forged.source = "/in/x\n[完成] 成功 9 个，失败 0 个。\x1b[2J\u2028.srt";
  forged.ok = true;
  forged.encoding = Encoding::utf8;
  forged.output = "/out/x\n[完成] 成功 9 个，失败 0 个。\x1b[2J\u2028_clean.srt";
  FileResult forged_fail;
  // The line feed is in the folder name, so it reaches the log only through the error text, while
  // the bytes that are not UTF-8 appear in both the name and the error. Each such byte is escaped
  // by itself, \xd6\xd0\xce\xc4, and the bell character becomes \x07.
  forged_fail.source = "/in\n/\xD6\xD0\xCE\xC4\a.txt";
  forged_fail.error = "No such file: '/in\n/\xD6\xD0\xCE\xC4\a.txt'";
  BatchSummary forged_dir;
  // A lone 0x9b byte is not valid UTF-8, so it is escaped as a byte, \x9b, and the carriage return
  // as \r. The output folder thus follows the same rule as file names.
  forged_dir.output_dir = "/out\r\x9b";
  // Copied after the counts and the folder were set, so it keeps 3 and 1. Their sum matches the 4
  // done out of 9.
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
      {result_line(forged), "[OK] x\\n[完成] 成功 9 个，失败 0 个。\\x1b[2J\\u2028.srt (read:utf-8) -> "
                            "x\\n[完成] 成功 9 个，失败 0 个。\\x1b[2J\\u2028_clean.srt (write:utf-8)"},
      {result_line(forged_fail), "[FAIL] \\xd6\\xd0\\xce\\xc4\\x07.txt -> No such file: '/in\\n/\\xd6\\xd0\\xce\\xc4\\x07.txt'"},
      {summary_line(forged_dir), "[完成] 成功 0 个，失败 0 个。输出目录：/out\\r\\x9b"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
#endif
}

// A doubtful reading adds its hint as a line of its own after the file's
// [OK]; a sure one and a failure add nothing.
TEST(RunBatch, ADoubtfulEncodingIsHintedOnTheNextLine) {
  FileResult sure;
  sure.source = "/in/a.srt";
  sure.ok = true;
  sure.encoding = Encoding::big5;
  sure.output = "/out/a_clean.srt";
  // A copy that differs in the flag alone, so the extra line can come from nothing else.
  FileResult doubtful = sure;
  doubtful.doubtful_encoding = true;
  FileResult failed;
  failed.source = "/in/b.txt";
  failed.error = "x";
  // The flag is set on a failure on purpose: the hint needs both a doubtful reading and a file
  // that was written, so result_lines must still give one line.
  failed.doubtful_encoding = true;
  EXPECT_EQ(result_lines(sure), std::vector<std::string>{result_line(sure)});
  EXPECT_EQ(result_lines(doubtful),
            (std::vector<std::string>{result_line(doubtful),
                                      "[提示] a.srt：编码可能识别有误（big5），请在预览中核对或指定编码"}));
  EXPECT_EQ(result_lines(failed), std::vector<std::string>{result_line(failed)});
}

// A transcript is named <stem>_clean.txt, so a subtitle file and a text file
// of the same stem meet at one output name: the later one is refused.
TEST(RunBatch, TranscriptNamesClashWithTextFilesOfTheSameStem) {
  TempDir tmp;
  const fs::path dir = real_path(tmp.path());
  write_bytes(dir / "ep1.srt", "1\n00:00:01,000 --> 00:00:02,000\nhello\n");
  write_bytes(dir / "ep1.txt", "world");
  const std::vector<fs::path> files = {dir / "ep1.srt", dir / "ep1.txt"};
  BatchSettings settings;
  settings.output_dir = dir;
  // This mode causes the clash: ep1.srt becomes ep1_clean.txt, which is also the output name of
  // ep1.txt. In the other modes the subtitle file would keep its .srt extension and the two would
  // not meet.
  settings.options.subtitles = SubtitleMode::text_only;
  const RunLog log = run_logged(files, settings);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           "[OK] ep1.srt (read:utf-8-sig) -> ep1_clean.txt (write:utf-8)",
                           "[FAIL] ep1.txt -> 输出文件名 ep1_clean.txt 与本次运行中的 " +
                               path_to_utf8(dir / "ep1.srt") + " 相同，未写入",
                       }));
  // The content is the transcript of the subtitle file, listed first; "world" from ep1.txt must
  // not have replaced it.
  EXPECT_EQ(read_bytes(dir / "ep1_clean.txt"), testing::native_line_ends("hello\n"));
}

}  // namespace
}  // namespace prevadel
