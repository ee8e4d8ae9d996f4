/*
 * Turns the program's arguments into a CommandLine in one pass from left to right and supplies the
 * help text. Option words are looked up in constant tables, one per enumeration and one for the
 * switches, and two small setters check the output directory and the job count for both their
 * short and long spellings. Bad input is reported by throwing UsageError, so a caller gets either
 * a complete CommandLine or none. Rules that involve several arguments are checked after the pass,
 * because options and operands may come in any order.
 */
#include "cli/command_line.h"

#include <cstddef>

namespace prevadel::cli {

namespace {

// One row of an option's word table. Being a template over the enumeration, it lets choose() serve
// every such option and return the right type without a cast.
template <typename Value>
struct Choice {
  std::string_view word;
  Value value;
};

// Table order is also the order in which choose() lists the words in its error message.
// usage_text() repeats these words by hand, so a row changed here or in the tables below needs the
// same change there.
constexpr Choice<BracketRule> RULE_CHOICES[] = {
    {"all", BracketRule::all_spans}, {"marks", BracketRule::time_marks}, {"brackets", BracketRule::all_brackets}};
constexpr Choice<BreakMarks> MODE_CHOICES[] = {{"common", BreakMarks::common}, {"end", BreakMarks::sentence_end}};
constexpr Choice<SubtitleMode> SUBTITLE_CHOICES[] = {
    {"plain", SubtitleMode::plain}, {"keep", SubtitleMode::keep_structure}, {"text", SubtitleMode::text_only}};
constexpr Choice<EncodingChoice> ENCODING_CHOICES[] = {
    {"auto", EncodingChoice::detect},         {"utf-8", EncodingChoice::utf8},
    {"gb18030", EncodingChoice::gb18030},     {"big5", EncodingChoice::big5},
    {"utf-16", EncodingChoice::utf16},        {"shift_jis", EncodingChoice::shift_jis},
    {"euc-jp", EncodingChoice::euc_jp},       {"euc-kr", EncodingChoice::euc_kr},
    {"windows-1252", EncodingChoice::windows_1252}};
// These words differ from those of --encoding: "utf-8-bom" and "utf-16le" are accepted here only,
// "utf-16" and "auto" there only.
constexpr Choice<OutputEncoding> OUTPUT_ENCODING_CHOICES[] = {{"utf-8", OutputEncoding::utf8},
                                                              {"utf-8-bom", OutputEncoding::utf8_bom},
                                                              {"gb18030", OutputEncoding::gb18030},
                                                              {"utf-16le", OutputEncoding::utf16le}};

// Returns the value of the choice whose word is `value`. Throws UsageError
// listing the words when none is.
template <typename Value, std::size_t N>
Value choose(std::string_view option, std::string_view value, const Choice<Value> (&choices)[N]) {
  // Collects the words passed over so far, so the list is complete exactly when the loop ends
  // without a match. The comparison is exact, letter case included: --mode=END is refused with
  // "(expected common|end)".
  std::string allowed;
  for (const Choice<Value>& choice : choices) {
    if (value == choice.word) return choice.value;
    if (!allowed.empty()) allowed += "|";
    allowed += choice.word;
  }
  throw UsageError("invalid value '" + std::string(value) + "' for --" + std::string(option) +
                   " (expected " + allowed + ")");
}

// A switch without a value: its name, the CleaningOptions field it sets, as a pointer to member,
// and the value stored there. A switch and its opposite are two rows on the same field.
struct Flag {
  std::string_view name;
  bool CleaningOptions::*field;
  bool value;
};

// Names are stored without the leading "--", as parse_command_line cuts it off before the lookup.
// "keep-numbers" has no opposite row, so "--no-keep-numbers" is an unknown option.
constexpr Flag FLAGS[] = {
    {"squeeze", &CleaningOptions::squeeze_blanks, true},
    {"no-squeeze", &CleaningOptions::squeeze_blanks, false},
    {"break", &CleaningOptions::break_lines, true},
    {"no-break", &CleaningOptions::break_lines, false},
    {"remove-punct", &CleaningOptions::remove_break_marks, true},
    {"keep-punct", &CleaningOptions::remove_break_marks, false},
    {"keep-numbers", &CleaningOptions::keep_numbers, true},
};

void set_output_dir(CommandLine& line, std::string value) {
  // An empty directory is most likely an unset variable in a script; writing
  // beside the sources instead would surprise.
  if (value.empty()) throw UsageError("the output directory must not be empty");
  line.output_dir = std::move(value);
}

// Takes the number of -j / --jobs: a decimal whole number from 1 up.
void set_jobs(CommandLine& line, std::string_view value) {
  unsigned jobs = 0;
  // Nine digits at most keep the number within 999,999,999, which fits a 32-bit unsigned. The
  // limit counts characters, so leading zeros use it up: "007" gives 7, but ten characters are
  // refused even when they spell 1.
  bool valid = !value.empty() && value.size() <= 9;
  for (char c : value) {
    if (c < '0' || c > '9') valid = false;
    // Adds digits only while the text is still valid, so an overlong value never reaches the
    // multiplication and cannot overflow. "12" goes 0, 1, 12; in "1x2" the count stops at 1 and
    // the whole value is refused.
    if (valid) jobs = jobs * 10 + static_cast<unsigned>(c - '0');
  }
  // Zero passes the digit check, so "0" and "000" have to be caught here.
  if (!valid || jobs == 0) {
    throw UsageError("invalid number of jobs '" + std::string(value) + "' (expected a whole number from 1 up)");
  }
  line.jobs = jobs;
}

}  // namespace

// Each argument is an operand, the "--" marker, a short option or a long option, tested in that
// order. An option given twice overwrites its earlier value, so "--squeeze --no-squeeze" leaves
// squeezing off. Throws UsageError at the first bad argument.
CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The length test makes a lone "-" an operand, as well as an empty argument, and guarantees
    // that arg[1] exists below. After "--" even "-h" is an operand, and so is a second "--".
    if (options_ended || arg.size() < 2 || arg[0] != '-') {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] != '-') {
      // Short options: only -o DIR (or -oDIR), -j N (or -jN) and -h.
      if (arg == "-h") {
        // Parsing goes on after a help request, so a bad option later in the list still throws.
        // Only the exact "-h" counts: "-hx" is an unknown option.
        line.show_help = true;
      } else if (arg[1] == 'j') {
        if (arg.size() > 2) {
          // The rest of the argument is the number as it stands: "-j4" gives 4, while "-j=4"
          // passes "=4" and is refused.
          set_jobs(line, std::string_view(arg).substr(2));
        } else if (i + 1 < args.size()) {
          // Advancing i consumes the next argument, so the loop does not read it again as an
          // operand. It is taken whatever it looks like: in "-j --squeeze" the word "--squeeze" is
          // refused as a number, not applied as a switch.
          set_jobs(line, args[++i]);
        } else {
          throw UsageError("option -j needs a number");
        }
      } else if (arg[1] == 'o') {
        if (arg.size() > 2) {
          set_output_dir(line, arg.substr(2));
        } else if (i + 1 < args.size()) {
          set_output_dir(line, args[++i]);
        } else {
          throw UsageError("option -o needs a directory");
        }
      } else {
        throw UsageError("unknown option '" + arg + "'");
      }
      continue;
    }

    const std::string_view body = std::string_view(arg).substr(2);
    // Splits at the first "=" only, so "--output-dir=a=b" has the name "output-dir" and the value
    // "a=b". Without one, eq is npos and the name is the whole body. has_value is kept apart from
    // the value because "--rule=" does have a value, an empty one, which choose() then refuses.
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    const bool has_value = eq != std::string_view::npos;
    const std::string_view value = has_value ? body.substr(eq + 1) : std::string_view();

    // The options that choose a word take it only after "=", unlike --jobs and --output-dir, which
    // may also take the next argument. "--rule marks" therefore throws instead of treating "marks"
    // as a file.
    if (name == "rule" || name == "mode") {
      if (!has_value) throw UsageError("option --" + std::string(name) + " needs a value, as in --" +
                                       std::string(name) + (name == "rule" ? "=marks" : "=end"));
      if (name == "rule") {
        line.options.rule = choose(name, value, RULE_CHOICES);
      } else {
        line.options.break_marks = choose(name, value, MODE_CHOICES);
      }
      continue;
    }
    if (name == "subtitles") {
      if (!has_value) throw UsageError("option --subtitles needs a value, as in --subtitles=keep");
      line.options.subtitles = choose(name, value, SUBTITLE_CHOICES);
      continue;
    }
    if (name == "encoding") {
      if (!has_value) throw UsageError("option --encoding needs a value, as in --encoding=big5");
      line.encoding = choose(name, value, ENCODING_CHOICES);
      continue;
    }
    if (name == "output-encoding") {
      if (!has_value) throw UsageError("option --output-encoding needs a value, as in --output-encoding=utf-8-bom");
      line.output_encoding = choose(name, value, OUTPUT_ENCODING_CHOICES);
      continue;
    }
    if (name == "jobs") {
      if (has_value) {
        set_jobs(line, value);
      } else if (i + 1 < args.size()) {
        set_jobs(line, args[++i]);
      } else {
        throw UsageError("option --jobs needs a number");
      }
      continue;
    }
    if (name == "output-dir") {
      if (has_value) {
        set_output_dir(line, std::string(value));
      } else if (i + 1 < args.size()) {
        set_output_dir(line, args[++i]);
      } else {
        throw UsageError("option --output-dir needs a directory");
      }
      continue;
    }

    // What is left takes no value. The flag is set by whichever branch recognises the name and
    // tells an unknown name from a known one.
    bool known = false;
    if (name == "help") {
      line.show_help = known = true;
    } else if (name == "version") {
      line.show_version = known = true;
    } else {
      for (const Flag& flag : FLAGS) {
        if (name == flag.name) {
          line.options.*flag.field = flag.value;
          known = true;
          break;
        }
      }
    }
    // The unknown name is reported first: "--foo=1" is an unknown option, while "--squeeze=1"
    // takes no value. The switch has already been stored by then, but the exception discards the
    // whole CommandLine.
    if (!known) throw UsageError("unknown option '--" + std::string(name) + "'");
    if (has_value) throw UsageError("option --" + std::string(name) + " takes no value");
  }

  // Help and version requests skip the operand checks below, so "--help - a.srt" returns normally.
  if (line.show_help || line.show_version) return line;
  // A single "-" is fine by itself; with two or more operands any "-" is refused, even "- -".
  if (line.operands.size() > 1) {
    for (const std::string& operand : line.operands) {
      if (operand == STDIN_OPERAND) {
        throw UsageError("'-' (standard input) cannot be combined with files or folders");
      }
    }
  }
  // This can only be decided after the loop, since the operands may follow the -o option.
  if (line.output_dir && line.reads_stdin()) {
    throw UsageError("--output-dir applies to files; standard input is cleaned to standard output");
  }
  return line;
}

