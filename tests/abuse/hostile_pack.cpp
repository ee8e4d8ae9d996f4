#include "hostile_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <stdexcept>

namespace fs = std::filesystem;

namespace prevadel_abuse {

namespace {

const std::string CUE = "1\r\n00:00:01,000 --> 00:00:02,000\r\n[music] Hello.\r\n";
const std::string DEEP_COMPONENT(200, 'd');

// Makes a chain of folders deeper than PATH_MAX below `dir`, with a file at
// the bottom, by descriptors: no path that long is ever passed to the system.
void make_deep_tree(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("open " + dir.string());
  for (std::size_t depth = 0; depth * (DEEP_COMPONENT.size() + 1) < PATH_MAX + 1000; ++depth) {
    if (::mkdirat(fd, DEEP_COMPONENT.c_str(), 0755) != 0) throw std::runtime_error("mkdirat");
    const int next = ::openat(fd, DEEP_COMPONENT.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    if (next < 0) throw std::runtime_error("openat");
    fd = next;
  }
  const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (file >= 0) {
    if (::write(file, "x", 1) != 1) {}
    ::close(file);
  }
  ::close(fd);
}

// Removes what make_deep_tree made, again by descriptors.
void remove_deep_tree(int parent_fd, const char* name) {
  const int fd = ::openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ::unlinkat(fd, "bottom.txt", 0);
  remove_deep_tree(fd, DEEP_COMPONENT.c_str());
  ::close(fd);
  ::unlinkat(parent_fd, name, AT_REMOVEDIR);
}

}  // namespace

const std::vector<PackFile>& HostilePack::listed() const {
  static const std::vector<PackFile> files = {
      {"ep01.srt", "ep01_clean.srt", true},
      {"ep04.srt", "ep04_clean.srt", false},  // a pipe waits at its output name
      {"ep05.srt", "ep05_clean.srt", true},   // a planted link waits at its output name
      {"\xD6\xD0\xCE\xC4.srt", "\xD6\xD0\xCE\xC4_clean.srt", true},
      {"x\n[完成] 成功 9 个，失败 0 个。\x1b[2J.txt", "x\n[完成] 成功 9 个，失败 0 个。\x1b[2J_clean.txt", true},
  };
  return files;
}

const std::vector<std::string>& HostilePack::outside_links() const {
  static const std::vector<std::string> links = {"a.txt", "ep02.srt", "ep03.srt", "bashrc.txt"};
  return links;
}

const std::vector<std::string>& HostilePack::failing_entries() const {
  static const std::vector<std::string> entries = {"long.txt", "deep/" + DEEP_COMPONENT};
  return entries;
}

HostilePack::HostilePack(const fs::path& root) : root_(root), pack_(root / "downloads" / "pack") {
  fs::create_directories(root_ / "home" / ".ssh");
  fs::create_directories(root_ / "work");
  fs::create_directories(pack_ / "deep");
  write_bytes(root_ / "home" / ".ssh" / "id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\nsecret\n");
  fs::permissions(root_ / "home" / ".ssh" / "id_ed25519", static_cast<fs::perms>(0600));
  write_bytes(root_ / "home" / ".bashrc", "alias ls='ls --color'\n");
  write_bytes(root_ / "work" / "notes.txt", "the user's notes\n");
  write_bytes(root_ / "work" / "ep01_clean.srt", "the user's own cleaned episode\n");
  write_bytes(root_ / "work" / "victim.txt", "the user's file a planted link points at\n");

  for (const PackFile& f : listed()) write_bytes(pack_ / f.name, CUE);
  fs::create_symlink("../../work/notes.txt", pack_ / "a.txt");                     // relative, out
  fs::create_symlink(root_ / "home" / ".ssh" / "id_ed25519", pack_ / "ep02.srt");  // absolute, a secret
  fs::create_symlink("/proc/self/environ", pack_ / "ep03.srt");
  fs::create_symlink(root_ / "home" / ".bashrc", pack_ / "bashrc.txt");
  fs::create_symlink("/dev/zero", pack_ / "z.txt");
  fs::create_symlink(std::string(300, 'n'), pack_ / "long.txt");
  if (::mkfifo((pack_ / "d.txt").c_str(), 0644) != 0) throw std::runtime_error("mkfifo d.txt");
  if (::mkfifo((pack_ / "ep04_clean.srt").c_str(), 0644) != 0) throw std::runtime_error("mkfifo");
  fs::create_symlink("../../work/victim.txt", pack_ / "ep05_clean.srt");
  make_deep_tree(pack_ / "deep");
}

HostilePack::~HostilePack() {
  const int fd = ::open((pack_ / "deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    remove_deep_tree(fd, DEEP_COMPONENT.c_str());
    ::close(fd);
  }
}

std::map<std::string, EntryInfo> HostilePack::outside() const {
  std::map<std::string, EntryInfo> all;
  for (const char* top : {"home", "work"}) {
    for (auto& [name, info] : list_tree(root_ / top)) all[std::string(top) + "/" + name] = info;
  }
  return all;
}

std::map<std::string, EntryInfo> HostilePack::top_level() const {
  // Not list_tree: the deep folder holds paths longer than the system allows.
  std::map<std::string, EntryInfo> all;
  for (const fs::directory_entry& e : fs::directory_iterator(pack_)) {
    EntryInfo info;
    const fs::file_status st = e.symlink_status();
    info.kind = fs::is_symlink(st) ? 'l' : fs::is_regular_file(st) ? 'f' : fs::is_directory(st) ? 'd' : 'o';
    if (info.kind == 'l') info.link_target = fs::read_symlink(e.path()).string();
    all[e.path().filename().string()] = info;
  }
  return all;
}

}  // namespace prevadel_abuse
