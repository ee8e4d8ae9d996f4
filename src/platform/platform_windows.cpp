// The platform module on Windows: the contracts of platform.h with the Win32
// API. Built only by the Windows build.
#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <stdexcept>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#include <fcntl.h>
#include <io.h>

namespace fs = std::filesystem;

namespace prevadel {

namespace {

[[noreturn]] void throw_last_error(const char* what, const fs::path& path, DWORD code = GetLastError()) {
  throw fs::filesystem_error(what, path, std::error_code(static_cast<int>(code), std::system_category()));
}

// Text from inside the program is valid UTF-8; a malformed sequence would
// become U+FFFD (the system's own replacement) rather than fail mid-way.
std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (n <= 0) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "UTF-8 to UTF-16");
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// A lone surrogate (a name no UTF-16 text could hold, but NTFS allows)
// becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) return {};
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "UTF-16 to UTF-8");
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

std::optional<std::wstring> environment_variable(const wchar_t* name) {
  DWORD n = GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return std::nullopt;
  std::wstring value(n, L'\0');
  n = GetEnvironmentVariableW(name, value.data(), n);
  value.resize(n);
  if (value.empty()) return std::nullopt;
  return value;
}

// Closes a handle when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { close(); }
  HANDLE get() const { return h_; }
  // Closes what it held and takes `h`.
  void reset(HANDLE h) {
    close();
    h_ = h;
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  BOOL close() {
    BOOL ok = TRUE;
    if (valid()) ok = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok;
  }

 private:
  HANDLE h_;
};

}  // namespace

fs::path path_from_utf8(std::string_view text) { return fs::path(wide_from_utf8(text)); }

std::string path_to_utf8(const fs::path& path) {
  fs::path native = path;
  native.make_preferred();
  return utf8_from_wide(native.native());
}

std::string path_equality_key(const fs::path& path) {
  // The file system compares names with the system's upper-case table, which
  // is what LCMapStringEx applies for the invariant locale without linguistic
  // casing. paths_equal is defined through this key so the two always agree.
  const std::wstring& text = path.native();
  if (text.empty()) return {};
  int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()),
                        nullptr, 0, nullptr, nullptr, 0);
  std::wstring upper(static_cast<std::size_t>(n), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, text.data(), static_cast<int>(text.size()), upper.data(),
                n, nullptr, nullptr, 0);
  return utf8_from_wide(upper);
}

bool paths_equal(const fs::path& a, const fs::path& b) {
  return path_equality_key(a) == path_equality_key(b);
}

fs::path real_path(const fs::path& path) {
  fs::path result = fs::weakly_canonical(fs::absolute(path));
  if (!result.has_filename() && result.has_relative_path()) result = result.parent_path();
  return result;
}

// The drive letter stays as users of the window know it.
fs::path default_export_directory() { return fs::path(L"D:\\FFOutput"); }

std::optional<fs::path> home_directory(std::string_view user) {
  // The profile folder, as the shell and most programs find it.
  std::optional<std::wstring> home = environment_variable(L"USERPROFILE");
  if (!home) {
    auto drive = environment_variable(L"HOMEDRIVE");
    auto rest = environment_variable(L"HOMEPATH");
    if (drive && rest) home = *drive + *rest;
  }
  if (!home) return std::nullopt;
  fs::path own(*home);
  if (user.empty()) return own;
  // Another user's profile lies beside our own when our profile folder is
  // named after us, which is how Windows lays out C:\Users.
  const std::wstring target = wide_from_utf8(user);
  auto current = environment_variable(L"USERNAME");
  if (current && CompareStringOrdinal(current->c_str(), -1, target.c_str(), -1, TRUE) == CSTR_EQUAL) return own;
  if (!current || CompareStringOrdinal(own.filename().c_str(), -1, current->c_str(), -1, TRUE) != CSTR_EQUAL) {
    return std::nullopt;
  }
  return own.parent_path() / target;
}

void reserve_large_buffer(std::string& bytes, std::size_t size) {
  // Large pages need a privilege ordinary users lack: a plain reserve.
  if (bytes.capacity() < size) bytes.reserve(size);
}

