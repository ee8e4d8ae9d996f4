// Start-up, the main window, the notebook and the log pane.
#include "cleaning/cleaning.h"
#include "app_fixture.h"

namespace prevadel::testing {
namespace {

using MainWindowTest = AppTest;

TEST_F(MainWindowTest, OpensWithTitleGeometryAndFileBatchTabInFront) {
  EXPECT_EQ(APP_TITLE, std::string("Prevadel  ") + PREVADEL_PUBLISHER_URL_FOR_TESTS);
  EXPECT_EQ(tcl({"wm", "title", "."}), APP_TITLE);
  EXPECT_EQ(tcl({"winfo", "width", "."}), "980");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "680");
  EXPECT_EQ(tcl({"wm", "minsize", "."}), "900 640");
  EXPECT_EQ(tcl({"ttk::style", "theme", "use"}), "clam");
  EXPECT_EQ(tcl({app->nb.path(), "tabs"}), app->tab_files.path() + " " + app->tab_text.path());
  EXPECT_EQ(tcl({app->nb.path(), "tab", app->tab_files, "-text"}), "文件批处理");
  EXPECT_EQ(tcl({app->nb.path(), "tab", app->tab_text, "-text"}), "文本粘贴处理");
  EXPECT_EQ(selected_tab(), "files");
  EXPECT_EQ(log_text(), "");
}

TEST_F(MainWindowTest, CannotBeMadeSmallerThanMinimum) {
  tcl({"wm", "geometry", ".", "500x300"});
  pump();
  EXPECT_EQ(tcl({"winfo", "width", "."}), "900");
  EXPECT_EQ(tcl({"winfo", "height", "."}), "640");
}

TEST_F(MainWindowTest, OuterFrameAndNotebookFollowTheWindow) {
  tk::Widget outer(*interp, ".outer");
  EXPECT_EQ(option(outer, "-padding"), "10");
  EXPECT_EQ(grid_info(outer)["-sticky"], "nesw");
  EXPECT_EQ(grid_weight(app->root, "rowconfigure", 0), 1);
  EXPECT_EQ(grid_weight(app->root, "columnconfigure", 0), 1);
  EXPECT_EQ(grid_info(app->nb)["-sticky"], "nesw");
  EXPECT_EQ(grid_weight(outer, "rowconfigure", 0), 1);
  EXPECT_EQ(grid_weight(outer, "columnconfigure", 0), 1);
  EXPECT_EQ(option(app->tab_files, "-padding"), "10");
  EXPECT_EQ(option(app->tab_text, "-padding"), "10");
}

TEST_F(MainWindowTest, BothOptionSetsAndDirectoriesStartAtTheirDefaults) {
  const CleaningOptions defaults;
  struct VarCase {
    const char* field;
    std::string value;
    std::string expected;
  };
  const VarCase cases[] = {
      {"rule_var", app->rule_var.get(), std::string(label_of(defaults.rule))},
      {"punct_mode_var", app->punct_mode_var.get(), std::string(label_of(defaults.break_marks))},
      {"text_rule_var", app->text_rule_var.get(), std::string(label_of(defaults.rule))},
      {"text_punct_mode_var", app->text_punct_mode_var.get(), std::string(label_of(defaults.break_marks))},
      {"file_output_dir_var", app->file_output_dir_var.get(), "（自动：跟随源文件目录）"},
      {"text_output_dir_var", app->text_output_dir_var.get(), "D:\\FFOutput"},
      {"cb_text_rule shows", tcl({app->cb_text_rule.path(), "get"}), std::string(label_of(defaults.rule))},
      {"cb_text_punct_mode shows", tcl({app->cb_text_punct_mode.path(), "get"}), std::string(label_of(defaults.break_marks))},
      {"ent_text_out shows", tcl({app->ent_text_out.path(), "get"}), "D:\\FFOutput"},
  };
  for (const VarCase& c : cases) EXPECT_EQ(c.value, c.expected) << c.field;
  for (const tk::BoolVar* v : {&app->squeeze_space_var, &app->punct_break_var, &app->remove_punct_var,
                               &app->text_squeeze_space_var, &app->text_punct_break_var,
                               &app->text_remove_punct_var}) {
    EXPECT_TRUE(v->get()) << v->name().str();
  }
  EXPECT_FALSE(app->file_user_set_output);
  EXPECT_TRUE(app->file_items.empty());
  EXPECT_FALSE(app->last_text_import_path.has_value());
  for (size_t i = 0; i < app->rule_map.size(); ++i) EXPECT_EQ(app->rule_map[i].label, prevadel::rule_choices()[i].label);
  for (size_t i = 0; i < app->punct_modes.size(); ++i)
    EXPECT_EQ(app->punct_modes[i].label, prevadel::break_mark_choices()[i].label);
}

TEST_F(MainWindowTest, DndProbeResultMatchesWhetherTkdndIsLoaded) {
  bool loaded = tcl({"catch", tk::Obj::list({"package", "present", "tkdnd"})}) == "0";
  EXPECT_EQ(DND_AVAILABLE, loaded);
}

TEST_F(MainWindowTest, WithoutTkdndTheWindowOpensAndTheTextTabWorks) {
  restart({.force_dnd_probe_failure = true});
  EXPECT_FALSE(DND_AVAILABLE);
  EXPECT_NE(tcl({"catch", tk::Obj::list({"package", "present", "tkdnd"})}), "0");
  EXPECT_EQ(tcl({"winfo", "ismapped", app->log}), "1");
  EXPECT_EQ(tcl({app->nb.path(), "index", "end"}), "2");
  set_text(app->txt_in, "[x] hello");
  invoke_button(app->tab_text, "去除 →");
  EXPECT_EQ(app->txt_out.get_all(), clean_text("[x] hello", CleaningOptions{}));
  app->log_write("[提示] still logging");
  EXPECT_EQ(log_text(), "[提示] still logging\n");
}

TEST_F(MainWindowTest, WithoutTheClamThemeTheWindowOpensInTheCurrentTheme) {
  app.reset();
  interp.reset();
  interp = create_main_window();
  std::string default_theme = tcl({"ttk::style", "theme", "use"});
  // Make "clam" unselectable: ttk::style refuses it and passes everything else on.
  tcl({"rename", "::ttk::style", "::ttk::style_unpatched"});
  tk::Command patched = interp->command([this](tk::Words w) {
    if (w.size() == 3 && w[0] == "theme" && w[1] == "use" && w[2] == "clam") throw std::runtime_error("no clam here");
    std::vector<tk::Obj> argv{tk::Obj("::ttk::style_unpatched")};
    for (const std::string& word : w) argv.emplace_back(word);
    interp->call(argv);
    return tk::Flow::go_on;
  });
  interp->call({"rename", interp->list_elements(patched.script())[0], "::ttk::style"});
  auto scripted = std::make_unique<ScriptedDialogs>();
  dialogs = scripted.get();
  app = std::make_unique<BracketCleanerApp>(interp->root(), std::move(scripted));
  pump();
  EXPECT_EQ(tcl({"::ttk::style_unpatched", "theme", "use"}), default_theme);
  EXPECT_EQ(tcl({"winfo", "ismapped", app->log}), "1");
  EXPECT_EQ(tcl({app->nb.path(), "index", "end"}), "2");
  EXPECT_TRUE(dialogs->calls.empty());
  EXPECT_EQ(log_text(), "");
}

TEST_F(MainWindowTest, LogPaneLayout) {
  tk::Widget frame(*interp, tcl({"winfo", "parent", app->log}));
  EXPECT_EQ(tcl({"winfo", "parent", frame}), app->tab_files.path());
  EXPECT_EQ(frame.widget_class(), "TLabelframe");
  EXPECT_EQ(option(frame, "-text"), "日志");
  EXPECT_EQ(option(frame, "-padding"), "10 8");
  auto info = grid_info(frame);
  EXPECT_EQ(info["-row"], "5");
  EXPECT_EQ(info["-column"], "0");
  EXPECT_EQ(info["-sticky"], "nesw");
  EXPECT_EQ(option(app->log, "-height"), "7");
  EXPECT_EQ(option(app->log, "-wrap"), "word");
  EXPECT_EQ(option(app->log, "-width"), "80");  // the toolkit's default; no width is set
  EXPECT_EQ(option(app->log, "-state"), "disabled");
  EXPECT_EQ(grid_info(app->log)["-sticky"], "nesw");
  EXPECT_EQ(grid_weight(frame, "rowconfigure", 0), 1);
  EXPECT_EQ(grid_weight(frame, "columnconfigure", 0), 1);
  // The scroll bar beside it drives the box and follows it.
  tk::Widget sb(*interp, frame.path() + ".scroll");
  EXPECT_EQ(grid_info(sb)["-column"], "1");
  EXPECT_EQ(grid_info(sb)["-sticky"], "ns");
  EXPECT_EQ(option(sb, "-command"), app->log.path() + " yview");
  EXPECT_EQ(option(app->log, "-yscrollcommand"), sb.path() + " set");
  // The tab: one stretching column; of its rows only the file list's row 4.
  EXPECT_EQ(grid_weight(app->tab_files, "columnconfigure", 0), 1);
  for (int row = 0; row <= 5; ++row)
    EXPECT_EQ(grid_weight(app->tab_files, "rowconfigure", row), row == 4 ? 1 : 0) << "row " << row;
}

TEST_F(MainWindowTest, LogPaneKeepsItsHeightAndFollowsTheWidth) {
  int height = std::stoi(tcl({"winfo", "height", app->log}));
  int width = std::stoi(tcl({"winfo", "width", app->log}));
  tcl({"wm", "geometry", ".", "1200x900"});
  pump();
  EXPECT_EQ(std::stoi(tcl({"winfo", "height", app->log})), height);
  EXPECT_EQ(std::stoi(tcl({"winfo", "width", app->log})), width + 220);
}

struct LogCase {
  const char* name;
  std::string message;
  std::string shown;
};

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
    std::string before = log_text();
    app->log_write(c.message);
    EXPECT_EQ(log_text(), before + c.shown);
    EXPECT_EQ(option(app->log, "-state"), "disabled");
  }
}

