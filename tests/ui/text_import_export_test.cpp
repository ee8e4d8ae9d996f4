// Importing into the input box, the export directory row and "导出结果".
#include <ctime>
#include <regex>

#include "app_fixture.h"
#include "cleaning/cleaning.h"
#include "platform/platform.h"
#include "files/text_reading.h"

namespace prevadel::testing {
namespace {

namespace fs = std::filesystem;

// Follows text through the paste tab: from an imported file into the input box, and from the
// output box into an exported file. The fixture sets a private home and current folder before the
// window starts, so exports stay inside a temporary folder. Dialogs are scripted: answers are
// queued before a button is pressed, a missing answer counts as cancel, and each call is recorded.
// The tests compare these calls, the log and the bytes on disk. An import names later exports
// until "清空" forgets it; otherwise the clock names them.
const char* const kHostileName = "[Sub] 第01集 {v2} $HOME.srt";

// Both environment guards are pointers, so they can be made before AppTest::SetUp and dropped
// after its TearDown, which plain members could not do at those points.
class TextImportExportTest : public AppTest {
 protected:
  void SetUp() override {
    // The default export folder lies in the home folder: a private one here,
    // read when the window starts; the current directory is private too.
    home_ = std::make_unique<ScopedEnv>("HOME", path_to_utf8(dir.path()));
    cwd_ = std::make_unique<CurrentDir>(dir.path());
    AppTest::SetUp();
  }
  void TearDown() override {
    // The window closes first, while home and current folder are still the private ones; then the
    // guards go in the reverse of the order they were made in.
    AppTest::TearDown();
    cwd_.reset();
    home_.reset();
  }
  // The default export folder of this test's home.
  fs::path home_export() const { return dir.path() / "FFOutput"; }
  // The default export folder as the window knows it: in this test's home;
  // on Windows D:\FFOutput, which no test can move.
  fs::path default_export() const {
#ifdef _WIN32
    return default_export_directory();
#else
    return home_export();
#endif
  }

  void import(const fs::path& file) {
    // Queued first, as the dialog opens and takes its answer while the button press is running.
    dialogs->file_answers.push_back(file);
    invoke_button(ui().tab_text, "从TXT导入到输入框");
  }
  // Presses "导出结果". On Windows an export into the default folder goes to
  // home_export() instead (the entry is set to it first): no test writes to
  // drive D:.
  void export_output() {
#ifdef _WIN32
    // Asks for the effective folder and not the entry's text, so a blank entry, which also means
    // the default, is redirected too.
    if (effective_text_output_dir(ui().text_output_dir_var.get()) == default_export_directory()) {
      ui().text_output_dir_var.set(path_to_utf8(home_export()));
    }
#endif
    invoke_button(ui().tab_text, "导出结果");
  }
  // The files directly in `d`, by name.
  std::vector<std::string> names_in(const fs::path& d) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(d)) names.push_back(path_to_utf8(e.path().filename()));
    // The directory iterator promises no order, so the names are sorted to be comparable.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Needs a text that is empty or ends in a line break, as write_log leaves it: `pos` then lands
  // exactly on the text's size and the loop ends. "a\nb\n" moves it from 0 to 2 to 4 and gives "a"
  // and "b".
  std::vector<std::string> log_lines() {
    std::vector<std::string> lines;
    std::string text = log_text();
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      lines.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return lines;
  }

  // Declared before the two guards and so destroyed after them: the folder must outlast its use as
  // home and current directory.
  TempDir dir;
  std::unique_ptr<CurrentDir> cwd_;
  std::unique_ptr<ScopedEnv> home_;
};

// No answer is queued, so the dialog is cancelled. The files tab stays in front, whereas a
// successful import brings the text tab forward.
TEST_F(TextImportExportTest, ImportDialogAsksForOneTextFileAndCancelChangesNothing) {
  set_text(ui().txt_in, "typed");
  invoke_button(ui().tab_text, "从TXT导入到输入框");
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].kind, "open_file");
  EXPECT_EQ(dialogs->calls[0].title, "选择要导入到输入框的文件");
  std::vector<FileFilter> filters{{"文本/字幕", "*.txt *.srt *.vtt"}, {"所有文件", "*.*"}};
  EXPECT_EQ(dialogs->calls[0].filters, filters);
  EXPECT_EQ(ui().txt_in.get_all(), "typed");
  EXPECT_EQ(log_text(), "");
  EXPECT_EQ(selected_tab(), "files");
}

