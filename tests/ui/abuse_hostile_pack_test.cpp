// The file batch tab over a hostile subtitle pack (tests/abuse/hostile_pack.h)
// added as a folder and run with the automatic output folder; and source
// folders whose names an entry's text could not carry (a trailing U+3000, GBK
// bytes, C0 80). The test ends itself (SIGALRM) if the run blocks.
#include <unistd.h>

#include "abuse_support.h"
#include "files_test_support.h"
#include "hostile_pack.h"
#include "cleaning/cleaning.h"
#include "files/display_text.h"

namespace prevadel::testing {
namespace {

using AbuseHostilePackTest = FilesTabTest;

// Ends the process if the test body blocks, so that CI fails instead of waiting.
struct TimeBound {
  explicit TimeBound(unsigned seconds) { ::alarm(seconds); }
  ~TimeBound() { ::alarm(0); }
};

TEST_F(AbuseHostilePackTest, FolderRunStaysInThePackAndLogsWhatItPassedOver) {
  TimeBound bound(60);
  prevadel_abuse::ScratchDir scratch;
  const fs::path root = real_path(scratch.path());
  prevadel_abuse::HostilePack pack(root);
  const auto outside_before = pack.outside();

  add_folder(pack.pack());
  std::vector<fs::path> want_listed;
  for (const prevadel_abuse::PackFile& f : pack.listed()) want_listed.push_back(pack.pack() / f.name);
  std::vector<fs::path> listed = app->files_tab().listed_files();
  std::sort(listed.begin(), listed.end());
  std::sort(want_listed.begin(), want_listed.end());
  EXPECT_EQ(listed, want_listed) << log_text();
  expect_parallel();
  // The automatic output folder is the pack, shown by its display text.
  EXPECT_EQ(ui().file_output_dir_var.get(), path_display_text(pack.pack()));
  const std::string added_log = log_text();
  for (const std::string& link : pack.outside_links()) {
    EXPECT_NE(added_log.find("[提示] 已跳过指向文件夹外的链接：" + path_display_text(pack.pack() / link) + "\n"),
              std::string::npos)
        << added_log;
  }
  EXPECT_NE(added_log.find("[提示] 已跳过无法读取的条目：" + path_display_text(pack.pack() / "long.txt") + "（"),
            std::string::npos)
      << added_log;

  dialogs->calls.clear();
  process_files();
  for (const auto& call : dialogs->calls) ADD_FAILURE() << "unexpected box " << call.title << ": " << call.text;
  const std::string log = log_text();
  int ok = 0;
  for (const prevadel_abuse::PackFile& f : pack.listed()) {
    SCOPED_TRACE(display_text(f.name));
    if (f.ok) {
      ++ok;
      EXPECT_NE(log.find("[OK] " + display_text(f.name) + " (read:utf-8-sig) -> " + display_text(f.output_name) +
                         " (write:utf-8)\n"),
                std::string::npos)
          << log;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pack.pack() / f.output_name)));
    } else {
      EXPECT_NE(log.find("[FAIL] " + display_text(f.name) + " -> 不是普通文件\n"), std::string::npos) << log;
    }
  }
  EXPECT_EQ(prevadel_abuse::count_lines_starting_with(log, "[完成]"), 1) << log;
  EXPECT_NE(log.find("[完成] 成功 " + std::to_string(ok) + " 个，失败 1 个。输出目录：" + path_display_text(pack.pack())),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos);
  EXPECT_EQ(prevadel_abuse::diff_listings(outside_before, pack.outside()), "");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pack.pack() / "ep04_clean.srt")));
}

// The automatic output folder is the listed file's folder itself, not what
// its shown text would name: the outputs land in exactly that folder and no
// other folder appears beside it.
TEST_F(AbuseHostilePackTest, OutputsLandInFoldersThatTextCannotCarry) {
  TimeBound bound(60);
  struct Case {
    const char* name;
    std::string folder;
  } const cases[] = {
      {"a trailing ideographic space", "第一季\u3000"},
      {"GBK bytes", "\xB5\xDA\xD2\xBB\xBC\xBE"},
      {"an overlong NUL", "s\xC0\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prevadel_abuse::ScratchDir scratch;
    const fs::path root = real_path(scratch.path());
    const fs::path folder = root / c.folder;
    fs::create_directories(folder);
    prevadel_abuse::write_bytes(folder / "ep01.srt", "[x] a");
    invoke_button(ui().tab_files, "清空列表");
    add_folder(folder);
    ASSERT_EQ(app->files_tab().listed_files(), std::vector<fs::path>{folder / "ep01.srt"});
    EXPECT_EQ(ui().file_output_dir_var.get(), path_display_text(folder));
    process_files();
    EXPECT_EQ(row_statuses(), std::vector<std::string>{"完成"}) << log_text();
    EXPECT_EQ(prevadel_abuse::read_bytes(folder / "ep01_clean.srt"), clean_text("[x] a", CleaningOptions{}));
    std::vector<std::string> beside;
    for (const fs::directory_entry& e : fs::directory_iterator(root)) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{c.folder});
  }
}

}  // namespace
}  // namespace prevadel::testing
