// prevadel-clean against hostile file names and contents, run as a child
// process without a shell. Every readable file must give exactly the bytes of
// the pipeline, every unreadable one one "[FAIL]" line with its reason while
// the run goes on, nothing outside the output directory may change, and
// nothing in a name may be evaluated.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "abuse_support.h"
#include "hostile_tree.h"
#include "files/display_text.h"
#include "files/file_batch.h"
#include "cleaning/cleaning.h"
#include "files/text_decoding.h"

namespace fs = std::filesystem;
using namespace prevadel_abuse;

namespace {

struct OptionCase {
  std::vector<std::string> args;
  prevadel::CleaningOptions options;
};

prevadel::CleaningOptions make_options(prevadel::BracketRule rule, bool squeeze, bool brk,
                                       prevadel::BreakMarks marks, bool remove) {
  return {rule, squeeze, brk, marks, remove};
}

const std::vector<OptionCase>& option_cases() {
  static const std::vector<OptionCase> cases = {
      {{}, prevadel::CleaningOptions{}},
      {{"--rule=marks", "--no-squeeze", "--no-break"},
       make_options(prevadel::BracketRule::time_marks, false, false, prevadel::BreakMarks::common, true)},
      {{"--mode=end", "--keep-punct"},
       make_options(prevadel::BracketRule::all_spans, true, true, prevadel::BreakMarks::sentence_end, false)},
  };
  return cases;
}

std::string expected_output(const std::string& bytes, const prevadel::CleaningOptions& options) {
  return prevadel::clean_text(prevadel::decode_text_smart(bytes).text, options);
}

std::string ok_line(const FileCase& c) {
  return "[OK] " + prevadel::display_text(c.name) + " (read:" + std::string(c.encoding) + ") -> " +
         prevadel::path_display_text(prevadel::output_file_name(c.name)) + " (write:utf-8)\n";
}

// The hostile tree in src/; cwd/ is the child's working directory, out-*/ the
// output directories.
class HostileTree : public ::testing::Test {
 protected:
  void SetUp() override {
    src_ = scratch_.path() / "src";
    cwd_ = scratch_.path() / "cwd";
    fs::create_directories(src_);
    fs::create_directories(cwd_);
    with_unreadable_ = build_hostile_tree(src_);
  }

  ChildResult run_clean(std::vector<std::string> args, const fs::path& out_dir) {
    std::vector<std::string> argv = {PREVADEL_CLEAN_EXE, "-o", out_dir.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, cwd_);
  }

  // Everything outside the output directories, to compare before and after.
  std::map<std::string, EntryInfo> outside_output() {
    auto all = list_tree(src_);
    for (auto& [name, info] : list_tree(cwd_)) all["<cwd>/" + name] = info;
    return all;
  }

  void expect_nothing_evaluated() {
    EXPECT_TRUE(find_named(scratch_.path(), "PWNED").empty()) << "a name was evaluated";
    EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "PWNED"));
  }

  // Checks one finished run: the exact set of output files with the
  // pipeline's bytes, one "[OK]" line per readable file, one "[FAIL]" line
  // with a reason per unreadable one, and the summary line.
  void expect_run(const ChildResult& r, const fs::path& out_dir, const std::vector<FileCase>& cases,
                  const prevadel::CleaningOptions& options) {
    EXPECT_EQ(r.signal, 0) << r.err;
    std::map<std::string, EntryInfo> want_outputs;
    int ok = 0, fail = 0;
    for (const FileCase& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.outcome == Outcome::ok) {
        ++ok;
        const fs::path out = out_dir / prevadel::output_file_name(c.name);
        want_outputs[prevadel::output_file_name(c.name).string()];
        EXPECT_NE(r.out.find(ok_line(c)), std::string::npos) << r.out;
        ASSERT_TRUE(fs::is_regular_file(out));
        EXPECT_EQ(read_bytes(out), expected_output(c.bytes, options));
      } else {
        ++fail;
        const std::string head = "[FAIL] " + prevadel::display_text(c.name) + " -> ";
        const auto at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        const auto end = r.out.find('\n', at);
        EXPECT_GT(end, at + head.size()) << "a [FAIL] line without a reason";
        EXPECT_FALSE(fs::exists(out_dir / prevadel::output_file_name(c.name)));
      }
    }
    EXPECT_EQ(count_lines_starting_with(r.out, "[OK] "), ok) << r.out;
    EXPECT_EQ(count_lines_starting_with(r.out, "[FAIL] "), fail) << r.out;
    EXPECT_NE(r.out.find("[完成] 成功 " + std::to_string(ok) + " 个，失败 " + std::to_string(fail) +
                         " 个。输出目录：" + out_dir.string() + "\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.exit_status, fail == 0 ? 0 : 1);

    // Exactly the outputs, no temporary file left beside them.
    std::map<std::string, EntryInfo> got = list_tree(out_dir);
    std::vector<std::string> got_names, want_names;
    for (const auto& [name, info] : got) got_names.push_back(name);
    for (const auto& [name, info] : want_outputs) want_names.push_back(name);
    EXPECT_EQ(got_names, want_names);
  }

  ScratchDir scratch_;
  fs::path src_, cwd_;
  bool with_unreadable_ = false;
};

