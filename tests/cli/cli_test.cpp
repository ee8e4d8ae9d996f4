// prevadel-clean run as a child process, without a shell, in scratch folders.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "support/child.h"
#include "support/line_ends.h"
#include "support/scratch.h"
#include "files/display_text.h"
#include "files/file_batch.h"
#include "platform/platform.h"
#include "cleaning/cleaning.h"
#include "files/text_reading.h"
#include "files/text_decoding.h"
#include "files/text_writing.h"

namespace prevadel {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::lines_of;
using testing::native_line_ends;
using testing::read_bytes;
using testing::run_child;
using testing::TempDir;
using testing::write_bytes;

const fs::path PROGRAM = PREVADEL_CLEAN_PATH;

// The lines of the companion's output, each ended as this platform ends lines.
std::vector<std::string> output_lines(const std::string& text) {
  // Line ends are turned back to LF before splitting, so the expected lines can be written the
  // same way for each platform.
  return lines_of(testing::from_native_line_ends(text));
}

// Relative names in args are looked up from cwd, so tests that touch files pass their scratch
// folder. Without input, the child finds its standard input empty.
ChildResult clean(const std::vector<std::string>& args, std::string_view input = {},
                  const std::optional<fs::path>& cwd = {}) {
  return run_child(PROGRAM, args, input, cwd);
}

// What the pipeline makes of a file's bytes with `options`.
std::string pipeline(std::string_view bytes, const CleaningOptions& options) {
  // The expected text is computed in this process with the same functions the companion is built
  // on. A match shows that the program passes bytes and options through correctly; the tests with
  // literal expected text are the ones that pin the cleaning itself.
  return clean_text(decode_text_smart(bytes).text, options);
}

// The written encoding is fixed as utf-8, so a test that chooses another output encoding has to
// spell its line out.
std::string ok_line(const std::string& name, const std::string& enc, const std::string& out) {
  return "[OK] " + name + " (read:" + enc + ") -> " + out + " (write:utf-8)";
}

// `dir` as the companion shows it: spelled as this platform spells paths.
std::string summary_line(int ok, int fail, const std::string& dir) {
  return "[完成] 成功 " + std::to_string(ok) + " 个，失败 " + std::to_string(fail) + " 个。输出目录：" +
         path_to_utf8(path_from_utf8(dir));
}

// Spelled out here and not taken from NOTHING_FOUND_HINT, so a change to that wording makes these
// tests fail.
const std::string NOTHING_FOUND = "[提示] 未找到可处理文件（仅支持 .txt / .srt / .vtt）。";

// ---------------------------------------------------------------------------
// Command line

struct UsageCase {
  // Each string reaches the program as a word of its own, so "" is a real empty argument, as in -o
  // "" a.txt.
  std::vector<std::string> args;
  int exit_status;
  std::string stdout_has;  // "" when standard output must stay empty
  std::string stderr_has;  // "" when standard error must stay empty
};

TEST(CompanionCommandLine, HelpVersionAndUsageErrors) {
  // Order and position matter in several cases. --help followed by --bogus is still an error, so
  // the whole line is checked before help is shown, while --help wins over x.txt, a file that need
  // not exist. In -j -1 the second word is taken as the value and then refused as a number. After
  // "--" a lone "-" still means standard input, so it cannot stand beside a.txt.
  const UsageCase cases[] = {
      {{"--help"}, 0, "Usage: prevadel-clean [options]", ""},
      {{"-h"}, 0, "--output-dir=DIR", ""},
      {{"--no-break", "--help", "x.txt"}, 0, "Exit status", ""},
      {{"--version"}, 0, std::string("prevadel-clean ") + PREVADEL_VERSION + "\n", ""},
      {{"--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"-x"}, 2, "", "unknown option '-x'"},
      {{"--help", "--bogus"}, 2, "", "unknown option '--bogus'"},
      {{"--rule"}, 2, "", "--rule needs a value"},
      {{"--rule=some"}, 2, "", "invalid value 'some' for --rule (expected all|marks|brackets)"},
      {{"--mode=END"}, 2, "", "invalid value 'END' for --mode (expected common|end)"},
      {{"--mode="}, 2, "", "invalid value '' for --mode"},
      {{"--squeeze=yes"}, 2, "", "--squeeze takes no value"},
      {{"--keep-punct=1"}, 2, "", "--keep-punct takes no value"},
      {{"--version=2"}, 2, "", "--version takes no value"},
      {{"-o"}, 2, "", "-o needs a directory"},
      {{"--output-dir"}, 2, "", "--output-dir needs a directory"},
      {{"--output-dir=", "a.txt"}, 2, "", "must not be empty"},
      {{"-o", "", "a.txt"}, 2, "", "must not be empty"},
      {{"-o", "out"}, 2, "", "--output-dir applies to files"},
      {{"-o", "out", "-"}, 2, "", "--output-dir applies to files"},
      {{"a.txt", "-"}, 2, "", "'-' (standard input) cannot be combined"},
      {{"--", "-", "a.txt"}, 2, "", "'-' (standard input) cannot be combined"},
      {{"-lead.txt"}, 2, "", "unknown option '-lead.txt'"},
      {{"--help"}, 0, "--subtitles=plain|keep|text", ""},
      {{"--subtitles"}, 2, "", "--subtitles needs a value"},
      {{"--encoding"}, 2, "", "--encoding needs a value"},
      {{"--output-encoding"}, 2, "", "--output-encoding needs a value"},
      {{"--output-encoding=utf-16"}, 2, "",
       "invalid value 'utf-16' for --output-encoding (expected utf-8|utf-8-bom|gb18030|utf-16le)"},
      {{"--encoding=big-5"}, 2, "",
       "invalid value 'big-5' for --encoding (expected auto|utf-8|gb18030|big5|utf-16|shift_jis|euc-jp|euc-kr|windows-1252)"},
      {{"--subtitles=TEXT"}, 2, "", "invalid value 'TEXT' for --subtitles (expected plain|keep|text)"},
      {{"-h"}, 0, "--jobs=N", ""},
      {{"-j"}, 2, "", "-j needs a number"},
      {{"--jobs"}, 2, "", "--jobs needs a number"},
      {{"-j0", "a.txt"}, 2, "", "invalid number of jobs '0'"},
      {{"--jobs=two", "a.txt"}, 2, "", "invalid number of jobs 'two'"},
      {{"-j", "-1", "a.txt"}, 2, "", "invalid number of jobs '-1'"},
      {{"--jobs=", "a.txt"}, 2, "", "invalid number of jobs ''"},
      {{"--jobs=99999999999", "a.txt"}, 2, "", "invalid number of jobs '99999999999'"},
  };
  for (const UsageCase& c : cases) {
    // The brackets make empty arguments and blanks visible in the trace of a failing case.
    std::string shown;
    for (const std::string& a : c.args) shown += "[" + a + "] ";
    SCOPED_TRACE(shown);
    const ChildResult r = clean(c.args);
    EXPECT_EQ(r.exit_status, c.exit_status);
    // An empty expectation needs its own branch: searching for "" succeeds in any text, so find
    // alone would accept output that should not be there.
    if (c.stdout_has.empty()) {
      EXPECT_EQ(r.out, "");
    } else {
      EXPECT_NE(r.out.find(c.stdout_has), std::string::npos) << r.out;
    }
    if (c.stderr_has.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.stderr_has), std::string::npos) << r.err;
      // Beyond naming the mistake, each usage error must point the reader to --help.
      EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
    }
  }
}

// ---------------------------------------------------------------------------
// Standard input to standard output

struct FilterCase {
  // Raw bytes in whatever encoding the case wants; expected is written with LF and converted to
  // the platform's line ends when compared.
  std::string input;
  std::vector<std::string> args;
  std::string expected;
};

TEST(CompanionFilter, CleansStandardInputWithTheOptionsGiven) {
  // Holds one bracket with words and one with a time, to tell the rules apart: marks removes
  // [...1.7s] and leaves [music]. Taking out the time mark brings the blanks on its two sides
  // together, hence two blanks in "Hello  world" with --no-squeeze and one without it.
  const std::string spans = "[music] Hello [...1.7s] world";
  // Has commas and sentence ends, both full-width and ASCII, and a tail without any mark. With
  // --mode=end the commas no longer break and stay in the text, so the result has three lines; the
  // default breaks at commas too and gives five.
  const std::string mixed = "你好，世界。Hi, there! OK";
  // Where options contradict each other the last one counts: --keep-punct --remove-punct
  // --mode=end --mode=common gives the same as no options. The same holds for --rule=brackets
  // --rule=all, and the result also shows that all leaves 【音乐】 in place while brackets removes it.
  // With --keep-numbers the point in 3.5 and the colon in 10:30 are no breaks.
  const FilterCase cases[] = {
      {"[music] Hello, world.", {}, "Hello\nworld\n"},
      {"[music] Hello, world.", {"-"}, "Hello\nworld\n"},
      {"[music] Hello, world.", {"--", "-"}, "Hello\nworld\n"},
      {spans, {"--no-squeeze", "--no-break"}, "Hello  world\n"},
      {spans, {"--rule=marks", "--no-squeeze", "--no-break"}, "[music] Hello  world\n"},
      {spans, {"--no-break"}, "Hello world\n"},
      {spans, {"--rule=marks", "--no-break", "--rule=marks"}, "[music] Hello world\n"},
      {mixed, {}, "你好\n世界\nHi\nthere\nOK\n"},
      {mixed, {"--keep-punct"}, "你好，\n世界。\nHi,\nthere!\nOK\n"},
      {mixed, {"--mode=end"}, "你好，世界\nHi, there\nOK\n"},
      {mixed, {"--mode=end", "--keep-punct"}, "你好，世界。\nHi, there!\nOK\n"},
      {mixed, {"--keep-punct", "--remove-punct", "--mode=end", "--mode=common"}, "你好\n世界\nHi\nthere\nOK\n"},
      {"第一行\n\n\n第二行", {}, "第一行\n第二行\n"},
      {"第一行\n\n\n第二行", {"--no-break"}, "第一行\n\n\n第二行\n"},
      {"第一行\n\n\n第二行", {"--no-break", "--break"}, "第一行\n第二行\n"},
      {"a  \tb", {"--no-break", "--no-squeeze"}, "a  \tb\n"},
      {"a  \tb", {"--no-break", "--squeeze"}, "a b\n"},
      {"【音乐】好（笑）[x] (a)", {"--rule=brackets"}, "好\n"},
      {"【音乐】好 [x]", {"--rule=brackets", "--rule=all"}, "【音乐】好\n"},
      {"3.5 元，10:30。", {"--keep-numbers"}, "3.5 元\n10:30\n"},
      {"3.5 元，10:30。", {"--keep-numbers", "--no-break"}, "3.5 元，10:30。\n"},
      // Any of the four encodings in, UTF-8 with LF out.
      {"\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3", {}, "你好\n世界\n"},
      {"\xEF\xBB\xBF" "a.\r\nb\rc", {"--keep-punct"}, "a.\nb\nc\n"},
      {"Emoji 😀 [x] ok", {"--no-break"}, "Emoji 😀 ok\n"},
      {"", {}, ""},
      {"[only] [spans]", {}, ""},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.input);
    const ChildResult r = clean(c.args, c.input);
    // Input that cleans down to nothing, such as "[only] [spans]", is a success with empty output
    // and no message.
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, native_line_ends(c.expected));
    EXPECT_EQ(r.err, "");
  }
}

