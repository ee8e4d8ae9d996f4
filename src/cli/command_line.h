// The command line of prevadel-clean: options in the GNU style, operands
// (files, folders, "-") in any position until "--".
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cleaning/cleaning_options.h"
#include "files/encoding.h"
#include "files/text_writing.h"

namespace prevadel::cli {

inline constexpr std::string_view PROGRAM_NAME = "prevadel-clean";

// The operand that stands for standard input.
inline constexpr std::string_view STDIN_OPERAND = "-";

// A command line that cannot be run; what() says why, in one line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  CleaningOptions options;                // the defaults of the file batch tab
  std::optional<std::string> output_dir;  // -o / --output-dir, as typed
  std::optional<unsigned> jobs;           // -j / --jobs: files cleaned at once; absent: every hardware thread
  EncodingChoice encoding = EncodingChoice::detect;  // --encoding
  OutputEncoding output_encoding = OutputEncoding::utf8;  // --output-encoding
  std::vector<std::string> operands;      // files and folders in order; empty or "-": standard input
  bool show_help = false;
  bool show_version = false;

  // True when the run filters standard input to standard output.
  bool reads_stdin() const { return operands.empty() || (operands.size() == 1 && operands[0] == STDIN_OPERAND); }
};

// Parses the arguments after the program name. Returns the command line;
// with --help or --version the rest needs only to be well formed. Throws
// UsageError for an unknown option, a missing or wrong option value, an empty
// output directory, a number of jobs that is no whole number from 1 up, "-" beside other operands, or an output directory for
// standard input.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The text that --help prints.
std::string usage_text();

}  // namespace prevadel::cli
