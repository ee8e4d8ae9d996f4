// The platform module's Windows rules: path text through UTF-16, drive
// letters, UNC and \\?\ long paths, letter case, reserved device names,
// CRLF on write, the console, and opening with the shell.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "files/text_writing.h"
#include "platform/platform.h"
#include "support/scratch.h"

namespace fs = std::filesystem;

namespace prevadel {
namespace {

using testing::read_bytes;
using testing::TempDir;
using testing::write_bytes;

TEST(WindowsPathText, ConvertsThroughUtf16BothWays) {
  struct Case {
    const char* name;
    std::wstring native;
    std::string utf8;
  };
  const Case cases[] = {
      {"drive letter, CJK and emoji", L"C:\\字幕\\第01集 \U0001F600.srt", "C:\\字幕\\第01集 😀.srt"},
      {"CJK Extension B", L"D:\\\U00020000.txt", "D:\\𠀀.txt"},
      {"UNC share", L"\\\\server\\共享\\a.txt", "\\\\server\\共享\\a.txt"},
      {"long-path prefix", L"\\\\?\\C:\\很长\\x.vtt", "\\\\?\\C:\\很长\\x.vtt"},
      {"relative", L"第一季\\a.txt", "第一季\\a.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(path_from_utf8(c.utf8).native(), c.native);
    EXPECT_EQ(path_to_utf8(fs::path(c.native)), c.utf8);
  }
  // Forward slashes (Tk's file dialogs give them) come back as the native separator.
  EXPECT_EQ(path_to_utf8(path_from_utf8("C:/字幕/a.txt")), "C:\\字幕\\a.txt");
}

TEST(WindowsPathEquality, IgnoresLetterCaseOnly) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"C:\\Sub\\Ep01.SRT", "c:\\sub\\ep01.srt", true},
      {"C:\\Ärger\\é.txt", "C:\\ärger\\É.TXT", true},
      {"\\\\Server\\Share\\x.txt", "\\\\server\\SHARE\\X.txt", true},
      {"C:\\第01集.txt", "C:\\第01集.TXT", true},
      {"C:\\a.txt", "C:\\b.txt", false},
      {"C:\\第01集.txt", "C:\\第02集.txt", false},
      {"C:\\a.txt", "D:\\a.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const fs::path a = path_from_utf8(c.a), b = path_from_utf8(c.b);
    EXPECT_EQ(paths_equal(a, b), c.equal);
    EXPECT_EQ(path_equality_key(a) == path_equality_key(b), c.equal);
  }
}

TEST(WindowsFiles, WritesAndReadsNamesOfEveryKind) {
  TempDir dir;
  // Past MAX_PATH (260) only with the \\?\ prefix.
  const std::wstring long_folder = L"\\\\?\\" + dir.path().native() + L"\\" + std::wstring(120, L'长') + L"\\" +
                                   std::wstring(120, L'路');
  fs::create_directories(long_folder);
  struct Case {
    const char* name;
    fs::path path;
  };
  const Case cases[] = {
      {"Chinese name", dir / L"第01集.txt"},
      {"emoji and Extension B", dir / L"\U0001F600\U00020000.srt"},
      {"blank and brackets", dir / L"[Sub] {v2} 1.vtt"},
      {"long path", fs::path(long_folder) / L"第01集.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    replace_file_contents(c.path, "old");
    replace_file_contents(c.path, "新的");
    EXPECT_EQ(read_file_bytes(c.path), "新的");
  }
}

TEST(WindowsFiles, TextIsWrittenWithCrlf) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"lines", "第一行\n第二行\n", "第一行\r\n第二行\r\n"},
      {"no final break", "a\nb", "a\r\nb"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text_utf8(dir / L"out.txt", c.text);
    EXPECT_EQ(read_bytes(dir / L"out.txt"), c.bytes);
  }
}

