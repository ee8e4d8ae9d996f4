// Reading and writing text files where POSIX alone defines the outcome:
// standard input that is a file or a pipe, modes under a umask, symbolic links and pipes
// at the output name, a write cut short by the file-size limit. The Windows suite covers that platform's own rules.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "files/text_reading.h"
#include "files/text_writing.h"
#include "support/file_fixtures.h"
#include "platform/platform.h"

namespace prevadel {
namespace {

using testing::list_names;
using testing::read_bytes;
using testing::reason;
using testing::TempDir;
using testing::write_bytes;

// What is not a regular file is refused without blocking: a named pipe that
// no one writes to would otherwise hang the read for good, a device such as
// /dev/zero would fill memory. Each is reached directly and through a link.
TEST(ReadTextSmart, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.srt").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.txt");
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (dir / "socket.srt").string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socket_path.c_str());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
  std::filesystem::create_symlink(dir / "pipe.srt", dir / "link to pipe.srt");
  // A hang fails the test instead of blocking the run.
  ::alarm(20);
  for (const char* name : {"pipe.srt", "folder.txt", "socket.srt", "zero.txt", "link to pipe.srt"}) {
    SCOPED_TRACE(name);
    try {
      read_text_smart(dir / name);
      ADD_FAILURE() << "read succeeded";
    } catch (const TextFileError& error) {
      EXPECT_EQ(error.what(), std::string(NOT_A_REGULAR_FILE));
    }
  }
  ::alarm(0);
  ::close(sock);
}

// Puts this process's standard input back as it was when destroyed.
struct SavedStandardInput {
  int saved = ::dup(STDIN_FILENO);
  ~SavedStandardInput() {
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
  }
};

// Standard input that is a file is read from where it stands, to the size it
// had, and is left after it, as reading it through would leave it; a pipe is
// no file to read in pieces.
TEST(InputFile, StandardInputIsAFileFromWhereItStands) {
  TempDir dir;
  write_bytes(dir / "in.txt", "0123456789abcdef");
  // This process's own standard input stands in for the companion's.
  SavedStandardInput saved;
  const int fd = ::open((dir / "in.txt").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::lseek(fd, 4, SEEK_SET), 4);
  ASSERT_EQ(::dup2(fd, STDIN_FILENO), STDIN_FILENO);
  ::close(fd);
  {
    std::optional<InputFile> in = InputFile::standard_input();
    ASSERT_TRUE(in.has_value());
    EXPECT_EQ(in->size(), 12u);
    char bytes[8] = {};
    EXPECT_EQ(in->read_at(0, bytes, 4), 4u);
    EXPECT_EQ(std::string(bytes, 4), "4567");
    EXPECT_EQ(in->read_at(10, bytes, 8), 2u);
    EXPECT_EQ(std::string(bytes, 2), "ef");
    EXPECT_EQ(in->read_at(12, bytes, 8), 0u);
  }
  EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR), 16);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ASSERT_EQ(::dup2(pipe_fds[0], STDIN_FILENO), STDIN_FILENO);
  ::close(pipe_fds[0]);
  ::close(pipe_fds[1]);
  EXPECT_FALSE(InputFile::standard_input().has_value());
}

#ifdef __linux__
// A pipe on standard input is made larger, as far as the system lets this
// process, and never smaller than its maker made it.
TEST(StandardInputPipe, IsEnlargedNeverShrunk) {
  SavedStandardInput saved;
  constexpr int WANTED = 1 << 20;
  int system_limit = WANTED;
  std::ifstream("/proc/sys/fs/pipe-max-size") >> system_limit;
  for (const int made : {0, 2 * WANTED}) {
    SCOPED_TRACE(made);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    if (made != 0 && ::fcntl(pipe_fds[1], F_SETPIPE_SZ, made) != made) {
      ::close(pipe_fds[0]);
      ::close(pipe_fds[1]);
      continue;  // this process may not make one that large
    }
    const int before = ::fcntl(pipe_fds[1], F_GETPIPE_SZ);
    ASSERT_EQ(::dup2(pipe_fds[0], STDIN_FILENO), STDIN_FILENO);
    enlarge_standard_input_pipe();
    const int after = ::fcntl(pipe_fds[1], F_GETPIPE_SZ);
    EXPECT_GE(after, before);
    EXPECT_GE(after, std::min(WANTED, system_limit));
    if (made != 0) {
      EXPECT_EQ(after, made);
    }
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
  }
}
#endif

