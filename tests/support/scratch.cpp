#include "support/scratch.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace prevadel::testing {

namespace {

#ifdef _WIN32

[[noreturn]] void throw_last_error(const std::string& what) {
  throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), what);
}

#else

[[noreturn]] void throw_errno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Gives the owner full rights on every folder and file below `dir`, depth
// first, by lstat: links are neither followed nor changed. The standard
// library's recursive iterator asks for the status of links, which a loop of
// links makes fail.
void restore_owner_rights(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> children;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) children.push_back(it->path());
  for (const fs::path& p : children) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    ::chmod(p.c_str(), (st.st_mode & 07777) | S_IRWXU);
    if (S_ISDIR(st.st_mode)) restore_owner_rights(p);
  }
}

#endif

}  // namespace

#ifdef _WIN32

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, base);
  if (length == 0 || length > MAX_PATH) throw_last_error("GetTempPathW");
  // CreateDirectoryW fails on a name that exists, so the folder is ours alone;
  // a clash only means another try with the next name.
  const std::wstring stem = std::wstring(base, length) + L"prevadel-test-" + std::to_wstring(GetCurrentProcessId()) +
                            L"-" + std::to_wstring(GetTickCount64()) + L"-";
  for (unsigned attempt = 0;; ++attempt) {
    const std::wstring candidate = stem + std::to_wstring(attempt);
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      // The long form of every component (GetTempPathW may give 8.3 names), so
      // that it compares equal to what the code under test resolves.
      wchar_t full[32768];
      const DWORD full_length = GetLongPathNameW(candidate.c_str(), full, 32768);
      path_ = full_length > 0 && full_length < 32768 ? fs::path(std::wstring(full, full_length)) : fs::path(candidate);
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS || attempt > 1000) throw_last_error("CreateDirectoryW");
  }
}

TempDir::~TempDir() {
  // Read-only files cannot be removed on Windows: give the rights back first.
  std::error_code ec;
  for (fs::recursive_directory_iterator it(path_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
  }
  fs::remove_all(path_, ec);
}

#else

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "prevadel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw_errno("mkdtemp " + pattern);
  char resolved[PATH_MAX];
  if (::realpath(pattern.c_str(), resolved) == nullptr) {
    const int error = errno;
    ::rmdir(pattern.c_str());
    throw std::system_error(error, std::generic_category(), "realpath " + pattern);
  }
  path_ = resolved;
}

TempDir::~TempDir() {
  // The folder itself first: a test may have taken its own rights away.
  ::chmod(path_.c_str(), S_IRWXU);
  restore_owner_rights(path_);
  std::error_code ec;
  fs::remove_all(path_, ec);
}

#endif

fs::path TempDir::write(std::string_view name, std::string_view bytes) const {
  return write_bytes(path_ / fs::path(std::u8string(name.begin(), name.end())), bytes);
}

#ifdef _WIN32

std::string read_bytes(const fs::path& path) {
  const std::u8string shown = path.u8string();
  const std::string name(shown.begin(), shown.end());
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + name);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read " + name);
  return data;
}

#else

std::string read_bytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  std::string data;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      ::close(fd);
      throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(error));
    }
  }
  ::close(fd);
  return data;
}

#endif

fs::path write_bytes(const fs::path& path, std::string_view bytes) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    const std::u8string shown = path.u8string();
    throw std::runtime_error("cannot write " + std::string(shown.begin(), shown.end()));
  }
  return path;
}

ScopedCwd::ScopedCwd(const fs::path& dir) : old_(fs::current_path()) { fs::current_path(dir); }

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  fs::current_path(old_, ec);
}

}  // namespace prevadel::testing
