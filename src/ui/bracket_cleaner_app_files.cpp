// The file batch tab.
#include "ui/bracket_cleaner_app.h"

namespace prevadel {

void BracketCleanerApp::_build_files_tab() {
  // One full-width column; of rows 0 to 5 only the file list's row 4 stretches.
  tab_files.grid_columnconfigure(0, {"-weight", 1});
  tab_files.grid_rowconfigure(4, {"-weight", 1});

  _build_log_pane(5);
}

}  // namespace prevadel
