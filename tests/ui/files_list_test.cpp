// The file batch tab's layout and its file list: adding files and folders,
// removing rows, clearing, the list's menu and the break controls.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "files_test_support.h"

namespace prevadel::testing {
namespace {

using FilesLayoutTest = FilesTabTest;
using FileListTest = FilesTabTest;

// Asks Tk for its live grid settings and compares them with two tables: each control within its
// line's frame, then each frame within the tab. Both levels are needed, because a control's own
// -row is 0 throughout and only its frame's row tells which line it stands on.
TEST_F(FilesLayoutTest, RowsColumnsGapsAndWeights) {
  const tk::Frame& tab = ui().tab_files;
  // Only column 0 and row 4 of the tab stretch.
  EXPECT_EQ(grid_weight(tab, "columnconfigure", 0), 1);
  // Rows past the list count too: spare height is shared out by weight, so a second weighted row
  // would take part of it from the list.
  for (int row = 0; row <= 5; ++row) EXPECT_EQ(grid_weight(tab, "rowconfigure", row), row == 4 ? 1 : 0) << row;
  EXPECT_EQ(tcl({"grid", "slaves", tab, "-row", 3}), "") << "row 3 stays empty";

  struct Cell {
    tk::Widget widget;
    int container_row;  // the row of the tab that holds the widget's frame
    int column;
    // Written as Tk reports padding: a pair such as "0 6" when left and right differ, a single
    // number when they are equal.
    std::string padx;
    // Tk reports the sides in the order n, e, s, w, whatever order they were set in, hence "nesw"
    // and "ew".
    std::string sticky;
  };
  const Cell cells[] = {
      {find_by_text(tab, "TButton", "添加文件"), 0, 0, "0 6", ""},
      {find_by_text(tab, "TButton", "添加文件夹"), 0, 1, "0 6", ""},
      {find_by_text(tab, "TButton", "清空列表"), 0, 2, "0 10", ""},
      {find_by_text(tab, "TLabel", "去除规则："), 0, 3, "0", "w"},
      {ui().cb_rule, 0, 4, "6 10", ""},
      {find_by_text(tab, "TButton", "开始处理"), 0, 5, "0 6", ""},
      {find_by_text(tab, "TButton", "打开输出目录"), 0, 6, "0", ""},
      {find_by_text(tab, "TCheckbutton", "压缩多余空格"), 1, 0, "0 10", ""},
      {find_by_text(tab, "TCheckbutton", "按标点换行"), 1, 1, "0 6", ""},
      {ui().cb_break_marks, 1, 2, "0 10", ""},
      {ui().chk_remove_break_marks, 1, 3, "0 10", ""},
      {find_by_text(tab, "TLabel", "输出目录："), 2, 0, "0", "w"},
      {ui().ent_out, 2, 1, "6 8", "ew"},
      {find_by_text(tab, "TButton", "选择..."), 2, 2, "0 6", ""},
      {find_by_text(tab, "TButton", "恢复自动"), 2, 3, "0", ""},
      {ui().tree, 4, 0, "0", "nesw"},
  };
  for (const Cell& c : cells) {
    // A lookup that found nothing ends the test here, before the empty widget is handed to the Tcl
    // queries below.
    ASSERT_FALSE(c.widget.empty());
    auto info = grid_info(c.widget);
    tk::Widget frame(*interp, tcl({"winfo", "parent", c.widget}));
    EXPECT_EQ(grid_info(frame)["-row"], std::to_string(c.container_row)) << c.widget.path();
    EXPECT_EQ(info["-row"], "0") << c.widget.path();
    EXPECT_EQ(info["-column"], std::to_string(c.column)) << c.widget.path();
    EXPECT_EQ(info["-padx"], c.padx) << c.widget.path();
    EXPECT_EQ(info["-sticky"], c.sticky) << c.widget.path();
  }

  struct Frame {
    tk::Widget frame;
    std::string pady;
    std::string sticky;
    // The column that takes the spare width. The two lines of controls use 40, well past their
    // last occupied columns (6 and 3), so their controls stay together at the left while the empty
    // column grows.
    int stretching_column;
  };
  auto parent = [&](const tk::Widget& w) { return tk::Widget(*interp, tcl({"winfo", "parent", w})); };
  // The frames are reached through a control each one holds, so the test depends on no frame path
  // names.
  const Frame frames[] = {
      {parent(ui().cb_rule), "0", "ew", 40},
      {parent(ui().cb_break_marks), "6 0", "ew", 40},
      {parent(ui().ent_out), "10 8", "ew", 1},
      {parent(ui().tree), "0 10", "nesw", 0},
  };
  for (const Frame& f : frames) {
    auto info = grid_info(f.frame);
    EXPECT_EQ(info["-column"], "0") << f.frame.path();
    EXPECT_EQ(info["-pady"], f.pady) << f.frame.path();
    EXPECT_EQ(info["-sticky"], f.sticky) << f.frame.path();
    EXPECT_EQ(grid_weight(f.frame, "columnconfigure", f.stretching_column), 1) << f.frame.path();
  }
  // Weights do not pass down: row 4 of the tab makes this frame grow, and the frame's own row 0
  // must stretch as well or the list would keep its height inside it.
  EXPECT_EQ(grid_weight(parent(ui().tree), "rowconfigure", 0), 1);

  // The selectors: read-only, 28 characters, the tables' labels in order.
  EXPECT_EQ(option(ui().cb_rule, "-state"), "readonly");
  EXPECT_EQ(option(ui().cb_rule, "-width"), "22");
  EXPECT_EQ(interp->list_elements(ui().cb_rule.cget("-values")).size(), 3u);  // all, time marks, all brackets
  EXPECT_EQ(interp->list_elements(ui().cb_rule.cget("-values"))[0].str(), RULE_ALL_LABEL);
  EXPECT_EQ(interp->list_elements(ui().cb_break_marks.cget("-values"))[1].str(), MODE_COMMON_LABEL);
  EXPECT_EQ(option(ui().cb_break_marks, "-width"), "22");
  // The entry shows this variable, which is why the other tests read and set the variable instead
  // of the widget.
  EXPECT_EQ(option(ui().ent_out, "-textvariable"), ui().file_output_dir_var.name().str());
  EXPECT_EQ(ui().file_output_dir_var.get(), "（自动：跟随源文件目录）");
  EXPECT_EQ(option(ui().ent_out, "-state"), "normal");
}

TEST_F(FilesLayoutTest, ListViewScrollBarAndMenu) {
  const tk::Treeview& tree = ui().tree;
  EXPECT_EQ(option(tree, "-columns"), "path status");
  EXPECT_EQ(option(tree, "-show"), "headings");
  EXPECT_EQ(option(tree, "-height"), "12");
  EXPECT_EQ(option(tree, "-selectmode"), "extended");
  EXPECT_EQ(tcl({tree.path(), "heading", "path", "-text"}), "文件路径");
  EXPECT_EQ(tcl({tree.path(), "heading", "status", "-text"}), "状态");
  // The columns stretch with the window, so the widths show in what the list
  // asks for: the same as a list of a 650 and a 120 px column.
  tk::Treeview sized = tk::make<tk::Treeview>(interp->root(), "sized",
                                              {"-columns", tk::Obj::list({"a", "b"}), "-show", "headings"});
  sized.call({"column", "a", "-width", 650});
  sized.call({"column", "b", "-width", 120});
  // Comparing with a second list avoids a fixed number: both ask for 650 + 120 = 770 px of columns
  // plus whatever the theme adds around them.
  EXPECT_EQ(tcl({"winfo", "reqwidth", tree}), tcl({"winfo", "reqwidth", sized}));
  EXPECT_EQ(tcl({tree.path(), "column", "path", "-anchor"}), "w");
  EXPECT_EQ(tcl({tree.path(), "column", "status", "-anchor"}), "w");

  // One vertical scroll bar beside the list, linked both ways; none across.
  tk::Widget frame(*interp, tcl({"winfo", "parent", tree}));
  std::vector<tk::Obj> children = interp->list_elements(interp->call({"winfo", "children", frame}));
  ASSERT_EQ(children.size(), 2u);
  // The order of the two children is left open: whichever is not the list must be the scroll bar.
  tk::Widget bar(*interp, children[1].str() == tree.path() ? children[0].str() : children[1].str());
  EXPECT_EQ(bar.widget_class(), "TScrollbar");
  EXPECT_EQ(option(bar, "-orient"), "vertical");
  EXPECT_EQ(grid_info(bar)["-column"], "1");
  EXPECT_EQ(grid_info(bar)["-sticky"], "ns");
  // Only the other widget's path is looked for in each script, so the exact wording of the command
  // may change without breaking the test.
  EXPECT_NE(option(bar, "-command").find(tree.path()), std::string::npos);
  EXPECT_NE(option(tree, "-yscrollcommand").find(bar.path()), std::string::npos);

  // The list's menu: no tear-off, three entries in this order; a double
  // click previews the row (as "预览" does).
  EXPECT_EQ(option(ui().tree_menu, "-tearoff"), "0");
  // Entries count from 0, so a last index of 2 means three entries.
  EXPECT_EQ(tcl({ui().tree_menu.path(), "index", "end"}), "2");
  EXPECT_EQ(tcl({ui().tree_menu.path(), "entrycget", 0, "-label"}), "移除选中");
  EXPECT_EQ(tcl({ui().tree_menu.path(), "entrycget", 1, "-label"}), "清空列表");
  EXPECT_EQ(tcl({ui().tree_menu.path(), "entrycget", 2, "-label"}), "预览");
  EXPECT_NE(tcl({"bind", tree, "<Button-3>"}), "");
  EXPECT_NE(tcl({"bind", tree, "<Double-Button-1>"}), "");
  // This asks for the widget's own binding of exactly this sequence; the bindings of the Treeview
  // class are not reported here.
  EXPECT_EQ(tcl({"bind", tree, "<Key>"}), "");
}

// How a case hands its paths to the list.
enum class Via { files_dialog, folder_dialog, drop };

// One add from start to end: the files to create, how and which paths are handed over, then the
// rows and the log line that must result.
struct AddCase {
  const char* name;
  std::vector<std::string> files;   // created under the case's folder F ("d/": a folder)
  Via via;
  // May name paths that are never created, such as "missing.srt" or "nowhere", to show that they
  // are passed over.
  std::vector<std::string> given;   // relative to F; "" is F itself
  // Order counts: the rows are compared as a sequence, not as a set.
  std::vector<std::string> listed;  // rows expected, relative to F
  std::string log;                  // the one line the add writes
};

TEST_F(FileListTest, AddsWhatTheSearchAndTheExtensionsAllow) {
  const std::string hint = "[提示] 未找到可处理文件（仅支持 .txt / .srt / .vtt）。";
  // Where names ignore letter case (Windows), NOTES.TXT is a .txt file to
  // the search and "A.txt" and "a.txt" name one file; '"' and '\\' are no
  // characters of a Windows name.
  const bool ignore_case = FILE_NAMES_IGNORE_CASE;
#ifdef _WIN32
  const std::string shell_name = "a;b 'q' `x` [$(id)].txt";
#else
  // Semicolon, quotes, backslash, brackets and dollar all mean something to Tcl. A name pasted
  // unquoted into a script would be split or evaluated instead of shown.
  const std::string shell_name = "a;b \"q\" \\x [$(id)].txt";
#endif
  // In the first case the rows come grouped as .txt, .srt, .vtt: three, two and two make 7, and
  // NOTES.TXT is the eighth where case is ignored. A file named just ".txt" is found by the folder
  // search there, yet passed over when chosen directly in the second case. "}{.txt" further down
  // has unbalanced braces, which would break a Tcl list built by joining strings.
  const AddCase cases[] = {
      {"a folder's .txt files of the whole tree come first, a folder's own before its subfolders'",
       {"x.srt", "z.txt", "a.vtt", "sub/y.txt", "sub/deeper/.txt", "sub/w.srt", "sub/b.vtt", "NOTES.TXT",
        "notes.doc"},
       Via::folder_dialog,
       {""},
       ignore_case ? std::vector<std::string>{"NOTES.TXT", "z.txt", "sub/y.txt", "sub/deeper/.txt", "x.srt",
                                              "sub/w.srt", "a.vtt", "sub/b.vtt"}
                   : std::vector<std::string>{"z.txt", "sub/y.txt", "sub/deeper/.txt", "x.srt", "sub/w.srt", "a.vtt",
                                              "sub/b.vtt"},
       ignore_case ? "[添加] 共新增 8 个文件。" : "[添加] 共新增 7 个文件。"},
      {"chosen files: extensions in any letter case; .txt alone, other extensions and missing paths are passed over",
       {"NOTES.TXT", ".txt", "notes.doc", "x.Srt", "c.VTT"},
       Via::files_dialog,
       {"NOTES.TXT", ".txt", "notes.doc", "missing.srt", "x.Srt", "c.VTT"},
       {"NOTES.TXT", "x.Srt", "c.VTT"},
       "[添加] 共新增 3 个文件。"},
      {"only other extensions: the hint line",
       {"notes.doc", "movie.mkv"},
       Via::files_dialog,
       {"notes.doc", "movie.mkv"},
       {},
       hint},
      {"one path given twice, also with a '..' detour, is one row",
       {"x.txt", "sub/"},
       Via::files_dialog,
       {"x.txt", "sub/../x.txt", "x.txt"},
       {"x.txt"},
       "[添加] 共新增 1 个文件。"},
      {"names differing only in letter case are two files here (one where names ignore case)",
       {"A.txt", "a.txt"},
       Via::files_dialog,
       {"A.txt", "a.txt"},
       ignore_case ? std::vector<std::string>{"A.txt"} : std::vector<std::string>{"A.txt", "a.txt"},
       ignore_case ? "[添加] 共新增 1 个文件。" : "[添加] 共新增 2 个文件。"},
      {"hostile names are listed exactly",
       {"-[Sub] 第01集 {v2} $HOME.SRT", shell_name, " lead blank😀.vtt", "}{.txt"},
       Via::files_dialog,
       {"-[Sub] 第01集 {v2} $HOME.SRT", shell_name, " lead blank😀.vtt", "}{.txt"},
       {"-[Sub] 第01集 {v2} $HOME.SRT", shell_name, " lead blank😀.vtt", "}{.txt"},
       "[添加] 共新增 4 个文件。"},
      {"a drop adds as the buttons do: folders searched, files by extension",
       {"d/x.srt", "d/z.txt", "e.vtt", "f.doc"},
       Via::drop,
       {"d", "f.doc", "e.vtt", "nowhere"},
       {"d/z.txt", "d/x.srt", "e.vtt"},
       "[添加] 共新增 3 个文件。"},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh start, since the checks below compare the complete rows and the
    // complete log, not just what was added last.
    restart({});
    TempDir tmp;
    // Rows show resolved paths, so the expected ones must be built on a resolved base too;
    // otherwise a temporary folder reached through a link would make every comparison fail.
    const fs::path base = real_path(tmp.path()) / "F";
    fs::create_directories(base);
    for (const std::string& f : c.files) {
      if (f.ends_with("/")) {
        fs::create_directories(base / u8path(f));
      } else {
        write_file(base / u8path(f), "text\n");
      }
    }
    std::vector<fs::path> given;
    // The empty text is handled apart because joining an empty path would append a separator to
    // the base.
    for (const std::string& g : c.given) given.push_back(g.empty() ? base : base / u8path(g));
    switch (c.via) {
      case Via::files_dialog:
        add_files(given);
        break;
      case Via::folder_dialog:
        ASSERT_EQ(given.size(), 1u);
        add_folder(given[0]);
        break;
      case Via::drop:
        // Without drop support this ends the whole test, not only this case.
        ASSERT_TRUE(drops_available) << "tkdnd did not load";
        drop(ui().tree, given);
        break;
    }
    std::vector<std::string> expected;
    for (const std::string& l : c.listed) expected.push_back(path_to_utf8(base / u8path(l)));
    EXPECT_EQ(row_paths(), expected);
    // Each new row starts with the waiting status; the expected list is sized from the expected
    // paths, so a missing or extra row fails here too.
    EXPECT_EQ(row_statuses(), std::vector<std::string>(expected.size(), "待处理"));
    // Right rows alone are not enough: the file list behind them must hold the same paths in the
    // same order.
    expect_parallel();
    // Compared with the whole log, so an additional line fails as well as a wrong one.
    EXPECT_EQ(log_lines(), std::vector<std::string>{c.log});
    // The output entry follows the first listed file's folder.
    EXPECT_EQ(ui().file_output_dir_var.get(),
              expected.empty() ? "（自动：跟随源文件目录）" : path_to_utf8(u8path(expected[0]).parent_path()));
  }
}

TEST_F(FileListTest, LinksAreListedUnderTheirTargetsAndFolderLinksAreNotFollowed) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links: the C++ library cannot make them on Windows, where they also need a privilege";
#else
  TempDir tmp;
  const fs::path base = real_path(tmp.path());
  const fs::path f = base / "F";
  write_file(f / "real.txt", "a\n");
  write_file(base / "outside" / "o.srt", "b\n");
  // Could be found only by following linked_folder, so a row for it would show that a folder link
  // was followed.
  write_file(base / "outside" / "never.txt", "c\n");
  fs::create_symlink(f / "real.txt", f / "link_to_real.txt");
  fs::create_symlink(base / "outside" / "o.srt", f / "link_outside.srt");
  fs::create_directory_symlink(base / "outside", f / "linked_folder");
  // Points back at the folder that holds it; a search that followed it would enter the same folder
  // again and again.
  fs::create_directory_symlink(f, f / "loop");
  fs::create_symlink(base / "gone.txt", f / "dangling.txt");
  fs::create_directory_symlink(f, base / "F_link");