struct InputFile::State {
  fs::path path;                      // for messages; empty for standard input
  Handle file{INVALID_HANDLE_VALUE};  // not set for standard input, which is not ours to close
  HANDLE read_handle = INVALID_HANDLE_VALUE;
  bool standard_input = false;
  std::uint64_t start = 0;  // offset of the first byte
  std::uint64_t size = 0;

  // Standard input is left where a sequential read of it would have left it.
  ~State() {
    if (!standard_input) return;
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(start + size);
    SetFilePointerEx(read_handle, to, nullptr, FILE_BEGIN);
  }
};

InputFile::InputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

InputFile::InputFile(const fs::path& path) : state_(std::make_unique<State>()) {
  state_->path = path;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw NotRegularFileError("cannot read file", path, std::error_code(ERROR_DIRECTORY, std::system_category()));
  }
  state_->file.reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!state_->file.valid()) throw_last_error("cannot open file", path);
  // A pipe, a console or a device such as NUL is no regular file.
  if (GetFileType(state_->file.get()) != FILE_TYPE_DISK) {
    throw NotRegularFileError("cannot read file", path, std::error_code(ERROR_INVALID_FUNCTION, std::system_category()));
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(state_->file.get(), &size)) throw_last_error("cannot read file", path);
  state_->read_handle = state_->file.get();
  state_->size = static_cast<std::uint64_t>(size.QuadPart);
}

std::optional<InputFile> InputFile::standard_input() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == INVALID_HANDLE_VALUE || in == nullptr || GetFileType(in) != FILE_TYPE_DISK) return std::nullopt;
  LARGE_INTEGER at{}, size{};
  if (!SetFilePointerEx(in, LARGE_INTEGER{}, &at, FILE_CURRENT) || !GetFileSizeEx(in, &size) ||
      size.QuadPart <= at.QuadPart) {
    return std::nullopt;
  }
  auto state = std::make_unique<State>();
  state->read_handle = in;
  state->standard_input = true;
  state->start = static_cast<std::uint64_t>(at.QuadPart);
  state->size = static_cast<std::uint64_t>(size.QuadPart - at.QuadPart);
  return InputFile(std::move(state));
}

InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&&) noexcept = default;
InputFile& InputFile::operator=(InputFile&&) noexcept = default;

std::uint64_t InputFile::size() const { return state_->size; }

std::size_t InputFile::read_at(std::uint64_t offset, char* into, std::size_t size) {
  if (state_->size > 0) {
    const std::uint64_t left = state_->size - std::min(offset, state_->size);
    size = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
  }
  std::size_t got = 0;
  while (got < size) {
    const std::uint64_t at = state_->start + offset + got;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(state_->read_handle, into + got, want, &n, &where)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      throw_last_error("cannot read file", state_->path);
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

struct FileReplacement::State {
  fs::path path;
  fs::path temp;
  bool exists = false;  // a file to replace (ReplaceFileW) rather than a name to take (MoveFileExW)
  Handle file{INVALID_HANDLE_VALUE};
  bool committed = false;

  // Closes and removes the new file, then throws `code` for `path`.
  [[noreturn]] void fail(DWORD code) {
    file.close();
    DeleteFileW(temp.c_str());
    committed = true;  // nothing left to undo
    throw_last_error("cannot write file", path, code);
  }
};

FileReplacement::FileReplacement(const fs::path& path) : state_(std::make_unique<State>()) {
  state_->path = path;
  if (!path.has_filename()) throw_last_error("cannot write file", path, ERROR_DIRECTORY);
  // Only the name itself is examined: a link (any reparse point) at the name
  // is replaced by the new file, never written through, and anything that is
  // not a plain file is refused without being opened.
  const fs::path& target = path;
  DWORD attributes = GetFileAttributesW(target.c_str());
  bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      throw NotRegularFileError("cannot write file", path, std::error_code(ERROR_DIRECTORY, std::system_category()));
    }
    exists = false;  // a link to a file: moved over like a missing file
  } else if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw NotRegularFileError("cannot write file", path, std::error_code(ERROR_DIRECTORY, std::system_category()));
  }
  state_->exists = exists;
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = L".";
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
    wchar_t name[40];
    swprintf(name, 40, L".prevadel-%08lx%04x%04x.tmp", static_cast<unsigned long>(GetTickCount()),
             static_cast<unsigned>(GetCurrentProcessId() & 0xffffu), attempt);
    state_->temp = dir / name;
    raw = CreateFileW(state_->temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) throw_last_error("cannot write file", path);
  }
  if (raw == INVALID_HANDLE_VALUE) throw_last_error("cannot write file", path);
  state_->file.reset(raw);
}

