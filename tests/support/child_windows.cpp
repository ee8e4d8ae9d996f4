// Child processes on Windows: CreateProcessW with a command line of UTF-16
// words quoted by the C runtime's rules, pipes fed and drained by threads.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "support/child.h"

namespace fs = std::filesystem;

namespace prevadel::testing {

namespace {

[[noreturn]] void throw_last_error(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

std::wstring wide_from_utf8(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  if (n <= 0) throw_last_error("UTF-8 to UTF-16");
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One command-line word as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  HANDLE* out() { return &h_; }
  void reset() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_;
};

std::string drain(HANDLE pipe) {
  std::string data;
  char buf[65536];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
  return data;
}

}  // namespace

namespace {

// The command line that hands `args` to `program` one by one.
std::wstring command_line(const fs::path& program, const std::vector<std::string>& args) {
  std::wstring line = quoted(program.native());
  for (const std::string& a : args) line += L" " + quoted(wide_from_utf8(a));
  return line;
}

// A handle on the null device that a child inherits.
HANDLE inheritable_null() {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE h = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw_last_error("CreateFileW NUL");
  return h;
}

}  // namespace

// Each pipe has its own thread, which ends at the pipe's end; `poll` only
// looks whether the process and the threads are done.
struct ChildProcess::State {
  Handle process;
  std::string input;
  std::string out, err;
  std::atomic<bool> out_done{true}, err_done{true};
  std::vector<std::thread> threads;
  int exit_status = -1;
  bool done = false;

  ~State() {
    for (std::thread& t : threads) t.join();
  }
};

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args, ChildOptions options)
    : state_(std::make_unique<State>()) {
  if (options.file_size_limit) throw std::invalid_argument("a child's file size limit is a POSIX rule");
  State& s = *state_;
  s.input = std::move(options.input);
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  if (options.input_file) {
    s.input.clear();
    *in_read.out() = CreateFileW(options.input_file->c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in_read.get() == INVALID_HANDLE_VALUE) throw_last_error("CreateFileW");
  } else {
    if (!CreatePipe(in_read.out(), in_write.out(), &inherit, 0)) throw_last_error("CreatePipe");
    SetHandleInformation(in_write.get(), HANDLE_FLAG_INHERIT, 0);
  }
  if (options.collect_out) {
    if (!CreatePipe(out_read.out(), out_write.out(), &inherit, 0)) throw_last_error("CreatePipe");
    SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  } else {
    *out_write.out() = inheritable_null();
  }
  if (options.collect_err) {
    if (!CreatePipe(err_read.out(), err_write.out(), &inherit, 0)) throw_last_error("CreatePipe");
    SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);
  } else {
    *err_write.out() = inheritable_null();
  }

  std::wstring line = command_line(program, args);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read.get();
  startup.hStdOutput = out_write.get();
  startup.hStdError = err_write.get();
  PROCESS_INFORMATION info{};
  // A name without a folder is looked for as CreateProcessW looks (PATH
  // among the places); a path is taken as it is.
  const wchar_t* application = program.has_parent_path() ? program.c_str() : nullptr;
  if (!CreateProcessW(application, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      options.cwd ? options.cwd->c_str() : nullptr, &startup, &info)) {
    throw_last_error("CreateProcessW");
  }
  *s.process.out() = info.hProcess;
  CloseHandle(info.hThread);

  // The threads own the parent's ends of the pipes from here on.
  if (!options.input_file) s.threads.emplace_back([&s, pipe = in_write.get()] {
    DWORD n = 0;
    std::size_t done = 0;
    while (done < s.input.size() && WriteFile(pipe, s.input.data() + done,
                                              static_cast<DWORD>(std::min<std::size_t>(s.input.size() - done, 1 << 20)),
                                              &n, nullptr)) {
      done += n;
    }
    CloseHandle(pipe);
  });
  *in_write.out() = nullptr;
  if (options.collect_out) {
    s.out_done = false;
    s.threads.emplace_back([&s, pipe = out_read.get()] {
      s.out = drain(pipe);
      CloseHandle(pipe);
      s.out_done = true;
    });
    *out_read.out() = nullptr;
  }
  if (options.collect_err) {
    s.err_done = false;
    s.threads.emplace_back([&s, pipe = err_read.get()] {
      s.err = drain(pipe);
      CloseHandle(pipe);
      s.err_done = true;
    });
    *err_read.out() = nullptr;
  }
}

ChildProcess::~ChildProcess() {
  kill();
  WaitForSingleObject(state_->process.get(), INFINITE);
}

bool ChildProcess::poll() {
  State& s = *state_;
  if (s.done) return true;
  if (WaitForSingleObject(s.process.get(), 0) != WAIT_OBJECT_0 || !s.out_done || !s.err_done) return false;
  for (std::thread& t : s.threads) t.join();
  s.threads.clear();
  DWORD code = 0;
  GetExitCodeProcess(s.process.get(), &code);
  s.exit_status = static_cast<int>(code);
  s.done = true;
  return true;
}

void ChildProcess::wait() {
  State& s = *state_;
  if (s.done) return;
  WaitForSingleObject(s.process.get(), INFINITE);
  // The readers end at their pipes' ends, the feeder when the child is gone.
  for (std::thread& t : s.threads) t.join();
  s.threads.clear();
  poll();
}

bool ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline, const std::function<void()>& between) {
  while (!poll()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (between) between();
    Sleep(1);
  }
  return true;
}

void ChildProcess::kill() {
  if (WaitForSingleObject(state_->process.get(), 0) == WAIT_TIMEOUT) TerminateProcess(state_->process.get(), 1);
}

int ChildProcess::exit_status() const { return state_->exit_status; }
int ChildProcess::signal() const { return 0; }
// Complete once poll() has said done; the reader threads own them before.
const std::string& ChildProcess::out() const { return state_->out; }
const std::string& ChildProcess::err() const { return state_->err; }

}  // namespace prevadel::testing
