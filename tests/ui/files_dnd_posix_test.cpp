// Drops on the file list, the input box and the export directory entry,
// delivered as tkdnd delivers them over X (POSIX only: on Windows the shell
// drops files through WM_DROPFILES, tested in tests/windows).
#include <sys/stat.h>

#include "files_test_support.h"

namespace prevadel::testing {
namespace {

class DropTest : public FilesTabTest {
 protected:
  void SetUp() override {
    FilesTabTest::SetUp();
    ASSERT_TRUE(drops_available) << "tkdnd did not load";
  }
};

const std::string HINT = "[提示] 未找到可处理文件（仅支持 .txt / .srt / .vtt）。";

TEST_F(DropTest, ExactlyTheThreeTargetsAreRegisteredForFiles) {
  for (const tk::Widget* w : {static_cast<const tk::Widget*>(&ui().tree), static_cast<const tk::Widget*>(&ui().txt_in),
                              static_cast<const tk::Widget*>(&ui().ent_text_out)}) {
    EXPECT_NE(tcl({"bind", *w, "<<DropTargetTypes>>"}), "") << w->path() << " is a drop target";
    const std::string script = tcl({"bind", *w, "<<Drop>>"});
    // One fixed command word, and the payload as its one argument.
    ASSERT_EQ(interp->list_elements(tk::Obj(script)).size(), 2u) << script;
    EXPECT_EQ(interp->list_elements(tk::Obj(script))[1].str(), "%D");
  }
  for (const tk::Widget* w : {static_cast<const tk::Widget*>(&ui().ent_out), static_cast<const tk::Widget*>(&ui().txt_out),
                              static_cast<const tk::Widget*>(&ui().log), static_cast<const tk::Widget*>(&ui().cb_rule),
                              static_cast<const tk::Widget*>(&ui().tab_files)}) {
    EXPECT_EQ(tcl({"bind", *w, "<<DropTargetTypes>>"}), "") << w->path();
    EXPECT_EQ(tcl({"bind", *w, "<<Drop>>"}), "") << w->path();
  }
}

TEST_F(DropTest, WithoutTkdndNothingIsRegisteredAndTheListStillWorks) {
  restart({.force_dnd_probe_failure = true});
  EXPECT_FALSE(drops_available);
  for (const tk::Widget* w : {static_cast<const tk::Widget*>(&ui().tree), static_cast<const tk::Widget*>(&ui().txt_in),
                              static_cast<const tk::Widget*>(&ui().ent_text_out)}) {
    EXPECT_EQ(tcl({"bind", *w, "<<Drop>>"}), "") << w->path();
  }
  TempDir tmp;
  add_files({write_file(real_path(tmp.path()) / "x.txt", "1\n")});
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(DropTest, RegistrationEndsAtTheFirstFailureWithoutADialog) {
  // A fresh window whose tkdnd refuses the text box (the second target).
  ASSERT_TRUE(drops_available);
  const std::string reported = restart_reporting([this] {
    interp->call({"rename", "tkdnd::drop_target", "tkdnd::real_drop_target"});
    interp->call({"proc", "tkdnd::drop_target", tk::Obj::list({"mode", "path", "args"}),
                  "if {[winfo class $path] eq {Text}} {error refused}\n"
                  "tkdnd::real_drop_target $mode $path {*}$args"});
  });

  // Reported where someone starting the program sees it, naming the widget.
  EXPECT_NE(reported.find("drops on " + ui().txt_in.path() + " and the widgets after it are off: refused"), std::string::npos) << reported;
  EXPECT_NE(tcl({"bind", ui().tree, "<<Drop>>"}), "") << "done before the failure stays";
  EXPECT_EQ(tcl({"bind", ui().txt_in, "<<Drop>>"}), "");
  EXPECT_EQ(tcl({"bind", ui().ent_text_out, "<<DropTargetTypes>>"}), "") << "nothing after the failure";
  EXPECT_EQ(log_text(), "");
  EXPECT_TRUE(dialogs->calls.empty());
}

TEST_F(DropTest, HostileNamesAreListedAndProcessedExactlyAndNeverEvaluated) {
  // Were any name evaluated as Tcl, this command would run.
  interp->call({"proc", "pwned", tk::Obj::list({}), "set ::pwned 1"});
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  const std::vector<std::string> names = {
      "-[Sub] 第01集 {v2} $HOME.SRT",
      "[pwned] ; $env(HOME) \"q\" \\.txt",
      "unbalanced { brace.vtt",
      "}{.txt",
      "trailing backslash\\.srt",
      "字幕\u3000全角空格.txt",
      " 😀 lead blank.vtt",
  };
  std::vector<fs::path> dropped;
  for (const std::string& n : names) dropped.push_back(write_file(f / "in" / u8path(n), "[x] ok。\n"));
  drop(ui().tree, dropped);

  std::vector<std::string> expected;
  for (const fs::path& p : dropped) expected.push_back(path_to_utf8(p));
  EXPECT_EQ(row_paths(), expected);
  expect_parallel();
  EXPECT_EQ(log_lines(), std::vector<std::string>{"[添加] 共新增 7 个文件。"});

  ui().file_output_dir_var.set(path_to_utf8(f / "out"));
  process_files();
  EXPECT_EQ(read_bytes(f / "out" / u8path("-[Sub] 第01集 {v2} $HOME_clean.SRT")), "ok\n");
  EXPECT_EQ(read_bytes(f / "out" / u8path("[pwned] ; $env(HOME) \"q\" \\_clean.txt")), "ok\n");
  EXPECT_EQ(log_lines()[1], "[OK] -[Sub] 第01集 {v2} $HOME.SRT (read:utf-8-sig) -> -[Sub] 第01集 {v2} "
                            "$HOME_clean.SRT (write:utf-8)");
  EXPECT_EQ(log_lines().back(), "[完成] 成功 7 个，失败 0 个。输出目录：" + path_to_utf8(f / "out"));
  EXPECT_EQ(tcl({"info", "exists", "::pwned"}), "0");
}

TEST_F(DropTest, FileListTakesFoldersAsTheAddButtonsDo) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path()) / "拖放 文件夹";
  write_file(f / "b.srt", "1\n");
  write_file(f / "sub dir" / "a.txt", "2\n");
  write_file(f / "c.doc", "3\n");

