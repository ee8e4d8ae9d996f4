// Start-up, the main window, the notebook and the log pane.
#include "cleaning/cleaning.h"
#include "app_fixture.h"
#include "platform/platform.h"

namespace prevadel::testing {
namespace {

using MainWindowTest = AppTest;

// Opens the real window through the AppTest fixture and asks the toolkit itself, mostly by Tcl
// commands, what came out of the layout, the variables and the log pane. Two tests restart the
// window under a changed condition, one without tkdnd and one without the clam theme, and check
// that it still opens. The log tests write through write_log and read the pane back with log_text;
// the text adds up within a test, so they compare against what was there before.
TEST_F(MainWindowTest, OpensWithTitleGeometryAndFileBatchTabInFront) {
  // The product name, followed by the project's page when the build names one.
  const std::string page = PREVADEL_PUBLISHER_URL_FOR_TESTS;
  EXPECT_EQ(APP_TITLE, page.empty() ? "Prevadel" : "Prevadel  " + page);
  EXPECT_EQ(tcl({"wm", "title", "."}), APP_TITLE);
  EXPECT_EQ(tcl({"winfo", "width", "."}), "980");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "680");
  EXPECT_EQ(tcl({"wm", "minsize", "."}), "900 640");
  EXPECT_EQ(tcl({"ttk::style", "theme", "use"}), "clam");
  EXPECT_EQ(tcl({ui().nb.path(), "tabs"}), ui().tab_files.path() + " " + ui().tab_text.path());
  EXPECT_EQ(tcl({ui().nb.path(), "tab", ui().tab_files, "-text"}), "文件批处理");
  EXPECT_EQ(tcl({ui().nb.path(), "tab", ui().tab_text, "-text"}), "文本粘贴处理");
  EXPECT_EQ(selected_tab(), "files");
  EXPECT_EQ(log_text(), "");
}

TEST_F(MainWindowTest, CannotBeMadeSmallerThanMinimum) {
  tcl({"wm", "geometry", ".", "500x300"});
  // The window takes a new size only while events are processed; asked earlier, it could still
  // report the opening 980 by 680.
  pump();
  EXPECT_EQ(tcl({"winfo", "width", "."}), "900");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "640");
}

TEST_F(MainWindowTest, OuterFrameAndNotebookFollowTheWindow) {
  tk::Widget outer(*interp, ".outer");
  EXPECT_EQ(option(outer, "-padding"), "10");
  // Tk reports the sides in its own order, n e s w, whatever order they were set in.
  EXPECT_EQ(grid_info(outer)["-sticky"], "nesw");
  // Each level, root and outer frame, needs a weight in its row and column: a zero at one of them
  // would stop everything inside from growing with the window.
  EXPECT_EQ(grid_weight(ui().root, "rowconfigure", 0), 1);
  EXPECT_EQ(grid_weight(ui().root, "columnconfigure", 0), 1);
  EXPECT_EQ(grid_info(ui().nb)["-sticky"], "nesw");
  EXPECT_EQ(grid_weight(outer, "rowconfigure", 0), 1);
  EXPECT_EQ(grid_weight(outer, "columnconfigure", 0), 1);
  EXPECT_EQ(option(ui().tab_files, "-padding"), "10");
  EXPECT_EQ(option(ui().tab_text, "-padding"), "10");
}