// The name and the content hold brackets, braces and a dollar sign, which Tcl treats as syntax:
// either would come out changed or raise an error if it were pasted into a script. The output box
// is filled beforehand to show that an import leaves it alone.
TEST_F(TextImportExportTest, ImportOfAHostileNameShowsAndLogsItExactly) {
  const std::string content = "第一行 [note] {x} $y 😀\n二\n";
  fs::path file = dir.write(kHostileName, content);
  select_tab(ui().tab_files);
  set_text(ui().txt_in, "earlier text");
  set_text(ui().txt_out, "kept output\n");
  import(file);
  // Text and encoding come from the program's own reader, so the test checks that they are passed
  // on and does not fix which encoding is found.
  auto [text, encoding, doubtful] = read_text_smart(file);
  EXPECT_EQ(ui().txt_in.get_all(), text);
  EXPECT_EQ(ui().txt_out.get_all(), "kept output\n");
  EXPECT_EQ(app->text_tab().imported_file(), real_path(file));
  EXPECT_EQ(log_text(), std::string("[文本导入] ") + kHostileName + " (read:" + std::string(encoding_name(encoding)) + ")\n");
  EXPECT_EQ(selected_tab(), "text");
  EXPECT_EQ(dialogs->calls.size(), 1u);  // the file dialog only
}

// A failed import must leave input, remembered file, log and selected tab as they were. A good
// import goes first, so there is a remembered file that could be lost.
TEST_F(TextImportExportTest, ImportOfUndecodableFileShowsReadFailedAndChangesNothing) {
  fs::path good = dir.write("good.txt", "good\n");
  fs::path bad = dir.write("坏 [x] {y}.txt", std::string("ok\xff\xfe\xff\x80\n", 7));
  import(good);
  set_text(ui().txt_in, "edited after import");
  select_tab(ui().tab_files);
  std::string log_before = log_text();
  std::string message;
  // Fetches the reader's own message for this file, which the error box must show below the path.
  try {
    read_text_smart(bad);
  } catch (const std::exception& e) {
    message = e.what();
  }
  ASSERT_FALSE(message.empty()) << "the test file must not decode";

  import(bad);
  // The last call, since the file dialogs and the earlier import have been recorded before it.
  ASSERT_EQ(dialogs->calls.back().kind, "error");
  EXPECT_EQ(dialogs->calls.back().title, "读取失败");
  EXPECT_EQ(dialogs->calls.back().text, path_to_utf8(bad) + "\n" + message);
  EXPECT_EQ(ui().txt_in.get_all(), "edited after import");
  EXPECT_EQ(app->text_tab().imported_file(), real_path(good));
  EXPECT_EQ(log_text(), log_before);
  EXPECT_EQ(selected_tab(), "files");

  // The next export is still named after the earlier import.
  set_text(ui().txt_out, "x\n");
  export_output();
  EXPECT_TRUE(fs::exists(home_export() / "good_clean.txt"));
}

TEST_F(TextImportExportTest, ImportOfAMissingFileShowsReadFailed) {
  fs::path missing = dir.path() / "gone.txt";
  import(missing);
  ASSERT_EQ(dialogs->calls.back().kind, "error");
  EXPECT_EQ(dialogs->calls.back().title, "读取失败");
  // rfind from position 0 tests for a prefix. Only the path and the line break are fixed, as the
  // reason after them comes from the failed read.
  EXPECT_EQ(dialogs->calls.back().text.rfind(path_to_utf8(missing) + "\n", 0), 0u);
  EXPECT_FALSE(app->text_tab().imported_file().has_value());
}