TEST_F(MainWindowTest, LogScrollsToTheNewestLineAndStaysOnTheSelectedTab) {
  app->_switch_to_text_tab();
  for (int i = 0; i < 60; ++i) app->log_write("[OK] line " + std::to_string(i));
  EXPECT_EQ(selected_tab(), "text");
  app->_switch_to_files_tab();
  pump();
  EXPECT_EQ(interp->list_elements(interp->call({app->log.path(), "yview"}))[1].str(), "1.0");
  EXPECT_EQ(tcl({app->log.path(), "get", "end-2l", "end-1c"}), "[OK] line 59\n");
}

TEST_F(MainWindowTest, UserCannotEditTheLog) {
  app->log_write("[提示] kept");
  tcl({"clipboard", "clear"});
  tcl({"clipboard", "append", "pasted"});
  app->log.focus();
  app->log.event_generate("<<Paste>>");
  app->log.event_generate("<Key>", {"-keysym", "a"});
  app->log.event_generate("<<SelectAll>>");
  app->log.event_generate("<Key>", {"-keysym", "BackSpace"});
  pump();
  EXPECT_EQ(log_text(), "[提示] kept\n");
}

TEST_F(MainWindowTest, TabSwitches) {
  app->_switch_to_text_tab();
  EXPECT_EQ(selected_tab(), "text");
  app->_switch_to_files_tab();
  EXPECT_EQ(selected_tab(), "files");
}

}  // namespace
}  // namespace prevadel::testing
