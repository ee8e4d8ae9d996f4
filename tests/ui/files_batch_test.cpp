// The batch run ("开始处理") and the output directory: automatic, typed,
// chosen, reset and opened.
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <set>

#include "files_test_support.h"
#include "unicode/white_space.h"

namespace prevadel::testing {
namespace {

using BatchRunTest = FilesTabTest;
using OutputDirTest = FilesTabTest;

// The entry shows this text while the directory is automatic and the list is empty. A run does not
// need the whole text: the cases of EffectiveDirectoryFromTheEntryText show that a trimmed entry
// starting with "（自动" already counts as automatic.
const std::string AUTO_TEXT = "（自动：跟随源文件目录）";

// The names of the entries of `dir`, sorted.
std::set<std::string> entries(const fs::path& dir) {
  std::set<std::string> names;
  // directory_iterator yields names in no fixed order, so the set is what makes a comparison with
  // a literal list possible. `dir` must exist, or the iterator throws.
  for (const auto& e : fs::directory_iterator(dir)) names.insert(path_to_utf8(e.path().filename()));
  return names;
}

TEST_F(BatchRunTest, EmptyListShowsOnlyTheHint) {
  process_files();
  // ASSERT, not EXPECT, because the next lines index calls[0].
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].kind, "info");
  EXPECT_EQ(dialogs->calls[0].title, "提示");
  EXPECT_EQ(dialogs->calls[0].text, "请先添加文件或文件夹。");
  EXPECT_EQ(log_text(), "");
}

TEST_F(BatchRunTest, WritesEveryListedFileAsCleanUtf8BesideTheFirst) {
  struct Source {
    std::string name;
    std::string bytes;
    std::string encoding;  // as the [OK] line names it
    std::string output;    // the output's name
    std::string cleaned;   // the output's bytes
  };
  // The table order is the listing order. The suffix goes before the last extension and the
  // extension keeps its case: movie.en.srt gives movie.en_clean.srt, Ep01.SRT gives
  // Ep01_clean.SRT. Plain UTF-8 without a mark is also reported as utf-8-sig, and a source that
  // cleans to nothing still gets an output, an empty one.
  const Source sources[] = {
      {"a.txt", "[音乐] 你好，世界。\n", "utf-8-sig", "a_clean.txt", "你好\n世界\n"},
      {"bom.txt", "\xEF\xBB\xBF[x] 你好。\r\n", "utf-8-sig", "bom_clean.txt", "你好\n"},
      {"Ep01.SRT", std::string(GB18030_LINE), "gb18030", "Ep01_clean.SRT", "你好\n世界\n"},
      {"movie.en.srt", "ok\n", "utf-8-sig", "movie.en_clean.srt", "ok\n"},
      {"empty.vtt", "", "utf-8-sig", "empty_clean.vtt", ""},
      {"only brackets.txt", "[a] [b]  \n [c]\n", "utf-8-sig", "only brackets_clean.txt", ""},
      {"-[Sub] 第01集 {v2} $HOME.SRT", "x\n", "utf-8-sig", "-[Sub] 第01集 {v2} $HOME_clean.SRT", "x\n"},
#ifdef _WIN32  // '"' and '\\' are no characters of a Windows name
      {"a;b 'q' `x` [$(id)] 😀.vtt", "y\n", "utf-8-sig", "a;b 'q' `x` [$(id)] 😀_clean.vtt", "y\n"},
#else
      {"a;b \"q\" \\ [$(id)] 😀.vtt", "y\n", "utf-8-sig", "a;b \"q\" \\ [$(id)] 😀_clean.vtt", "y\n"},
#endif
  };
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  std::vector<fs::path> listed;
  for (const Source& s : sources) listed.push_back(write_file(f / u8path(s.name), s.bytes));
  add_files(listed);
  // A file named .txt has no extension; only a folder search lists it.
  write_file(f / "dot" / ".txt", "dot\n");
  // This source lies in f/dot, but the automatic directory is the folder of the first listed file,
  // so its output is looked for in f. With no extension to go before, the suffix ends the name:
  // .txt_clean.
  add_folder(f / "dot");
  ASSERT_EQ(rows().size(), std::size(sources) + 1);
  // The adds have logged lines of their own. Remembering the count lets the check below compare
  // the run's lines exactly, with nothing extra between them.
  const size_t lines_before = log_lines().size();

  process_files();

  // Both recorded calls date from the two adds above; the run itself must leave the count as it
  // was.
  EXPECT_EQ(dialogs->calls.size(), 2u) << "no box after a run";
  std::vector<std::string> expected_lines;
  for (const Source& s : sources) {
    expected_lines.push_back("[OK] " + s.name + " (read:" + s.encoding + ") -> " + s.output + " (write:utf-8)");
    EXPECT_EQ(read_bytes(f / u8path(s.output)), native_line_ends(s.cleaned)) << s.name;
  }
  expected_lines.push_back("[OK] .txt (read:utf-8-sig) -> .txt_clean (write:utf-8)");
  EXPECT_EQ(read_bytes(f / ".txt_clean"), native_line_ends("dot\n"));
  expected_lines.push_back("[完成] 成功 9 个，失败 0 个。输出目录：" + path_to_utf8(f));
  std::vector<std::string> lines = log_lines();
  EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(lines_before), lines.end()), expected_lines);
  EXPECT_EQ(row_statuses(), std::vector<std::string>(std::size(sources) + 1, "完成"));
  expect_parallel();
  for (const Source& s : sources) EXPECT_EQ(read_bytes(f / u8path(s.name)), s.bytes) << "sources stay";
}