FileReplacement::~FileReplacement() {
  if (!state_->committed) {
    state_->file.close();
    DeleteFileW(state_->temp.c_str());
  }
}

void FileReplacement::write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD n = 0;
    if (!WriteFile(state_->file.get(), bytes.data() + done, want, &n, nullptr)) state_->fail(GetLastError());
    done += n;
  }
}

void FileReplacement::restart() {
  if (!SetFilePointerEx(state_->file.get(), LARGE_INTEGER{}, nullptr, FILE_BEGIN) || !SetEndOfFile(state_->file.get())) {
    state_->fail(GetLastError());
  }
}

void FileReplacement::commit() {
  State& s = *state_;
  if (!s.file.close()) s.fail(GetLastError());
  // ReplaceFileW keeps the replaced file's attributes and security settings.
  BOOL ok = s.exists ? ReplaceFileW(s.path.c_str(), s.temp.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)
                     : MoveFileExW(s.temp.c_str(), s.path.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (!ok) s.fail(GetLastError());
  s.committed = true;
}

void open_with_desktop(const fs::path& path) {
  // The shell's default action; it returns once the action has been handed over.
  SetLastError(ERROR_SUCCESS);
  HINSTANCE rc = ShellExecuteW(nullptr, nullptr, path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  const INT_PTR status = reinterpret_cast<INT_PTR>(rc);
  if (status <= 32) {
    // The returned code is the reason when the system set none (its low
    // values, such as 2 "file not found", are the system's own codes).
    DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) code = status == 0 ? ERROR_NOT_ENOUGH_MEMORY : static_cast<DWORD>(status);
    throw std::runtime_error(std::system_category().message(static_cast<int>(code)) + ": " + path_to_utf8(path));
  }
}

std::string local_time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_s(&local, &now);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
  return buf;
}

void use_binary_standard_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

bool write_standard_stream(std::FILE* stream, std::string_view utf8) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
    return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
  }
  // A console: what the stream buffered goes first, then the text as UTF-16.
  if (std::fflush(stream) != 0) return false;
  const std::wstring wide = wide_from_utf8(utf8);
  std::size_t done = 0;
  while (done < wide.size()) {
    std::size_t chunk = std::min<std::size_t>(wide.size() - done, 16384);
    // A surrogate pair stays within one write.
    if (done + chunk < wide.size() && IS_HIGH_SURROGATE(wide[done + chunk - 1])) --chunk;
    const DWORD want = static_cast<DWORD>(chunk);
    DWORD written = 0;
    if (!WriteConsoleW(handle, wide.data() + done, want, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

bool stderr_is_terminal() {
  HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) return true;
  return SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

std::vector<std::string> program_arguments(int, char**) {
  int count = 0;
  const auto free_words = [](LPWSTR* w) { LocalFree(w); };
  const std::unique_ptr<LPWSTR, decltype(free_words)> words(CommandLineToArgvW(GetCommandLineW(), &count), free_words);
  if (!words) return {};
  std::vector<std::string> args;
  for (int k = 1; k < count; ++k) args.push_back(utf8_from_wide(words.get()[k]));
  return args;
}

void enlarge_standard_input_pipe() {
  // A pipe's buffer is its maker's choice here.
}

unsigned usable_processors() {
  DWORD_PTR process = 0, system = 0;
  unsigned count = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
    for (; process != 0; process &= process - 1) ++count;
  }
  if (count == 0) count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : count;
}

std::jthread start_worker_thread(std::function<void()> body, unsigned) {
  // Windows puts a new thread on an idle processor when there is one.
  return std::jthread(std::move(body));
}

}  // namespace prevadel