TEST_F(MainWindowTest, BothOptionSetsAndDirectoriesStartAtTheirDefaults) {
  const CleaningOptions defaults;
  struct VarCase {
    const char* field;
    std::string value;
    std::string expected;
  };
  // Rows marked "shows" ask the widget and not the variable, so a box bound to a wrong variable
  // fails even when the variable itself holds the right text.
  const VarCase cases[] = {
      {"rule_var", ui().rule_var.get(), std::string(label_of(defaults.rule))},
      {"break_marks_var", ui().break_marks_var.get(), std::string(label_of(defaults.break_marks))},
      {"text_rule_var", ui().text_rule_var.get(), std::string(label_of(defaults.rule))},
      {"text_break_marks_var", ui().text_break_marks_var.get(), std::string(label_of(defaults.break_marks))},
      {"file_output_dir_var", ui().file_output_dir_var.get(), "（自动：跟随源文件目录）"},
      {"text_output_dir_var", ui().text_output_dir_var.get(), path_to_utf8(default_export_directory())},
      {"cb_text_rule shows", tcl({ui().cb_text_rule.path(), "get"}), std::string(label_of(defaults.rule))},
      {"cb_text_break_marks shows", tcl({ui().cb_text_break_marks.path(), "get"}), std::string(label_of(defaults.break_marks))},
      {"ent_text_out shows", tcl({ui().ent_text_out.path(), "get"}), path_to_utf8(default_export_directory())},
  };
  for (const VarCase& c : cases) EXPECT_EQ(c.value, c.expected) << c.field;
  // Compared with plain true and not with `defaults`, so these six switches are pinned on here
  // whatever the core's defaults say.
  for (const BoolVarRef* v : {&ui().squeeze_blanks_var, &ui().break_lines_var, &ui().remove_break_marks_var,
                               &ui().text_squeeze_blanks_var, &ui().text_break_lines_var,
                               &ui().text_remove_break_marks_var}) {
    EXPECT_TRUE(v->get()) << v->name().str();
  }
  EXPECT_TRUE(app->files_tab().listed_files().empty());
  EXPECT_FALSE(app->text_tab().imported_file().has_value());
  // Both tabs' selectors offer the core's labels in the core's order.
  auto values = [this](const tk::Combobox& cb) {
    std::vector<std::string> out;
    // The option holds a Tcl list. Taking it apart as a list keeps labels with blanks and brackets
    // whole; splitting at blanks would not.
    for (const tk::Obj& v : interp->list_elements(cb.cget("-values"))) out.push_back(v.str());
    return out;
  };
  std::vector<std::string> rule_labels;
  for (const RuleChoice& r : prevadel::rule_choices()) rule_labels.emplace_back(r.label);
  std::vector<std::string> mode_labels;
  for (const BreakMarksChoice& m : prevadel::break_mark_choices()) mode_labels.emplace_back(m.label);
  for (const tk::Combobox* cb : {&ui().cb_rule, &ui().cb_text_rule}) EXPECT_EQ(values(*cb), rule_labels);
  for (const tk::Combobox* cb : {&ui().cb_break_marks, &ui().cb_text_break_marks}) EXPECT_EQ(values(*cb), mode_labels);
}

TEST_F(MainWindowTest, DndProbeResultMatchesWhetherTkdndIsLoaded) {
  // "catch" gives 0 when the command succeeds. "package present" succeeds only for a package
  // already loaded and does not load it, so the question leaves the state as it was.
  bool loaded = tcl({"catch", tk::Obj::list({"package", "present", "tkdnd"})}) == "0";
  // Windows drops through the shell's own target, without tkdnd.
  EXPECT_EQ(drops_available, loaded || native_drop_available());
}

TEST_F(MainWindowTest, WithoutTkdndTheWindowOpensAndTheTextTabWorks) {
  // Replaces the fixture's window, so everything below asks the new one.
  restart({.force_dnd_probe_failure = true});
  EXPECT_FALSE(drops_available);
  // Any code but 0 means the package is really not loaded, not just that the flag above says so.
  EXPECT_NE(tcl({"catch", tk::Obj::list({"package", "present", "tkdnd"})}), "0");
  EXPECT_EQ(tcl({"winfo", "ismapped", ui().log}), "1");
  EXPECT_EQ(tcl({ui().nb.path(), "index", "end"}), "2");
  set_text(ui().txt_in, "[x] hello");
  invoke_button(ui().tab_text, "去除 →");
  EXPECT_EQ(ui().txt_out.get_all(), clean_text("[x] hello", CleaningOptions{}));
  write_log("[提示] still logging");
  EXPECT_EQ(log_text(), "[提示] still logging\n");
}

