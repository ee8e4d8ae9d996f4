// The real dialog seam (Tk's own dialogs) shows titles, texts and filters as
// given, never evaluated. Each test answers the modal dialog from inside its
// wait, as a user would, through a timer.
#include "app_fixture.h"

namespace prevadel::testing {
namespace {

class TkDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Tk's dialogs on Windows are the system's own (MessageBox, GetOpenFileName), modal loops of "
                    "no Tk window that a test could answer";
#endif
  }
  // Runs `answer` once the toplevel `window` exists (polling by timer), then
  // leaves it to `answer` to close the dialog.
  void when_shown(const std::string& window, std::function<void()> answer) {
    watcher_ = interp.command([this, window, answer = std::move(answer)](tk::Words) {
      if (interp.call({"winfo", "exists", window}).str() == "1" &&
          interp.call({"winfo", "ismapped", window}).str() == "1") {
        answer();
      } else {
        interp.call({"after", 20, watcher_.script()});
      }
      return tk::Flow::go_on;
    });
    interp.call({"after", 20, watcher_.script()});
  }
  std::string tcl(std::initializer_list<tk::Obj> words) { return interp.call(words).str(); }

  tk::Interp interp;
  TkDialogs dialogs{interp.root()};
  tk::Command watcher_;
};

TEST_F(TkDialogsTest, MessageBoxesShowTitleAndTextExactly) {
  struct BoxCase {
    const char* name;
    bool error;
    std::string title;
    std::string text;
    const char* icon_bitmap;
  };
  const BoxCase cases[] = {
      {"info", false, "导出完成", "已导出：/tmp/[Sub] 第01集 {v2} $HOME_clean.txt 😀", "info"},
      {"error", true, "读取失败 [exit 3]", "/tmp/{a} $b \\ \" ;\n'gbk' codec can't decode", "error"},
  };
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string shown_title, shown_text;
    when_shown(".__tk__messagebox", [&] {
      shown_title = tcl({"wm", "title", ".__tk__messagebox"});
      shown_text = tcl({".__tk__messagebox.msg", "cget", "-text"});
      tcl({".__tk__messagebox.ok", "invoke"});
    });
    if (c.error)
      dialogs.show_error(c.title, c.text);
    else
      dialogs.show_info(c.title, c.text);
    EXPECT_EQ(shown_title, c.title);
    EXPECT_EQ(shown_text, c.text);
  }
}

TEST_F(TkDialogsTest, OpenFileDialogShowsTitleAndFiltersAndCancelGivesNothing) {
  std::string shown_title;
  std::vector<std::string> filters;
  when_shown(".__tk_filedialog", [&] {
    shown_title = tcl({"wm", "title", ".__tk_filedialog"});
    std::string menu = tcl({".__tk_filedialog.contents.f2.menu", "cget", "-menu"});
    int last = std::stoi(tcl({menu, "index", "end"}));
    for (int i = 0; i <= last; ++i) filters.push_back(tcl({menu, "entrycget", i, "-label"}));
    tcl({".__tk_filedialog.contents.f2.cancel", "invoke"});
  });
  auto chosen = dialogs.ask_open_file("选择 [x] {y} $z", {{"文本/字幕", "*.txt *.srt *.vtt"}, {"所有文件", "*.*"}});
  EXPECT_FALSE(chosen.has_value());
  EXPECT_EQ(shown_title, "选择 [x] {y} $z");
  // Tk's own file dialog lists a filter's patterns joined by commas: each
  // pattern arrived as a pattern of its own.
  std::vector<std::string> expected{"文本/字幕 (*.txt,*.srt,*.vtt)", "所有文件 (*.*)"};
  EXPECT_EQ(filters, expected);
}

TEST_F(TkDialogsTest, OpenFileDialogGivesTheChosenHostilePath) {
  TempDir dir;
  std::filesystem::path file = dir.write("[Sub] 第01集 {v2} $HOME.srt", "x");
  when_shown(".__tk_filedialog", [&] {
    tcl({".__tk_filedialog.contents.f2.ent", "delete", 0, "end"});
    tcl({".__tk_filedialog.contents.f2.ent", "insert", 0, file.string()});
    tcl({".__tk_filedialog.contents.f2.ok", "invoke"});
  });
  auto chosen = dialogs.ask_open_file("选择", {{"所有文件", "*.*"}});
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(*chosen, file);
}

}  // namespace
}  // namespace prevadel::testing
