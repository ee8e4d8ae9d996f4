// The platform module on Linux and the other POSIX systems: the contracts of
// platform.h with the POSIX API.
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;

namespace fs = std::filesystem;

namespace prevadel {

namespace {

[[noreturn]] void throw_errno(const char* what, const fs::path& path, int code = errno) {
  throw fs::filesystem_error(what, path, std::error_code(code, std::generic_category()));
}

// Closes a file descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { close(); }
  int get() const { return fd_; }
  // Closes what it held and takes `fd`.
  void reset(int fd) {
    close();
    fd_ = fd;
  }
  // Returns 0, or -1 with errno set; closing twice is harmless.
  int close() {
    int rc = 0;
    if (fd_ >= 0) rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

// Writes all of `bytes`; returns 0, or the errno of the failed write.
int write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

// A name for the temporary file that is not likely to be taken; open() with
// O_EXCL makes sure it is not. One engine per thread: a batch run writes
// from several workers at once.
std::string temporary_name() {
  thread_local std::mt19937_64 engine{std::random_device{}() ^ (static_cast<std::uint64_t>(::getpid()) << 32)};
  static const char digits[] = "0123456789abcdef";
  std::uint64_t r = engine();
  std::string name = ".prevadel-";
  for (int i = 0; i < 12; ++i) {
    name += digits[r & 15];
    r >>= 4;
  }
  name += ".tmp";
  return name;
}

// Looks up a passwd entry with getpwuid_r / getpwnam_r, growing the buffer as needed.
template <typename Lookup>
std::optional<fs::path> passwd_home(Lookup lookup) {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  for (;;) {
    passwd entry{};
    passwd* result = nullptr;
    int rc = lookup(&entry, buffer.data(), buffer.size(), &result);
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || result == nullptr || result->pw_dir == nullptr || result->pw_dir[0] == '\0') {
      return std::nullopt;
    }
    return fs::path(result->pw_dir);
  }
}

}  // namespace

fs::path path_from_utf8(std::string_view text) {
  // POSIX names are bytes; every current desktop names files in UTF-8.
  return fs::path(std::string(text));
}

std::string path_to_utf8(const fs::path& path) {
  return path.native();
}

std::string path_equality_key(const fs::path& path) {
  return path.native();
}

bool paths_equal(const fs::path& a, const fs::path& b) {
  return a.native() == b.native();
}

fs::path real_path(const fs::path& path) {
  // Resolved one component at a time, as realpath(3) does, but going on past
  // the first component that does not exist. A ".." applies to what the links
  // in front of it lead to, as the kernel does.
  const fs::path absolute = path.is_absolute() ? path : fs::current_path() / path;
  std::vector<std::string> pending;  // components still to resolve, last one first
  auto push_components = [&pending](const fs::path& p) {
    std::vector<std::string> parts;
    for (const fs::path& part : p.relative_path()) parts.push_back(part.native());
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(std::move(*it));
  };
  push_components(absolute);

  std::string resolved = "/";
  int links_followed = 0;
  constexpr int MAX_LINKS = 40;  // what Linux allows before ELOOP
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      std::size_t slash = resolved.rfind('/');
      resolved.erase(slash == 0 ? 1 : slash);
      continue;
    }
    std::string candidate = resolved == "/" ? "/" + part : resolved + "/" + part;
    struct stat st {};
    if (::lstat(candidate.c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) throw_errno("cannot resolve path", path);
      resolved = std::move(candidate);  // does not exist: kept as it is
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      resolved = std::move(candidate);
      continue;
    }
    if (++links_followed > MAX_LINKS) throw_errno("cannot resolve path", path, ELOOP);
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    for (;;) {
      ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size());
      if (n < 0) throw_errno("cannot resolve path", path);
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        break;
      }
      target.resize(target.size() * 2);  // the link changed since lstat
    }
    const fs::path target_path(target);
    if (target_path.is_absolute()) resolved = "/";
    push_components(target_path);
  }
  return fs::path(resolved);
}

std::optional<fs::path> home_directory(std::string_view user) {
  if (user.empty()) {
    // HOME first, as the shell, glob(3) and every other program expand "~":
    // the user or the session (a sandbox, sudo -H, a test) may have set it on
    // purpose. The password database only when HOME is unset or empty.
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return fs::path(home);
    const uid_t uid = ::getuid();
    return passwd_home([uid](passwd* entry, char* buf, std::size_t size, passwd** result) {
      return ::getpwuid_r(uid, entry, buf, size, result);
    });
  }
  const std::string name(user);
  return passwd_home([&name](passwd* entry, char* buf, std::size_t size, passwd** result) {
    return ::getpwnam_r(name.c_str(), entry, buf, size, result);
  });
}

fs::path default_export_directory() {
  std::optional<fs::path> home = home_directory();
  fs::path base = home && home->is_absolute() ? *home : fs::current_path();
  return (base / "FFOutput").lexically_normal();
}