  // The folder given may itself be a link; links to folders inside are not
  // followed, a link to a file inside is listed as its target, a link to a
  // file outside is passed over with a note, a dangling one silently.
  add_folder(base / "F_link");
  // real.txt and link_to_real.txt resolve to the same file, so together they give one row.
  EXPECT_EQ(row_paths(), (std::vector<std::string>{path_to_utf8(f / "real.txt")}));
  expect_parallel();
  const std::vector<std::string> lines = log_lines();
  // The next check reads the second last line, so there must be at least two.
  ASSERT_GE(lines.size(), 2u);
  // The note names the link as found in the folder, not the file it leads to.
  EXPECT_EQ(lines[lines.size() - 2], "[提示] 已跳过指向文件夹外的链接：" + path_to_utf8(f / "link_outside.srt"));
  EXPECT_EQ(lines.back(), "[添加] 共新增 1 个文件。");

  // Chosen directly, a link counts wherever it leads: the user chose it. The
  // target and the link are listed once; links that lead nowhere or into a
  // loop are passed over like missing files.
  fs::create_symlink(f / "loop self.txt", f / "loop self.txt");
  // Five paths, one new row: the first link resolves to o.srt and is added, o.srt itself is then a
  // duplicate, link_to_real.txt leads to the row already listed, and the last two lead nowhere.
  add_files({f / "link_outside.srt", base / "outside" / "o.srt", f / "link_to_real.txt", f / "dangling.txt",
             f / "loop self.txt"});
  EXPECT_EQ(row_paths(), (std::vector<std::string>{path_to_utf8(f / "real.txt"),
                                                   path_to_utf8(base / "outside" / "o.srt")}));
  EXPECT_EQ(log_lines().back(), "[添加] 共新增 1 个文件。");
  add_files({f / "dangling.txt", f / "loop self.txt"});
  EXPECT_EQ(rows().size(), 2u);
  EXPECT_EQ(log_lines().back(), "[提示] 未找到可处理文件（仅支持 .txt / .srt / .vtt）。");
  // The bad link comes first on purpose: it must not stop the paths after it from being added.
  add_files({f / "loop self.txt", write_file(f / "new.vtt", "n\n")});
  EXPECT_EQ(row_paths().back(), path_to_utf8(f / "new.vtt"));
  EXPECT_EQ(log_lines().back(), "[添加] 共新增 1 个文件。");
#endif
}

TEST_F(FileListTest, UnreadableFolderIsPassedOverWithANote) {
#ifdef _WIN32
  GTEST_SKIP() << "no owner read bit on Windows: permissions() sets only the read-only attribute";
#else
  // Root is not bound by permission bits, so mode 0 would not lock the folder and no note would
  // appear.
  if (running_as_root()) GTEST_SKIP() << "running as root: every folder can be read, so none can be made unreadable";
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  write_file(f / "ok.txt", "a\n");
  write_file(f / "locked" / "secret.txt", "b\n");
  // Mode 0 takes away both listing and entering. The mode is given back straight after the add,
  // before any check, so that a failed check cannot leave a folder behind that is hard to delete.
  ASSERT_EQ(::chmod((f / "locked").c_str(), 0), 0);
  add_folder(f);
  ::chmod((f / "locked").c_str(), 0755);
  EXPECT_EQ(row_paths(), std::vector<std::string>{path_to_utf8(f / "ok.txt")});
  // The reason in brackets is taken from the system's own text for EACCES, so the test does not
  // fix its wording.
  EXPECT_EQ(log_lines(), (std::vector<std::string>{
                             "[提示] 已跳过无法读取的条目：" + path_to_utf8(f / "locked") + "（" +
                                 std::generic_category().message(EACCES) + "）",
                             "[添加] 共新增 1 个文件。"}));
#endif
}

TEST_F(FileListTest, AddingAgainChangesNothingButTheHintLine) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  write_file(f / "a" / "x.txt", "1\n");
  write_file(f / "b" / "y.srt", "2\n");

