// The window at its smallest size, and the keys desktop users expect.
#include "files_test_support.h"

namespace prevadel::testing {
namespace {

using DesktopHabitsTest = FilesTabTest;

TEST_F(DesktopHabitsTest, EveryToolbarAndOptionRowWidgetFitsItsTabAtTheSmallestWindow) {
  tcl({"wm", "geometry", ".", "900x640"});
  for (const tk::Frame* tab : {&ui().tab_files, &ui().tab_text}) {
    select_tab(*tab);
    pump();
    auto number = [&](const char* what, const tk::Widget& w) { return std::stoi(tcl({"winfo", what, w})); };
    const int left = number("rootx", *tab), top = number("rooty", *tab);
    const int right = left + number("width", *tab), bottom = top + number("height", *tab);
    for (const char* row : {"toolbar", "options"}) {
      tk::Widget frame(*interp, tab->path() + "." + row);
      const std::vector<tk::Obj> children = interp->list_elements(tk::Obj(tcl({"winfo", "children", frame})));
      ASSERT_FALSE(children.empty()) << frame.path();
      for (const tk::Obj& child : children) {
        tk::Widget w(*interp, child.str());
        SCOPED_TRACE(w.path());
        EXPECT_EQ(tcl({"winfo", "ismapped", w}), "1");
        const int x = number("rootx", w), y = number("rooty", w);
        EXPECT_GE(x, left);
        EXPECT_GE(y, top);
        EXPECT_LE(x + number("width", w), right);
        EXPECT_LE(y + number("height", w), bottom);
        // Nothing is squeezed below the size it asks for.
        EXPECT_GE(number("width", w), number("reqwidth", w));
      }
    }
  }
}

TEST_F(DesktopHabitsTest, ReturnAndKeypadEnterPressTheFocusedButton) {
  select_tab(ui().tab_text);
  tk::Widget clean(*interp, ui().tab_text.path() + ".toolbar.clean");
#ifdef _WIN32
  // Windows' keypad Enter is the Return key with the extended flag, which an
  // event made with `event generate` cannot carry: only Return is pressed.
  for (const char* key : {"<Return>"}) {
#else
  for (const char* key : {"<Return>", "<KP_Enter>"}) {
#endif
    SCOPED_TRACE(key);
    set_text(ui().txt_in, "[x] a");
    set_text(ui().txt_out, "");
    press(clean, key);
    EXPECT_EQ(ui().txt_out.get_all(), "a\n");
  }
}

TEST_F(DesktopHabitsTest, CtrlASelectsAllInBoxesAndEntries) {
  select_tab(ui().tab_text);
  set_text(ui().txt_in, "第一行\n😀 second");
  press(ui().txt_in, "<Control-a>");
  EXPECT_EQ(tcl({ui().txt_in.path(), "get", "sel.first", "sel.last"}), "第一行\n😀 second");
  press(ui().ent_text_out, "<Control-a>");
  EXPECT_EQ(tcl({ui().ent_text_out.path(), "selection", "present"}), "1");
  EXPECT_EQ(tcl({ui().ent_text_out.path(), "index", "sel.first"}), "0");
  EXPECT_EQ(tcl({ui().ent_text_out.path(), "index", "sel.last"}), tcl({ui().ent_text_out.path(), "index", "end"}));
}

TEST_F(DesktopHabitsTest, CtrlReturnCleansAndTheInputBoxUndoesAndRedoes) {
  select_tab(ui().tab_text);
  set_text(ui().txt_in, "");
  press(ui().txt_in, "<Control-Return>");
  EXPECT_EQ(dialogs->calls.back().text, "输入为空。请粘贴文本或导入 TXT。");
  ui().txt_in.call({"insert", "end", "[x] one"});
  ui().txt_in.call({"edit", "separator"});
  ui().txt_in.call({"insert", "end", " two"});
  press(ui().txt_in, "<Control-Return>");
  EXPECT_EQ(ui().txt_out.get_all(), "one two\n");
  EXPECT_EQ(ui().txt_in.get_all(), "[x] one two") << "no line break typed";
  press(ui().txt_in, "<Control-z>");
  EXPECT_EQ(ui().txt_in.get_all(), "[x] one");
  press(ui().txt_in, "<Control-Z>");
  EXPECT_EQ(ui().txt_in.get_all(), "[x] one two");
  press(ui().txt_in, "<Control-z>");
  press(ui().txt_in, "<Control-y>");
  EXPECT_EQ(ui().txt_in.get_all(), "[x] one two");
  // With nothing left to redo the key changes nothing and reports nothing.
  press(ui().txt_in, "<Control-y>");
  EXPECT_EQ(ui().txt_in.get_all(), "[x] one two");
  EXPECT_TRUE(interp->background_errors().empty());
}

TEST_F(DesktopHabitsTest, DeleteRemovesTheSelectedRowsOfTheList) {
  TempDir tmp;
  const fs::path base = real_path(tmp.path());
  const fs::path a = write_file(base / "a.txt", "1\n"), b = write_file(base / "b.txt", "1\n"),
                 c = write_file(base / "c.txt", "1\n");
  add_files({a, b, c});
  std::vector<tk::Obj> ids = interp->list_elements(ui().tree.call({"children", ""}));
  ui().tree.call({"selection", "set", tk::Obj::list({ids[0], ids[2]})});
  press(ui().tree, "<Delete>");
  EXPECT_EQ(row_paths(), std::vector<std::string>{path_to_utf8(b)});
  EXPECT_EQ(app->files_tab().listed_files(), std::vector<fs::path>{b});
}

}  // namespace
}  // namespace prevadel::testing