void reserve_large_buffer(std::string& bytes, std::size_t size) {
  if (bytes.capacity() >= size) return;
  bytes.reserve(size);
#ifdef MADV_HUGEPAGE
  // Only buffers of several large pages gain; the advice covers the whole
  // large pages inside the buffer (the system may still decline).
  constexpr std::uintptr_t LARGE_PAGE = std::uintptr_t{2} << 20;
  if (size < 4 * LARGE_PAGE) return;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t begin = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const std::uintptr_t end = (start + bytes.capacity()) & ~(LARGE_PAGE - 1);
  if (end > begin) {
    // Advice only: a system without large pages fills the buffer as before.
    (void)::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
#endif
}

struct InputFile::State {
  fs::path path;   // for messages; empty for standard input
  Fd fd{-1};       // -1 for standard input, which is not ours to close
  int read_fd = -1;
  bool standard_input = false;
  std::uint64_t start = 0;  // offset of the first byte
  std::uint64_t size = 0;

  // Standard input is left where a sequential read of it would have left it.
  ~State() {
    if (standard_input) (void)::lseek(read_fd, static_cast<off_t>(start + size), SEEK_SET);
  }
};

InputFile::InputFile(std::unique_ptr<State> state) : state_(std::move(state)) {}

InputFile::InputFile(const fs::path& path) : state_(std::make_unique<State>()) {
  state_->path = path;
  auto refuse_unless_regular = [&path](const struct stat& st) {
    if (!S_ISREG(st.st_mode)) {
      throw NotRegularFileError("cannot read file", path,
                                std::error_code(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, std::generic_category()));
    }
  };
  // What is not a regular file is not even opened (a socket cannot be, a
  // device may act on being opened)...
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) refuse_unless_regular(st);
  // ...and O_NONBLOCK keeps one put in its place meanwhile (a named pipe
  // without a writer) from blocking the open; fstat then refuses it.
  state_->fd.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (state_->fd.get() < 0) throw_errno("cannot open file", path);
  if (::fstat(state_->fd.get(), &st) != 0) throw_errno("cannot read file", path);
  refuse_unless_regular(st);
  const int flags = ::fcntl(state_->fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(state_->fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) throw_errno("cannot read file", path);
  state_->read_fd = state_->fd.get();
  state_->size = static_cast<std::uint64_t>(st.st_size);
}

std::optional<InputFile> InputFile::standard_input() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
  if (at < 0 || st.st_size <= at) return std::nullopt;
  auto state = std::make_unique<State>();
  state->read_fd = STDIN_FILENO;
  state->standard_input = true;
  state->start = static_cast<std::uint64_t>(at);
  state->size = static_cast<std::uint64_t>(st.st_size - at);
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
    const ssize_t n = ::pread(state_->read_fd, into + got, size - got, static_cast<off_t>(state_->start + offset + got));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno("cannot read file", state_->path);
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

struct FileReplacement::State {
  fs::path path;
  fs::path temp;
  Fd fd{-1};
  bool committed = false;

  // Closes and removes the new file, then throws `err` for `path`.
  [[noreturn]] void fail(int err) {
    fd.close();
    ::unlink(temp.c_str());
    committed = true;  // nothing left to undo
    throw_errno("cannot write file", path, err);
  }
};

FileReplacement::FileReplacement(const fs::path& path) : state_(std::make_unique<State>()) {
  state_->path = path;
  if (!path.has_filename()) throw_errno("cannot write file", path, EISDIR);
  // Only the name itself is examined (lstat): a link's target is never
  // opened, and a pipe or device is never opened, so nothing can block.
  // Whatever is at the name when the rename happens is replaced, never written
  // through.
  struct stat st {};
  bool keep_mode = false;
  if (::lstat(path.c_str(), &st) == 0) {
    if (S_ISREG(st.st_mode)) keep_mode = true;
    else if (!S_ISLNK(st.st_mode)) throw NotRegularFileError("cannot write file", path, std::error_code(EINVAL, std::generic_category()));
  } else if (errno != ENOENT) {
    throw_errno("cannot write file", path);
  }
  fs::path dir = path.parent_path();
  if (dir.empty()) dir = ".";
  int raw = -1;
  for (int attempt = 0; attempt < 100 && raw < 0; ++attempt) {
    state_->temp = dir / temporary_name();
    // Mode 0666 lets the umask give a new file the usual mode.
    raw = ::open(state_->temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (raw < 0 && errno != EEXIST) throw_errno("cannot write file", path);
  }
  if (raw < 0) throw_errno("cannot write file", path);
  state_->fd.reset(raw);
  if (keep_mode) {
    // Keep the replaced file's owner where we may, and its permission bits.
    // Set-id bits are not carried over: they would now apply to our file.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
      if (::fchown(state_->fd.get(), st.st_uid, st.st_gid) != 0) { /* not ours to give away: keep ours */ }
    }
    if (::fchmod(state_->fd.get(), st.st_mode & 0777) != 0) state_->fail(errno);
  }
}

FileReplacement::~FileReplacement() {
  if (!state_->committed) {
    state_->fd.close();
    ::unlink(state_->temp.c_str());
  }
}

void FileReplacement::write(std::string_view bytes) {
  if (int err = write_all(state_->fd.get(), bytes.data(), bytes.size())) state_->fail(err);
}

void FileReplacement::restart() {
  if (::ftruncate(state_->fd.get(), 0) != 0 || ::lseek(state_->fd.get(), 0, SEEK_SET) != 0) state_->fail(errno);
}

void FileReplacement::commit() {
  if (state_->fd.close() != 0) state_->fail(errno);
  if (::rename(state_->temp.c_str(), state_->path.c_str()) != 0) state_->fail(errno);
  state_->committed = true;
}

void open_with_desktop(const fs::path& path) {
#ifdef __APPLE__
  static constexpr const char* OPENER = "open";
#else
  static constexpr const char* OPENER = "xdg-open";
#endif
  std::string argument = path.native();
  // A relative name such as "-n" would read as an option.
  if (path.is_relative() && !argument.empty() && argument.front() == '-') argument.insert(0, "./");
  char* argv[] = {const_cast<char*>(OPENER), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, OPENER, nullptr, nullptr, argv, environ);
  if (rc != 0) {
    std::string message = std::string("cannot start \"") + OPENER + "\": " + std::generic_category().message(rc);
#ifndef __APPLE__
    // Debian's desktops ship xdg-open in xdg-utils, which a minimal system lacks.
    if (rc == ENOENT) message += "（请安装 xdg-utils）";
#endif
    throw std::runtime_error(message);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string local_time_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &local);
  return buf;
}

bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace prevadel

namespace prevadel {

void use_binary_standard_streams() {}

bool write_standard_stream(std::FILE* stream, std::string_view utf8) {
  return std::fwrite(utf8.data(), 1, utf8.size(), stream) == utf8.size();
}

std::vector<std::string> program_arguments(int argc, char** argv) {
  if (argc <= 1 || argv == nullptr) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

void enlarge_standard_input_pipe() {
#ifdef F_SETPIPE_SZ
  constexpr int WANTED = 1 << 20;
  struct stat st {};
  // Only grows it: a pipe made larger by its maker stays so.
  if (::fstat(0, &st) == 0 && S_ISFIFO(st.st_mode) && ::fcntl(0, F_GETPIPE_SZ) < WANTED) {
    // Refused above the system's limit for unprivileged programs or past the
    // user's quota of pipe memory: the pipe keeps its size, which still works.
    ::fcntl(0, F_SETPIPE_SZ, WANTED);
  }
#endif
}

unsigned usable_processors() {
  unsigned count = std::thread::hardware_concurrency();
#ifdef __linux__
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) count = static_cast<unsigned>(CPU_COUNT(&allowed));
  std::ifstream self("/proc/self/cgroup");
  const std::string groups{std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>()};
  if (const auto limit = cgroup_processor_limit("/sys/fs/cgroup", groups)) count = std::min(count, *limit);
#endif
  return std::max(count, 1u);
}

std::jthread start_worker_thread(std::function<void()> body, unsigned place) {
#ifdef __linux__
  cpu_set_t allowed;
  const int here = sched_getcpu();
  if (here >= 0 && here < CPU_SETSIZE && sched_getaffinity(0, sizeof allowed, &allowed) == 0 &&
      CPU_ISSET(here, &allowed)) {
    // The allowed processors in order, from the caller's on, round and round.
    const int count = CPU_COUNT(&allowed);
    int target = here;
    for (int step = static_cast<int>(place % static_cast<unsigned>(count)); step > 0;) {
      target = (target + 1) % CPU_SETSIZE;
      if (CPU_ISSET(target, &allowed)) --step;
    }
    if (target != here) {
      cpu_set_t there;
      CPU_ZERO(&there);
      CPU_SET(target, &there);
      // The thread takes back the caller's whole set only once it has been
      // moved; taking it back first would leave the move to pin it.
      auto moved = std::make_shared<std::atomic<bool>>(false);
      std::jthread thread([body = std::move(body), allowed, moved] {
        moved->wait(false);
        // Should this fail, the thread stays on its processor: it still
        // works, only without moving.
        pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
        body();
      });
      // A placement only: on failure the thread starts where Linux puts it.
      pthread_setaffinity_np(thread.native_handle(), sizeof there, &there);
      moved->store(true);
      moved->notify_one();
      return thread;
    }
  }
#endif
  return std::jthread(std::move(body));
}

}  // namespace prevadel