  // Starts from the other tab, since otherwise the switch to the list could not be seen.
  select_tab(ui().tab_text);
  add_folder(f / "a");
  EXPECT_EQ(selected_tab(), "files") << "an add that added files shows the list";
  EXPECT_EQ(log_lines().back(), "[添加] 共新增 1 个文件。");

  select_tab(ui().tab_text);
  // A text that no add would produce, so any refresh of the entry would show.
  ui().file_output_dir_var.set("typed");
  add_folder(f / "a");
  EXPECT_EQ(log_lines().back(), "[提示] 未找到可处理文件（仅支持 .txt / .srt / .vtt）。");
  EXPECT_EQ(selected_tab(), "text") << "nothing added: the tab stays";
  EXPECT_EQ(ui().file_output_dir_var.get(), "typed") << "nothing added: the entry stays";
  EXPECT_EQ(rows().size(), 1u);

  // Adding a new file refreshes the typed entry from the first listed file.
  add_files({f / "b" / "y.srt"});
  // The new file lies in b, but the entry follows the first row, which is still a/x.txt.
  EXPECT_EQ(ui().file_output_dir_var.get(), path_to_utf8(f / "a"));
  EXPECT_EQ(rows().size(), 2u);
  expect_parallel();

  // Cancelled dialogs do nothing at all.
  const size_t lines = log_lines().size();
  // No answer was queued for these two, unlike in add_files and add_folder, so the dialogs return
  // as if cancelled.
  invoke_button(ui().tab_files, "添加文件");
  invoke_button(ui().tab_files, "添加文件夹");
  EXPECT_EQ(log_lines().size(), lines);
  EXPECT_EQ(rows().size(), 2u);
}