TEST_F(BatchRunTest, OptionsComeFromTheTabsControlsOncePerRun) {
  struct Case {
    const char* name;
    std::string rule;
    bool squeeze;
    bool brk;
    std::string mode;
    bool remove_punct;
    std::string input;
    std::string cleaned;
  };
  // With the common marks the time line splits at its colons and commas and loses them: 00, 00,
  // "01", "000 --> 00", 00, 04, 000. With sentence ends it has no mark to break at and stays one
  // line. In both modes "[音乐]" goes and the blank line before "2" is dropped.
  const std::string srt = "1\n00:00:01,000 --> 00:00:04,000\n[音乐]你好。\n\n2\n";
  // The third case has breaking off, so remove_punct has no effect and "。" stays. With squeezing
  // off, the double space and the blank line stay too, yet the space left behind by the removed
  // time mark at the line start is still trimmed.
  const Case cases[] = {
      {"defaults: time codes break at every colon, comma and full stop; blank lines vanish",
       std::string(RULE_ALL_LABEL), true, true, std::string(MODE_COMMON_LABEL), true, srt,
       "1\n00\n00\n01\n000 --> 00\n00\n04\n000\n你好\n2\n"},
      {"sentence ends: .srt time codes stay whole", std::string(RULE_ALL_LABEL), true, true,
       std::string(MODE_END_LABEL), true, srt, "1\n00:00:01,000 --> 00:00:04,000\n你好\n2\n"},
      {"no breaking, no squeezing, time marks only: the mode is read but unused", std::string(RULE_MARKS_LABEL),
       false, false, std::string(MODE_END_LABEL), true, "[...1.7s] a  b [keep]\n\nc。\n",
       "a  b [keep]\n\nc。\n"},
      {"breaking keeps the punctuation", std::string(RULE_ALL_LABEL), true, true, std::string(MODE_COMMON_LABEL),
       false, "a，b。c\n", "a，\nb。\nc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh window, so no control keeps a value from the case before.
    restart({});
    TempDir tmp;
    const fs::path f = real_path(tmp.path());
    add_files({write_file(f / "s.srt", c.input)});
    ui().rule_var.set(c.rule);
    ui().squeeze_blanks_var.set(c.squeeze);
    set_check(ui().chk_break_lines, c.brk);
    ui().break_marks_var.set(c.mode);
    ui().remove_break_marks_var.set(c.remove_punct);
    // The text paste tab's twins must not matter.
    ui().text_rule_var.set(RULE_MARKS_LABEL);
    // Always the opposite of the tab's own setting, so a run that read this twin would break where
    // it should not, or the reverse. The rule twin above helps where the case uses the full rule:
    // time marks only would leave "[音乐]" in the output.
    ui().text_break_lines_var.set(!c.brk);
    process_files();
    EXPECT_EQ(read_bytes(f / "s_clean.srt"), native_line_ends(c.cleaned));
  }
}

TEST_F(BatchRunTest, FailedFilesAreOneLineEachAndTheRunGoesOn) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  const fs::path out = f / "out";
  // All five files are good enough to be listed; the damage to two of them comes afterwards. The
  // explicit length 4 keeps the zero byte of bad.vtt, at which a string made from the bare literal
  // would end. After the mark, bytes 00 D8 read little-endian as D800.
  add_files({write_file(f / "first.txt", "1\n"), write_file(f / "gone.txt", "2\n"), write_file(f / "dir.srt", "3\n"),
             write_file(f / "bad.vtt", std::string("\xFF\xFE\x00\xD8", 4)), write_file(f / "last.txt", "5\n")});
  fs::remove(f / "gone.txt");
  fs::remove(f / "dir.srt");
  fs::create_directory(f / "dir.srt");
  // Set after the add, since a list change would overwrite a typed directory. The folder does not
  // exist yet; the run creates it.
  ui().file_output_dir_var.set(path_to_utf8(out));

  process_files();

  EXPECT_EQ(row_statuses(), (std::vector<std::string>{"完成", "失败", "失败", "失败", "完成"}));
  std::vector<std::string> lines = log_lines();
  // One line from the add, five for the files in list order, one summary. The fixed indexes below
  // rest on this count.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], "[OK] first.txt (read:utf-8-sig) -> first_clean.txt (write:utf-8)");
  struct Failure {
    std::string prefix;
    std::string reason;  // a part of the platform's words that must show
  };
  const Failure failures[] = {
#ifdef _WIN32
      {"[FAIL] gone.txt -> ", "File not found"},
#else
      {"[FAIL] gone.txt -> ", "No such file or directory"},
#endif
      {"[FAIL] dir.srt -> ", "不是普通文件"},
      // UTF-16 by its mark, then a lead surrogate without its trail.
      {"[FAIL] bad.vtt -> ", "无法按 UTF-16LE 解码"},
  };
  for (size_t i = 0; i < std::size(failures); ++i) {
    // Index 0 is the add's line and index 1 is first.txt, so the three failures sit at 2 to 4.
    EXPECT_TRUE(lines[2 + i].starts_with(failures[i].prefix)) << lines[2 + i];
    EXPECT_NE(lines[2 + i].find(failures[i].reason), std::string::npos) << lines[2 + i];
  }
  EXPECT_EQ(lines[5], "[OK] last.txt (read:utf-8-sig) -> last_clean.txt (write:utf-8)");
  EXPECT_EQ(lines[6], "[完成] 成功 2 个，失败 3 个。输出目录：" + path_to_utf8(out));
  // An exact comparison: a failed file must leave neither an empty nor a partial output.
  EXPECT_EQ(entries(out), (std::set<std::string>{"first_clean.txt", "last_clean.txt"}));

  // A later run overwrites every status, the failed ones included.
  write_file(f / "gone.txt", "back\n");
  process_files();
  // first.txt and last.txt succeed although their outputs exist from the first run. An output is
  // refused for a clash within one run, not for replacing the result of an earlier one.
  EXPECT_EQ(row_statuses(), (std::vector<std::string>{"完成", "完成", "失败", "失败", "完成"}));
}

