/*
 * Sorts the program's arguments into one request and a list of paths, and supplies the texts for
 * the two printing requests. No input is rejected: a mistyped option such as "--hlep" simply
 * becomes a path.
 */
#include "ui/window_command_line.h"

#ifndef PREVADEL_VERSION
#error "PREVADEL_VERSION must be defined by the build"
#endif

namespace prevadel {

WindowCommandLine parse_window_command_line(const std::vector<std::string>& args) {
  WindowCommandLine line;
  bool help = false;
  bool version = false;
  bool options_ended = false;
  for (const std::string& arg : args) {
    // Only the first "--" gets here; after it all three option tests fail, so "-- --help --"
    // yields the paths "--help" and "--".
    if (!options_ended && arg == "--") {
      options_ended = true;
    } else if (!options_ended && arg == "--help") {
      help = true;
    } else if (!options_ended && arg == "--version") {
      version = true;
    } else {
      line.paths.push_back(arg);
    }
  }
  // Chosen after the loop, so word order does not matter: "--version --help" shows the help. Paths
  // already collected stay in the result.
  if (help) {
    line.request = WindowCommandLine::Request::show_help;
  } else if (version) {
    line.request = WindowCommandLine::Request::show_version;
  }
  return line;
}

// Restates the parser's rules by hand, so change both together.
std::string window_usage_text() {
  return R"(Usage: prevadel [FILE|FOLDER...]
       prevadel --help | --version

Opens the window of Prevadel, which cleans subtitle files and transcript
text (its texts are simplified Chinese). Each FILE or FOLDER is added to the
file list of the file batch tab, as a drop on the list would add it: .txt,
.srt and .vtt files, and folders searched recursively for them. Every other
argument is a file or folder too, even one that begins with "-".

Options:
  --help                  show this help and exit
  --version               show the version and exit
  --                      end of options: later arguments are files, even
                          --help and --version

Exit status: 0 when the window was closed (or the help or version was shown);
1 when the window could not be created (for example without an X display)
or this output could not be written.
For cleaning without a window see prevadel-clean --help.
)";
}

std::string window_version_text() { return std::string("prevadel ") + PREVADEL_VERSION + "\n"; }

}  // namespace prevadel