// CON, NUL, AUX and the like name devices in every folder, with or without
// an extension: reading one must not pass off the device as a file, and
// writing one must not report success while the bytes went to a device.
TEST(WindowsFiles, ReservedDeviceNamesAreNoFiles) {
  TempDir dir;
  for (const wchar_t* name : {L"CON", L"NUL.txt", L"aux.srt", L"nul"}) {
    SCOPED_TRACE(path_to_utf8(name));
    EXPECT_THROW(read_file_bytes(dir / name), fs::filesystem_error);
    EXPECT_THROW(replace_file_contents(dir / name, "x"), fs::filesystem_error);
  }
  std::error_code ec;
  EXPECT_TRUE(fs::is_empty(dir.path(), ec)) << "no temporary file stays behind";
}

TEST(WindowsFiles, RealPathKeepsDriveAndCase) {
  TempDir dir;
  fs::create_directory(dir / L"第一季");
  write_bytes(dir / L"第一季" / L"Ep01.SRT", "x");
  const fs::path real = real_path(dir / L"第一季" / L"." / L"Ep01.SRT");
  EXPECT_TRUE(real.has_root_name()) << path_to_utf8(real);
  EXPECT_EQ(real.filename().native(), L"Ep01.SRT");
  EXPECT_TRUE(paths_equal(real, real_path(dir / L"第一季" / L"EP01.srt")));
}

TEST(WindowsHome, ComesFromTheProfileFolder) {
  const std::optional<fs::path> home = home_directory();
  ASSERT_TRUE(home.has_value());
  wchar_t profile[32768];
  const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", profile, 32768);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(home->native(), std::wstring(profile, n));
}

TEST(WindowsDesktop, OpensWithTheShellAnotherProgram) {
  TempDir dir;
  const fs::path folder = dir / L"打开 输出目录";
  fs::create_directory(folder);
  const fs::path stub = folder / L"开.exe";
  fs::copy_file(PREVADEL_OPENER_STUB, stub);
  open_with_desktop(stub);
  const fs::path mark = folder / L"opened.txt";
  for (int i = 0; i < 200 && !fs::exists(mark); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(fs::exists(mark)) << "the shell did not start the program within 20 s";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(read_bytes(mark), "opened");

  try {
    open_with_desktop(dir / L"不存在的文件夹");
    ADD_FAILURE() << "opening a missing path succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("不存在的文件夹"), std::string::npos) << e.what();
  }
}

TEST(WindowsConsole, ChineseReachesTheConsoleAsText) {
  // A console of our own, unless one is attached already (run from a terminal).
  const bool made = AllocConsole();
  if (!made && GetLastError() != ERROR_ACCESS_DENIED) {
    GTEST_SKIP() << "no console can be made here (error " << GetLastError() << ")";
  }
  struct FreeConsoleOnExit {
    bool made;
    ~FreeConsoleOnExit() {
      if (made) FreeConsole();
    }
  } free_console{made};
  FILE* console = _wfopen(L"CONOUT$", L"wb");
  // Wine gives a program started from a Unix terminal a console without a
  // screen buffer of its own.
  if (console == nullptr) GTEST_SKIP() << "the console's screen buffer cannot be opened here";
  const HANDLE screen = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(console)));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) {
    std::fclose(console);
    GTEST_SKIP() << "this console keeps no screen buffer to read back (error " << GetLastError() << ")";
  }
  const std::wstring expected = L"[完成] 成功 1 个 第01集";
  ASSERT_TRUE(write_standard_stream(console, "[完成] 成功 1 个 第01集"));
  std::wstring shown(expected.size() * 2, L'\0');
  DWORD read = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(screen, shown.data(), static_cast<DWORD>(shown.size()),
                                          info.dwCursorPosition, &read));
  shown.resize(read);
  // Wide characters may take two cells, each reported; compare without the repeats.
  std::wstring text;
  for (wchar_t c : shown) {
    if (!text.empty() && text.back() == c && c > 0x2E80) continue;
    text.push_back(c);
  }
  EXPECT_EQ(text.substr(0, expected.size()), expected) << path_to_utf8(fs::path(shown));
  std::fclose(console);
}

}  // namespace
}  // namespace prevadel