TEST_F(BatchRunTest, UnreadableFileFails) {
#ifdef _WIN32
  GTEST_SKIP() << "no owner read bit on Windows: permissions() sets only the read-only attribute";
#else
  if (running_as_root()) GTEST_SKIP() << "running as root: every file can be read, so none can be made unreadable";
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  add_files({write_file(f / "locked.txt", "1\n"), write_file(f / "ok.txt", "2\n")});
  // Taken away after listing, so it is the run that meets the unreadable file. Mode 0 removes the
  // owner's read bit as well.
  ASSERT_EQ(::chmod((f / "locked.txt").c_str(), 0), 0);
  process_files();
  EXPECT_EQ(row_statuses(), (std::vector<std::string>{"失败", "完成"}));
  EXPECT_TRUE(log_lines()[1].starts_with("[FAIL] locked.txt -> ")) << log_lines()[1];
  EXPECT_FALSE(fs::exists(f / "locked_clean.txt"));
#endif
}

TEST_F(BatchRunTest, FailedWriteLeavesTheExistingOutputAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "a write made to fail part way needs a file size limit (RLIMIT_FSIZE), which Windows has not";
#else
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  const std::string big(64 * 1024, 'a');
  // Written before the limit is set, because the limit holds for the whole process and would stop
  // the test's own 64 KB write too.
  add_files({write_file(f / "big.txt", big + "\n"), write_file(f / "small.txt", "s\n")});
  write_file(f / "big_clean.txt", "old output\n");

  // Writes past 16 KB fail (EFBIG), for root too.
  struct rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit limited = saved;
  // Lowering the soft limit alone keeps the hard one in place, so the old value can be restored
  // without privileges.
  limited.rlim_cur = 16 * 1024;
  // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, which the run
  // can report as a failed file. Limit and handler are put back before the checks so that later
  // tests do not inherit them.
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  process_files();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, old_handler);

  // The old bytes must survive the failed write, so the output cannot be truncated and then filled
  // in place.
  EXPECT_EQ(read_bytes(f / "big_clean.txt"), "old output\n");
  EXPECT_EQ(row_statuses(), (std::vector<std::string>{"失败", "完成"}));
  EXPECT_TRUE(log_lines()[1].starts_with("[FAIL] big.txt -> ")) << log_lines()[1];
  EXPECT_EQ(read_bytes(f / "small_clean.txt"), native_line_ends("s\n"));
  EXPECT_EQ(entries(f), (std::set<std::string>{"big.txt", "big_clean.txt", "small.txt", "small_clean.txt"}))
      << "no temporary file stays behind";