// Bare file names: the first is written below "in", the second is expected in the chosen folder.
struct ExportNameCase {
  const char* imported;
  const char* exported;
};

// Only the last extension is dropped, in any letter case, so "a.b.srt" gives "a.b_clean.txt". A
// leading dot starts no extension: ".txt" is all name and becomes ".txt_clean.txt". The result is
// a .txt file whatever was imported.
TEST_F(TextImportExportTest, ExportAfterImportIsNamedAfterTheImportedFile) {
  const ExportNameCase cases[] = {
      {"a.b.srt", "a.b_clean.txt"},
      {"Ep01.SRT", "Ep01_clean.txt"},
      {"notes.vtt", "notes_clean.txt"},
      {"no_extension", "no_extension_clean.txt"},
      {".txt", ".txt_clean.txt"},
      {kHostileName, "[Sub] 第01集 {v2} $HOME_clean.txt"},
  };
  fs::path out = dir.path() / "out";
  // The folder does not exist yet; the first export has to create it.
  ui().text_output_dir_var.set(path_to_utf8(out));
  for (const ExportNameCase& c : cases) {
    SCOPED_TRACE(c.imported);
    fs::path file = dir.write(std::string("in/") + c.imported, "text\n");
    import(file);
    // Text pasted over the import does not change the name.
    set_text(ui().txt_in, "quite different text");
    set_text(ui().txt_out, "exported\n");
    export_output();
    fs::path written = out / path_from_utf8(c.exported);
    // The line break of the box is written as the platform's own line end, so the bytes are
    // compared with that.
    EXPECT_EQ(read_bytes(written), std::string("exported") + std::string(NATIVE_LINE_END));
    EXPECT_EQ(dialogs->calls.back().title, "导出完成");
    EXPECT_EQ(dialogs->calls.back().text, "已导出：" + path_to_utf8(written));
    EXPECT_EQ(log_lines().back(), "[导出] " + path_to_utf8(written));
  }
}

// The import is made and then cleared, so a name kept by mistake would give "named_clean.txt" and
// fail the pattern.
TEST_F(TextImportExportTest, ExportWithoutImportIsNamedByTheClock) {
  // Also after an import that "清空" has forgotten.
  import(dir.write("named.txt", "x\n"));
  invoke_button(ui().tab_text, "清空");
  set_text(ui().txt_out, "x\n");
  // The clock is read on both sides of the export, so the stamp in the name must lie between the
  // two, even when a second passes meanwhile.
  std::time_t before = std::time(nullptr);
  export_output();
  std::time_t after = std::time(nullptr);
  std::vector<std::string> names = names_in(home_export());
  // An assertion, because the next lines read the first name.
  ASSERT_EQ(names.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(names[0], m, std::regex(R"(cleaned_(\d{8})_(\d{6})\.txt)"))) << names[0];
  auto stamp = [](std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
    return std::string(buf);
  };
  std::string got = m[1].str() + "_" + m[2].str();
  // The stamps have a fixed width with the largest unit first, so comparing them as text compares
  // them in time: "095959" sorts before "100000".
  EXPECT_GE(got, stamp(before));
  EXPECT_LE(got, stamp(after));
}

struct FinalBreakCase {
  const char* name;
  std::string output;
  std::string written;  // LF stands for the native line end
};

// A break is added only when the last character is not one: "a\nb" gains one, "a\nb\n" stays as it
// is, and "a\n\n" keeps both. The import gives all rows one file name, so each export also has to
// replace the longer or shorter file before it.
TEST_F(TextImportExportTest, ExportAddsAFinalLineBreakOnlyWhenMissing) {
  const FinalBreakCase cases[] = {
      {"one_final_lf", "a\nb\n", "a\nb\n"},
      {"no_final_lf", "a\nb", "a\nb\n"},
      {"two_final_lfs", "a\n\n", "a\n\n"},
      {"leading_blanks_kept", "  a", "  a\n"},
  };
  import(dir.write("same.txt", "x\n"));
  for (const FinalBreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_text(ui().txt_out, c.output);
    export_output();  // the same name each time: the file is replaced
    std::string expected;
    // Swaps every LF for the native line end, whatever its length, and copies the other bytes.
    for (char ch : c.written) expected += ch == '\n' ? std::string(NATIVE_LINE_END) : std::string(1, ch);
    EXPECT_EQ(read_bytes(home_export() / "same_clean.txt"), expected);
  }
}

