// Path text and equality, handing a path to the desktop, and worker threads.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "support/file_fixtures.h"

#ifdef __linux__
#include <pthread.h>
#include <sched.h>
#endif

namespace prevadel {
namespace {

namespace fs = std::filesystem;

TEST(PathText, RoundTripsUtf8) {
  for (const std::string text : {"/home/u/第01集 😀.srt", "relative/[a] {b} $c.txt", "-x", ""}) {
    SCOPED_TRACE(text);
    std::string expected = text;
#ifdef _WIN32
    // A Windows path comes back with that system's own separator.
    std::replace(expected.begin(), expected.end(), '/', '\\');
#endif
    EXPECT_EQ(path_to_utf8(path_from_utf8(text)), expected);
  }
}

TEST(PathEquality, KeyAgreesWithEquality) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"/a/b.txt", "/a/b.txt", true},
      {"/a/B.txt", "/a/b.txt", FILE_NAMES_IGNORE_CASE},
      {"/a/字幕.SRT", "/a/字幕.srt", FILE_NAMES_IGNORE_CASE},
      {"/a/b.txt", "/a/b.txt ", false},
      {"/a/b", "/a/c", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(paths_equal(c.a, c.b), c.equal);
    EXPECT_EQ(path_equality_key(c.a) == path_equality_key(c.b), c.equal);
  }
}

#ifndef _WIN32
// Handing a path to the desktop on Windows goes through the shell; the
// Windows suite tests it with its own stand-in program.

using testing::ScopedCwd;
using testing::ScopedEnv;
using testing::TempDir;

// A stand-in for "xdg-open", first in PATH, that records its arguments, one
// NUL-terminated string each, after a pause that shows whether the caller
// waits for it.
class OpenWithDesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(bin());
    const fs::path script = bin() / "xdg-open";
    testing::write_bytes(script,
                         "#!/bin/sh\n"
                         "PATH=/usr/bin:/bin\n"
                         "sleep 0.2\n"
                         "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + record().string() + "'\n"
                         "exit 3\n");
    fs::permissions(script, static_cast<fs::perms>(0755));
  }
  fs::path bin() const { return dir_ / "bin"; }
  fs::path record() const { return dir_ / "args"; }
  std::vector<std::string> recorded() const {
    const std::string bytes = testing::read_bytes(record());
    std::vector<std::string> args;
    for (std::size_t start = 0; start < bytes.size();) {
      std::size_t end = bytes.find('\0', start);
      args.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    return args;
  }

  TempDir dir_;
  ScopedCwd cwd_{dir_.path()};
  ScopedEnv path_{"PATH", (dir_.path() / "bin").string()};
};

TEST_F(OpenWithDesktopTest, PassesThePathAsOneArgumentUnevaluated) {
  struct Case {
    std::string path;
    std::string argument;
  };
  const std::string odd = "[Group] Ep01 {v2} $HOME; \"q\" 'q' `id` $(touch pwned) *.srt";
  const std::vector<Case> cases = {
      {(dir_.path() / odd).string(), (dir_.path() / odd).string()},
      {odd, odd},
      {"-[Sub] 第01集 {v2} $HOME.SRT", "./-[Sub] 第01集 {v2} $HOME.SRT"},
      {"--help", "./--help"},
      {"/tmp/-x", "/tmp/-x"},
      {"dir/-x", "dir/-x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    fs::remove(record());
    open_with_desktop(path_from_utf8(c.path));  // waits, and ignores the exit status 3
    ASSERT_TRUE(fs::exists(record())) << "returned before the program ended";
    EXPECT_EQ(recorded(), std::vector<std::string>{c.argument});
  }
  EXPECT_FALSE(fs::exists(dir_ / "pwned"));
}

TEST_F(OpenWithDesktopTest, FailsWhenTheProgramCannotStart) {
  fs::remove(bin() / "xdg-open");
  try {
    open_with_desktop(dir_.path());
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot start \"xdg-open\": " + testing::reason(ENOENT) + "（请安装 xdg-utils）");
  }
}