#endif
}

// Within one run no output replaces another output of the run or a listed
// file: the file is refused, its row fails, and the run goes on.
TEST_F(BatchRunTest, OutputsThatClashWithinTheRunAreRefused) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  // The first file makes f/a the output directory for all four. b/x.txt would also become
  // a/x_clean.txt, just written for a/x.txt, and is refused. a/y.txt would replace a/y_clean.txt,
  // which is a listed source. That source comes later in the list, so the check has to know the
  // whole list and not just the files already handled.
  add_files({write_file(f / "a" / "x.txt", "A\n"), write_file(f / "b" / "x.txt", "B\n"),
             write_file(f / "a" / "y.txt", "[a] new\n"), write_file(f / "a" / "y_clean.txt", "old\n")});
  process_files();
  EXPECT_EQ(read_bytes(f / "a" / "x_clean.txt"), native_line_ends("A\n"));
  EXPECT_FALSE(fs::exists(f / "b" / "x_clean.txt"));
  EXPECT_EQ(read_bytes(f / "a" / "y_clean.txt"), "old\n");
  EXPECT_EQ(read_bytes(f / "a" / "y_clean_clean.txt"), native_line_ends("old\n"));
  EXPECT_EQ(row_statuses(), (std::vector<std::string>{"完成", "失败", "失败", "完成"}));
  const std::vector<std::string> lines = log_lines();
  // The last five lines are the run's: four files and the summary. The add's output comes before
  // them.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 5, lines.end()),
            (std::vector<std::string>{
                "[OK] x.txt (read:utf-8-sig) -> x_clean.txt (write:utf-8)",
                "[FAIL] x.txt -> 输出文件名 x_clean.txt 与本次运行中的 " + path_to_utf8(f / "a" / "x.txt") + " 相同，未写入",
                "[FAIL] y.txt -> 输出文件 y_clean.txt 是本次运行的源文件，未写入",
                "[OK] y_clean.txt (read:utf-8-sig) -> y_clean_clean.txt (write:utf-8)",
                "[完成] 成功 2 个，失败 2 个。输出目录：" + path_to_utf8(f / "a"),
            }));
}

TEST_F(BatchRunTest, DeletedFirstFolderIsCreatedAgainForTheOthers) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  add_files({write_file(f / "a" / "x.txt", "1\n"), write_file(f / "b" / "y.txt", "2\n")});
  fs::remove_all(f / "a");
  process_files();
  EXPECT_EQ(row_statuses(), (std::vector<std::string>{"失败", "完成"}));
  EXPECT_EQ(read_bytes(f / "a" / "y_clean.txt"), native_line_ends("2\n"));
  EXPECT_EQ(log_lines().back(), "[完成] 成功 1 个，失败 1 个。输出目录：" + path_to_utf8(f / "a"));
}

