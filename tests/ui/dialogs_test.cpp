// The real dialog seam (Tk's own dialogs) shows titles, texts and filters as
// given, never evaluated, and Tk's own texts in Chinese. Each test answers the
// modal dialog from inside its wait, as a user would, through a timer.
#include <algorithm>
#include <cctype>
#include <deque>
#include <ostream>

#include "app_fixture.h"

namespace prevadel::testing {
namespace {

namespace fs = std::filesystem;

class TkDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "Tk's dialogs on Windows are the system's own (MessageBox, GetOpenFileName), modal loops of "
                    "no Tk window that a test could answer";
#endif
  }
  // Runs `answer` once the toplevel `window` exists (polling by timer) and
  // its events so far are handled, then leaves it to `answer` to close the
  // dialog. A dialog that `answer` opens can be watched for in turn.
  void when_shown(const std::string& window, std::function<void()> answer) {
    tk::Command& watcher = watchers_.emplace_back();
    watcher = interp.command([this, &watcher, window, answer = std::move(answer)](tk::Words) {
      if (interp.call({"winfo", "exists", window}).str() == "1" &&
          interp.call({"winfo", "ismapped", window}).str() == "1") {
        interp.update();
        answer();
      } else {
        interp.call({"after", 20, watcher.script()});
      }
      return tk::Flow::go_on;
    });
    interp.call({"after", 20, watcher.script()});
  }
  void TearDown() override {
    EXPECT_EQ(interp.background_errors(), std::vector<std::string>{}) << "a handler failed";
  }
  std::string tcl(std::initializer_list<tk::Obj> words) { return interp.call(words).str(); }
  // Presses `button` when its dialog is still open two seconds later, and
  // sets `left_open`: a key that should have closed the dialog fails the
  // test instead of hanging it. Returns the timer, to cancel once the dialog
  // has returned.
  std::string give_up_with(const std::string& button, bool& left_open) {
    tk::Command& give_up = watchers_.emplace_back();
    give_up = interp.command([this, button, &left_open] {
      if (tcl({"winfo", "exists", button}) == "1" && tcl({"winfo", "ismapped", button}) == "1") {
        left_open = true;
        tcl({button, "invoke"});
      }
    });
    return tcl({"after", 2000, give_up.script()});
  }
  // Gives `widget` the keyboard focus and generates the key `sequence` there.
  void press(const std::string& widget, std::string_view sequence) {
    tcl({"focus", "-force", widget});
    tcl({"event", "generate", widget, sequence, "-when", "now"});
  }