TEST_F(MainWindowTest, WithoutTheClamThemeTheWindowOpensInTheCurrentTheme) {
  std::string default_theme;
  tk::Command patched;  // lives while the window uses it
  // The callback has to run before the window chooses its theme, or the patch would come too late;
  // the text returned is what the start reported meanwhile.
  const std::string reported = restart_reporting([&] {
    default_theme = tcl({"ttk::style", "theme", "use"});
    // Make "clam" unselectable: ttk::style refuses it and passes everything else on.
    tcl({"rename", "::ttk::style", "::ttk::style_unpatched"});
    patched = interp->command([this](tk::Words w) {
      // Only the exact call "theme use clam" is refused. The bare query "theme use" has two words
      // and goes through. The exception's text turns up in the report checked below.
      if (w.size() == 3 && w[0] == "theme" && w[1] == "use" && w[2] == "clam") throw std::runtime_error("no clam here");
      // The words go on as separate arguments, so one holding blanks or brackets arrives as it
      // came and is not read as script.
      std::vector<tk::Obj> argv{tk::Obj("::ttk::style_unpatched")};
      for (const std::string& word : w) argv.emplace_back(word);
      interp->call(argv);
      return tk::Flow::go_on;
    });
    // The first element of the script is the name of the command just made; renaming it puts the
    // replacement where the original stood.
    interp->call({"rename", interp->list_elements(patched.script())[0], "::ttk::style"});
  });
  EXPECT_NE(reported.find("keeping the current theme: no clam here"), std::string::npos) << reported;
  // Asks the original command, so the answer does not pass through the replacement.
  EXPECT_EQ(tcl({"::ttk::style_unpatched", "theme", "use"}), default_theme);
  EXPECT_EQ(tcl({"winfo", "ismapped", ui().log}), "1");
  EXPECT_EQ(tcl({ui().nb.path(), "index", "end"}), "2");
  EXPECT_TRUE(dialogs->calls.empty());
  EXPECT_EQ(log_text(), "");
}

TEST_F(MainWindowTest, LogPaneLayout) {
  // Found from the log box upwards, so the test does not depend on the name of the frame.
  tk::Widget frame(*interp, tcl({"winfo", "parent", ui().log}));
  EXPECT_EQ(tcl({"winfo", "parent", frame}), ui().tab_files.path());
  EXPECT_EQ(frame.widget_class(), "TLabelframe");
  EXPECT_EQ(option(frame, "-text"), "日志");
  EXPECT_EQ(option(frame, "-padding"), "10 8");
  auto info = grid_info(frame);
  EXPECT_EQ(info["-row"], "5");
  EXPECT_EQ(info["-column"], "0");
  EXPECT_EQ(info["-sticky"], "nesw");
  EXPECT_EQ(option(ui().log, "-height"), "7");
  EXPECT_EQ(option(ui().log, "-wrap"), "word");
  EXPECT_EQ(option(ui().log, "-width"), "80");  // the toolkit's default; no width is set
  EXPECT_EQ(option(ui().log, "-state"), "disabled");
  EXPECT_EQ(grid_info(ui().log)["-sticky"], "nesw");
  EXPECT_EQ(grid_weight(frame, "rowconfigure", 0), 1);
  EXPECT_EQ(grid_weight(frame, "columnconfigure", 0), 1);
  // The scroll bar beside it drives the box and follows it.
  tk::Widget sb(*interp, frame.path() + ".scroll");
  EXPECT_EQ(grid_info(sb)["-column"], "1");
  EXPECT_EQ(grid_info(sb)["-sticky"], "ns");
  EXPECT_EQ(option(sb, "-command"), ui().log.path() + " yview");
  EXPECT_EQ(option(ui().log, "-yscrollcommand"), sb.path() + " set");
  // The tab: one stretching column; of its rows only the file list's row 4.
  EXPECT_EQ(grid_weight(ui().tab_files, "columnconfigure", 0), 1);
  // The log pane sits in row 5 with weight 0, so extra height goes to row 4 and the pane keeps its
  // size, as the resize test below measures.
  for (int row = 0; row <= 5; ++row)
    EXPECT_EQ(grid_weight(ui().tab_files, "rowconfigure", row), row == 4 ? 1 : 0) << "row " << row;
}

TEST_F(MainWindowTest, LogPaneKeepsItsHeightAndFollowsTheWidth) {
#ifdef _WIN32
  // The weights checked here are the same code on every platform.
  GTEST_SKIP() << "under Wine + Xvfb (no window manager) the window stops some 50 px short of a size asked with "
                  "wm geometry, and Wine's X11 driver fails when the window goes while that resize is pending";
#endif
  // Both sizes are taken before the resize, at the opening 980 by 680.
  int height = std::stoi(tcl({"winfo", "height", ui().log}));
  int width = std::stoi(tcl({"winfo", "width", ui().log}));
  ASSERT_TRUE(resize_window(1200, 900)) << "the window did not take the size asked";
  EXPECT_EQ(std::stoi(tcl({"winfo", "height", ui().log})), height);
  // The window grows from 980 to 1200, by 220, and the stretching columns hand all of it to the
  // log box.
  EXPECT_EQ(std::stoi(tcl({"winfo", "width", ui().log})), width + 220);
}