TEST_F(BatchRunTest, OutputDirectoryThatCannotBeCreatedStopsTheRunBeforeAnyFile) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  // A regular file in the way: it cannot serve as the directory, and no directory can be made
  // below it.
  const fs::path blocker = write_file(f / "blocker", "not a folder\n");
  add_files({write_file(f / "x.txt", "1\n"), write_file(f / "y.txt", "2\n")});
  process_files();
  ASSERT_EQ(row_statuses(), (std::vector<std::string>{"完成", "完成"}));
  // The first run marked both rows done. With x.txt gone, a run that got as far as the files would
  // turn its row to failed and add lines, so unchanged statuses and log prove that it stopped
  // earlier.
  fs::remove(f / "x.txt");
  const size_t lines = log_lines().size();

  for (const fs::path& target : {blocker, blocker / "sub"}) {
    SCOPED_TRACE(path_to_utf8(target));
    dialogs->calls.clear();
    ui().file_output_dir_var.set(path_to_utf8(target));
    process_files();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].kind, "error");
    EXPECT_EQ(dialogs->calls[0].title, "输出目录错误");
    const std::string head = path_to_utf8(target) + "\n";
    EXPECT_TRUE(dialogs->calls[0].text.starts_with(head)) << dialogs->calls[0].text;
    EXPECT_GT(dialogs->calls[0].text.size(), head.size()) << "the failure's words follow";
    EXPECT_EQ(row_statuses(), (std::vector<std::string>{"完成", "完成"})) << "statuses stay";
    EXPECT_EQ(log_lines().size(), lines) << "no line";
    EXPECT_EQ(read_bytes(blocker), "not a folder\n");
  }
}

TEST_F(OutputDirTest, FollowsTheFirstFileUntilFixedAndAgainAfterReset) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  const fs::path a = write_file(f / "a" / "x.txt", "1\n");
  const fs::path b = write_file(f / "b" / "y.txt", "2\n");
  fs::create_directories(f / "chosen");
#ifdef _WIN32
  // No link on Windows (the C++ library cannot make one): the folder itself.
  const fs::path chosen_answer = f / "chosen";
#else
  fs::create_directory_symlink(f / "chosen", f / "chosen_link");
  // Answering with the link makes the difference visible: the entry and the log must show the
  // folder it points to.
  const fs::path chosen_answer = f / "chosen_link";
#endif
  auto entry = [&] { return ui().file_output_dir_var.get(); };

  EXPECT_EQ(entry(), AUTO_TEXT);
  add_files({a});
  EXPECT_EQ(entry(), path_to_utf8(f / "a"));

  // A typed text is used until the list changes.
  ui().file_output_dir_var.set(path_to_utf8(f / "typed"));
  process_files();
  EXPECT_TRUE(fs::exists(f / "typed" / "x_clean.txt"));
  // The list change discards the typed text. The entry returns to f/a, not f/b, because `a` is
  // still the first file.
  add_files({b});
  EXPECT_EQ(entry(), path_to_utf8(f / "a"));

  // A chosen folder is fixed, as its real path, and logged; list changes leave it.
  dialogs->directory_answers.push_back(chosen_answer);
  // The dialog returns the answer queued above.
  invoke_button(ui().tab_files, "选择...");
  EXPECT_EQ(dialogs->calls.back().title, "选择输出目录（选择后将固定，不再自动跟随源目录）");
  // Fixed: the entry no longer follows the list (checked below).
  EXPECT_EQ(entry(), path_to_utf8(f / "chosen"));
  EXPECT_EQ(log_lines().back(), "[输出目录] 已固定为：" + path_to_utf8(f / "chosen"));
  invoke_button(ui().tab_files, "清空列表");
  EXPECT_EQ(entry(), path_to_utf8(f / "chosen"));
  // Now `b` is first, so an entry that still followed the list would show f/b. The automatic
  // result checked further down relies on this order.
  add_files({b, a});
  EXPECT_EQ(entry(), path_to_utf8(f / "chosen"));
  process_files();
  EXPECT_TRUE(fs::exists(f / "chosen" / "y_clean.txt"));

  // Cancelling the dialog changes nothing; choosing again replaces the folder.
  const size_t lines = log_lines().size();
  // No answer is queued this time, which stands for a cancelled dialog.
  invoke_button(ui().tab_files, "选择...");
  EXPECT_EQ(entry(), path_to_utf8(f / "chosen"));
  EXPECT_EQ(log_lines().size(), lines);
  dialogs->directory_answers.push_back(f / "a");
  invoke_button(ui().tab_files, "选择...");
  EXPECT_EQ(entry(), path_to_utf8(f / "a"));
  EXPECT_EQ(log_lines().back(), "[输出目录] 已固定为：" + path_to_utf8(f / "a"));

  // Emptied by hand while fixed: automatic for runs, and it stays empty.
  ui().file_output_dir_var.set("   ");
  // White space alone counts as automatic, so the folder of the first listed file, `b`, is used
  // even though the choice is still fixed.
  EXPECT_EQ(effective_file_output_dir(ui().file_output_dir_var.get(), app->files_tab().listed_files()), f / "b");
  invoke_button(ui().tab_files, "清空列表");
  // Still fixed, so clearing the list does not write the automatic text into the entry.
  EXPECT_EQ(entry(), "   ");

  // Back to automatic: the entry follows the list again.
  invoke_button(ui().tab_files, "恢复自动");
  // Automatic again: the entry follows the list (checked below).
  EXPECT_EQ(entry(), AUTO_TEXT);
  EXPECT_EQ(log_lines().back(), "[输出目录] 已恢复自动跟随源文件目录。");
  add_files({b});
  EXPECT_EQ(entry(), path_to_utf8(f / "b"));
}