// Standard input is taken for WebVTT or SRT by its content.
TEST(CompanionFilter, SubtitlesDetectedFromStandardInput) {
  // The numbering starts at 4 and the second cue holds nothing but a bracket. With
  // --subtitles=keep the expected output has a single cue numbered 1: a cue left without text is
  // dropped and the rest are counted afresh.
  const std::string srt = "4\r\n00:00:01,000 --> 00:00:02,000\r\n<i>Hi, you.</i>\r\n\r\n5\r\n"
                          "00:00:02,000 --> 00:00:03,000\r\n[music]\r\n";
  // With keep and no breaking this must come back byte for byte, voice tag and &amp; included.
  // With text the tag goes and the entity is decoded, giving "Tom & Jerry".
  const std::string vtt = "WEBVTT\n\n00:01.000 --> 00:02.000\n<v Bob>Tom &amp; Jerry\n";
  // The first two cases expect the same text, so plain is what applies when no --subtitles is
  // given. In the last case nothing looks like a subtitle file, and keep then cleans the input as
  // ordinary text.
  const FilterCase cases[] = {
      {srt, {}, pipeline(srt, {})},
      {srt, {"--subtitles=plain"}, pipeline(srt, {})},
      {srt, {"--subtitles=keep"}, "1\n00:00:01,000 --> 00:00:02,000\n<i>Hi\nyou\n"},
      {srt, {"--subtitles=text", "--keep-punct"}, "Hi,\nyou.\n"},
      {vtt, {"--subtitles=keep", "--no-break"}, vtt},
      {vtt, {"--subtitles=text", "--no-break"}, "Tom & Jerry\n"},
      {"a,  b\n\nc\n", {"--subtitles=keep"}, "a\nb\nc\n"},
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.input);
    const ChildResult r = clean(c.args, c.input);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.out, native_line_ends(c.expected));
    EXPECT_EQ(r.err, "");
  }
}

