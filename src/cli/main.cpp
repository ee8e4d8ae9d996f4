// prevadel-clean: the batch run of the file batch tab, and a filter from
// standard input to standard output, for scripts and large jobs.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "cleaning/clean_in_pieces.h"
#include "cleaning/cleaning.h"
#include "cleaning/subtitles.h"
#include "cli/command_line.h"
#include "files/batch_runner.h"
#include "files/display_text.h"
#include "files/file_batch.h"
#include "files/text_reading.h"
#include "files/text_decoding.h"
#include "files/text_writing.h"
#include "platform/platform.h"

#ifndef PREVADEL_VERSION
#define PREVADEL_VERSION "unknown"
#endif

namespace fs = std::filesystem;

namespace prevadel::cli {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// Standard output carries the run's log lines (or the cleaned text), standard
// error the program's own diagnostics.
// A console on Windows gets the text as UTF-16 (write_standard_stream).
void out(std::string_view text) { write_standard_stream(stdout, text); }

void out_line(std::string_view line) {
  // One write: on Windows each asks whether the stream is a console.
  std::string text(line);
  text += '\n';
  out(text);
  // One line per file as it is done, also when standard output is a pipe.
  std::fflush(stdout);
}

// `line` may quote names and system messages: it is shown by display_text,
// so it stays one line and carries no terminal control.
void err_line(std::string_view line) {
  std::string text;
  text.append(PROGRAM_NAME).append(": ").append(display_text(line)).append("\n");
  write_standard_stream(stderr, text);
}

// The one updating progress line "[{done}/{total}] {name}" on standard error,
// drawn only when standard error is a terminal. Lines on standard output
// clear it first (both may reach the same terminal) and it is redrawn after.
class ProgressLine {
 public:
  explicit ProgressLine(std::size_t total) : shown_(stderr_is_terminal()), total_(total) {}
  ~ProgressLine() { clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void started(const fs::path& source) {
    name_ = path_display_text(source.filename());
    draw();
  }
  // Writes `line` to standard output, counting one more file done.
  void finished(const std::vector<std::string>& lines) {
    clear();
    for (const std::string& line : lines) out_line(line);
    ++done_;
    draw();
  }
  void clear() {
    if (!shown_ || !drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  void draw() {
    if (!shown_) return;
    const std::string text = "\r\x1b[K[" + std::to_string(done_) + "/" + std::to_string(total_) + "] " + name_;
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    drawn_ = true;
  }

  bool shown_;
  bool drawn_ = false;
  std::size_t total_;
  std::size_t done_ = 0;
  std::string name_;
};

// Arguments are UTF-8 on Windows (see wmain), native bytes elsewhere.
fs::path path_from_argument(const std::string& arg) { return path_from_utf8(arg); }

// The listed files, gathered as the file list's adding gathers them: real
// paths, first occurrence kept, folders searched once per supported extension.
class FileList {
 public:
  // Adds what `arg` names. Returns what it was. Throws filesystem_error when
  // the file system fails otherwise.
  // What a folder search passes over is noted on standard error.
  NamedPath add_argument(const std::string& arg) {
    return gather_inputs(
        path_from_argument(arg),
        [this](fs::path real) {
          if (index_.insert(real)) files_.push_back(std::move(real));
        },
        [](const GatherNote& note) {
          if (note.kind == GatherNoteKind::link_outside_folder) {
            err_line("skipped link '" + path_to_utf8(note.path) + "': it leads outside the folder searched");
          } else {
            err_line("skipped '" + path_to_utf8(note.path) + "': " + note.reason.message());
          }
        });
  }

  const std::vector<fs::path>& files() const { return files_; }

 private:
  std::vector<fs::path> files_;
  PathIndex index_;
};

int run_files(const CommandLine& line) {
  FileList list;
  bool named_path_failed = false;  // a named path that gave nothing fails the run, as with cp or cat
  for (const std::string& arg : line.operands) {
    // Passed over as the file list does, but a script's user hears of it.
    NamedPath named = NamedPath::gathered;
    try {
      named = list.add_argument(arg);
    } catch (const fs::filesystem_error& e) {
      // One path the file system fails on is passed over; the others still count.
      err_line("skipped '" + arg + "': " + e.code().message());
      named_path_failed = true;
      continue;
    }
    switch (named) {
      case NamedPath::gathered:
        break;
      case NamedPath::names_nothing:
        err_line("skipped '" + arg + "': no such file or folder");
        named_path_failed = true;
        break;
      case NamedPath::unsupported:
        err_line("skipped '" + arg + "': not a .txt, .srt or .vtt file");
        named_path_failed = true;
        break;
    }
  }
  if (list.files().empty()) {
    out_line(NOTHING_FOUND_HINT);
    return EXIT_FAILED;
  }

  // One output directory for the whole run, created before any file is read.
  const fs::path output_dir = line.output_dir ? path_from_argument(*line.output_dir)
                                              : list.files().front().parent_path();
  std::error_code ec;
  fs::create_directories(output_dir, ec);
  if (ec) {
    err_line("输出目录错误: " + path_to_utf8(output_dir) + ": " + ec.message());
    return EXIT_FAILED;
  }

  BatchSettings settings;
  settings.output_dir = output_dir;
  settings.options = line.options;
  settings.jobs = line.jobs.value_or(default_jobs());
  settings.encoding = line.encoding;
  settings.output_encoding = line.output_encoding;
  BatchSummary summary;
  {
    ProgressLine progress(list.files().size());
    summary = run_batch(list.files(), settings, {
        .started = [&](std::size_t, const fs::path& source) { progress.started(source); },
        .finished = [&](const FileResult& result) { progress.finished(result_lines(result)); },
    });
  }
  out_line(summary_line(summary));
  return summary.failed == 0 && !named_path_failed ? EXIT_OK : EXIT_FAILED;
}

// Bytes read into memory that grows by realloc: the C library grows a large
// block where it lies (glibc moves its pages instead of copying them), and
// nothing is zero-filled before it is read into, where a string would copy
// and fill at each growth.
class InputBytes {
 public:
  InputBytes() = default;
  InputBytes(const InputBytes&) = delete;
  InputBytes& operator=(const InputBytes&) = delete;
  ~InputBytes() { std::free(data_); }

  std::span<char> bytes() { return {data_, size_}; }
  std::string_view view() const { return {data_, size_}; }

  // Gives the memory back.
  void clear() {
    std::free(data_);
    data_ = nullptr;
    size_ = capacity_ = 0;
  }

  // Reads standard input to its end: a regular file from where it stands,
  // with room for its size (and what may be appended meanwhile), a pipe in a
  // buffer that doubles from 1 MiB (whose untouched pages cost nothing).
  void read_standard_input() {
    std::size_t room = std::size_t{1} << 20;
    struct stat st {};
    if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode)) {
      const off_t at = ::lseek(0, 0, SEEK_CUR);
      if (at >= 0 && st.st_size > at) room = static_cast<std::size_t>(st.st_size - at) + (std::size_t{64} << 10);
    }
    reserve(room);
    enlarge_standard_input_pipe();
    for (;;) {
      if (size_ == capacity_) reserve(2 * capacity_);
      // Within what one read() takes on every platform.
      const auto want = static_cast<unsigned>(std::min<std::size_t>(capacity_ - size_, std::size_t{1} << 30));
      const auto n = ::read(0, data_ + size_, want);
      if (n == 0) return;
      if (n < 0) {
        if (errno == EINTR) continue;
        throw std::system_error(errno, std::generic_category(), "cannot read standard input");
      }
      size_ += static_cast<std::size_t>(n);
    }
  }

 private:
  void reserve(std::size_t capacity) {
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }

  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Standard output in the output encoding chosen: the text with the
// platform's line end for each LF, as files get it, the byte-order mark of
// an encoding that has one before the first piece.
class EncodedOutput {
 public:
  explicit EncodedOutput(OutputEncoding encoding) : encoding_(encoding) {}
  void write(std::string_view text);
  // Writes the mark of an output that got no text.
  void finish() {
    if (!started_) write({});
  }

 private:
  OutputEncoding encoding_;
  bool started_ = false;
};

// Translated a slice at a time, each slice one write: a write per line costs
// a system call per line (two more on Windows, where each write asks whether
// the stream is a console).
void EncodedOutput::write(std::string_view text) {
  const bool first = !started_;
  started_ = true;
  std::string native;
  if (text.empty()) {
    append_encoded({}, encoding_, first, native);  // the mark alone, if any
    if (!native.empty()) out(native);
    return;
  }
  if (encoding_ == OutputEncoding::utf8 && NATIVE_LINE_END == "\n") {
    out(text);
    return;
  }
  constexpr std::size_t SLICE_BYTES = std::size_t{1} << 20;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = std::min(text.size(), start + SLICE_BYTES);
    // A console gets each write as UTF-16: no character is cut in two.
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    native.clear();
    append_encoded(text.substr(start, end - start), encoding_, first && start == 0, native);
    out(native);
    start = end;
  }
}

int run_stdin(const CommandLine& line) {
  // Plain mode writes each cleaned piece as it comes, in order; the subtitle
  // modes clean the decoded text whole.
  std::string text;
  EncodedOutput output(line.output_encoding);
  // Threads cleaning pieces at once; the output is the same for any number.
  const unsigned threads = line.jobs.value_or(default_jobs());
  try {
    if (line.options.subtitles == SubtitleMode::plain) {
      // A file given as standard input is read as a named file is: in
      // pieces, never whole.
      if (std::optional<InputFile> file = InputFile::standard_input()) {
        ReadCleanSettings read;
        read.options = line.options;
        read.threads = threads;
        read.encoding = line.encoding;
        decode_and_clean_file(*file, {}, text, read,
                              [&output](std::string_view cleaned, std::size_t) { output.write(cleaned); });
        output.finish();
        return EXIT_OK;
      }
    }
    InputBytes input;
    input.read_standard_input();
    if (line.options.subtitles == SubtitleMode::plain) {
      // Nothing is written before the whole input has decoded.
      decode_and_clean(input.bytes(), line.options,
                       [&output](std::string_view cleaned, std::size_t) { output.write(cleaned); }, threads,
                       DEFAULT_PIECE_BYTES, line.encoding);
      output.finish();
      return EXIT_OK;
    }
    text = decode_text_smart(input.view(), line.encoding).text;
    input.clear();
    // The content decides the subtitle rules.
    const SubtitleFormat format = detect_subtitle_format(text);
    if (format == SubtitleFormat::plain_text) {
      clean_text_in_place(text, line.options, DEFAULT_PIECE_BYTES, threads);
    } else {
      text = clean_subtitles(text, format, line.options);
    }
  } catch (const std::exception& e) {
    err_line(std::string("standard input: ") + e.what());
    return EXIT_FAILED;
  }
  try {
    output.write(text);
    output.finish();
  } catch (const std::exception& e) {
    err_line(std::string("standard output: ") + e.what());
    return EXIT_FAILED;
  }
  return EXIT_OK;
}

int run(const std::vector<std::string>& args) {
  CommandLine line;
  try {
    line = parse_command_line(args);
  } catch (const UsageError& e) {
    err_line(e.what());
    err_line("try '" + std::string(PROGRAM_NAME) + " --help' for more information");
    return EXIT_USAGE;
  }
  if (line.show_help) {
    out(usage_text());
    return EXIT_OK;
  }
  if (line.show_version) {
    out(std::string(PROGRAM_NAME) + " " + PREVADEL_VERSION + "\n");
    return EXIT_OK;
  }
  return line.reads_stdin() ? run_stdin(line) : run_files(line);
}

// Standard output must reach its reader whole: a failed write (a full disk, a
// closed pipe) is a failure of the run.
int finish(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    err_line(std::string("cannot write standard output: ") + std::strerror(errno));
    return status == EXIT_OK ? EXIT_FAILED : status;
  }
  return status;
}

}  // namespace

}  // namespace prevadel::cli

#ifdef _WIN32
// Windows hands the arguments over as UTF-16; the rest of the program sees
// UTF-8. Standard input and output carry bytes, not translated text.
int wmain(int argc, wchar_t** argv) {
  prevadel::use_binary_standard_streams();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(prevadel::path_to_utf8(std::filesystem::path(argv[i])));
  return prevadel::cli::finish(prevadel::cli::run(args));
}
#else
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return prevadel::cli::finish(prevadel::cli::run(args));
}
#endif
