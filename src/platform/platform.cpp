// What both platforms share: the parts of reading and replacing files that
// are built only on the per-platform primitives of platform_posix.cpp and
// platform_windows.cpp.
#include "platform/platform.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace prevadel {

void InputFile::read_all(std::string& bytes) {
  bytes.clear();
  if (size() > 0) {
    // Up to the size seen at opening: a file that grows while it is read
    // (a log being written, a hostile writer) cannot make the read endless.
    const auto whole = static_cast<std::size_t>(size());
    reserve_large_buffer(bytes, whole);
    bytes.resize(whole);
    bytes.resize(read_at(0, bytes.data(), whole));  // shorter if it shrank
    return;
  }
  // No size reported (files in /proc): read to the end in growing steps.
  std::size_t got = 0;
  for (;;) {
    if (bytes.size() - got < 16384) bytes.resize(std::max<std::size_t>(65536, bytes.size() * 2));
    const std::size_t n = read_at(got, bytes.data() + got, bytes.size() - got);
    got += n;
    if (got < bytes.size()) break;
  }
  bytes.resize(got);
}

void read_file_bytes(const fs::path& path, std::string& bytes) {
  bytes.clear();  // also when opening fails
  InputFile(path).read_all(bytes);
}

std::string read_file_bytes(const fs::path& path) {
  std::string bytes;
  read_file_bytes(path, bytes);
  return bytes;
}

void replace_file_contents(const fs::path& path, std::string_view bytes) {
  FileReplacement replacement(path);
  replacement.write(bytes);
  replacement.commit();
}

namespace {

// The first line of the file at `path`, or nothing when it cannot be read.
std::optional<std::string> first_line_of(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::optional<long long> whole_number(std::string_view text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Processors a quota of `quota` per `period` gives, rounded up.
std::optional<unsigned> processors_of_quota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  return static_cast<unsigned>(std::max<long long>(1, (quota + period - 1) / period));
}

// cgroup v2: "max 100000" (no limit) or "150000 100000".
std::optional<unsigned> processors_of_cpu_max(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  const auto quota = whole_number(line.substr(0, blank));
  const auto period = whole_number(line.substr(blank + 1));
  if (!quota || !period) return std::nullopt;  // "max", or not a quota at all
  return processors_of_quota(*quota, *period);
}

// The lowest limit of `dir` and every folder above it up to `root`
// (included), each given by `limit_of`.
template <typename LimitOf>
std::optional<unsigned> lowest_limit_up_to(const fs::path& root, fs::path dir, const LimitOf& limit_of) {
  std::optional<unsigned> lowest;
  for (;;) {
    if (const auto limit = limit_of(dir); limit && (!lowest || *limit < *lowest)) lowest = limit;
    if (dir == root || !dir.has_relative_path() || dir.parent_path() == dir) break;
    dir = dir.parent_path();
  }
  return lowest;
}

}  // namespace

std::optional<unsigned> cgroup_processor_limit(const fs::path& cgroup_root, std::string_view self_cgroup) {
  std::optional<unsigned> lowest;
  const auto take = [&lowest](std::optional<unsigned> limit) {
    if (limit && (!lowest || *limit < *lowest)) lowest = limit;
  };
  while (!self_cgroup.empty()) {
    const std::size_t end = std::min(self_cgroup.find('\n'), self_cgroup.size());
    const std::string_view line = self_cgroup.substr(0, end);
    self_cgroup.remove_prefix(std::min(end + 1, self_cgroup.size()));
    // "hierarchy:controllers:path"
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const fs::path group = fs::path(std::string(line.substr(second + 1))).relative_path();
    if (controllers.empty()) {  // v2: one hierarchy for every controller
      take(lowest_limit_up_to(cgroup_root, cgroup_root / group, [](const fs::path& dir) {
        const auto line = first_line_of(dir / "cpu.max");
        return line ? processors_of_cpu_max(*line) : std::nullopt;
      }));
      continue;
    }
    bool has_cpu = false;
    for (std::string_view rest = controllers; !rest.empty();) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      has_cpu = has_cpu || rest.substr(0, comma) == "cpu";
      rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    if (!has_cpu) continue;
    // v1: mounted under the controllers' names; inside a container the
    // group's own folder is the mount itself.
    const fs::path mount = cgroup_root / std::string(controllers);
    std::error_code ec;
    const fs::path dir = fs::is_directory(mount / group, ec) ? mount / group : mount;
    take(lowest_limit_up_to(mount, dir, [](const fs::path& d) -> std::optional<unsigned> {
      const auto quota = first_line_of(d / "cpu.cfs_quota_us");
      const auto period = first_line_of(d / "cpu.cfs_period_us");
      if (!quota || !period) return std::nullopt;
      const auto q = whole_number(*quota);
      const auto p = whole_number(*period);
      if (!q || !p) return std::nullopt;
      return processors_of_quota(*q, *p);  // -1: no quota
    }));
  }
  return lowest;
}

}  // namespace prevadel