// Files take the rules of their extension; a transcript is <stem>_clean.txt.
TEST(CompanionBatch, SubtitlesByExtension) {
  TempDir dir;
  write_bytes(dir / "ep1.srt", "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
  // The upper-case extension checks that file types are recognized whatever the case. The
  // transcript still ends in a lower-case .txt.
  write_bytes(dir / "ep2.VTT", "WEBVTT\n\n00:01.000 --> 00:02.000\nA &lt; B\n");
  const ChildResult r = clean({"--subtitles=text", "--no-break", "ep1.srt", "ep2.VTT"}, {}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // Without -o the outputs go to the folder of the first file, which the summary shows as a
  // resolved path; hence real_path here.
  EXPECT_EQ(output_lines(r.out), (std::vector<std::string>{ok_line("ep1.srt", "utf-8-sig", "ep1_clean.txt"),
                                                       ok_line("ep2.VTT", "utf-8-sig", "ep2_clean.txt"),
                                                       summary_line(2, 0, path_to_utf8(real_path(dir.path())))}));
  EXPECT_EQ(read_bytes(dir / "ep1_clean.txt"), native_line_ends("Hi\n"));
  EXPECT_EQ(read_bytes(dir / "ep2_clean.txt"), native_line_ends("A < B\n"));
}

TEST(CompanionFilter, LargeInputThroughPipesEqualsThePipeline) {
  std::string input;
  // The loop runs until the text passes 3,000,000 bytes, far more than a pipe usually holds, so
  // both directions take many partial reads and writes. The running number makes each block
  // differ, so a lost, doubled or swapped piece changes the output.
  for (int i = 0; input.size() < 3'000'000; ++i) {
    input += std::to_string(i) + "\n00:00:01,000 --> 00:00:02,500\n[music] 你好，世界。Hello,  there! [...1.7s]\n\n";
  }
  const ChildResult r = clean({}, input);
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.out, native_line_ends(pipeline(input, CleaningOptions{})));
}

// A large file given as standard input is read in pieces, not through a
// pipe's stream: the same output, the same encodings tried, the same failure.
TEST(CompanionFilter, LargeFileAsStandardInputEqualsThePipeline) {
  // Both texts grow in the same loop, which stops when utf8 passes 5 MiB (5,242,880 bytes). The
  // ASCII one lacks the Chinese words and ends up somewhat smaller.
  std::string utf8, ascii;
  for (int i = 0; utf8.size() < (std::size_t{5} << 20); ++i) {
    utf8 += std::to_string(i) + "\r\n00:00:01,000 --> 00:00:02,500\r\n[music] 你好，世界。Hello,  there! [...1.7s]\r\n\r\n";
    ascii += std::to_string(i) + "\r\n00:00:01,000 --> 00:00:02,500\r\n[music] Hello,  there! [...1.7s]\r\n\r\n";
  }
  // ASCII is GB 18030 too: only the last line tells.
  const std::string late_gb18030 = ascii + "\xD6\xD0\xCE\xC4\r\n";
  // The invalid bytes come at the very end, so the failure is found only after megabytes of good
  // text have been read. Output and message must still be those of the piped run.
  const std::string undecodable = utf8 + "\x80\xFF";
  TempDir dir;
  // Pointers keep the list from copying texts of several megabytes.
  for (const std::string* input : std::vector<const std::string*>{&utf8, &late_gb18030, &undecodable}) {
    const fs::path file = dir / "input.srt";
    write_bytes(file, *input);
    testing::ChildOptions options;
    // The child gets the file itself as its standard input, so this run and the piped one below
    // differ only in what kind of input they read from.
    options.input_file = file;
    testing::ChildProcess child(PROGRAM, {}, options);
    // Must come before the results are looked at: there is no exit status until the child has
    // ended.
    child.wait();
    const ChildResult piped = clean({}, *input);
    EXPECT_EQ(child.exit_status(), piped.exit_status);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of text.
    EXPECT_TRUE(child.out() == piped.out) << "output differs from the piped run's";
    EXPECT_EQ(child.err(), piped.err);
  }
  // The loop only shows that the two ways of reading agree. This check ties one of them to the
  // pipeline, so both being wrong in the same way would be noticed.
  ChildResult piped = clean({}, utf8);
  EXPECT_TRUE(piped.out == native_line_ends(pipeline(utf8, CleaningOptions{})));
}

TEST(CompanionFilter, UndecodableInputFailsWithTheReason) {
  // The literal is split after \xFF because a hexadecimal escape takes in as many hex digits as
  // follow, and the letter b would become part of it.
  const ChildResult r = clean({}, "a\xFF" "b");
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.out, "");
  std::string reason;
  try {
    decode_text_smart("a\xFF" "b");
  } catch (const TextFileError& e) {
    reason = e.what();
  }
  // If decoding did not throw, the reason would be empty and the comparison below would expect a
  // message without one; the test stops here instead.
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(r.err, "prevadel-clean: standard input: " + reason + "\n");
}

// ---------------------------------------------------------------------------
// Batch runs

struct SourceFile {
  std::string name;
  std::string bytes;
  // The name expected in the log line. It is not passed to the program, which has to detect the
  // encoding.
  std::string encoding;
};