TEST_F(FileListTest, DialogsAskWithTheirTitlesAndFilters) {
  invoke_button(ui().tab_files, "添加文件");
  invoke_button(ui().tab_files, "添加文件夹");
  ASSERT_EQ(dialogs->calls.size(), 2u);
  EXPECT_EQ(dialogs->calls[0].kind, "open_files");
  EXPECT_EQ(dialogs->calls[0].title, "选择要处理的文件");
  EXPECT_EQ(dialogs->calls[0].filters,
            (std::vector<FileFilter>{{"文本/字幕", "*.txt *.srt *.vtt"}, {"所有文件", "*.*"}}));
  EXPECT_EQ(dialogs->calls[1].kind, "directory");
  EXPECT_EQ(dialogs->calls[1].title, "选择要处理的文件夹（将递归搜索 .txt/.srt/.vtt）");
}

TEST_F(FileListTest, RemovesSelectedRowsHighestFirstWithTheirItems) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  std::vector<fs::path> files;
  // Every file gets its own folder, d1 to d5, so the output entry reveals which file is first in
  // the list.
  for (int i = 1; i <= 5; ++i) files.push_back(write_file(f / ("d" + std::to_string(i)) / "f.txt", "x\n"));
  add_files(files);
  std::vector<std::string> ids = row_ids();
  ASSERT_EQ(ids.size(), 5u);

  // Rows 4 and 2, selected in that order.
  tcl({ui().tree.path(), "selection", "set", tk::Obj::list({ids[3], ids[1]})});
  tcl({ui().tree_menu.path(), "invoke", 0});
  EXPECT_EQ(row_paths(), (std::vector<std::string>{path_to_utf8(files[0]), path_to_utf8(files[2]),
                                                   path_to_utf8(files[4])}));
  expect_parallel();
  EXPECT_EQ(log_lines().back(), "[移除] 已移除 2 项。");

  // The removed files can be added again: the duplicate index forgot them.
  add_files({files[1]});
  EXPECT_EQ(rows().size(), 4u);
  // A file added again goes to the end, not back to its former place.
  EXPECT_EQ(row_paths().back(), path_to_utf8(files[1]));

  // Removing the first row moves the automatic entry to the next file's folder.
  tcl({ui().tree.path(), "selection", "set", row_ids()[0]});
  tcl({ui().tree_menu.path(), "invoke", "移除选中"});
  EXPECT_EQ(ui().file_output_dir_var.get(), path_to_utf8(files[2].parent_path()));
  expect_parallel();

  // Nothing selected: nothing changes, no line.
  tcl({ui().tree.path(), "selection", "set", tk::Obj::list({})});
  // Counted before the invoke, so that even a line saying nothing was removed would be noticed.
  const size_t lines = log_lines().size();
  tcl({ui().tree_menu.path(), "invoke", "移除选中"});
  EXPECT_EQ(rows().size(), 3u);
  EXPECT_EQ(log_lines().size(), lines);
}