TEST_F(OutputDirTest, EffectiveDirectoryFromTheEntryText) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  // The current directory is the fallback for an automatic entry with an empty list. Declared
  // after `tmp`, so it is destroyed before the folder is.
  CurrentDir cwd(f);
  struct Case {
    std::string entry;
    bool listed;  // whether f/a/x.txt is listed
    fs::path expected;
  };
  // The text is trimmed first, and the ideographic space U+3000 counts as white space. "（手动）"
  // shares just the bracket with the automatic text, so it is an ordinary path. Relative paths
  // come back relative: "  rel/out  " gives "rel/out".
  const Case cases[] = {
      {AUTO_TEXT, false, f},
      {AUTO_TEXT, true, f / "a"},
      {" \t（自动 anything after it\n", true, f / "a"},
      {"\u3000", true, f / "a"},
      {"", false, f},
      {"（手动）", true, u8path("（手动）")},
      {"  rel/out  ", true, "rel/out"},
      {"./-x", true, "./-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    invoke_button(ui().tab_files, "清空列表");
    if (c.listed) add_files({write_file(f / "a" / "x.txt", "1\n")});
    // Must follow the clear and the add, as both rewrite the entry while it is automatic.
    ui().file_output_dir_var.set(c.entry);
    EXPECT_EQ(effective_file_output_dir(ui().file_output_dir_var.get(), app->files_tab().listed_files()), c.expected);
  }
}

TEST_F(OutputDirTest, TypedRelativePathIsCreatedUnderTheCurrentDirectoryAndShownRelative) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  CurrentDir cwd(f);
  add_files({write_file(f / "src" / "x.txt", "1\n")});
  // The second text shows what trimming leaves alone: the leading dash, the inner space and the
  // trailing slash stay, and the outer spaces go.
  for (const std::string typed : {"out/sub", " -dash dir/ "}) {
    SCOPED_TRACE(typed);
    ui().file_output_dir_var.set(typed);
    process_files();
    const std::string shown(trim_white_space(typed));
    // The current directory is `f`, so the relative path must resolve there and not beside the
    // source in f/src.
    EXPECT_EQ(read_bytes(f / u8path(shown) / "x_clean.txt"), native_line_ends("1\n"));
    // Shown as typed, in the platform's separators.
    EXPECT_EQ(log_lines().back(), "[完成] 成功 1 个，失败 0 个。输出目录：" + path_to_utf8(u8path(shown)));
  }
}

