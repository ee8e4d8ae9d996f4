// The shared edit pop-up menu: its entries, where it is attached, how it
// opens, and what its commands do on text boxes, entries and selectors.
#include "app_fixture.h"
#include "platform/platform.h"

namespace prevadel::testing {
namespace {

// Drives the real window: each test opens the menu on a widget, runs entries by label, and reads
// back the selection, the clipboard and the bound variables. open_on closes the menu again at
// once, so run works on the target and entry states left by the latest opening. A test that
// selects text and then needs cut or copy therefore opens the menu a second time before running
// it. The closing steps in TearDown keep a menu or list left up by one test out of the next.
class ContextMenuTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    select_tab(ui().tab_text);
    pump();
  }
  void TearDown() override {
    // The unpost is passed as one list because catch takes a single script; with catch, an unpost
    // that fails does not fail the teardown.
    tcl({"catch", tk::Obj::list({app->edit_menu().menu().path(), "unpost"})});
    for (const tk::Combobox* cb : {&ui().cb_text_rule, &ui().cb_text_break_marks})
      tcl({"catch", tk::Obj::list({"ttk::combobox::Unpost", *cb})});
    AppTest::TearDown();
  }
  // Opens the menu on `w` as a right click does, then closes it again.
  void open_on(const tk::Widget& w, std::string_view sequence = "<Button-3>") {
    click(w, sequence, 8, 8);
    pump();
    tcl({app->edit_menu().menu().path(), "unpost"});
  }
  // Runs the menu entry labelled `label` on the menu's current target.
  void run(std::string_view label) {
    const tk::Menu& m = app->edit_menu().menu();
    // With entries numbered from 0, the last index is 4 for five entries. An empty menu has no
    // numeric last index, so stoi would throw.
    int last = std::stoi(tcl({m.path(), "index", "end"}));
    for (int i = 0; i <= last; ++i) {
      // The type is tested first because a separator has no -label option and asking for it is a
      // Tcl error.
      if (tcl({m.path(), "type", i}) == "command" && tcl({m.path(), "entrycget", i, "-label"}) == label) {
        // Tk ignores invoke on a disabled entry, so run also returns quietly for a command that is
        // not offered; tests have to check the effect.
        m.call({"invoke", i});
        return;
      }
    }
    ADD_FAILURE() << "no entry " << label;
  }
  void set_clipboard(std::string_view text) {
    tcl({"clipboard", "clear"});
    // The "--" ends the options, so a text that begins with a dash is still taken as data.
    tcl({"clipboard", "append", "--", text});
  }
  std::string selection(const tk::Widget& w) {
    // Asking a text box for sel.first is an error when nothing is selected, so the same get is
    // tried under catch first; "0" means it succeeded.
    if (w.widget_class() == "Text") return tcl({"catch", tk::Obj::list({w.path(), "get", "sel.first", "sel.last"})}) == "0"
                                               ? tcl({w.path(), "get", "sel.first", "sel.last"})
                                               : "";
    if (tcl({w.path(), "selection", "present"}) != "1") return "";
    std::string value = tcl({w.path(), "get"});
    int first = std::stoi(tcl({w.path(), "index", "sel.first"}));
    int last = std::stoi(tcl({w.path(), "index", "sel.last"}));
    // sel.last is the index after the last selected character, while string range includes its
    // end. With all of "abc" selected, first is 0, last is 3 and the range is 0 to 2.
    return tcl({"string", "range", value, first, last - 1});
  }
};

TEST_F(ContextMenuTest, MenuHasTheFourCommandsAndASeparator) {
  const tk::Menu& m = app->edit_menu().menu();
  // A tear-off line would take index 0 and shift every entry, including the fixed indices used in
  // these tests.
  EXPECT_EQ(option(m, "-tearoff"), "0");
  EXPECT_EQ(tcl({"winfo", "parent", m}), ".");
  struct EntryCase {
    const char* type;
    const char* label;
  };
  const EntryCase entries[] = {
      {"command", "剪切"}, {"command", "复制"}, {"command", "粘贴"}, {"separator", ""}, {"command", "全选"}};
  ASSERT_EQ(tcl({m.path(), "index", "end"}), "4");
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(tcl({m.path(), "type", i}), entries[i].type);
    // The options below exist on commands but not on a separator, so index 3 stops here.
    if (std::string(entries[i].type) != "command") continue;
    EXPECT_EQ(tcl({m.path(), "entrycget", i, "-label"}), entries[i].label);
    EXPECT_EQ(tcl({m.path(), "entrycget", i, "-accelerator"}), "");
    // -1 means that no letter of the label is underlined.
    EXPECT_EQ(tcl({m.path(), "entrycget", i, "-underline"}), "-1");
    EXPECT_EQ(tcl({m.path(), "entrycget", i, "-state"}), "normal");
  }
}