TEST_F(FileListTest, RightClickPostsTheMenuWithoutSelectingAndReleasesTheGrab) {
  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  add_files({write_file(f / "1.txt", "x\n"), write_file(f / "2.txt", "x\n"), write_file(f / "3.txt", "x\n")});
  // The list must be drawn first: Tk gives no bounding box for a row that is not visible.
  pump();
  std::vector<std::string> ids = row_ids();
  // Row 1 is selected and row 3 clicked, so a menu entry acting on the wrong one of them is
  // caught.
  tcl({ui().tree.path(), "selection", "set", ids[0]});

  // Right click on row 3.
  std::vector<tk::Obj> box = interp->list_elements(interp->call({ui().tree.path(), "bbox", ids[2]}));
  ASSERT_EQ(box.size(), 4u);
  // The box is x, y, width, height; a few pixels in from its corner land the click inside row 3.
  click(ui().tree, "<Button-3>", std::stoi(box[0].str()) + 5, std::stoi(box[1].str()) + 2);
#ifndef _WIN32  // on Windows the system's own menu (TrackPopupMenu), no mapped Tk window
  EXPECT_EQ(tcl({"winfo", "ismapped", ui().tree_menu}), "1") << "the menu is posted";
#endif
  // A grab left behind would keep sending the mouse to the menu and the rest of the window would
  // not react.
  EXPECT_EQ(tcl({"grab", "current"}), "") << "the menu's grab is released";
  EXPECT_EQ(tcl({ui().tree.path(), "selection"}), ids[0]) << "the click selects nothing";
  tcl({ui().tree_menu.path(), "unpost"});

  // "移除选中" acts on the selection, not on the clicked row.
  tcl({ui().tree_menu.path(), "invoke", "移除选中"});
  EXPECT_EQ(row_paths(), (std::vector<std::string>{path_to_utf8(f / "2.txt"), path_to_utf8(f / "3.txt")}));
  expect_parallel();
}