// Every file named on the command line, under each set of options.
TEST_F(HostileTree, NamedFilesGiveThePipelinesBytesAndFailuresGoOn) {
  // The pinned decodings hold before any run: the oracle itself is right.
  for (const FileCase& c : file_cases()) {
    if (c.decoded == nullptr) continue;
    SCOPED_TRACE(c.name);
    const prevadel::DecodedText decoded = prevadel::decode_text_smart(c.bytes);
    EXPECT_EQ(decoded.text, c.decoded);
    EXPECT_EQ(prevadel::encoding_name(decoded.encoding), c.encoding);
  }

  const auto before = outside_output();
  for (std::size_t i = 0; i < option_cases().size(); ++i) {
    const OptionCase& oc = option_cases()[i];
    SCOPED_TRACE("option set " + std::to_string(i));
    const fs::path out_dir = scratch_.path() / ("out-" + std::to_string(i));

    std::vector<std::string> args = oc.args;
    // Every file by name, then the directory named like a file (which is
    // searched), then the links that name nothing (passed over with a note on
    // standard error, as the file list passes over missing paths).
    const std::vector<FileCase> expected = searched_cases(with_unreadable_);
    for (const FileCase& c : expected) {
      if (c.name != nested_case().name) args.push_back((src_ / c.name).string());
    }
    args.push_back((src_ / "dir.txt").string());
    for (const std::string& link : broken_links()) args.push_back((src_ / link).string());

    const ChildResult r = run_clean(args, out_dir);
    expect_run(r, out_dir, expected, oc.options);
    for (const std::string& link : broken_links()) {
      EXPECT_NE(r.err.find(link), std::string::npos) << "a link that names nothing went unmentioned\n" << r.err;
      EXPECT_EQ(r.out.find(link), std::string::npos) << r.out;
    }
  }
  EXPECT_EQ(diff_listings(before, outside_output()), "");
  expect_nothing_evaluated();
}

// The source folder as the one argument: the search finds every regular file
// below it (the one in dir.txt/ too), passes over the loops, the dangling link
// and the directory itself, and does not follow the link to the folder.
TEST_F(HostileTree, FolderArgumentIsSearchedWithoutFollowingLinks) {
  const auto before = outside_output();
  const fs::path out_dir = scratch_.path() / "out";
  const ChildResult r = run_clean({src_.string()}, out_dir);
  expect_run(r, out_dir, searched_cases(with_unreadable_), prevadel::CleaningOptions{});
  EXPECT_EQ(diff_listings(before, outside_output()), "");
  expect_nothing_evaluated();
}

// A name is an operand wherever it stands, also when it begins with "-"
// after "--", and a relative name counts from the working directory.
TEST_F(HostileTree, NamesBeginningWithADashAfterDoubleDash) {
  const auto before = outside_output();
  const fs::path out_dir = scratch_.path() / "out";
  std::vector<std::string> argv = {PREVADEL_CLEAN_EXE, "-o", out_dir.string(), "--",
                                   "-leading dash.txt", "--help.txt"};
  const ChildResult r = run_child(argv, src_);
  std::vector<FileCase> expected;
  for (const FileCase& c : file_cases()) {
    if (c.name == "-leading dash.txt" || c.name == "--help.txt") expected.push_back(c);
  }
  expect_run(r, out_dir, expected, prevadel::CleaningOptions{});
  EXPECT_EQ(diff_listings(before, outside_output()), "");
}

// A 100 MB subtitle file goes through whole and gives the pipeline's bytes.
TEST(HugeFile, HundredMegabytesGiveThePipelinesBytes) {
  ScratchDir scratch;
  const fs::path src = scratch.path() / "big [1080p] $X.srt";
  const fs::path out_dir = scratch.path() / "out";
  std::string bytes;
  {
    std::string block;
    for (int cue = 1; cue <= 8; ++cue) {
      block += std::to_string(cue) + "\r\n00:00:0" + std::to_string(cue) + ",000 --> 00:00:0" +
               std::to_string(cue + 1) + ",500\r\n[music] Hello,  world.\t\tOK!!\r\n" +
               "[...1.7s] 你好，世界！真的？？\u3000\u3000好\u00a0。\r\n\r\n";
    }
    constexpr std::size_t SIZE = 100u << 20;
    bytes.reserve(SIZE + block.size());
    while (bytes.size() < SIZE) bytes += block;
  }
  write_bytes(src, bytes);

  const auto t0 = std::chrono::steady_clock::now();
  const ChildResult r = run_child({PREVADEL_CLEAN_EXE, "-o", out_dir.string(), src.string()},
                                  scratch.path());
  const auto secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::cout << "[   INFO   ] prevadel-clean took " << secs << " s for " << (bytes.size() >> 20) << " MB\n";
  ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[OK] big [1080p] $X.srt (read:utf-8-sig) -> big [1080p] $X_clean.srt (write:utf-8)\n"),
            std::string::npos)
      << r.out;
  const std::string want = expected_output(bytes, prevadel::CleaningOptions{});
  bytes = {};
  const std::string got = read_bytes(out_dir / "big [1080p] $X_clean.srt");
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want) << "the output differs from the pipeline's result";
  fs::remove(src);
}

}  // namespace
