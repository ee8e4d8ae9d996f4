// The command line of prevadel, the window: files and folders for its list,
// and the two requests that print instead of opening it.
#pragma once

#include <string>
#include <vector>

namespace prevadel {

struct WindowCommandLine {
  enum class Request { open_window, show_help, show_version };
  Request request = Request::open_window;
  // The files and folders to add to the file list, in order.
  std::vector<std::string> paths;
};

// Reads the arguments after the program name. "--help" and "--version" are
// the requests ("--help" wins when both are given); the first "--" ends them
// and is dropped. Every other word, before or after "--", is a path, even one
// that begins with "-": a file manager hands over names, never options.
WindowCommandLine parse_window_command_line(const std::vector<std::string>& args);

// What "--help" prints.
std::string window_usage_text();

// What "--version" prints: "prevadel <version>" and a line end.
std::string window_version_text();

}  // namespace prevadel