// Built on the first call and shared by reference afterwards. The first text has a byte order mark
// and the third has none, yet both are logged as utf-8-sig, so that name does not tell whether a
// mark was present. The second is GB 18030, with a bracket whose words are encoded too.
const std::vector<SourceFile>& sample_sources() {
  static const std::vector<SourceFile> sources = {
      {"a.txt", "\xEF\xBB\xBF[music] Hello, world.\r\nSecond [...1.7s] line!\r\n", "utf-8-sig"},
      {"b.srt",
       "1\r\n00:00:01,000 --> 00:00:02,500\r\n\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3\r\n\r\n"
       "2\r\n00:00:03,000 --> 00:00:04,000\r\n[\xD2\xF4\xC0\xD6] OK.\r\n",
       "gb18030"},
      {"c.VTT", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n[...0.5s] 第一句。  第二句！\n", "utf-8-sig"},
  };
  return sources;
}

TEST(CompanionBatch, OutputsEqualThePipelineAndLinesMatchTheWindowsLog) {
  struct Case {
    // The same choice is written twice, as command-line words for the program and as a struct for
    // the pipeline. The two must be kept in step, or the files will differ for a reason that lies
    // in the test.
    std::vector<std::string> options;
    CleaningOptions expected_options;
  };
  // The counterpart of --rule=marks --mode=end --keep-punct --no-squeeze, one field for each
  // option.
  CleaningOptions marks_end_kept;
  marks_end_kept.rule = BracketRule::time_marks;
  marks_end_kept.break_marks = BreakMarks::sentence_end;
  marks_end_kept.remove_break_marks = false;
  marks_end_kept.squeeze_blanks = false;
  CleaningOptions no_break;
  no_break.break_lines = false;
  const Case cases[] = {
      {{}, CleaningOptions{}},
      {{"--rule=marks", "--mode=end", "--keep-punct", "--no-squeeze"}, marks_end_kept},
      {{"--no-break"}, no_break},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = c.options;
    // None of the three levels exists in the fresh scratch folder, so the program has to create
    // them all.
    args.insert(args.end(), {"-o", "out/deep/er"});
    std::vector<std::string> expected_lines;
    for (const SourceFile& s : sample_sources()) {
      write_bytes(dir / "in" / s.name, s.bytes);
      args.push_back("in/" + s.name);
      // Sources are passed as in/<name>, but the log line shows the bare file name. The lines are
      // collected in argument order, which is the order they must be printed in.
      expected_lines.push_back(ok_line(s.name, s.encoding, path_to_utf8(output_file_name(s.name))));
    }
    // The output folder is shown as it was given, relative and not resolved.
    expected_lines.push_back(summary_line(3, 0, "out/deep/er"));

    const ChildResult r = clean(args, {}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(output_lines(r.out), expected_lines);
    EXPECT_EQ(r.err, "");
    for (const SourceFile& s : sample_sources()) {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(read_bytes(dir / "out/deep/er" / output_file_name(s.name)),
                native_line_ends(pipeline(s.bytes, c.expected_options)));
    }
  }
}

TEST(CompanionBatch, OutputDirectoryForms) {
  struct Case {
    std::vector<std::string> args;  // the file "x.txt" follows
    // Kept apart from dir_shown because of "o6/": the folder made is o6, while the summary repeats
    // the slash as typed. The other cases cover the name attached to the option, after "=", and as
    // a separate word, a repeated option where the last one counts, and "-dash", which is taken as
    // the value of -o although it begins like an option.
    std::string dir_created;        // relative to the scratch folder
    std::string dir_shown;
  };
  const Case cases[] = {
      {{"-o", "o1"}, "o1", "o1"},
      {{"-oo2"}, "o2", "o2"},
      {{"--output-dir=o3/sub"}, "o3/sub", "o3/sub"},
      {{"--output-dir", "o4"}, "o4", "o4"},
      {{"-o", "first", "-o", "o5"}, "o5", "o5"},
      {{"-o", "o6/"}, "o6", "o6/"},
      {{"-o", "-dash"}, "-dash", "-dash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir_shown);
    // A new folder for each case, so no case can pass on an output left by the one before.
    TempDir dir;
    write_bytes(dir / "x.txt", "x");
    std::vector<std::string> args = c.args;
    args.push_back("x.txt");
    const ChildResult r = clean(args, {}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(output_lines(r.out), (std::vector<std::string>{ok_line("x.txt", "utf-8-sig", "x_clean.txt"),
                                                          summary_line(1, 0, c.dir_shown)}));
    EXPECT_EQ(read_bytes(dir / c.dir_created / "x_clean.txt"), native_line_ends("x\n"));
  }
}

// Within one run no output replaces another output or a listed file: the
// later file is refused with a reason naming the clash, for any number of jobs.
TEST(CompanionBatch, DefaultOutputIsTheFirstFilesFolderAndClashingNamesAreRefused) {
  TempDir dir;
  write_bytes(dir / "a/x.txt", "from a");
  write_bytes(dir / "b/x.txt", "from b");
  write_bytes(dir / "b/y.txt", "y");
  // Resolved because both the refusal and the summary are expected to show the full path.
  const fs::path first_folder = real_path(dir / "a");
  // The second round finds the outputs of the first in folder a and must replace them; only
  // clashes within one run are refused.
  for (const char* jobs : {"-j1", "--jobs=4"}) {
    SCOPED_TRACE(jobs);
    const ChildResult r = clean({jobs, "a/x.txt", "b/x.txt", "b/y.txt"}, {}, dir.path());
    // One refused file is enough for status 1, although the other two were written.
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(output_lines(r.out),
              (std::vector<std::string>{ok_line("x.txt", "utf-8-sig", "x_clean.txt"),
                                        "[FAIL] x.txt -> 输出文件名 x_clean.txt 与本次运行中的 " +
                                            path_to_utf8(first_folder / "x.txt") + " 相同，未写入",
                                        ok_line("y.txt", "utf-8-sig", "y_clean.txt"),
                                        summary_line(2, 1, path_to_utf8(first_folder))}));
    EXPECT_EQ(read_bytes(dir / "a/x_clean.txt"), native_line_ends("from a\n"));
    // The source y.txt is in folder b. Its output still goes to a, because the default folder is
    // chosen once, from the first file, for the whole run.
    EXPECT_EQ(read_bytes(dir / "a/y_clean.txt"), native_line_ends("y\n"));
    EXPECT_FALSE(fs::exists(dir / "b/x_clean.txt"));
  }
}

TEST(CompanionBatch, AnOutputNamedLikeAListedFileIsRefused) {
  TempDir dir;
  write_bytes(dir / "x.txt", "[a] new, text");
  write_bytes(dir / "x_clean.txt", "old");
  // The file refused comes before the one it clashes with, so the listed sources have to be known
  // before the first output is written.
  const ChildResult r = clean({"x.txt", "x_clean.txt"}, {}, dir.path());
  EXPECT_EQ(r.exit_status, 1) << r.err;
  EXPECT_EQ(output_lines(r.out), (std::vector<std::string>{"[FAIL] x.txt -> 输出文件 x_clean.txt 是本次运行的源文件，未写入",
                                                        ok_line("x_clean.txt", "utf-8-sig", "x_clean_clean.txt"),
                                                        summary_line(1, 1, path_to_utf8(real_path(dir.path())))}));
  // Still without a final line end, so the file was not rewritten. Its own output, checked next,
  // has gained one.
  EXPECT_EQ(read_bytes(dir / "x_clean.txt"), "old");
  EXPECT_EQ(read_bytes(dir / "x_clean_clean.txt"), native_line_ends("old\n"));
}

// Each file is read in the encoding found for it, a doubtful one followed by
// its hint; --encoding reads every file in the one chosen, and a file that
// does not decode in it fails naming it.
TEST(CompanionBatch, EncodingsAreNamedAndChosen) {
  // The location is given at compile time. The samples are copied into the scratch folder, where
  // they can be passed by name.
  const fs::path fixtures = PREVADEL_ENCODING_FIXTURES;
  TempDir dir;
  for (const char* name : {"big5_zh-TW_short.txt", "big5-hkscs_yue-HK_short.txt", "gb18030_zh-CN_short.txt"}) {
    fs::copy_file(fixtures / name, dir / name);
  }
  const std::vector<std::string> files = {"big5_zh-TW_short.txt", "big5-hkscs_yue-HK_short.txt",
                                          "gb18030_zh-CN_short.txt"};
  std::vector<std::string> args = {"-o", "out"};
  args.insert(args.end(), files.begin(), files.end());
  // Three files give five lines: the doubtful one is followed by a hint, and the summary comes
  // last. A hint is no failure, so the status stays 0.
  const ChildResult detected = clean(args, {}, dir.path());
  EXPECT_EQ(detected.exit_status, 0) << detected.err;
  EXPECT_EQ(output_lines(detected.out),
            (std::vector<std::string>{
                ok_line("big5_zh-TW_short.txt", "big5", "big5_zh-TW_short_clean.txt"),
                ok_line("big5-hkscs_yue-HK_short.txt", "big5-hkscs", "big5-hkscs_yue-HK_short_clean.txt"),
                "[提示] big5-hkscs_yue-HK_short.txt：编码可能识别有误（big5-hkscs），请在预览中核对或指定编码",
                ok_line("gb18030_zh-CN_short.txt", "gb18030", "gb18030_zh-CN_short_clean.txt"),
                summary_line(3, 0, "out"),
            }));
  for (const std::string& name : files) {
    // Takes off the four characters of ".txt", the extension of all three names.
    const std::string stem = name.substr(0, name.size() - 4);
    EXPECT_EQ(read_bytes(dir / "out" / (stem + "_clean.txt")),
              native_line_ends(pipeline(read_bytes(dir / name), CleaningOptions{})));
  }

  // Put in front of the arguments of the first run, so the same files go to the same folder and
  // only the encoding differs.
  args.insert(args.begin(), "--encoding=utf-8");
  const ChildResult chosen = clean(args, {}, dir.path());
  EXPECT_EQ(chosen.exit_status, 1);
  const std::vector<std::string> lines = output_lines(chosen.out);
  // Three failures and the summary, with no hints. An assertion, since the loop below indexes the
  // first three lines.
  ASSERT_EQ(lines.size(), 4u) << chosen.out;
  for (std::size_t i = 0; i < 3; ++i) {
    // Only the beginning is compared: the message goes on with the position of the bad byte, which
    // depends on the sample.
    EXPECT_TRUE(lines[i].starts_with("[FAIL] " + files[i] + " -> 无法按 UTF-8 解码：第 ")) << lines[i];
  }
}

TEST(CompanionFilter, StandardInputInAChosenOrDetectedEncoding) {
  const std::string big5 = read_bytes(fs::path(PREVADEL_ENCODING_FIXTURES) / "big5_zh-TW_coreutils.srt");
  struct Case {
    std::vector<std::string> args;
    std::string input;
    EncodingChoice choice;
  };
  // The UTF-16 texts contain zero bytes, so their lengths are given; built from a plain literal
  // the string would end at the first zero. The 14 bytes are the mark FE FF and six big-endian
  // characters, "[x]a.b". The 6 bytes are "a,b" in little-endian order without a mark.
  const Case cases[] = {
      {{}, big5, EncodingChoice::detect},
      {{"--encoding=big5"}, big5, EncodingChoice::big5},
      {{"--encoding=utf-16"}, std::string("\xFE\xFF\0[\0x\0]\0a\0.\0b", 14), EncodingChoice::utf16},
      {{"--encoding=utf-16", "--subtitles=keep"}, std::string("a\0,\0b\0", 6), EncodingChoice::utf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const ChildResult r = clean(c.args, c.input);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // The comparison uses default cleaning options even for the case with --subtitles=keep, which
    // changes nothing here because that text holds no subtitles.
    EXPECT_EQ(r.out, native_line_ends(clean_text(decode_text_smart(c.input, c.choice).text, CleaningOptions{})));
  }
  // These two bytes are a valid character in GB 18030, so detection could accept them. A chosen
  // encoding must not fall back to another. The message counts bytes from 1, which makes 0xD6 byte
  // 1.
  const ChildResult wrong = clean({"--encoding=utf-8"}, "\xD6\xD0");
  EXPECT_EQ(wrong.exit_status, 1);
  EXPECT_EQ(wrong.out, "");
  EXPECT_EQ(wrong.err, "prevadel-clean: standard input: 无法按 UTF-8 解码：第 1 字节 0xD6 无效\n");
}

// --output-encoding writes the files and standard output in the encoding
// chosen, the line naming it; the default stays UTF-8 without a mark.
TEST(CompanionBatch, OutputEncodingsAreWrittenAndNamed) {
  TempDir dir;
  // The last two characters lie beyond U+FFFF, so they need a surrogate pair in UTF-16 and four
  // bytes in GB 18030 and in UTF-8.
  const std::string input = "第一句，中文。😀 𠀀\n";
  write_bytes(dir / "a.txt", input);
  const std::string cleaned = native_line_ends(pipeline(input, CleaningOptions{}));
  std::string gb, utf16;
  append_encoded(pipeline(input, CleaningOptions{}), OutputEncoding::gb18030, true, gb);
  append_encoded(pipeline(input, CleaningOptions{}), OutputEncoding::utf16le, true, utf16);
  const struct {
    // word is the value given to the option and logged is the name in the log line. They differ
    // for utf-8-bom, which is logged as utf-8-sig.
    std::string word, logged, bytes;
  } cases[] = {
      {"utf-8", "utf-8", cleaned},
      {"utf-8-bom", "utf-8-sig", "\xEF\xBB\xBF" + cleaned},
      {"gb18030", "gb18030", gb},
      {"utf-16le", "utf-16le", utf16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    // Each round writes to the same folder, so from the second on, the output of the previous
    // encoding has to be replaced.
    const ChildResult r = clean({"--output-encoding=" + c.word, "-o", "out", "a.txt"}, {}, dir.path());
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Guards the index below, as taking the first element of an empty vector is undefined.
    ASSERT_FALSE(output_lines(r.out).empty());
    EXPECT_EQ(output_lines(r.out)[0], "[OK] a.txt (read:utf-8-sig) -> a_clean.txt (write:" + c.logged + ")");
    EXPECT_EQ(read_bytes(dir / "out/a_clean.txt"), c.bytes);
    const ChildResult filter = clean({"--output-encoding=" + c.word}, input);
    EXPECT_EQ(filter.exit_status, 0) << filter.err;
    // Standard output must carry the same bytes as the file, including the mark that utf-8-bom
    // puts in front.
    EXPECT_EQ(filter.out, c.bytes);
  }
  EXPECT_EQ(clean({"--output-encoding=utf-16le"}, "").out, "\xFF\xFE");  // an empty output is its mark
}

TEST(CompanionBatch, AFailedFileIsReportedAndTheRunGoesOn) {
  TempDir dir;
  // Names begin with their position in the run, so each log line can be matched to its source at a
  // glance. Files 2 and 4 are the ones that fail, each between files that succeed.
  write_bytes(dir / "1.txt", "one.");
  write_bytes(dir / "2 bad.txt", "a\xFF" "b");
  write_bytes(dir / "3.srt", "three");
  write_bytes(dir / "4 taken.txt", "four");
  fs::create_directories(dir / "out/4 taken_clean.txt");  // a folder where the output goes
  write_bytes(dir / "5.vtt", "five");

  std::string reason;
  try {
    // Reads the file in this process to get the reason the log line should repeat. If nothing is
    // thrown, the assertion below ends the test.
    read_text_smart(dir / "2 bad.txt");
  } catch (const TextFileError& e) {
    reason = e.what();
  }
  ASSERT_FALSE(reason.empty());

  const ChildResult r = clean({"-o", "out", "1.txt", "2 bad.txt", "3.srt", "4 taken.txt", "5.vtt"}, {}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  const std::vector<std::string> lines = output_lines(r.out);
  // Five files and the summary. An assertion, because the lines are indexed one by one afterwards.
  ASSERT_EQ(lines.size(), 6u) << r.out;
  EXPECT_EQ(lines[0], ok_line("1.txt", "utf-8-sig", "1_clean.txt"));
  EXPECT_EQ(lines[1], "[FAIL] 2 bad.txt -> " + reason);
  EXPECT_EQ(lines[2], ok_line("3.srt", "utf-8-sig", "3_clean.srt"));
  // rfind with position 0 is a test for a prefix. The reason that follows depends on the system,
  // so the next check only asks that there is one.
  EXPECT_EQ(lines[3].rfind("[FAIL] 4 taken.txt -> ", 0), 0u) << lines[3];
  EXPECT_GT(lines[3].size(), std::string("[FAIL] 4 taken.txt -> ").size());
  EXPECT_EQ(lines[4], ok_line("5.vtt", "utf-8-sig", "5_clean.vtt"));
  EXPECT_EQ(lines[5], summary_line(3, 2, "out"));
  // Failures of single files belong to the log on standard output; standard error stays empty.
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(dir / "out/2 bad_clean.txt"));
  // The folder in the way must be left as it was, neither removed nor replaced by a file.
  EXPECT_TRUE(fs::is_directory(dir / "out/4 taken_clean.txt"));
  EXPECT_EQ(read_bytes(dir / "out/5_clean.vtt"), native_line_ends("five\n"));
}

TEST(CompanionBatch, UnreadableFileFails) {
#ifdef _WIN32
  GTEST_SKIP() << "no owner read bit on Windows: permissions() sets only the read-only attribute";
#else
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: every file may be read";
  TempDir dir;
  write_bytes(dir / "locked.txt", "x");
  write_bytes(dir / "open.txt", "y");
  // Takes reading away from the owner too. The scratch folder can still be removed afterwards,
  // because deleting a file needs write permission on its folder and not on the file.
  fs::permissions(dir / "locked.txt", fs::perms::none);
  const ChildResult r = clean({"locked.txt", "open.txt"}, {}, dir.path());
  EXPECT_EQ(r.exit_status, 1);
  const std::vector<std::string> lines = output_lines(r.out);
  ASSERT_EQ(lines.size(), 3u);
  // The reason is left open, since its wording depends on the system.
  EXPECT_EQ(lines[0].rfind("[FAIL] locked.txt -> ", 0), 0u);
  EXPECT_EQ(lines[1], ok_line("open.txt", "utf-8-sig", "open_clean.txt"));
#endif
}

TEST(CompanionBatch, OutputDirectoryThatCannotBeCreatedStopsBeforeAnyFile) {
  TempDir dir;
  write_bytes(dir / "x.txt", "x");
  write_bytes(dir / "a file", "not a folder");
  // Two ways for creation to fail: the name belongs to a file, or a part of the path above it
  // does.
  for (const std::string out : {"a file", "a file/below"}) {
    SCOPED_TRACE(out);
    const ChildResult r = clean({"-o", out, "x.txt"}, {}, dir.path());
    // Status 1 and not 2, since the command line itself is well formed. With no file started there
    // is no log and no summary either.
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("prevadel-clean: 输出目录错误: " + path_to_utf8(path_from_utf8(out)) + ": ", 0), 0u) << r.err;
    EXPECT_EQ(read_bytes(dir / "a file"), "not a folder");
    // A folder that cannot be made must not send the output to the default place beside the
    // source.
    EXPECT_FALSE(fs::exists(dir / "x_clean.txt"));
  }
}

TEST(CompanionBatch, FoldersAreSearchedByExtensionAndPathsDeduplicated) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: the C++ library cannot make them on Windows, where they also need a privilege";
#else
  TempDir dir;
  write_bytes(dir / "f/z.txt", "z");
  write_bytes(dir / "f/x.srt", "x");
  write_bytes(dir / "f/sub/y.txt", "y");
  write_bytes(dir / "f/sub/w.vtt", "w");
  write_bytes(dir / "f/sub/NOTES.TXT", "not found by the search outside Windows");
  write_bytes(dir / "f/sub/skip.doc", "d");
  fs::create_symlink("f/z.txt", dir / "link.txt");

  // y.txt given first keeps its place; the search, the second mention, a
  // "./" spelling and a link to z.txt add nothing twice.
  const ChildResult r = clean({"-o", "out", "f/sub/y.txt", "f", "f/sub/../sub/y.txt", "./f/z.txt", "link.txt"}, {},
                              dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  std::vector<std::string> expected = {ok_line("y.txt", "utf-8-sig", "y_clean.txt")};
  // Where file names ignore case, the search for .txt finds this file as well, and the summary
  // counts 5 instead of 4. Its output keeps the extension as spelled.
  if (FILE_NAMES_IGNORE_CASE) expected.push_back(ok_line("NOTES.TXT", "utf-8-sig", "NOTES_clean.TXT"));
  // The files the search adds follow extension by extension: .txt, .srt, .vtt. y.txt is missing
  // among them because it was already taken as the first argument.
  expected.insert(expected.end(), {ok_line("z.txt", "utf-8-sig", "z_clean.txt"),
                                   ok_line("x.srt", "utf-8-sig", "x_clean.srt"),
                                   ok_line("w.vtt", "utf-8-sig", "w_clean.vtt"),
                                   summary_line(FILE_NAMES_IGNORE_CASE ? 5 : 4, 0, "out")});
  EXPECT_EQ(output_lines(r.out), expected);
  EXPECT_EQ(r.err, "");
#endif
}

TEST(CompanionBatch, MissingAndUnsupportedArgumentsArePassedOverWithANoteAndFailTheRun) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: the C++ library cannot make them on Windows, where they also need a privilege";
#else
  TempDir dir;
  write_bytes(dir / "a.txt", "a");
  write_bytes(dir / "notes.doc", "d");
  // For std::filesystem a name that starts with its only dot has no extension, so this counts as
  // unsupported and not as a text file.
  write_bytes(dir / ".txt", "no extension when named directly");
  fs::create_directories(dir / "empty");
  fs::create_symlink("missing.txt", dir / "dangling.txt");

  const ChildResult some = clean({"missing.txt", "notes.doc", "a.txt", ".txt", "dangling.txt"}, {}, dir.path());
  EXPECT_EQ(some.exit_status, 1) << "as cp and cat, once the other files are cleaned";
  // Skipped arguments do not enter the summary: it shows 1 cleaned and 0 failed, although the
  // status is 1.
  EXPECT_EQ(output_lines(some.out), (std::vector<std::string>{ok_line("a.txt", "utf-8-sig", "a_clean.txt"),
                                                           summary_line(1, 0, path_to_utf8(real_path(dir.path())))}));
  // The notes go to standard error in argument order, which keeps the log on standard output free
  // of them.
  EXPECT_EQ(output_lines(some.err), (std::vector<std::string>{
                                    "prevadel-clean: skipped 'missing.txt': no such file or folder",
                                    "prevadel-clean: skipped 'notes.doc': not a .txt, .srt or .vtt file",
                                    "prevadel-clean: skipped '.txt': not a .txt, .srt or .vtt file",
                                    "prevadel-clean: skipped 'dangling.txt': no such file or folder",
                                }));

  // Nothing at all: the file list's hint, status 1, no output folder made.
  const ChildResult none = clean({"-o", "out", "missing.txt", "notes.doc", "empty"}, {}, dir.path());
  EXPECT_EQ(none.exit_status, 1);
  EXPECT_EQ(none.out, NOTHING_FOUND + "\n");
  EXPECT_FALSE(fs::exists(dir / "out"));
#endif
}

#ifndef _WIN32
// Runs the companion in `cwd` with standard error on a pseudo-terminal and
// standard output into `out_file`; returns its exit status and all that the
// terminal received.
std::pair<int, std::string> clean_on_terminal(const std::vector<std::string>& args, const fs::path& cwd,
                                              const fs::path& out_file) {
  int master = -1, slave = -1;
  // The test keeps the master end and the child gets the slave end as its standard error, which
  // makes that stream a terminal for the child.
  if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    throw std::system_error(errno, std::generic_category(), "openpty");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Named strings, because the C calls take pointers into them; program has to live until
  // posix_spawn has returned, as argv points to it.
  const std::string out_text = out_file.string(), cwd_text = cwd.string(), program = PROGRAM.string();
  // The child carries out the actions in the order they are added. Opening this file comes before
  // the change of folder, so a relative out_file would be taken from the folder the test runs in.
  posix_spawn_file_actions_addopen(&actions, 1, out_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Has to precede the closing of slave: the copy on descriptor 2 is the one the child goes on
  // using.
  posix_spawn_file_actions_adddup2(&actions, slave, 2);
  posix_spawn_file_actions_addclose(&actions, master);
  posix_spawn_file_actions_addclose(&actions, slave);
  posix_spawn_file_actions_addchdir_np(&actions, cwd_text.c_str());
  // argv needs pointers to writable characters and args is const, so the words are copied. The
  // vector must not change once its pointers have been taken, and a null pointer has to end the
  // list.
  std::vector<std::string> words = args;
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawn_error = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(slave);
  // The slave end held by this process is closed by now. While it stayed open, the terminal would
  // still have a user after the child's exit and the loop below would wait for ever.
  std::string terminal;
  if (spawn_error == 0) {
    char buffer[4096];
    // The terminal is read to the end before waiting for the child. In the other order, a child
    // that fills the terminal's buffer would block on writing and never exit.
    for (;;) {
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        terminal.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        // A read interrupted by a signal has lost nothing and is tried again.
        continue;
      } else {
        break;  // EIO once the child has closed the terminal
      }
    }
  }
  ::close(master);
  // Thrown only here so that both descriptors are closed first, even when nothing was started.
  if (spawn_error != 0) throw std::system_error(spawn_error, std::generic_category(), "posix_spawn");
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as -1, which no normal exit
  // gives.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, terminal};
}

TEST(CompanionBatch, ProgressLineOnlyWhenStandardErrorIsATerminal) {
  TempDir dir;
  write_bytes(dir / "in/a.txt", "a");
  write_bytes(dir / "in/b.srt", "b");
  // With one job the order is fixed. The number counts finished files, so each file is shown
  // twice: a.txt at 0 when it starts and at 1 when it is done, then b.srt at 1 and at 2.
  const auto [status, terminal] = clean_on_terminal({"-j1", "-o", "out", "in"}, dir.path(), dir / "log.txt");
  EXPECT_EQ(status, 0);
  for (const char* shown : {"[0/2] a.txt", "[1/2] a.txt", "[1/2] b.srt", "[2/2] b.srt"}) {
    EXPECT_NE(terminal.find(shown), std::string::npos) << shown << " in " << terminal;
  }
  // Carriage return followed by the escape sequence that erases to the end of the line, so nothing
  // of the progress line stays on the screen.
  EXPECT_TRUE(terminal.ends_with("\r\x1b[K")) << "the line is cleared at the end: " << terminal;
  const std::string log = read_bytes(dir / "log.txt");
  EXPECT_EQ(log.find("[0/2]"), std::string::npos) << "standard output has the log lines only";
  // One line for each of the two files and the summary.
  EXPECT_EQ(lines_of(log).size(), 3u) << log;

  // The same command again, now with standard error captured and no terminal. It replaces the
  // outputs of the first run, and its log must be the same byte for byte.
  const ChildResult piped = clean({"-j1", "-o", "out", "in"}, {}, dir.path());
  EXPECT_EQ(piped.exit_status, 0);
  EXPECT_EQ(piped.err, "") << "no progress line when standard error is not a terminal";
  EXPECT_EQ(piped.out, log);
}
#endif  // pseudo-terminals are POSIX

TEST(CompanionBatch, HostileNamesAreProcessedAndShownExactly) {
  // The names hold what a shell, an option parser or a careless display would change: a leading
  // dash, brackets, blanks in a row, quotes, and substitutions such as $(...) and `id`. The
  // companion is started without a shell, so they must arrive untouched.
  const std::vector<std::string> names = {
      "-[Sub] 第01集 {v2} $HOME.SRT",
      "  blanks  around .txt",
      "字幕😀🎬.txt",
#ifdef _WIN32
      // Windows names hold no double quote, backslash, '*', '?' or tab.
      "single 'quotes'.txt",
      "semi;colon&amp.vtt",
      "$(echo pwned) `id` %PATH%.txt",
#else
      "quote\"s and 'single'.txt",
      "back\\slash;semi&amp.vtt",
      "$(echo pwned) `id` *?.txt",
      "tab\there.srt",
#endif
  };
  TempDir dir;
  // The "--" ends the options; without it the first name would be read as one because of its dash.
  std::vector<std::string> args = {"-o", "out", "--"};
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    // The names are UTF-8 and are converted explicitly, since a path built from a plain string
    // uses the platform's own narrow encoding on Windows. The content repeats the name, so each
    // output can be told from the others.
    write_bytes(dir / path_from_utf8(name), "[x] " + name + ".");
    args.push_back(name);
    // Shown by display text: the tab as "\t"; the files keep their names.
    expected.push_back(
        ok_line(display_text(name), "utf-8-sig", display_text(path_to_utf8(output_file_name(path_from_utf8(name))))));
  }
  expected.push_back(summary_line(static_cast<int>(names.size()), 0, "out"));

  const ChildResult r = clean(args, {}, dir.path());
  EXPECT_EQ(r.exit_status, 0) << r.err;
  EXPECT_EQ(output_lines(r.out), expected);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read_bytes(dir / "out" / output_file_name(path_from_utf8(name))),
              native_line_ends(pipeline("[x] " + name + ".", CleaningOptions{})));
  }
  // Written as a literal, independent of output_file_name, which the checks above rely on. It
  // shows that the extension keeps its capitals.
  EXPECT_TRUE(fs::exists(dir / path_from_utf8("out/-[Sub] 第01集 {v2} $HOME_clean.SRT")));
  EXPECT_FALSE(fs::exists(dir / "pwned"));

  // Without "--" a leading dash reads as an option; "./" makes it a file.
  EXPECT_EQ(clean({"-[Sub] 第01集 {v2} $HOME.SRT"}, {}, dir.path()).exit_status, 2);
  // Goes to a folder of its own, so the check below cannot be met by the output of the first run.
  const ChildResult dotted = clean({"-o", "out2", "./-[Sub] 第01集 {v2} $HOME.SRT"}, {}, dir.path());
  EXPECT_EQ(dotted.exit_status, 0) << dotted.err;
  EXPECT_TRUE(fs::exists(dir / path_from_utf8("out2/-[Sub] 第01集 {v2} $HOME_clean.SRT")));
}

}  // namespace
}  // namespace prevadel