// `message` goes to write_log; `shown` is what the pane gains by it, line break included.
struct LogCase {
  const char* name;
  std::string message;
  std::string shown;
};

// White space at the end goes, the ideographic space included, and one line break is added: "[OK]
// a" followed by blanks, breaks and a tab becomes "[OK] a\n", and an empty message leaves a bare
// line break. Leading blanks and inner breaks stay. The hostile row holds brackets, braces and a
// dollar sign, which Tcl would substitute or regroup if the message were run as part of a script.
TEST_F(MainWindowTest, LogWriteTrimsTheEndOnly) {
  const LogCase cases[] = {
      {"plain", "[OK] a.txt", "[OK] a.txt\n"},
      {"trailing_blanks_and_breaks", "[OK] a  \n\n\t ", "[OK] a\n"},
      {"trailing_ideographic_space", "[OK] a　", "[OK] a\n"},
      {"empty", "", "\n"},
      {"only_white_space", " \n ", "\n"},
      {"inner_break", "读取失败\n第二行", "读取失败\n第二行\n"},
      {"leading_blank_kept", "  x", "  x\n"},
      {"hostile", "[导出] /tmp/[Sub] 第01集 {v2} $HOME.srt 😀", "[导出] /tmp/[Sub] 第01集 {v2} $HOME.srt 😀\n"},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The pane keeps the lines of earlier cases, so each case checks only what it adds.
    std::string before = log_text();
    write_log(c.message);
    EXPECT_EQ(log_text(), before + c.shown);
    // A disabled text widget ignores inserts from code too, so a write has to enable the box; this
    // checks that it is disabled again afterwards.
    EXPECT_EQ(option(ui().log, "-state"), "disabled");
  }
}

TEST_F(MainWindowTest, LogScrollsToTheNewestLineAndStaysOnTheSelectedTab) {
  select_tab(ui().tab_text);
  // Far more lines than the pane's height of 7, so the last is out of view unless the pane
  // scrolls. They are written while the pane's tab is hidden.
  for (int i = 0; i < 60; ++i) write_log("[OK] line " + std::to_string(i));
  EXPECT_EQ(selected_tab(), "text");
  select_tab(ui().tab_files);
  pump();
  // yview gives the top and bottom of the visible part as fractions; 1.0 for the second means the
  // last line is in view.
  EXPECT_EQ(interp->list_elements(interp->call({ui().log.path(), "yview"}))[1].str(), "1.0");
  // Tk keeps one line break of its own at the end of a text widget. "end-1c" leaves it out, and
  // "end-2l" reaches back to the start of the last logged line.
  EXPECT_EQ(tcl({ui().log.path(), "get", "end-2l", "end-1c"}), "[OK] line 59\n");
}

TEST_F(MainWindowTest, UserCannotEditTheLog) {
  write_log("[提示] kept");
  tcl({"clipboard", "clear"});
  // Gives the paste something to insert; with an empty clipboard the test would pass even on an
  // editable box.
  tcl({"clipboard", "append", "pasted"});
  // Key events go to the widget with the focus, so without it the keys below might not reach the
  // box.
  ui().log.focus();
  ui().log.event_generate("<<Paste>>");
  ui().log.event_generate("<Key>", {"-keysym", "a"});
  // Select all, then BackSpace: in an editable box this pair would wipe the whole log, not just
  // one character.
  ui().log.event_generate("<<SelectAll>>");
  ui().log.event_generate("<Key>", {"-keysym", "BackSpace"});
  pump();
  EXPECT_EQ(log_text(), "[提示] kept\n");
}

TEST_F(MainWindowTest, TabSwitches) {
  select_tab(ui().tab_text);
  EXPECT_EQ(selected_tab(), "text");
  select_tab(ui().tab_files);
  EXPECT_EQ(selected_tab(), "files");
}

}  // namespace
}  // namespace prevadel::testing