  drop(ui().tree, {f});
  EXPECT_EQ(row_paths(), (std::vector<std::string>{path_to_utf8(f / "sub dir" / "a.txt"), path_to_utf8(f / "b.srt")}));
  EXPECT_EQ(log_lines().back(), "[添加] 共新增 2 个文件。");
  EXPECT_EQ(selected_tab(), "files");

  drop(ui().tree, {f});
  EXPECT_EQ(log_lines().back(), HINT);
  drop_data(ui().tree, "");
  EXPECT_EQ(log_lines().back(), HINT);
  EXPECT_EQ(rows().size(), 2u);

  // Data that is no well-formed list is read as brace groups.
  const fs::path spaced = write_file(f.parent_path() / "a b.vtt", "4\n");
  drop_data(ui().tree, "{" + path_to_utf8(spaced));
  EXPECT_EQ(row_paths().back(), path_to_utf8(spaced));
  expect_parallel();
}

TEST_F(DropTest, InputBoxImportsTheFirstSupportedFileOnly) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  const fs::path docx = write_file(f / "a.docx", "docx\n");
  const fs::path srt = write_file(f / "第二 集.SRT", "[x] 字幕\n");
  const fs::path txt = write_file(f / "b.txt", "b\n");
  const fs::path gb = write_file(f / "gb.txt", GB18030_LINE);
  const fs::path bad = write_file(f / "bad.txt", "\xFF\xFF\xFF");
  const fs::path noext = write_file(f / "README", "r\n");
  const fs::path dot_txt = write_file(f / ".txt", "d\n");
  fs::create_directories(f / "folder.txt");
  write_file(f / "folder.txt" / "inside.txt", "i\n");

  struct Case {
    const char* name;
    std::vector<fs::path> dropped;
    std::string box;       // the input box afterwards
    std::string log;       // the last log line afterwards ("" none)
    std::string error;     // the error box's title ("" none)
  };
  const Case cases[] = {
      {"a .docx, then a .SRT: the .SRT", {docx, srt}, "[x] 字幕\n", "[文本导入] 第二 集.SRT (read:utf-8-sig)", ""},
      {"two supported files: the first only", {txt, srt}, "b\n", "[文本导入] b.txt (read:utf-8-sig)", ""},
      {"GB 18030", {gb}, "[x] 你好，世界。\n", "[文本导入] gb.txt (read:gb18030)", ""},
      {"a folder, files without extension, a missing path: nothing",
       {f / "folder.txt", noext, dot_txt, f / "missing.txt"}, "typed", "", ""},
      {"an unreadable file first: the error box, and the next is not imported", {bad, txt}, "typed", "", "读取失败"},
      {"an empty drop: nothing", {}, "typed", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart({});
    ui().txt_in.set_all("typed");
    ui().txt_out.set_all("kept");
    drop(ui().txt_in, c.dropped);
    EXPECT_EQ(ui().txt_in.get_all(), c.box);
    EXPECT_EQ(ui().txt_out.get_all(), "kept");
    EXPECT_EQ(log_lines().empty() ? "" : log_lines().back(), c.log);
    if (c.error.empty()) {
      EXPECT_TRUE(dialogs->calls.empty());
    } else {
      ASSERT_EQ(dialogs->calls.size(), 1u);
      EXPECT_EQ(dialogs->calls[0].title, c.error);
      EXPECT_TRUE(dialogs->calls[0].text.starts_with(path_to_utf8(bad) + "\n")) << dialogs->calls[0].text;
    }
    if (!c.log.empty()) {
      EXPECT_EQ(selected_tab(), "text");
    }
  }
}

TEST_F(DropTest, ExportEntryTakesTheFirstFolderOrTheFolderOfTheFirstFile) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  const fs::path file = write_file(f / "文件 夹" / "any.bin", "x");
  fs::create_directories(f / "target {dir}");
  ASSERT_EQ(::mkfifo((f / "pipe").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::vector<fs::path> dropped;
    std::string entry;  // the export entry afterwards
  };
  const std::string initial = path_to_utf8(default_export_directory());
  const Case cases[] = {
      {"a file: its folder", {file}, path_to_utf8(f / "文件 夹")},
      {"a missing path and something neither folder nor file, then a folder",
       {f / "missing", f / "pipe", f / "target {dir}"}, path_to_utf8(f / "target {dir}")},
      {"nothing that qualifies", {f / "missing"}, initial},
      {"an empty drop", {}, initial},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    restart({});
    drop(ui().ent_text_out, c.dropped);
    EXPECT_EQ(ui().text_output_dir_var.get(), c.entry);
    if (c.entry == initial) {
      EXPECT_EQ(log_text(), "");
    } else {
      EXPECT_EQ(log_lines(), std::vector<std::string>{"[文本导出目录] 已设置为：" + c.entry});
    }
  }
}

}  // namespace
}  // namespace prevadel::testing

