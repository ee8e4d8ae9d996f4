// Start-up: probe the drag-and-drop layer while creating the main window,
// build the app on it, add the files and folders named on the command line
// (a file manager's "Open with") to its list, and run Tk's event loop until
// the window is closed.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ui/bracket_cleaner_app.h"

int main(int argc, char** argv) {
  try {
    std::unique_ptr<prevadel::tk::Interp> interp = prevadel::create_main_window();
    prevadel::BracketCleanerApp app(interp->root());
    // Arguments are UTF-8 here, the native encoding of Linux desktops.
    app.open_paths(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    prevadel::tk::main_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prevadel: %s\n", e.what());
    return 1;
  }
  return 0;
}