TEST_F(ContextMenuTest, AttachedToTheEditableWidgetsAndNotTheLog) {
  std::vector<const tk::Widget*> attached{&ui().ent_text_out, &ui().txt_in, &ui().txt_out, &ui().cb_text_rule,
                                          &ui().cb_text_break_marks};
  // The file batch tab's entry and selectors, once that tab has built them.
  for (const tk::Widget* w : {static_cast<const tk::Widget*>(&ui().ent_out), static_cast<const tk::Widget*>(&ui().cb_rule),
                              static_cast<const tk::Widget*>(&ui().cb_break_marks)})
    if (!w->empty()) attached.push_back(w);
  for (const tk::Widget* w : attached) {
    SCOPED_TRACE(w->path());
    // bind with a widget and a sequence but no script returns the script bound there, or an empty
    // string when there is none.
    for (const char* seq : {"<Button-3>", "<Control-Button-1>"})
      EXPECT_NE(tcl({"bind", *w, seq}), "") << seq;
  }
  EXPECT_EQ(tcl({"bind", ui().log, "<Button-3>"}), "");
  EXPECT_EQ(tcl({"bind", ui().log, "<Control-Button-1>"}), "");
}

TEST_F(ContextMenuTest, RightClickPostsTheMenuOnItsTargetAndReleasesTheGrab) {
  EXPECT_TRUE(app->edit_menu().target().empty());
  for (const tk::Widget* w : {static_cast<const tk::Widget*>(&ui().txt_in), static_cast<const tk::Widget*>(&ui().ent_text_out)}) {
    SCOPED_TRACE(w->path());
    // Clicks directly instead of through open_on, which would close the menu before its mapping
    // and the grab could be checked.
    click(*w, "<Button-3>", 8, 8);
    pump();
    EXPECT_EQ(app->edit_menu().target().path(), w->path());
#ifndef _WIN32  // on Windows the system's own menu (TrackPopupMenu), no mapped Tk window
  #ifndef _WIN32  // on Windows the system's own menu (TrackPopupMenu), no mapped Tk window
  EXPECT_EQ(tcl({"winfo", "ismapped", app->edit_menu().menu()}), "1");
#endif
#endif
    // A grab left behind would keep clicks from reaching the rest of the window.
    EXPECT_EQ(tcl({"grab", "current"}), "");
    tcl({app->edit_menu().menu().path(), "unpost"});
  }
}

TEST_F(ContextMenuTest, ControlClickOnASelectorOpensTheMenuNotTheList) {
  click(ui().cb_text_rule, "<Control-Button-1>", 8, 8);
  pump();
  EXPECT_EQ(app->edit_menu().target().path(), ui().cb_text_rule.path());
#ifndef _WIN32  // on Windows the system's own menu (TrackPopupMenu), no mapped Tk window
  EXPECT_EQ(tcl({"winfo", "ismapped", app->edit_menu().menu()}), "1");
#endif
  std::string popdown = ui().cb_text_rule.path() + ".popdown";
  // The list window may not exist until the list is first opened, and winfo ismapped fails on a
  // missing window, so existence is tested first.
  EXPECT_TRUE(tcl({"winfo", "exists", popdown}) == "0" || tcl({"winfo", "ismapped", popdown}) == "0");
}

TEST_F(ContextMenuTest, RightClickOnADisabledSelectorStillOpensTheMenuAndChangesNothing) {
  // Switching this check box off is what disables the selector; the assertion below confirms that
  // precondition.
  find_by_text(ui().tab_text, "TCheckbutton", "按标点换行").call({"invoke"});
  ASSERT_EQ(option(ui().cb_text_break_marks, "-state"), "disabled");
  open_on(ui().cb_text_break_marks);
  EXPECT_EQ(app->edit_menu().target().path(), ui().cb_text_break_marks.path());
  set_clipboard("pasted");
  for (const char* label : {"全选", "剪切", "粘贴", "复制"}) run(label);
  EXPECT_EQ(ui().text_break_marks_var.get(), MODE_COMMON_LABEL);
}

TEST_F(ContextMenuTest, SelectAllThenCopyOnTheOutputBoxCopiesTheCleanedText) {
  set_text(ui().txt_in, "[x] 第一句。第二句 😀");
  invoke_button(ui().tab_text, "去除 →");
  std::string cleaned = ui().txt_out.get_all();
  // The trailing line break matters: the selection below must include it to equal the cleaned
  // text.
  ASSERT_EQ(cleaned.back(), '\n');
  open_on(ui().txt_out);
  run("全选");
  EXPECT_EQ(selection(ui().txt_out), cleaned);
  EXPECT_EQ(tcl({ui().txt_out.path(), "index", "insert"}), "1.0");
  // A known old value makes a copy that does nothing fail the last check.
  set_clipboard("before");
  open_on(ui().txt_out);  // copy is offered now that text is selected
  run("复制");
  EXPECT_EQ(clipboard(), native_line_ends(cleaned));
}