  // The interpreter as the program starts it, with Tk's texts in Chinese.
  Startup started = create_main_window();
  tk::Interp& interp = *started.interp;
  TkDialogs dialogs{interp.root()};
  std::deque<tk::Command> watchers_;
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

// A text of Tk's dialogs as shown: without its "&", and the letter the
// mnemonic underlines ("" when none).
struct Shown {
  std::string text;
  std::string mnemonic;
  bool operator==(const Shown&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Shown& s) { return os << s.text << " [" << s.mnemonic << "]"; }

// What a dialog's widget at `suffix` after the dialog's path should show.
struct ShownText {
  const char* suffix;
  Shown shown;
};

class TkDialogsChineseTest : public TkDialogsTest {
 protected:
  Shown shown(const std::string& widget) {
    const std::string text = tcl({widget, "cget", "-text"});
    const int under = std::stoi(tcl({widget, "cget", "-underline"}));
    return {text, under < 0 ? "" : tcl({"string", "index", text, under})};
  }
  void expect_shown(const std::string& dialog, const std::vector<ShownText>& rows) {
    for (const ShownText& row : rows) EXPECT_EQ(shown(dialog + row.suffix), row.shown) << row.suffix;
  }
  // The labels, buttons and check boxes under `dialog` whose text still has
  // a Latin letter besides its mnemonic's "(X)": Tk's English left over.
  std::vector<std::string> english_texts(const std::string& dialog) {
    std::vector<std::string> english;
    std::vector<std::string> todo{dialog};
    while (!todo.empty()) {
      const std::string path = todo.back();
      todo.pop_back();
      for (const tk::Obj& child : interp.list_elements(interp.call({"winfo", "children", path}))) {
        todo.push_back(child.str());
        const std::string kind = tcl({"winfo", "class", child});
        if (kind != "TLabel" && kind != "TButton" && kind != "TCheckbutton") continue;
        Shown s = shown(child.str());
        std::string rest = s.text;
        if (const auto at = rest.find("(" + s.mnemonic + ")"); !s.mnemonic.empty() && at != std::string::npos)
          rest.erase(at, s.mnemonic.size() + 2);
        if (std::any_of(rest.begin(), rest.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
          english.push_back(child.str() + ": " + s.text);
      }
    }
    return english;
  }
};

TEST_F(TkDialogsChineseTest, FileAndFolderDialogsSpeakChineseWithTheEnglishMnemonics) {
  const std::vector<ShownText> file_texts{
      {".contents.f1.lab", {"目录(D)：", "D"}},
      {".contents.f2.lab", {"文件名(N)：", "N"}},
      {".contents.f2.lab2", {"文件类型(T)：", "T"}},
      {".contents.f2.ok", {"打开(O)", "O"}},
      {".contents.f2.cancel", {"取消(C)", "C"}},
      {".contents.f2.hidden", {"显示隐藏文件和目录(H)", "H"}},
  };
  struct DialogCase {
    const char* name;
    std::string dialog;
    std::function<void()> open;
    std::vector<ShownText> texts;
  };
  const DialogCase cases[] = {
      {"one file", ".__tk_filedialog", [&] { dialogs.ask_open_file("导入", {{"所有文件", "*"}}); }, file_texts},
      {"several files", ".__tk_filedialog", [&] { dialogs.ask_open_files("添加文件", {{"所有文件", "*"}}); },
       file_texts},
      {"a folder",
       ".__tk_choosedir",
       [&] { dialogs.ask_directory("选择输出目录"); },
       {
           {".contents.f1.lab", {"目录(D)：", "D"}},
           {".contents.f2.lab", {"所选目录(S)：", "S"}},
           {".contents.f2.ok", {"确定(O)", "O"}},
           {".contents.f2.cancel", {"取消(C)", "C"}},
           {".contents.f2.hidden", {"显示隐藏目录(H)", "H"}},
       }},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> english;
    when_shown(c.dialog, [&] {
      expect_shown(c.dialog, c.texts);
      english = english_texts(c.dialog);
      tcl({c.dialog + ".contents.f2.cancel", "invoke"});
    });
    c.open();
    EXPECT_EQ(english, std::vector<std::string>{});
  }
}

TEST_F(TkDialogsChineseTest, MessageBoxButtonsSpeakChineseAndAnswerTheirLetters) {
  struct ButtonCase {
    const char* type;
    std::vector<std::pair<std::string, Shown>> buttons;  // name, as shown
  };
  const ButtonCase cases[] = {
      {"ok", {{"ok", {"确定(O)", "O"}}}},
      {"okcancel", {{"ok", {"确定(O)", "O"}}, {"cancel", {"取消(C)", "C"}}}},
      {"yesno", {{"yes", {"是(Y)", "Y"}}, {"no", {"否(N)", "N"}}}},
      {"yesnocancel", {{"yes", {"是(Y)", "Y"}}, {"no", {"否(N)", "N"}}, {"cancel", {"取消(C)", "C"}}}},
      {"retrycancel", {{"retry", {"重试(R)", "R"}}, {"cancel", {"取消(C)", "C"}}}},
      {"abortretryignore", {{"abort", {"中止(A)", "A"}}, {"retry", {"重试(R)", "R"}}, {"ignore", {"忽略(I)", "I"}}}},
  };
  const std::string box = ".__tk__messagebox";
  for (const ButtonCase& c : cases) {
    SCOPED_TRACE(c.type);
    bool left_open = false;
    std::string give_up_timer;
    when_shown(box, [&] {
      give_up_timer = give_up_with(box + "." + c.buttons.front().first, left_open);
      for (const auto& [name, text] : c.buttons) EXPECT_EQ(shown(box + "." + name), text) << name;
      // Alt and the last button's letter answer as that button would.
      const std::string letter = tcl({"string", "tolower", c.buttons.back().second.mnemonic});
      press(box + "." + c.buttons.front().first, "<Alt-" + letter + ">");
    });
    const std::string answer = tcl({"tk_messageBox", "-parent", ".", "-type", c.type, "-message", "覆盖？"});
    tcl({"after", "cancel", give_up_timer});
    EXPECT_FALSE(left_open) << "Alt and the letter left the box open";
    EXPECT_EQ(answer, c.buttons.back().first);
  }
}

TEST_F(TkDialogsChineseTest, TheFileDialogNamesAMissingFileInChinese) {
  TempDir dir;
  // The dialog names the file in its folder as the system gives it (links resolved).
  const std::string missing = path_to_utf8(fs::canonical(dir.path()) / path_from_utf8("没有 [x] {y} $z %s.txt"));
  const std::string dialog = ".__tk_filedialog";
  std::string warning;
  when_shown(dialog, [&] {
    tcl({dialog + ".contents.f2.ent", "delete", 0, "end"});
    tcl({dialog + ".contents.f2.ent", "insert", 0, missing});
    when_shown(dialog + ".__tk__messagebox", [&] {
      warning = tcl({dialog + ".__tk__messagebox.msg", "cget", "-text"});
      tcl({dialog + ".__tk__messagebox.ok", "invoke"});
    });
    tcl({dialog + ".contents.f2.ok", "invoke"});  // returns once the warning is closed
    tcl({dialog + ".contents.f2.cancel", "invoke"});
  });
  EXPECT_FALSE(dialogs.ask_open_file("导入", {{"所有文件", "*"}}).has_value());
  EXPECT_EQ(warning, "文件“" + missing + "”不存在。");
}

TEST_F(TkDialogsTest, ReturnInTheFolderDialogChoosesTheFolder) {
  TempDir dir;
  const fs::path shown_folder = fs::canonical(dir.path());
  const fs::path sub = shown_folder / path_from_utf8("子目录 [a] {b} $c");
  fs::create_directory(sub);
  dir.write("file.txt", "x");  // not listed: the dialog lists folders
  CurrentDir cwd(shown_folder);  // where the dialog starts
  const std::string dialog = ".__tk_choosedir";
  const std::string list = dialog + ".contents.icons.cHull.canvas";  // inside Tk's icon list
  const std::string entry = dialog + ".contents.f2.ent";
  struct KeyCase {
    const char* name;
    std::string focus;
    bool select_first;  // Down in the list first: its first folder selected
    const char* key;
    fs::path chosen;
  };
  const KeyCase cases[] = {
      {"Return in the list chooses the selected folder, not opens it", list, true, "<Return>", sub},
      {"keypad Enter in the list, the same", list, true, "<KP_Enter>", sub},
      {"Return in the list with nothing selected chooses the folder shown", list, false, "<Return>", shown_folder},
      {"Return in the entry chooses the folder shown", entry, false, "<Return>", shown_folder},
      {"keypad Enter in the entry, the same", entry, false, "<KP_Enter>", shown_folder},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool left_open = false;
    std::string give_up_timer;
    when_shown(dialog, [&] {
      give_up_timer = give_up_with(dialog + ".contents.f2.cancel", left_open);
      if (c.select_first) press(list, "<Down>");
      press(c.focus, c.key);
    });
    const auto chosen = dialogs.ask_directory("选择输出目录");
    tcl({"after", "cancel", give_up_timer});
    EXPECT_FALSE(left_open) << "the key left the dialog open";
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(fs::weakly_canonical(*chosen), c.chosen);
  }
}

}  // namespace
}  // namespace prevadel::testing
