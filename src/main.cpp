// Start-up: "--help" and "--version" print and exit before any window;
// otherwise probe the drag-and-drop layer while creating the main window,
// build the window's contents on it, add the files and folders named on the
// command line (a file manager's "Open with") to its list, and run Tk's
// event loop until the window is closed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/main_window.h"
#include "ui/window_command_line.h"

namespace {

int run_window(const std::vector<std::string>& paths) {
  try {
    prevadel::Startup started = prevadel::create_main_window();
    prevadel::MainWindow window(started.interp->root(), started.drops_available);
    window.open_paths(paths);
    prevadel::tk::main_loop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "prevadel: %s\n", e.what());
    return 1;
  }
  return 0;
}

// Writes `text` to standard output (on Windows the handle the program was
// given: a GUI program has no console of its own). A failed write fails.
int print(const std::string& text) {
  prevadel::use_binary_standard_streams();
  if (!prevadel::write_standard_stream(stdout, text) || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "prevadel: cannot write standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int run(const std::vector<std::string>& args) {
  using Request = prevadel::WindowCommandLine::Request;
  const prevadel::WindowCommandLine line = prevadel::parse_window_command_line(args);
  switch (line.request) {
    case Request::show_help:
      return print(prevadel::window_usage_text());
    case Request::show_version:
      return print(prevadel::window_version_text());
    case Request::open_window:
      break;
  }
  return run_window(line.paths);
}

}  // namespace

#ifdef _WIN32
// Windows starts a GUI-subsystem program (no console window) at its wide
// entry point.
#include <windows.h>
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return run(prevadel::program_arguments(0, nullptr)); }
#else
int main(int argc, char** argv) { return run(prevadel::program_arguments(argc, argv)); }
#endif
