// Start-up, the main window, the notebook and the log pane.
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

}  // namespace
}  // namespace prevadel::testing