// The text is a raw string literal, printed with its line breaks and quotes as written; a closing
// parenthesis directly followed by a double quote inside it would end it early. The defaults it
// names are not set in this function or the parser, which leaves a field alone when its option is
// absent, so they must agree with the initial values of CommandLine and CleaningOptions.
std::string usage_text() {
  return R"(Usage: prevadel-clean [options] [FILE|FOLDER...]
       prevadel-clean [options] [-] < input > output

Cleans subtitle and transcript text: removes [ ... ] spans, breaks lines after
punctuation and squeezes blanks, as the file batch tab of Prevadel does.

With files or folders, each .txt, .srt or .vtt file is cleaned into
<stem>_clean<suffix> (UTF-8) in one output directory: the -o directory,
else the folder of the first file. A folder is searched recursively for .txt,
then .srt, then .vtt files. Every file gets an "[OK]" or "[FAIL]" line on
standard output, in list order, and a "[完成]" line ends the run. A file whose
output name clashes with a file of the run, or with the output of an earlier
file of the run, is not written and counts as failed. When standard error is
a terminal, a progress line "[done/total] name" is shown there while the run
goes on, and cleared at the end.
Files are read in the encoding they are found to have: a byte-order mark,
UTF-8, UTF-16, GB 18030 (and GBK), Big5 (with HKSCS), Shift_JIS, EUC-JP,
EUC-KR or windows-1252; a line "[提示] ..." follows a file whose encoding may
have been misjudged.
Without files, or with "-", standard input (any of these encodings) is
cleaned to standard output, as UTF-8 unless --output-encoding says otherwise.

Options:
  --rule=all|marks|brackets
                          remove every [ ... ] span (all, the default), only
                          time marks that begin with "[..." (marks), or every
                          span of [ ], 【 】, ( ) and （ ） (brackets)
  --squeeze, --no-squeeze squeeze runs of blanks and tabs (default: on)
  --break, --no-break     break lines after punctuation (default: on)
  --mode=common|end       break after common punctuation ，。！？；：,.!?;:
                          (common, the default) or sentence ends 。！？.!? (end)
  --remove-punct, --keep-punct
                          drop the punctuation at a break, or keep it
                          (default: remove)
  --keep-numbers          do not break inside numbers: a lone . , or :
                          between two digits stays ("3.5", "10:30")
  --subtitles=plain|keep|text
                          .srt and .vtt files: clean them as plain text
                          (plain, the default), keep them valid subtitles,
                          cue by cue (keep), or write the cues' text only,
                          to <stem>_clean.txt (text); standard input is
                          taken for WebVTT or SRT by its content
  --encoding=auto|utf-8|gb18030|big5|utf-16|shift_jis|euc-jp|euc-kr|windows-1252
                          read every input in this encoding instead of
                          detecting it (auto, the default); utf-16 follows
                          the byte-order mark, little-endian without one. A
                          file that does not decode in it fails
  --output-encoding=utf-8|utf-8-bom|gb18030|utf-16le
                          write the outputs (and standard output) as UTF-8
                          (utf-8, the default), UTF-8 after a byte-order mark
                          (utf-8-bom), GB 18030 (gb18030) or UTF-16 LE after
                          its byte-order mark (utf-16le)
  -o DIR, --output-dir=DIR
                          write the cleaned files into DIR, created with its
                          parents when missing
  -j N, --jobs=N          clean up to N files at once (default: the processors
                          this process may use); the output is the same for any N
  -h, --help              show this help and exit
  --version               show the version and exit
  --                      end of options: later arguments are files

Exit status: 0 when everything succeeded; 1 when a file failed, a named path
was missing, a dangling link or not a .txt, .srt or .vtt file (noted on
standard error; the other files are still cleaned), or nothing was found to
clean; 2 for a usage error.
)";
}

}  // namespace prevadel::cli
