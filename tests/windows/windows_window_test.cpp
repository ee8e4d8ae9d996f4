// The window on Windows: the drop probe, and files dropped through the
// shell's WM_DROPFILES message reaching the widget under the drop point.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "platform/platform.h"
#include "ui/main_window.h"
#include "support/scratch.h"
#include "support/shell_drop_windows.h"

namespace fs = std::filesystem;

namespace prevadel {
namespace {

using testing::TempDir;
using testing::write_bytes;

// Each test gets a real main window with its own interpreter. Tests post a drop with drop_on,
// which also pumps the event loop, and then read the widgets back through Tcl.
class WindowsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Startup started = create_main_window();
    interp = std::move(started.interp);
    drops_available = started.drops_available;
    app = std::make_unique<MainWindow>(interp->root(), drops_available);
    interp->call({"wm", "geometry", ".", "980x680+0+0"});
    pump();
  }
  void TearDown() override {
    // front() is evaluated only when the check fails, that is, when the list has an entry. The
    // window goes before the interpreter it was built on.
    EXPECT_TRUE(interp->background_errors().empty()) << interp->background_errors().front();
    app.reset();
    interp.reset();
  }
  // Several rounds with pauses, about 100 ms in all, because a posted message may schedule further
  // work that one update would miss.
  void pump() {
    for (int i = 0; i < 5; ++i) {
      interp->update();
      Sleep(20);
    }
  }
  std::string tcl(std::initializer_list<tk::Obj> words) { return interp->call(words).str(); }
  int number(std::initializer_list<tk::Obj> words) { return std::atoi(tcl(words).c_str()); }

  // Drops `paths` as the shell does: a DROPFILES block posted to the window
  // that accepted files, at the middle of `widget`.
  void drop_on(const std::string& widget, const std::vector<fs::path>& paths) {
    // Settles pending layout first, so that the coordinates read below are current. A failed
    // ASSERT in here leaves only this method; the calling test goes on.
    tcl({"update", "idletasks"});
    // Tk gives the window id as hexadecimal text, hence base 16.
    const HWND target = reinterpret_cast<HWND>(std::strtoull(tcl({"winfo", "id", "."}).c_str(), nullptr, 16));
    ASSERT_TRUE(GetWindowLongPtrW(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) << "the window takes no drops";
    // Root position plus half the size: a widget at x 100 and 300 wide is hit at 250. These are
    // screen coordinates, turned into the target's client coordinates next.
    POINT point{number({"winfo", "rootx", widget}) + number({"winfo", "width", widget}) / 2,
                number({"winfo", "rooty", widget}) + number({"winfo", "height", widget}) / 2};
    ScreenToClient(target, &point);
    ASSERT_TRUE(testing::post_shell_drop(target, point, paths));
    pump();
  }

  std::vector<std::string> listed_names() {
    std::vector<std::string> names;
    for (const tk::Obj& item : interp->list_elements(interp->call({TREE, "children", ""}))) {
      names.push_back(tcl({TREE, "item", item, "-text"}));
      // A row without a -text label is represented by all its column values, so callers search for
      // a name within the entry rather than compare the whole.
      if (names.back().empty()) names.back() = interp->call({TREE, "item", item, "-values"}).str();
    }
    return names;
  }

  static constexpr const char* TREE = ".outer.nb.files.list.tree";
  static constexpr const char* TEXT_INPUT = ".outer.nb.text.input.text";
  static constexpr const char* EXPORT_DIR = ".outer.nb.text.export_dir.entry";

  // Declared before app so that, by reverse destruction order, it outlives the window.
  std::unique_ptr<tk::Interp> interp;
  bool drops_available = false;
  std::unique_ptr<MainWindow> app;
};

TEST_F(WindowsWindowTest, TheProbeFindsTheNativeDropTarget) { EXPECT_TRUE(drops_available); }

TEST_F(WindowsWindowTest, DropsReachTheWidgetUnderThePoint) {
  TempDir dir;
  fs::create_directory(dir / L"第一季");
  write_bytes(dir / L"第一季" / L"第01集.srt", "1\n");
  // The blank and braces are special in Tcl lists; the name must come through them whole.
  write_bytes(dir / L"第一季" / L"第02集 {v2}.txt", "2\n");
  write_bytes(dir / L"导入 😀.txt", "[音乐] 你好");

  // The file list: a folder is searched as "添加文件夹" searches it.
  drop_on(TREE, {dir / L"第一季"});
  const std::vector<std::string> listed = listed_names();
  ASSERT_EQ(listed.size(), 2u);
  // The order counts too: the .txt numbered 02 is expected ahead of the .srt numbered 01.
  EXPECT_NE(listed[0].find("第02集 {v2}.txt"), std::string::npos) << listed[0];
  EXPECT_NE(listed[1].find("第01集.srt"), std::string::npos) << listed[1];

  // The input box: the first supported file is imported.
  tcl({".outer.nb", "select", ".outer.nb.text"});
  // The newly selected tab must be laid out before drop_on asks for its widgets' positions.
  pump();
  // The folder comes first but is passed over, even though it holds supported files. The imported
  // text keeps its [音乐] tag.
  drop_on(TEXT_INPUT, {dir / L"第一季", dir / L"导入 😀.txt"});
  EXPECT_EQ(tcl({TEXT_INPUT, "get", "1.0", "end-1c"}), "[音乐] 你好");

  // The export folder entry: a folder is taken as it is.
  drop_on(EXPORT_DIR, {dir / L"第一季"});
  // Asks the entry for the name of its variable, then reads that variable; "set" with one argument
  // returns the value.
  const std::string var = tcl({EXPORT_DIR, "cget", "-textvariable"});
  EXPECT_TRUE(paths_equal(path_from_utf8(tcl({"set", var})), dir / L"第一季")) << tcl({"set", var});
}

TEST_F(WindowsWindowTest, ADropBesideTheTargetsChangesNothing) {
  TempDir dir;
  write_bytes(dir / L"a.txt", "a\n");
  tcl({".outer.nb", "select", ".outer.nb.text"});
  pump();
  // The toolbar is on the same tab and the message goes to the same top-level window as in the
  // test above, so only the point tells this drop from an accepted one.
  drop_on(".outer.nb.text.toolbar", {dir / L"a.txt"});
  EXPECT_EQ(tcl({TEXT_INPUT, "get", "1.0", "end-1c"}), "");
  EXPECT_EQ(tcl({"set", tcl({EXPORT_DIR, "cget", "-textvariable"})}), path_to_utf8(default_export_directory()));
}

}  // namespace
}  // namespace prevadel
