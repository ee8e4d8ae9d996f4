// Child processes on POSIX: posix_spawnp, pipes read and written without
// blocking, waitpid.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "support/child.h"

extern char** environ;

namespace fs = std::filesystem;

namespace prevadel::testing {

namespace {

// Child attributes shared by every start: SIGPIPE at its default in the child
// while the parent ignores it (a child that stops reading must not end the
// test).
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  // Ignoring SIGPIPE applies to the whole process and outlasts this object, so later writes in
  // poll() report EPIPE. An ignored signal stays ignored across exec, hence the explicit default
  // for the child.
  SpawnAttributes() {
    ::signal(SIGPIPE, SIG_IGN);
    posix_spawnattr_init(&attributes);
    sigset_t default_signals;
    sigemptyset(&default_signals);
    sigaddset(&default_signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &default_signals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

// Leaves -1 behind, which marks an end as closed everywhere here: ::poll skips negative
// descriptors, and a second close_fd does nothing.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// A file size limit for the children started while it lives: children
// inherit this process's soft limit and its ignored signals. Only the soft
// limit changes, so that an unprivileged process can restore it.
class ChildFileSizeLimit {
 public:
  explicit ChildFileSizeLimit(const std::optional<std::uintmax_t>& bytes) : active_(bytes.has_value()) {
    if (!active_) return;
    if (::getrlimit(RLIMIT_FSIZE, &saved_) != 0) throw std::system_error(errno, std::generic_category(), "getrlimit");
    struct rlimit limited = saved_;
    limited.rlim_cur = static_cast<rlim_t>(*bytes);
    saved_signal_ = ::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &limited) != 0) {
      // Kept because the call to signal may change errno. The handler is put back by hand, since a
      // constructor that throws never gets its destructor run.
      const int error = errno;
      ::signal(SIGXFSZ, saved_signal_);
      throw std::system_error(error, std::generic_category(), "setrlimit RLIMIT_FSIZE");
    }
  }
  ~ChildFileSizeLimit() {
    if (!active_) return;
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, saved_signal_);
  }
  ChildFileSizeLimit(const ChildFileSizeLimit&) = delete;
  ChildFileSizeLimit& operator=(const ChildFileSizeLimit&) = delete;

 private:
  bool active_;
  struct rlimit saved_ {};
  void (*saved_signal_)(int) = SIG_DFL;
};

}  // namespace

struct ChildProcess::State {
  pid_t pid = 0;
  bool exited = false;
  int exit_status = -1;
  int signal = 0;
  std::string input;
  std::size_t written = 0;
  int in_fd = -1, out_fd = -1, err_fd = -1;
  std::string out, err;