namespace prevadel::testing {
namespace {

// The file: URI of `path` as a file manager writes it: every byte but ASCII
// letters, digits and "/.-_" percent-escaped.
std::string file_uri(const fs::path& path) {
  std::string uri = "file://";
  for (unsigned char c : path_to_utf8(path)) {
    const bool plain = std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_';
    char buf[4];
    std::snprintf(buf, sizeof buf, "%%%02X", c);
    uri += plain ? std::string(1, static_cast<char>(c)) : std::string(buf);
  }
  return uri;
}

// A drop from another program (a GTK file manager) as it arrives over XDND:
// a text/uri-list whose non-ASCII bytes are percent-escaped, read by tkdnd's
// own X11 conversion, then handed to the list's <<Drop>> binding.
TEST_F(DropTest, FileNamesFromAnotherProgramsUriListArriveExactly) {
  TempDir tmp;
  const fs::path base = real_path(tmp.path());
  const fs::path file = write_file(base / u8path("😀 𠀀 第01集 [x] {v2} 100%.srt"), "1\n");
  // The escaped list is ASCII: tkdnd's reading of the selection leaves it as is.
  const std::string files = tcl({"tkdnd::xdnd::_normalise_data", "text/uri-list", file_uri(file) + "\r\n"});
  drop_data(ui().tree, files);
  EXPECT_EQ(row_paths(), std::vector<std::string>{path_to_utf8(file)});
}

// A whole drag from another process (xdnd_drag_source), over the X server:
// XdndEnter, XdndPosition, the target's XdndStatus, XdndDrop, the selection
// read across and XdndFinished naming the action done. Only the three drop
// targets accept, nested as they are in the window.
TEST_F(DropTest, ADragFromAnotherProgramLandsOnTheWidgetUnderThePointer) {
  TempDir tmp;
  const fs::path base = real_path(tmp.path());
  const fs::path first = write_file(base / u8path("😀 𠀀 第01集 [x] {v2} 100%.srt"), "1\n");
  const fs::path second = write_file(base / u8path("$HOME ; 第02集.txt"), "2\n");
  const std::string uris = file_uri(first) + "\r\n" + file_uri(second) + "\r\n";
  pump();
  // Drags to the middle of `w` as it shows on the screen; returns the source's verdict.
  auto drag_to = [&](const tk::Widget& w) {
    const int x = std::stoi(tcl({"winfo", "rootx", w})) + std::stoi(tcl({"winfo", "width", w})) / 2;
    const int y = std::stoi(tcl({"winfo", "rooty", w})) + std::stoi(tcl({"winfo", "height", w})) / 2;
    std::string verdict = run_serving(XDND_DRAG_SOURCE, {std::to_string(x), std::to_string(y), uris});
    pump();
    while (!verdict.empty() && verdict.back() == '\n') verdict.pop_back();
    return verdict;
  };
  EXPECT_EQ(drag_to(ui().log), "refused");
  EXPECT_TRUE(rows().empty());
  EXPECT_EQ(drag_to(ui().tree), "XdndActionCopy");
  EXPECT_EQ(row_paths(), (std::vector<std::string>{path_to_utf8(first), path_to_utf8(second)}));
  select_tab(ui().tab_text);
  pump();
  EXPECT_EQ(drag_to(ui().ent_text_out), "XdndActionCopy");
  EXPECT_EQ(ui().text_output_dir_var.get(), path_to_utf8(base));
}

}  // namespace
}  // namespace prevadel::testing
