// Running a program as a child without a shell, on POSIX and on Windows
// (child_posix.cpp, child_windows.cpp): to the end in one call (run_child),
// or started and then polled while the caller keeps its own event loop
// going (ChildProcess).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prevadel::testing {

struct ChildResult {
  int exit_status = -1;  // -1 when the child did not exit normally (POSIX)
  std::string out;
  std::string err;
  int signal = 0;  // POSIX: the signal that ended the child, else 0
};

// Runs `program` with `args` (UTF-8; no shell: each argument reaches it as is,
// on Windows quoted by the rules its C runtime reads them back with) in `cwd`
// (the current directory when absent), feeding `input` to its standard input
// while draining its outputs: a ChildProcess waited for to the end. Returns
// its exit status and everything it wrote. Throws std::system_error when it
// cannot start.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      std::string_view input = {}, const std::optional<std::filesystem::path>& cwd = {});

// How a ChildProcess starts.
struct ChildOptions {
  std::string input;  // fed to its standard input, which is then closed
  // Standard input opened on this file instead (`input` is then not used):
  // a program may read a file it is given this way otherwise than a pipe.
  std::optional<std::filesystem::path> input_file;
  // Whether standard output (error) is collected; when not, it goes to the
  // null device. A program that leaves a process of its own running behind
  // it (xclip owning the clipboard) must not be given a pipe the caller
  // waits to see closed.
  bool collect_out = true;
  bool collect_err = true;
  std::optional<std::filesystem::path> cwd;  // the current directory when absent
  // POSIX only: the child's file size limit (RLIMIT_FSIZE) in bytes, with
  // SIGXFSZ ignored, so that a write past it fails with EFBIG instead of
  // killing the child. Set around the start in this process too, since
  // posix_spawn has no attribute for limits: never while another thread of
  // the caller writes files.
  std::optional<std::uintmax_t> file_size_limit;
};

// Runs `program` as a ChildProcess started with `options` to the end, or,
// when `time_limit` is not zero, until it has run that long, when it is
// killed (POSIX: signal SIGKILL, so that a test sees a child that blocked).
// Throws std::system_error when it cannot start.
ChildResult run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                      ChildOptions options, std::chrono::seconds time_limit);

// A program running as a child without a shell, with the arguments' rules of
// run_child. A program named without a folder is looked for in PATH. Nothing
// here blocks: the caller polls, and between polls serves its own events (a
// window the child asks for the clipboard must keep answering). The child is
// ended and reaped when the object goes.
class ChildProcess {
 public:
  // Starts `program`. Throws std::system_error when it cannot start.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args, ChildOptions options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Moves input and output along as far as they go without waiting; returns
  // whether the child has exited and its collected outputs are complete.
  bool poll();
  // Polls until the child is done or `deadline` has passed, calling
  // `between` after each poll that found it running; returns whether it is
  // done.
  bool wait_until(std::chrono::steady_clock::time_point deadline, const std::function<void()>& between = {});
  // Blocks until the child is done (its outputs closed and it has exited),
  // feeding and draining it meanwhile; no deadline, nothing served between.
  void wait();
  // Ends the child now (SIGKILL, TerminateProcess) unless it has exited.
  void kill();

  // Its exit status once done; -1 before, or when it did not exit normally.
  int exit_status() const;
  // The signal that ended it (POSIX), else 0.
  int signal() const;
  // What it wrote to standard output and error so far.
  const std::string& out() const;
  const std::string& err() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// Splits output into its lines (without their LF).
std::vector<std::string> lines_of(const std::string& text);

}  // namespace prevadel::testing
