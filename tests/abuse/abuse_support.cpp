#include "abuse_support.h"

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace prevadel_abuse {

namespace {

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

ChildResult run_child(const std::vector<std::string>& argv, const fs::path& cwd, std::chrono::seconds time_limit,
                      std::optional<std::uintmax_t> file_size_limit) {
  ChildOptions options;
  options.cwd = cwd;
  options.file_size_limit = file_size_limit;
  return prevadel::testing::run_child(argv.at(0), {argv.begin() + 1, argv.end()}, std::move(options), time_limit);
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