#endif  // !_WIN32

#ifdef __linux__
// The processors the calling thread may run on.
cpu_set_t allowed_here() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  return set;
}
#endif

// A worker is only placed where it starts: whatever its place, it runs its
// body and may then run wherever its caller may (a worker left pinned to one
// processor would wait there behind other work while others are idle).
TEST(WorkerThread, RunsItsBodyFreeToRunWhereverItsCallerMay) {
  auto check_places = [] {
    for (unsigned place : {0u, 1u, 2u, 7u, 1000u}) {
      SCOPED_TRACE(place);
      std::atomic<bool> ran = false;
#ifdef __linux__
      cpu_set_t worker_set;
      CPU_ZERO(&worker_set);
      start_worker_thread([&] {
        worker_set = allowed_here();
        ran = true;
      }, place).join();
      const cpu_set_t caller_set = allowed_here();
      EXPECT_TRUE(CPU_EQUAL(&worker_set, &caller_set));
#else
      start_worker_thread([&] { ran = true; }, place).join();
#endif
      EXPECT_TRUE(ran);
    }
  };
  check_places();
#ifdef __linux__
  // A caller held to one processor: its workers stay there.
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    check_places();
  }).join();
#endif
}

// The default number of workers is what the process may use: a caller held
// to one processor (as by `taskset -c 0`) gets one.
TEST(UsableProcessors, FollowTheAffinityMask) {
  const unsigned everything = usable_processors();
  EXPECT_GE(everything, 1u);
  EXPECT_LE(everything, std::max(1u, std::thread::hardware_concurrency()));
#ifdef __linux__
  std::thread([] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
    EXPECT_EQ(usable_processors(), 1u);
  }).join();
#endif
}

// A container's CPU quota, in either cgroup version, rounded up; the lowest
// of a group and the groups above it counts.
TEST(CgroupProcessorLimit, ReadsTheQuotaOfEitherVersion) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // path under the root, first line
    std::string self_cgroup;
    std::optional<unsigned> limit;
  };
  const std::vector<Case> cases = {
      {"v2 quota of the group", {{"app/job/cpu.max", "150000 100000"}}, "0::/app/job\n", 2},
      {"v2 no quota", {{"app/cpu.max", "max 100000"}}, "0::/app\n", std::nullopt},
      {"v2 half a processor is one", {{"app/cpu.max", "50000 100000"}}, "0::/app\n", 1},
      {"v2 a parent's lower quota", {{"app/cpu.max", "200000 100000"}, {"app/job/cpu.max", "max 100000"}},
       "0::/app/job\n", 2},
      {"v2 inside a container: the root itself", {{"cpu.max", "300000 100000"}}, "0::/\n", 3},
      {"v1 quota", {{"cpu,cpuacct/docker/x/cpu.cfs_quota_us", "400000"},
                    {"cpu,cpuacct/docker/x/cpu.cfs_period_us", "100000"}},
       "12:memory:/docker/x\n4:cpu,cpuacct:/docker/x\n", 4},
      {"v1 no quota", {{"cpu,cpuacct/cpu.cfs_quota_us", "-1"}, {"cpu,cpuacct/cpu.cfs_period_us", "100000"}},
       "4:cpu,cpuacct:/\n", std::nullopt},
      {"v1 group not mounted here: the mount is the group", {{"cpu/cpu.cfs_quota_us", "100000"},
                                                             {"cpu/cpu.cfs_period_us", "100000"}},
       "3:cpu:/host/path\n", 1},
      {"nothing readable", {}, "0::/gone\n", std::nullopt},
      {"not a cgroup listing", {{"cpu.max", "100000 100000"}}, "garbage", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir root;
    for (const auto& [path, line] : c.files) root.write(path, line + "\n");
    EXPECT_EQ(cgroup_processor_limit(root.path(), c.self_cgroup), c.limit);
  }
}

}  // namespace
}  // namespace prevadel