// Blanks, breaks, tabs and the ideographic space alone count as empty. The check has to come
// before the folder is made, as the missing folder shows at the end.
TEST_F(TextImportExportTest, ExportOfAnEmptyOutputHints) {
  for (const char* output : {"", " \n\t　"}) {
    // Each round starts with no calls, so index 0 is the box of this round.
    dialogs->calls.clear();
    set_text(ui().txt_out, output);
    export_output();
    ASSERT_EQ(dialogs->calls.size(), 1u);
    EXPECT_EQ(dialogs->calls[0].title, "提示");
    EXPECT_EQ(dialogs->calls[0].text, "输出为空，请先执行“去除 →”。");
  }
  EXPECT_FALSE(fs::exists(home_export()));
  EXPECT_EQ(log_text(), "");
}

// An entry that is empty or holds only blanks means the same folder as the default path written
// out.
TEST_F(TextImportExportTest, BlankEntryAndDefaultExportIntoFFOutputInTheHomeFolder) {
  const std::string shown = path_to_utf8(default_export());
  EXPECT_EQ(ui().text_output_dir_var.get(), shown);
  EXPECT_EQ(tcl({ui().ent_text_out.path(), "get"}), shown);
  for (const std::string& entry : {shown, std::string("   "), std::string("")}) {
    SCOPED_TRACE(entry);
    ui().text_output_dir_var.set(entry);
    EXPECT_EQ(effective_text_output_dir(ui().text_output_dir_var.get()), default_export());
  }
#ifdef _WIN32
  GTEST_SKIP() << "the export into the default folder itself: D:\\FFOutput cannot be moved to a private folder";
#endif
  set_text(ui().txt_out, "x\n");
  export_output();
  // The folder was not there before: the export makes it.
  EXPECT_TRUE(fs::is_directory(home_export()));
  EXPECT_EQ(names_in(home_export()).size(), 1u);
  // The message names the file by its absolute path.
  EXPECT_EQ(dialogs->calls.back().text.rfind("已导出：" + path_to_utf8(home_export() / "cleaned_"), 0), 0u);
}

// Only the ends are trimmed, here two blanks in front and a blank and a tab behind; the blank
// inside "a b" belongs to the name. None of the three levels exists beforehand.
TEST_F(TextImportExportTest, TypedDirectoryIsTrimmedAndCreatedWithItsParents) {
  fs::path target = dir.path() / "a b" / "[c] {d} $e" / path_from_utf8("😀");
  ui().text_output_dir_var.set("  " + path_to_utf8(target) + " \t");
  set_text(ui().txt_out, "x\n");
  export_output();
  EXPECT_EQ(names_in(target).size(), 1u);
}