TEST_F(OutputDirTest, OpenHandsTheDirectoryInEffectToTheDesktop) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  CurrentDir cwd(f);
  const fs::path file = write_file(f / "a" / "x.txt", "1\n");
  fs::create_directories(f / "-dash");

  // Empty list, automatic: the current directory.
  invoke_button(ui().tab_files, "打开输出目录");
  // `opened` records what was handed to the desktop. Its size is checked again below to show that
  // a missing folder is not handed over.
  ASSERT_EQ(dialogs->opened.size(), 1u);
  EXPECT_EQ(dialogs->opened.back(), f);

  // A typed folder that does not exist yet: the hint; after a run, it opens.
  add_files({file});
  ui().file_output_dir_var.set(path_to_utf8(f / "later"));
  invoke_button(ui().tab_files, "打开输出目录");
  EXPECT_EQ(dialogs->calls.back().kind, "info");
  EXPECT_EQ(dialogs->calls.back().title, "提示");
  EXPECT_EQ(dialogs->calls.back().text, "输出目录不存在。");
  EXPECT_EQ(dialogs->opened.size(), 1u);
  process_files();
  invoke_button(ui().tab_files, "打开输出目录");
  EXPECT_EQ(dialogs->opened.back(), f / "later");

  // An existing file is handed over too; a relative path as typed.
  ui().file_output_dir_var.set(path_to_utf8(file));
  invoke_button(ui().tab_files, "打开输出目录");
  EXPECT_EQ(dialogs->opened.back(), file);
  // f/-dash exists and `f` is the current directory, so the existence check passes. The path
  // reaches this point without a "./"; the real opening adds that, as the next test shows.
  ui().file_output_dir_var.set("-dash");
  invoke_button(ui().tab_files, "打开输出目录");
  EXPECT_EQ(dialogs->opened.back(), "-dash");

  // The desktop cannot be started: the error box with its reason.
  dialogs->open_failure = "xdg-open: No such file or directory";
  invoke_button(ui().tab_files, "打开输出目录");
  EXPECT_EQ(dialogs->calls.back().kind, "error");
  EXPECT_EQ(dialogs->calls.back().title, "打开失败");
  EXPECT_EQ(dialogs->calls.back().text, "xdg-open: No such file or directory");

  // Opening writes no line: only the run's lines and the add's.
  for (const std::string& line : log_lines()) {
    EXPECT_TRUE(line.starts_with("[添加]") || line.starts_with("[OK]") || line.starts_with("[完成]")) << line;
  }
}

// The real seam runs xdg-open itself: a stand-in on PATH records its words.
TEST_F(OutputDirTest, RealOpenRunsXdgOpenWithThePathAsItsOneArgument) {
#ifdef _WIN32
  GTEST_SKIP() << "xdg-open is the POSIX desktop's opener; tests/windows runs the shell's (ShellExecuteW)";
#else
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  const fs::path bin = f / "bin";
  const fs::path record = f / "record";
  write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"$RECORD\"\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (path_to_utf8(bin) + ":" + saved_path).c_str(), 1);
  ::setenv("RECORD", record.c_str(), 1);
  // A leading dash, a variable, braces, a semicolon, backticks and a space: evaluation by a shell
  // or by Tcl, or splitting into words, would change what is recorded.
  const std::string hostile = "-[x] $HOME {y}; `id` 目录";
  fs::create_directories(f / u8path(hostile));
  {
    CurrentDir cwd(f);
    // A fresh window with Tk's dialogs and the real opening.
    window.reset();
    // The window and the application are built on the interpreter, so they go before it and are
    // made again after it.
    app.reset();
    // The new MainWindow is given no recording dialogs, so nothing after this point may go through
    // `dialogs`.
    dialogs = nullptr;
    interp.reset();
    Startup started = create_main_window();
    interp = std::move(started.interp);
    app = std::make_unique<MainWindow>(interp->root(), started.drops_available);
    window = std::make_unique<Window>(*interp);
    ui().file_output_dir_var.set(hostile);
    invoke_button(ui().tab_files, "打开输出目录");
    ui().file_output_dir_var.set(path_to_utf8(f / u8path(hostile)));
    invoke_button(ui().tab_files, "打开输出目录");
  }
  ::setenv("PATH", saved_path.c_str(), 1);
  ::unsetenv("RECORD");
  // Two openings, two entries of one argument each. The relative path gains "./", so its leading
  // dash cannot be taken for an option; the absolute path already starts with a slash and passes
  // unchanged.
  EXPECT_EQ(read_bytes(record), "1\n./" + hostile + "\n1\n" + path_to_utf8(f / u8path(hostile)) + "\n");
#endif
}

}  // namespace
}  // namespace prevadel::testing
