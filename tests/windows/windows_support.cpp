/*
 * Runs child processes for the Windows tests and keeps their scratch files. The centre is
 * run_child: it makes three inheritable pipes, keeps its own ends out of the child, joins the
 * quoted words into one command line and starts the program. It then feeds stdin and drains both
 * outputs at the same time, and asks for the exit code last. Handle closes whatever is open on
 * each way out, a throw included.
 */
#include "windows_support.h"

#include <windows.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace prevadel::testing {

namespace {

[[noreturn]] void throw_system(const char* what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

// One command-line word as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted(const std::wstring& arg) {
  // An empty word must still be quoted, or it would vanish from the command line. Backslashes
  // alone need no quotes, as they are literal unless a quote follows.
  if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote: a\"b is written as
    // a\\\"b. Before other characters the count stays as it was.
    if (c == L'"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Doubled so that the closing quote is not read as escaped: "my dir\" inside quotes ends in two
  // backslashes.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

// Sole owner of a Win32 handle; copying is barred because two owners would close it twice.
class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : h_(h) {}
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  // For calls that fill in a handle. Use it on an empty Handle only: one already held would be
  // overwritten without being closed.
  HANDLE* out() { return &h_; }
  void reset() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_;
};

// Reads until every write end of the pipe is closed, so the caller must first close its own copy.
std::string drain(HANDLE pipe) {
  std::string data;
  char buf[4096];
  DWORD n = 0;
  while (ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0) data.append(buf, n);
  return data;
}

}  // namespace

TempDir::TempDir() {
  std::random_device rd;
  path_ = fs::temp_directory_path() / (L"prevadel-win-" + std::to_wstring(rd()) + std::to_wstring(rd()));
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_bytes(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out write errors that the destructor would swallow; a failed open ends
  // here too.
  if (!out.flush()) throw std::runtime_error("cannot write a test file");
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read a test file");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ChildResult run_child(const fs::path& program, const std::vector<std::wstring>& arguments, std::string_view input,
                      const fs::path& directory) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  Handle in_read, in_write, out_read, out_write, err_read, err_write;
  if (!CreatePipe(in_read.out(), in_write.out(), &inherit, 0) ||
      !CreatePipe(out_read.out(), out_write.out(), &inherit, 0) ||
      !CreatePipe(err_read.out(), err_write.out(), &inherit, 0)) {
    throw_system("CreatePipe");
  }
  // The parent's ends stay in the parent.
  SetHandleInformation(in_write.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(out_read.get(), HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(err_read.get(), HANDLE_FLAG_INHERIT, 0);

  std::wstring line = quoted(program.native());
  for (const std::wstring& a : arguments) line += L" " + quoted(a);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read.get();
  startup.hStdOutput = out_write.get();
  startup.hStdError = err_write.get();
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable line.data().
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      directory.empty() ? nullptr : directory.c_str(), &startup, &info)) {
    throw_system("CreateProcessW");
  }
  Handle process(info.hProcess), thread(info.hThread);
  // The child has its own copies now. Keeping out_write or err_write open here would leave drain
  // waiting forever after the child ends.
  in_read.reset();
  out_write.reset();
  err_write.reset();

  ChildResult result;
  // A full pipe blocks the child, so stdin, stdout and stderr are served at once; one after
  // another could deadlock.
  std::thread err_reader([&] { result.err = drain(err_read.get()); });
  std::thread feeder([&] {
    DWORD n = 0;
    std::size_t done = 0;
    while (done < input.size() &&
           WriteFile(in_write.get(), input.data() + done, static_cast<DWORD>(input.size() - done), &n, nullptr)) {
      done += n;
    }
    // Closing the pipe is how the child sees the end of its input, also when the input is empty or
    // a write failed.
    in_write.reset();
  });
  result.out = drain(out_read.get());
  feeder.join();
  err_reader.join();
  // The outputs can close before the process has ended, and until then its exit code is not final.
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.get(), &code);
  result.exit_code = code;
  return result;
}

}  // namespace prevadel::testing