TEST(WriteTextUtf8, ModeOfReplacedAndNewFiles) {
  TempDir dir;
  testing::ScopedUmask mask(027);
  write_text_utf8(dir / "new.txt", "x");
  EXPECT_EQ(testing::mode_bits(dir / "new.txt"), 0640u);

  write_bytes(dir / "kept.txt", "old");
  std::filesystem::permissions(dir / "kept.txt", static_cast<std::filesystem::perms>(0604));
  write_text_utf8(dir / "kept.txt", "new");
  EXPECT_EQ(read_bytes(dir / "kept.txt"), "new");
  EXPECT_EQ(testing::mode_bits(dir / "kept.txt"), 0604u);
}

// Runs `body` in a child process that a few seconds end, so that a write
// which blocks fails the test instead of hanging it. Returns the child's exit
// code, or -1 when it did not exit (the alarm ended it).
template <typename Body>
int run_time_bounded(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(5);
    ::_exit(body());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A symbolic link at the output name is replaced by the new file (a new
// file's mode); what it leads to is never opened, let alone written.
TEST(WriteTextUtf8, ReplacesALinkAtTheNameAndNeverWritesThroughIt) {
  TempDir dir;
  std::filesystem::create_directories(dir / "out");
  std::filesystem::create_directories(dir / "elsewhere" / "folder");
  write_bytes(dir / "elsewhere" / "secret.txt", "the user's own file\n");
  std::filesystem::permissions(dir / "elsewhere" / "secret.txt", static_cast<std::filesystem::perms>(0600));
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct Case {
    const char* name;
    std::filesystem::path target;
  } const cases[] = {
      {"a link to a file outside the output folder", dir / "elsewhere" / "secret.txt"},
      {"a relative link out of the folder", "../elsewhere/secret.txt"},
      {"a dangling link", dir / "elsewhere" / "missing.txt"},
      {"a link to a directory", dir / "elsewhere" / "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto out = dir / "out" / "ep1_clean.srt";
    std::filesystem::create_symlink(c.target, out);
    write_text_utf8(out, "new\n");
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_TRUE(std::filesystem::is_regular_file(out));
    EXPECT_EQ(read_bytes(out), "new\n");
    EXPECT_EQ(testing::mode_bits(out), 0666u & ~mask);
    EXPECT_EQ(read_bytes(dir / "elsewhere" / "secret.txt"), "the user's own file\n");
    EXPECT_EQ(testing::mode_bits(dir / "elsewhere" / "secret.txt"), 0600u);
    EXPECT_EQ(list_names(dir / "elsewhere"), (std::vector<std::string>{"folder", "secret.txt"}));
    EXPECT_TRUE(list_names(dir / "elsewhere" / "folder").empty());
    EXPECT_EQ(list_names(dir / "out"), std::vector<std::string>{"ep1_clean.srt"});
    std::filesystem::remove(out);
  }
}

// A pipe at the output name fails at once, without being opened (opening a
// pipe for writing waits for a reader): the write is run time-bounded.
TEST(WriteTextUtf8, PipeAtTheNameFailsWithoutBlocking) {
  TempDir dir;
  const auto out = dir / "ep1_clean.srt";
  ASSERT_EQ(::mkfifo(out.c_str(), 0644), 0);
  const int code = run_time_bounded([&] {
    try {
      write_text_utf8(out, "new\n");
    } catch (const TextFileError& error) {
      return std::string(error.what()) == "不是普通文件" ? 0 : 2;
    }
    return 1;
  });
  EXPECT_EQ(code, 0) << "-1: blocked, 1: no failure, 2: wrong message";
  EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(out)));
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"ep1_clean.srt"});
}

// A write that runs out of room half way: the file-size limit stands in for a
// full disk, which also works for root, who ignores permission bits.
TEST(WriteTextUtf8, WriteCutShortLeavesTheOldFile) {
  TempDir dir;
  const auto path = dir / "existing.srt";
  const std::string old = "1\r\n00:00:01,000 --> 00:00:02,000\r\n旧字幕\r\n";
  write_bytes(path, old);
  const std::string text(1 << 20, 'n');

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 1;
    try {
      write_text_utf8(path, text);
    } catch (const TextFileError& error) {
      code = std::string(error.what()) == reason(EFBIG) + ": '" + path.string() + "'" ? 0 : 2;
    } catch (...) {
      code = 3;
    }
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure, 2: wrong message, 3: wrong error type";
  EXPECT_EQ(read_bytes(path), old);
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"existing.srt"});
}

}  // namespace
}  // namespace prevadel
