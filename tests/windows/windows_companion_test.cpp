// prevadel-clean as a Windows console program: arguments with Chinese names
// through wmain, UTF-8 to pipes, CRLF in written files.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/child.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace prevadel {
namespace {

using testing::read_bytes;
using testing::run_child;
using testing::TempDir;
using testing::write_bytes;

const fs::path CLEAN_EXE = PREVADEL_CLEAN_EXE;

// Covers the whole path with names outside ASCII: folder, file and output folder go in as UTF-8
// words, and the report and the written file come back. The text loses the bracketed tag, and the
// comma and full stop become line breaks, so "[音乐]你好，世界。" gives two lines.
TEST(WindowsCompanion, CleansFilesNamedInChinese) {
  TempDir dir;
  fs::create_directory(dir / L"第一季");
  write_bytes(dir / L"第一季" / L"第01集 😀.txt", "[音乐]你好，世界。\n");
  const testing::ChildResult r =
      run_child(CLEAN_EXE, {path_to_utf8(dir / L"第一季"), "-o", path_to_utf8(dir / L"输出")});
  EXPECT_EQ(r.exit_status, 0) << r.err;
  // The report on the pipe ends its lines with a bare \n, while the file written below has \r\n.
  EXPECT_EQ(r.out,
            "[OK] 第01集 😀.txt (read:utf-8-sig) -> 第01集 😀_clean.txt (write:utf-8)\n"
            "[完成] 成功 1 个，失败 0 个。输出目录：" + path_to_utf8(dir / L"输出") + "\n");
  EXPECT_EQ(read_bytes(dir / L"输出" / L"第01集 😀_clean.txt"), "你好\r\n世界\r\n");
}

TEST(WindowsCompanion, FilterWritesUtf8ToAPipe) {
  struct Case {
    const char* name;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"UTF-8 in", "[a] 甲，乙。😀", "甲\r\n乙\r\n😀"},
      {"GB 18030 in", "\xBC\xD7\xA3\xAC\xD2\xD2", "甲\r\n乙"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::ChildResult r = run_child(CLEAN_EXE, {}, c.input);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    // Compares only the start of the output, so whatever follows the expected text, such as a
    // final line break, does not fail the case.
    EXPECT_EQ(r.out.substr(0, c.output.size()), c.output);
  }
}

TEST(WindowsCompanion, ReportsAMissingChineseNameInUtf8) {
  TempDir dir;
  const testing::ChildResult r = run_child(CLEAN_EXE, {path_to_utf8(dir / L"没有.txt")});
  // One missing input is enough for exit status 1.
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_NE(r.err.find("没有.txt"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace prevadel