  // Called once the child is reaped. Exit code 3 gives exit_status 3 and signal 0; a death by
  // SIGKILL leaves exit_status at -1 and sets signal to 9.
  void note_exit(int status) {
    exited = true;
    if (WIFEXITED(status)) exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) signal = WTERMSIG(status);
  }

  ~State() {
    close_fd(in_fd);
    close_fd(out_fd);
    close_fd(err_fd);
  }
};

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args, ChildOptions options)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.input = std::move(options.input);
  int in_pipe[2] = {-1, -1}, out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  auto make_pipe = [](int (&fds)[2]) {
    // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold the write
    // end of its own input and never see it end. The copies made by dup2 in the child do not carry
    // the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
  };
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string input_file = options.input_file ? options.input_file->string() : std::string();
  if (options.input_file) {
    s.input.clear();
    posix_spawn_file_actions_addopen(&actions, 0, input_file.c_str(), O_RDONLY, 0);
  } else {
    make_pipe(in_pipe);
    s.in_fd = in_pipe[1];
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  }
  if (options.collect_out) {
    make_pipe(out_pipe);
    s.out_fd = out_pipe[0];
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (options.collect_err) {
    make_pipe(err_pipe);
    s.err_fd = err_pipe[0];
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  const std::string cwd_text = options.cwd ? options.cwd->string() : std::string();
  // File actions run in the order they were added, so a relative input_file is opened from the
  // parent's current directory, before this change of folder.
  if (options.cwd) posix_spawn_file_actions_addchdir_np(&actions, cwd_text.c_str());

  const std::string program_text = program.string();
  std::vector<std::string> words{program_text};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must neither change nor go away until the
  // spawn has returned.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const SpawnAttributes attributes;
  const ChildFileSizeLimit file_size_limit(options.file_size_limit);
  const int spawn_error =
      ::posix_spawnp(&s.pid, program_text.c_str(), &actions, &attributes.attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends: while it held a write end itself, reading the output
  // would never reach the end and poll() would never report done. This comes before the error
  // check so that a failed start closes them too.
  for (int fd : {in_pipe[0], out_pipe[1], err_pipe[1]}) {
    if (fd >= 0) ::close(fd);
  }
  // Throwing here destroys State, which closes the parent's ends, but does not run ~ChildProcess,
  // so no signal is sent to a pid that was never set.
  if (spawn_error != 0) throw std::system_error(spawn_error, std::generic_category(), "posix_spawnp " + program_text);
  for (int fd : {s.in_fd, s.out_fd, s.err_fd}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }
  // With nothing to feed, the child sees the end of its input at once instead of at the first
  // poll().
  if (s.input.empty()) close_fd(s.in_fd);
}

ChildProcess::~ChildProcess() {
  kill();
  if (!state_->exited) {
    int status = 0;
    while (::waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
}

bool ChildProcess::poll() {
  State& s = *state_;
  // Repeats with a zero timeout until no descriptor is ready, so one call moves as much as the
  // pipes hold or accept. Once all three are -1, ::poll returns 0 and the loop ends.
  for (;;) {
    pollfd fds[3] = {{s.in_fd, POLLOUT, 0}, {s.out_fd, POLLIN, 0}, {s.err_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 3, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw std::system_error(errno, std::generic_category(), "poll");
    if (ready == 0) break;
    if (s.in_fd >= 0 && fds[0].revents) {
      // A pipe may take only part of the input: if 65536 of 100000 bytes fit, `written` becomes
      // 65536 and the next round offers the other 34464.
      const ssize_t n = ::write(s.in_fd, s.input.data() + s.written, s.input.size() - s.written);
      if (n > 0) s.written += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) s.written = s.input.size();  // the child stopped reading
      if (s.written == s.input.size()) close_fd(s.in_fd);
    }
    int* fds_to_read[2] = {&s.out_fd, &s.err_fd};
    std::string* sinks[2] = {&s.out, &s.err};
    for (int i = 0; i < 2; ++i) {
      // Any event counts, not just POLLIN: a pipe whose writers are gone may report only POLLHUP,
      // and the read that then returns 0 is what closes it.
      if (*fds_to_read[i] < 0 || !fds[i + 1].revents) continue;
      char buffer[65536];
      const ssize_t n = ::read(*fds_to_read[i], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(*fds_to_read[i]);
      }
    }
  }
  // A reaped pid may be given to another process, so waitpid is not called again after `exited` is
  // set. With WNOHANG it returns 0 while the child still runs.
  if (!s.exited) {
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(s.pid, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    if (done == s.pid) s.note_exit(status);
  }
  if (s.exited) close_fd(s.in_fd);  // nobody reads it any more
  // Exit alone is not enough: output may still be in the pipes, or a process the child left behind
  // may hold them open.
  return s.exited && s.out_fd < 0 && s.err_fd < 0;
}

void ChildProcess::wait() {
  State& s = *state_;
  while (!poll()) {
    // With every descriptor at -1, the endless ::poll below would have nothing to wake it, so the
    // wait is on the process itself.
    if (s.in_fd < 0 && s.out_fd < 0 && s.err_fd < 0) {
      // Only the exit is left to come.
      int status = 0;
      pid_t done = 0;
      while ((done = ::waitpid(s.pid, &status, 0)) < 0 && errno == EINTR) {
      }
      if (done < 0) throw std::system_error(errno, std::generic_category(), "waitpid");
      s.note_exit(status);
      // The next poll() finds `exited` set and the outputs closed, and so ends the loop.
      continue;
    }
    pollfd fds[3] = {{s.in_fd, POLLOUT, 0}, {s.out_fd, POLLIN, 0}, {s.err_fd, POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0 && errno != EINTR) throw std::system_error(errno, std::generic_category(), "poll");
  }
}

bool ChildProcess::wait_until(std::chrono::steady_clock::time_point deadline, const std::function<void()>& between) {
  while (!poll()) {
    // Checked after a poll, so even a deadline already past gets one full round, and a child that
    // is done by then counts as done.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (between) between();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void ChildProcess::kill() {
  // Until it is reaped, an ended child keeps its pid, so the signal cannot reach another process.
  // `exited` is left as it is; a later poll(), wait() or the destructor does the reaping.
  if (!state_->exited) ::kill(state_->pid, SIGKILL);
}

int ChildProcess::exit_status() const { return state_->exit_status; }
int ChildProcess::signal() const { return state_->signal; }
const std::string& ChildProcess::out() const { return state_->out; }
const std::string& ChildProcess::err() const { return state_->err; }

}  // namespace prevadel::testing