TEST_F(TextImportExportTest, UncreatableDirectoryFallsBackToTheFolderDialog) {
  dir.write("plain_file", "not a folder");
  // A folder cannot be made below a regular file, so creating this path fails.
  const std::string uncreatable = path_to_utf8(dir.path() / "plain_file" / "sub");
  fs::path chosen = dir.path() / "chosen [x] {y}";
  fs::create_directories(chosen);
  set_text(ui().txt_out, "x\n");

  // Cancelled: nothing written, no message, the entry kept.
  ui().text_output_dir_var.set(uncreatable);
  export_output();
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].kind, "directory");
  EXPECT_EQ(dialogs->calls[0].title, "选择导出目录（文本粘贴处理）");
  EXPECT_EQ(ui().text_output_dir_var.get(), uncreatable);
  EXPECT_EQ(log_text(), "");

  // A folder chosen: the entry follows, a line is logged, and the file lands there.
  dialogs->directory_answers.push_back(chosen);
  export_output();
  // The entry and the log show the resolved path, not the one the dialog returned.
  std::string dir_text = path_to_utf8(real_path(chosen));
  EXPECT_EQ(ui().text_output_dir_var.get(), dir_text);
  std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[文本导出目录] 已设置为：" + dir_text);
  EXPECT_EQ(lines[1].rfind("[导出] " + path_to_utf8(real_path(chosen) / "cleaned_"), 0), 0u);
  EXPECT_EQ(names_in(chosen).size(), 1u);
}

// Here the path exists but is a file. Unlike a folder that cannot be created, this opens no folder
// dialog: the error box names the file that was to be written, then the reason on a new line, and
// the existing file keeps its content.
TEST_F(TextImportExportTest, ExportIntoAPathThatNamesAFileFails) {
  fs::path file = dir.write("occupied", "precious");
  ui().text_output_dir_var.set(path_to_utf8(file));
  set_text(ui().txt_out, "x\n");
  export_output();
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].kind, "error");
  EXPECT_EQ(dialogs->calls[0].title, "导出失败");
  EXPECT_EQ(dialogs->calls[0].text.rfind(path_to_utf8(file / "cleaned_"), 0), 0u);
  EXPECT_NE(dialogs->calls[0].text.find('\n'), std::string::npos);
  EXPECT_EQ(read_bytes(file), "precious");
  EXPECT_EQ(log_text(), "");
}

TEST_F(TextImportExportTest, ExportLogsOnlyAfterTheBoxIsClosed) {
  set_text(ui().txt_out, "x\n");
  std::string log_at_box;
  // Runs while the box is open and keeps the log as it stands at that moment.
  dialogs->on_box = [&](const ScriptedDialogs::Call&) { log_at_box = log_text(); };
  export_output();
  EXPECT_EQ(log_at_box, "");
  EXPECT_EQ(log_lines().size(), 1u);
}

// The answer is a link where the platform has one, and the entry must show the folder it points
// to.
TEST_F(TextImportExportTest, ChooseAndResetTheExportDirectory) {
  fs::path chosen = dir.path() / path_from_utf8("选 [a] {b} $c d");
  fs::create_directories(chosen);
#ifdef _WIN32
  // No link on Windows (the C++ library cannot make one): the folder itself.
  const fs::path answer = chosen;
#else
  fs::create_symlink(chosen, dir.path() / "link");
  const fs::path answer = dir.path() / "link";
#endif
  invoke_button(ui().tab_text, "选择...");  // cancelled
  // Taken as text for the comparisons; the cancelled press must have left the entry at this value.
  const std::string home_default = path_to_utf8(default_export());
  EXPECT_EQ(ui().text_output_dir_var.get(), home_default);
  EXPECT_EQ(dialogs->calls.back().title, "选择导出目录（文本粘贴处理）");

  dialogs->directory_answers.push_back(answer);
  invoke_button(ui().tab_text, "选择...");
  std::string resolved = path_to_utf8(real_path(chosen));
  EXPECT_EQ(ui().text_output_dir_var.get(), resolved);
  EXPECT_EQ(tcl({ui().ent_text_out.path(), "get"}), resolved);

  invoke_button(ui().tab_text, "恢复默认");
  // Pressed twice on purpose: the second press changes nothing in the entry but still logs its
  // line.
  invoke_button(ui().tab_text, "恢复默认");
  EXPECT_EQ(ui().text_output_dir_var.get(), home_default);
  std::vector<std::string> expected{"[文本导出目录] 已设置为：" + resolved, "[文本导出目录] 已恢复默认：" + home_default,
                                    "[文本导出目录] 已恢复默认：" + home_default};
  // Three lines for four presses, as the cancelled one logs nothing.
  EXPECT_EQ(log_lines(), expected);
}