TEST_F(ContextMenuTest, SelectAllOnAnEmptyBoxSelectsNothing) {
  open_on(ui().txt_in);
  run("全选");
  EXPECT_EQ(tcl({ui().txt_in.path(), "tag", "ranges", "sel"}), "");
  EXPECT_EQ(tcl({ui().txt_in.path(), "index", "insert"}), "1.0");
}

TEST_F(ContextMenuTest, SelectAllOnAReadOnlySelectorSelectsItsLabel) {
  open_on(ui().cb_text_rule);
  run("全选");
  EXPECT_EQ(selection(ui().cb_text_rule), RULE_ALL_LABEL);
  // Tcl's string length counts characters, as the widget's index does; the size of the std::string
  // would count UTF-8 bytes and be larger for Chinese text.
  EXPECT_EQ(tcl({ui().cb_text_rule.path(), "index", "insert"}), tcl({"string", "length", std::string(RULE_ALL_LABEL)}));
  set_clipboard("pasted");
  run("剪切");
  run("粘贴");
  EXPECT_EQ(ui().text_rule_var.get(), RULE_ALL_LABEL);
}

TEST_F(ContextMenuTest, CutAndCopyWithoutSelectionChangeNothing) {
  for (const tk::Widget* w : {static_cast<const tk::Widget*>(&ui().txt_in), static_cast<const tk::Widget*>(&ui().ent_text_out)}) {
    SCOPED_TRACE(w->path());
    // Only the text box is filled. The entry keeps its starting value, the default export
    // directory, which the last check expects unchanged.
    if (w->widget_class() == "Text") set_text(ui().txt_in, "keep me");
    set_clipboard("clip");
    open_on(*w);
    // Clears the selection after the menu was opened, so both commands run with nothing selected.
    tcl({"selection", "clear"});
    run("剪切");
    run("复制");
    EXPECT_EQ(clipboard(), "clip");
  }
  EXPECT_EQ(ui().txt_in.get_all(), "keep me");
  EXPECT_EQ(ui().text_output_dir_var.get(), path_to_utf8(default_export_directory()));
}

TEST_F(ContextMenuTest, CutFromTheInputBoxAndPasteHostileTextBack) {
  // Brackets, braces, the dollar sign, quotes, the backslash and the semicolon all have meaning in
  // Tcl, so the text would come back altered if it were evaluated on the way.
  const std::string hostile = "[Sub] 第01集 {v2} $HOME.srt \"q\" \\ ; 😀";
  set_text(ui().txt_in, hostile);
  open_on(ui().txt_in);
  run("全选");
  open_on(ui().txt_in);  // cut is offered now that text is selected
  run("剪切");
  EXPECT_EQ(ui().txt_in.get_all(), "");
  EXPECT_EQ(clipboard(), hostile);
  run("粘贴");
  // The second paste shows that pasting leaves the clipboard as it was, hence the doubled text.
  run("粘贴");
  EXPECT_EQ(ui().txt_in.get_all(), hostile + hostile);
}

TEST_F(ContextMenuTest, PasteIntoEitherDirectoryEntryChangesItsValueAsTypingWould) {
  ASSERT_FALSE(ui().ent_out.empty());
  TempDir dir;
  // The directory is only named, never created: the entry has to accept a path that does not
  // exist.
  const std::string typed = path_to_utf8(dir.path() / path_from_utf8("粘贴 [x] {y} $z"));
  struct EntryCase {
    const tk::Entry* entry;
    const StringVarRef* var;
  };
  for (const EntryCase& c : {EntryCase{&ui().ent_text_out, &ui().text_output_dir_var},
                             EntryCase{&ui().ent_out, &ui().file_output_dir_var}}) {
    SCOPED_TRACE(c.entry->path());
    // Starting from empty, the pasted text must become the whole value.
    c.var->set("");
    set_clipboard(typed);
    open_on(*c.entry);
    run("粘贴");
    EXPECT_EQ(c.var->get(), typed);
  }
  EXPECT_EQ(effective_text_output_dir(ui().text_output_dir_var.get()), path_from_utf8(typed));
}

TEST_F(ContextMenuTest, CutAndCopyAreOfferedOnlyWithASelection) {
  const tk::Menu& m = app->edit_menu().menu();
  // Entries 0 and 1 are cut and copy; the lambda asks the menu anew on each call.
  auto states = [&] { return tcl({m.path(), "entrycget", 0, "-state"}) + " " + tcl({m.path(), "entrycget", 1, "-state"}); };
  set_text(ui().txt_in, "abc");
  open_on(ui().txt_in);
  EXPECT_EQ(states(), "disabled disabled");
  // The end index is excluded, so this selects "ab" of "abc".
  ui().txt_in.call({"tag", "add", "sel", "1.0", "1.2"});
  open_on(ui().txt_in);
  EXPECT_EQ(states(), "normal normal");
  ui().text_output_dir_var.set("/x");
  open_on(ui().ent_text_out);
  // The states were "normal normal" for the text box, so this also shows that they are worked out
  // again for each new target.
  EXPECT_EQ(states(), "disabled disabled");
}

}  // namespace
}  // namespace prevadel::testing
