// Start-up: probe the drag-and-drop layer while creating the main window,
// build the window's contents on it, add the files and folders named on the
// command line (a file manager's "Open with") to its list, and run Tk's event
// loop until the window is closed.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/main_window.h"

namespace {

int run_window(const std::vector<std::string>& args) {
  try {
    prevadel::Startup started = prevadel::create_main_window();
    prevadel::MainWindow window(started.interp->root(), started.drops_available);
    window.open_paths(args);
    prevadel::tk::main_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prevadel: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace

#ifdef _WIN32
// Windows starts a GUI-subsystem program (no console window) at its wide
// entry point.
#include <windows.h>
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return run_window(prevadel::program_arguments(0, nullptr)); }
#else
int main(int argc, char** argv) { return run_window(prevadel::program_arguments(argc, argv)); }
#endif