// The default folder is used exactly while the entry shows it, also when its
// name is no text (GBK bytes) and the entry can only show a likeness of it.
TEST_F(TextImportExportTest, DefaultExportFolderStaysExactWhenItsNameIsNotUtf8) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows names are UTF-16 text, and the default folder there is D:\\FFOutput";
#else
  const fs::path home = dir.path() / "\xB5\xDA\xD2\xBB";
  fs::create_directories(home);
  // Takes the place of the fixture's home until the end of this test. The restart below is needed
  // because the default folder is read when the window starts.
  ScopedEnv gbk_home("HOME", home.string());
  restart({});
  set_text(ui().txt_out, "x\n");
  invoke_button(ui().tab_text, "导出结果");
  ASSERT_EQ(dialogs->calls.size(), 1u);
  EXPECT_EQ(dialogs->calls[0].title, "导出完成") << dialogs->calls[0].text;
  ASSERT_TRUE(fs::is_directory(home / "FFOutput"));
  EXPECT_EQ(names_in(home / "FFOutput").size(), 1u);
  // An export that went through the text shown in the entry would have made a second folder beside
  // this one.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"\xB5\xDA\xD2\xBB"})) << "no other folder";
#endif
}

// Choosing a folder only records its resolved path; creating it is left to the export.
TEST_F(TextImportExportTest, SettingANonexistentDirectoryKeepsItResolvedButUncreated) {
  fs::path later = dir.path() / "not yet" / "there";
  dialogs->directory_answers.push_back(later);
  invoke_button(ui().tab_text, "选择...");
  EXPECT_EQ(ui().text_output_dir_var.get(), path_to_utf8(real_path(later)));
  EXPECT_FALSE(fs::exists(later));
}

// Sends one text the whole way: clipboard, input box, cleaning, output box, clipboard again and
// file, with a check after each step so that a failure shows where a byte was lost. The sample has
// characters beyond 16 bits, an emoji joined from several code points, and Tcl's own special
// characters.
TEST_F(TextImportExportTest, EmojiTextSurvivesPasteCleanCopyAndExportByteForByte) {
  const std::string text = "😀 第一句。[x] 𝄞 {v2} $HOME \"q\" \\ ; 👩‍👩‍👧\n";
  CleaningOptions no_break;
  no_break.break_lines = false;
  // Must match no_break above, since the expected text is computed with those options.
  ui().text_break_lines_var.set(false);
  // Paste as a user would: through the clipboard and the box's <<Paste>>.
  tcl({"clipboard", "clear"});
  // "--" ends the options, so the text is taken as data whatever it begins with.
  tcl({"clipboard", "append", "--", text});
  select_tab(ui().tab_text);  // the box in front, as a user sees it
  pump();
  ui().txt_in.focus();
  ui().txt_in.event_generate("<<Paste>>");
  EXPECT_EQ(ui().txt_in.get_all(), text);
  invoke_button(ui().tab_text, "去除 →");
  std::string cleaned = clean_text(text, no_break);
  EXPECT_EQ(ui().txt_out.get_all(), cleaned);
  EXPECT_NE(cleaned.find("😀"), std::string::npos);
  EXPECT_NE(cleaned.find("👩‍👩‍👧"), std::string::npos);
  invoke_button(ui().tab_text, "复制结果");
  // The clipboard carries the platform's line ends, while the boxes use plain LF.
  EXPECT_EQ(system_clipboard(), native_line_ends(cleaned));
  export_output();
  // Nothing was imported, so the clock named the file and its name has to be looked up; at()
  // throws if the folder is empty.
  fs::path written = home_export() / path_from_utf8(names_in(home_export()).at(0));
  std::string expected;
  for (char ch : cleaned) expected += ch == '\n' ? std::string(NATIVE_LINE_END) : std::string(1, ch);
  EXPECT_EQ(read_bytes(written), expected);
}

}  // namespace
}  // namespace prevadel::testing
