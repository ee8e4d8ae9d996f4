// Start-up: probe the drag-and-drop layer while creating the main window,
// build the app on it, and run Tk's event loop until the window is closed.
#include <cstdio>
#include <exception>

#include "ui/bracket_cleaner_app.h"

int main() {
  try {
    std::unique_ptr<prevadel::tk::Interp> interp = prevadel::create_main_window();
    prevadel::BracketCleanerApp app(interp->root());
    prevadel::tk::main_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prevadel: %s\n", e.what());
    return 1;
  }
  return 0;
}
