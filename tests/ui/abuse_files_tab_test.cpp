// The file batch tab against the hostile tree: the folder added through
// "添加文件夹" and run with "开始处理". Every readable file gives exactly the
// pipeline's bytes and "完成", every unreadable one "失败" and one "[FAIL]"
// line while the run goes on, nothing outside the output directory changes,
// and no name is evaluated by Tcl or a shell.
#include <map>

#include "abuse_support.h"
#include "files_test_support.h"
#include "hostile_tree.h"
#include "cleaning/cleaning.h"
#include "files/display_text.h"
#include "files/file_batch.h"
#include "files/text_decoding.h"

namespace prevadel::testing {
namespace {

using prevadel_abuse::FileCase;
using prevadel_abuse::Outcome;

using AbuseFilesTabTest = FilesTabTest;

int count_lines(const std::string& text, std::string_view prefix) {
  return prevadel_abuse::count_lines_starting_with(text, prefix);
}

TEST_F(AbuseFilesTabTest, HostileTreeAddedAsAFolderAndRun) {
  prevadel_abuse::ScratchDir scratch;
  const fs::path src = real_path(scratch.path()) / "src [x] {y} $z";
  const fs::path out = real_path(scratch.path()) / "out [exec touch PWNED] {";
  fs::create_directories(src);
  const bool with_unreadable = prevadel_abuse::build_hostile_tree(src);
  const std::vector<FileCase> cases = prevadel_abuse::searched_cases(with_unreadable);
  const auto before = prevadel_abuse::list_tree(src);

  add_folder(src);
  ASSERT_EQ(app->files_tab().listed_files().size(), cases.size()) << log_text();
  EXPECT_NE(log_text().find("[添加] 共新增 " + std::to_string(cases.size()) + " 个文件。"), std::string::npos);
  expect_parallel();

  // The rows by file name: each listed path is the real path of a case.
  std::map<std::string, std::size_t> row_of;
  for (std::size_t i = 0; i < app->files_tab().listed_files().size(); ++i) {
    row_of[path_to_utf8(app->files_tab().listed_files()[i].filename())] = i;
  }

  ui().file_output_dir_var.set(path_to_utf8(out));
  dialogs->calls.clear();
  process_files();
  for (const auto& call : dialogs->calls) ADD_FAILURE() << "unexpected box " << call.title << ": " << call.text;

  const std::string log = log_text();
  const std::vector<std::string> statuses = row_statuses();
  std::vector<std::string> want_outputs;
  int ok = 0, fail = 0;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(row_of.count(c.name)) << "not listed";
    const std::string status = statuses.at(row_of[c.name]);
    const std::string out_name = path_to_utf8(output_file_name(u8path(c.name)));
    const std::string shown_name = display_text(c.name);
    if (c.outcome == Outcome::ok) {
      ++ok;
      EXPECT_EQ(status, "完成");
      EXPECT_NE(log.find("[OK] " + shown_name + " (read:" + std::string(c.encoding) + ") -> " + display_text(out_name) +
                         " (write:utf-8)\n"),
                std::string::npos)
          << log;
      want_outputs.push_back(out_name);
      EXPECT_EQ(prevadel_abuse::read_bytes(out / u8path(out_name)),
                clean_text(decode_text_smart(c.bytes).text, CleaningOptions{}));
    } else {
      ++fail;
      EXPECT_EQ(status, "失败");
      const std::string head = "[FAIL] " + shown_name + " -> ";
      const auto at = log.find(head);
      ASSERT_NE(at, std::string::npos) << log;
      EXPECT_NE(log[at + head.size()], '\n') << "a [FAIL] line without a reason";
    }
  }
  EXPECT_EQ(count_lines(log, "[OK] "), ok);
  EXPECT_EQ(count_lines(log, "[FAIL] "), fail);
  EXPECT_NE(log.find("[完成] 成功 " + std::to_string(ok) + " 个，失败 " + std::to_string(fail) +
                     " 个。输出目录：" + path_to_utf8(out)),
            std::string::npos)
      << log;

  // Exactly the outputs in the output directory; the sources as they were.
  std::vector<std::string> got_outputs;
  for (const auto& [name, info] : prevadel_abuse::list_tree(out)) got_outputs.push_back(name);
  std::sort(want_outputs.begin(), want_outputs.end());
  EXPECT_EQ(got_outputs, want_outputs);
  EXPECT_EQ(prevadel_abuse::diff_listings(before, prevadel_abuse::list_tree(src)), "");
  EXPECT_TRUE(prevadel_abuse::find_named(scratch.path(), "PWNED").empty());
  EXPECT_FALSE(fs::exists(fs::current_path() / "PWNED"));
}

// A dangling link chosen by hand among good files is passed over like a
// missing file and the good ones are still listed; a hostile name typed as the
// output directory is created literally.
TEST_F(AbuseFilesTabTest, DanglingLinkIsPassedOverAndTheTypedOutputIsLiteral) {
  prevadel_abuse::ScratchDir scratch;
  const fs::path src = real_path(scratch.path());
  prevadel_abuse::build_hostile_tree(src);
  const FileCase& first = prevadel_abuse::file_cases().at(0);
  const FileCase& second = prevadel_abuse::file_cases().at(1);
  add_files({src / u8path(first.name), src / "dangling.txt", src / u8path(second.name)});
  EXPECT_EQ(app->files_tab().listed_files(), (std::vector<fs::path>{src / u8path(first.name), src / u8path(second.name)}));
  EXPECT_NE(log_text().find("[添加] 共新增 2 个文件。"), std::string::npos) << log_text();

  const fs::path out = src / "$(touch PWNED) [exec touch PWNED]";
  ui().file_output_dir_var.set(path_to_utf8(out));
  process_files();
  EXPECT_EQ(row_statuses(), (std::vector<std::string>{"完成", "完成"}));
  for (const FileCase* c : {&first, &second}) {
    EXPECT_EQ(prevadel_abuse::read_bytes(out / output_file_name(u8path(c->name))),
              clean_text(decode_text_smart(c->bytes).text, CleaningOptions{}));
  }
  EXPECT_TRUE(prevadel_abuse::find_named(scratch.path(), "PWNED").empty());
}

// A loop of links chosen by hand among good files is passed over like a
// missing path, as the companion does, and the files after it are still listed.
TEST_F(AbuseFilesTabTest, LoopOfLinksIsPassedOverLikeAMissingPath) {
  prevadel_abuse::ScratchDir scratch;
  const fs::path src = real_path(scratch.path());
  prevadel_abuse::build_hostile_tree(src);
  const FileCase& first = prevadel_abuse::file_cases().at(0);
  const FileCase& second = prevadel_abuse::file_cases().at(1);
  add_files({src / u8path(first.name), src / "loop self.txt", src / "loop a.srt", src / u8path(second.name)});
  EXPECT_EQ(app->files_tab().listed_files(), (std::vector<fs::path>{src / u8path(first.name), src / u8path(second.name)}));
  EXPECT_NE(log_text().find("[添加] 共新增 2 个文件。"), std::string::npos) << log_text();
}

}  // namespace
}  // namespace prevadel::testing
