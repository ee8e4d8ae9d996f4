#include "abuse_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace prevadel_abuse {

namespace {

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Owns one file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// Calls `visit` for every entry below `dir` with its lstat, depth first.
// Links are never followed: the standard library's recursive iterator asks
// for the status of links, which a loop of links makes fail.
void walk(const fs::path& dir, const std::function<void(const fs::path&, const struct stat&)>& visit) {
  std::error_code ec;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
  for (const fs::path& p : children) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    visit(p, st);
    if (S_ISDIR(st.st_mode)) walk(p, visit);
  }
}

}  // namespace

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
  int in_fds[2], out_fds[2], err_fds[2];
  if (::pipe2(in_fds, O_CLOEXEC) != 0 || ::pipe2(out_fds, O_CLOEXEC) != 0 ||
      ::pipe2(err_fds, O_CLOEXEC) != 0)
    throw_errno("pipe");
  Fd in_r(in_fds[0]), in_w(in_fds[1]), out_r(out_fds[0]), out_w(out_fds[1]), err_r(err_fds[0]),
      err_w(err_fds[1]);

  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string cwd = options.cwd.string();

  const pid_t pid = ::fork();
  if (pid < 0) throw_errno("fork");
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    if (::dup2(in_r.get(), 0) < 0 || ::dup2(out_w.get(), 1) < 0 || ::dup2(err_w.get(), 2) < 0) ::_exit(126);
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    if (options.file_size_limit) {
      // A write past the limit then fails with EFBIG instead of killing the child.
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit lim = {*options.file_size_limit, *options.file_size_limit};
      if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
    }
    // The alarm outlives exec: a child that blocks ends instead of hanging the test.
    if (options.time_limit_seconds != 0) ::alarm(options.time_limit_seconds);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  in_r.reset();
  out_w.reset();
  err_w.reset();

  ChildResult result;
  std::size_t fed = 0;
  if (options.stdin_data.empty()) in_w.reset();
  // Feed standard input and drain both outputs together, so that no pipe fills.
  int in_fd = in_w.get();
  if (in_fd >= 0) ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
  bool out_open = true, err_open = true;
  char buf[65536];
  while (out_open || err_open) {
    struct pollfd fds[3];
    int n = 0;
    if (out_open) fds[n++] = {out_r.get(), POLLIN, 0};
    if (err_open) fds[n++] = {err_r.get(), POLLIN, 0};
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      throw_errno("poll");
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        const ssize_t w = ::write(in_fd, options.stdin_data.data() + fed, options.stdin_data.size() - fed);
        if (w > 0) fed += static_cast<std::size_t>(w);
        if (w < 0 && errno != EAGAIN && errno != EINTR) fed = options.stdin_data.size();
        if (fed == options.stdin_data.size()) {
          in_w.reset();
          in_fd = -1;
        }
        continue;
      }
      const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == out_r.get() ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        (fds[i].fd == out_r.get() ? out_open : err_open) = false;
      }
    }
  }
  in_w.reset();
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw_errno("waitpid");
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

namespace {

std::uint64_t fnv1a_file(const fs::path& path, bool& readable) {
  std::ifstream in(path, std::ios::binary);
  readable = static_cast<bool>(in);
  std::uint64_t h = 1469598103934665603ull;
  if (!readable) return 0;
  std::vector<char> buf(1 << 20);
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h ^= static_cast<unsigned char>(buf[static_cast<std::size_t>(i)]);
      h *= 1099511628211ull;
    }
  }
  return h;
}

}  // namespace

std::map<std::string, EntryInfo> list_tree(const fs::path& root) {
  std::map<std::string, EntryInfo> out;
  walk(root, [&](const fs::path& p, const struct stat& st) {
    EntryInfo e;
    e.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) {
      e.kind = 'f';
      e.size = static_cast<std::uintmax_t>(st.st_size);
      bool readable = false;
      e.hash = fnv1a_file(p, readable);
    } else if (S_ISDIR(st.st_mode)) {
      e.kind = 'd';
    } else if (S_ISLNK(st.st_mode)) {
      e.kind = 'l';
      e.link_target = fs::read_symlink(p).string();
    } else {
      e.kind = 'o';
    }
    out[p.lexically_relative(root).string()] = e;
  });
  return out;
}

std::string diff_listings(const std::map<std::string, EntryInfo>& before,
                          const std::map<std::string, EntryInfo>& after) {
  std::ostringstream d;
  for (const auto& [name, info] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      d << "deleted: " << name << "\n";
    } else if (!(it->second == info)) {
      d << "changed: " << name << " (size " << info.size << " -> " << it->second.size << ", mode "
        << std::oct << info.mode << " -> " << it->second.mode << std::dec << ")\n";
    }
  }
  for (const auto& [name, info] : after) {
    if (!before.count(name)) d << "created: " << name << "\n";
  }
  return d.str();
}

std::vector<fs::path> find_named(const fs::path& root, std::string_view name) {
  std::vector<fs::path> found;
  walk(root, [&](const fs::path& p, const struct stat&) {
    if (p.filename() == name) found.push_back(p);
  });
  return found;
}

std::string first_difference(std::string_view got, std::string_view want) {
  if (got == want) return {};
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  auto show = [&](std::string_view s) {
    std::ostringstream o;
    const std::size_t from = i < 16 ? 0 : i - 16;
    for (unsigned char c : s.substr(from, 48)) {
      if (c >= 0x20 && c < 0x7F && c != '\\') {
        o << c;
      } else {
        o << "\\x" << std::hex << (c >> 4) << (c & 15) << std::dec;
      }
    }
    return o.str();
  };
  std::ostringstream d;
  d << "sizes " << got.size() << " and " << want.size() << ", first difference at byte " << i << "\n  got:  "
    << show(got) << "\n  want: " << show(want);
  return d.str();
}

int count_lines_starting_with(std::string_view text, std::string_view prefix) {
  int n = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    if (text.substr(start, prefix.size()) == prefix) ++n;
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string_view::npos) break;
    start = lf + 1;
  }
  return n;
}

}  // namespace prevadel_abuse
