// What both platforms share: the parts of reading and replacing files that
// are built only on the per-platform primitives of platform_posix.cpp and
// platform_windows.cpp.
#include "platform/platform.h"

#include <algorithm>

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

}  // namespace prevadel