TEST_F(FileListTest, ClearEmptiesListAndEntryAndAlwaysLogs) {
  invoke_button(ui().tab_files, "清空列表");
  // The list was empty already, and the line is written all the same.
  EXPECT_EQ(log_lines(), std::vector<std::string>{"[清空] 文件列表已清空。"});

  TempDir tmp;
  const fs::path f = real_path(tmp.path());
  add_files({write_file(f / "1.txt", "x\n"), write_file(f / "2.srt", "x\n")});
  ASSERT_EQ(rows().size(), 2u);
  tcl({ui().tree_menu.path(), "invoke", "清空列表"});
  EXPECT_TRUE(rows().empty());
  // The rows and the file list behind them are separate, so both are checked for being empty.
  EXPECT_TRUE(app->files_tab().listed_files().empty());
  EXPECT_EQ(ui().file_output_dir_var.get(), "（自动：跟随源文件目录）");
  EXPECT_EQ(log_lines().back(), "[清空] 文件列表已清空。");

  // Everything can be listed again after a clear.
  invoke_button(ui().tab_files, "清空列表");
  add_files({f / "1.txt", f / "2.srt"});
  EXPECT_EQ(rows().size(), 2u);
  expect_parallel();
}

TEST_F(FileListTest, BreakCheckBoxEnablesTheModeSelectorAndRemoveCheckBox) {
  // The box starts out ticked, as the enabled states below show, so the first invoke turns it off.
  tk::Widget brk = find_by_text(ui().tab_files, "TCheckbutton", "按标点换行");
  EXPECT_EQ(option(ui().cb_break_marks, "-state"), "readonly");
  EXPECT_EQ(option(ui().chk_remove_break_marks, "-state"), "normal");

  // Invoking acts like a click: it flips the variable and also runs the box's command, which
  // setting the variable alone would not do.
  brk.call({"invoke"});
  EXPECT_FALSE(ui().break_lines_var.get());
  EXPECT_EQ(option(ui().cb_break_marks, "-state"), "disabled");
  EXPECT_EQ(option(ui().chk_remove_break_marks, "-state"), "disabled");
  EXPECT_EQ(ui().break_marks_var.get(), MODE_COMMON_LABEL) << "values stay";
  // Disabling must not alter the choices, so that ticking the box again brings back what the user
  // had set.
  EXPECT_TRUE(ui().remove_break_marks_var.get());
  EXPECT_EQ(option(ui().cb_text_break_marks, "-state"), "readonly") << "the other tab is its own";

  brk.call({"invoke"});
  // Back to "readonly", not "normal": the selector offers its list but takes no typed text.
  EXPECT_EQ(option(ui().cb_break_marks, "-state"), "readonly");
  EXPECT_EQ(option(ui().chk_remove_break_marks, "-state"), "normal");
}

}  // namespace
}  // namespace prevadel::testing
