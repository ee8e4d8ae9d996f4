// A batch whose outputs do not fit: prevadel-clean runs under a file-size
// limit (RLIMIT_FSIZE, SIGXFSZ ignored, so a write past the limit fails with
// EFBIG as on a full disk). Each output that does not fit is a "[FAIL]" line,
// the run goes on, and the earlier output of that name stays byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "abuse_support.h"
#include "files/file_batch.h"
#include "cleaning/cleaning.h"
#include "files/text_decoding.h"

namespace fs = std::filesystem;
using namespace prevadel_abuse;

namespace {

constexpr std::uintmax_t LIMIT = 64 * 1024;

struct SpaceCase {
  const char* name;
  std::size_t lines;      // lines of source text; the output keeps them all
  bool fits;              // whether the output fits under LIMIT
};

std::string source_text(std::size_t lines) {
  std::string s;
  for (std::size_t i = 0; i < lines; ++i) s += "[music] line " + std::to_string(i) + " 你好 world\r\n";
  return s;
}

struct Row {
  std::string description;
  std::vector<SpaceCase> files;
};

TEST(OutOfSpace, OutputsThatDoNotFitFailAndLeaveTheEarlierOutput) {
  const std::vector<Row> rows = {
      {"the middle file does not fit",
       {{"a small.txt", 10, true}, {"b [big] $(touch PWNED).srt", 20000, false}, {"c small.vtt", 10, true}}},
      {"no file fits", {{"x big.txt", 20000, false}, {"y big.txt", 30000, false}}},
      {"a file just over the limit after one that fits",
       {{"first.txt", 100, true}, {"second.txt", 3000, false}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.description);
    ScratchDir scratch;
    const fs::path src = scratch.path() / "src";
    const fs::path out = scratch.path() / "out";
    fs::create_directories(src);
    fs::create_directories(out);

    std::vector<std::string> argv = {PREVADEL_CLEAN_EXE, "-o", out.string()};
    int want_fail = 0;
    for (const SpaceCase& c : row.files) {
      const std::string text = source_text(c.lines);
      const std::string cleaned =
          prevadel::clean_text(prevadel::decode_text_smart(text).text, prevadel::CleaningOptions{});
      ASSERT_EQ(cleaned.size() <= LIMIT, c.fits) << c.name << ": the case does not test what it says";
      write_bytes(src / c.name, text);
      // An earlier output of the same name, to be kept when the new one fails.
      write_bytes(out / prevadel::output_file_name(c.name), std::string("earlier output of ") + c.name + "\n");
      argv.push_back((src / c.name).string());
      want_fail += c.fits ? 0 : 1;
    }
    const auto src_before = list_tree(src);

    const ChildResult r = run_child(argv, scratch.path(), std::chrono::seconds{0}, LIMIT);
    EXPECT_EQ(r.signal, 0) << "the child was killed (SIGXFSZ?)";
    EXPECT_EQ(r.exit_status, 1) << r.out << r.err;
    EXPECT_EQ(count_lines_starting_with(r.out, "[FAIL] "), want_fail) << r.out;
    EXPECT_EQ(count_lines_starting_with(r.out, "[OK] "), static_cast<int>(row.files.size()) - want_fail)
        << r.out;

    std::vector<std::string> want_names;
    for (const SpaceCase& c : row.files) {
      SCOPED_TRACE(c.name);
      const fs::path output = out / prevadel::output_file_name(c.name);
      want_names.push_back(prevadel::output_file_name(c.name).string());
      const std::string text = source_text(c.lines);
      if (c.fits) {
        EXPECT_EQ(read_bytes(output),
                  prevadel::clean_text(prevadel::decode_text_smart(text).text, prevadel::CleaningOptions{}));
      } else {
        const std::string head = std::string("[FAIL] ") + c.name + " -> ";
        const auto at = r.out.find(head);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_NE(r.out[at + head.size()], '\n') << "a [FAIL] line without a reason";
        EXPECT_EQ(read_bytes(output), std::string("earlier output of ") + c.name + "\n");
      }
    }
    // No temporary file is left beside the outputs, and the sources are as they were.
    std::vector<std::string> got_names;
    for (const auto& [name, info] : list_tree(out)) got_names.push_back(name);
    std::sort(want_names.begin(), want_names.end());
    EXPECT_EQ(got_names, want_names);
    EXPECT_EQ(diff_listings(src_before, list_tree(src)), "");
    EXPECT_TRUE(find_named(scratch.path(), "PWNED").empty());
  }
}

}  // namespace
