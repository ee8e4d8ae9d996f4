// Every difference between the platforms lives behind this header: path text,
// path equality, the native line end, home directories, reading and replacing
// whole files, the local clock's stamp and opening a path with the desktop.
// One source per platform implements it: platform_posix.cpp (Linux, macOS)
// and platform_windows.cpp (built by the Windows build only).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace prevadel {

// The platform's line end, written for each LF of a text file.
#ifdef _WIN32
inline constexpr std::string_view NATIVE_LINE_END = "\r\n";
#else
inline constexpr std::string_view NATIVE_LINE_END = "\n";
#endif

// Whether file names match ignoring letter case (the folder search, path equality).
#ifdef _WIN32
inline constexpr bool FILE_NAMES_IGNORE_CASE = true;
#else
inline constexpr bool FILE_NAMES_IGNORE_CASE = false;
#endif

// Converts between UTF-8 text and paths; path_to_utf8 gives the native path text.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

// True when `a` and `b` are the same path: on Windows equal ignoring letter
// case, elsewhere only when their texts are equal.
bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b);

// A key with path_equality_key(a) == path_equality_key(b) exactly when
// paths_equal(a, b); for hashed indexes.
std::string path_equality_key(const std::filesystem::path& path);

// Makes `path` absolute (from the current directory) with links resolved as far
// as it exists and "." and ".." removed; the part that does not exist is kept.
// Throws std::filesystem::filesystem_error (for instance on a loop of links).
std::filesystem::path real_path(const std::filesystem::path& path);

// The home directory of the current user (empty `user`) or of the named user,
// or nothing when it cannot be determined.
std::optional<std::filesystem::path> home_directory(std::string_view user = {});

// Thrown by read_file_bytes when `path` leads to something other than a
// regular file: a directory, a named pipe, a device or a socket.
class NotRegularFileError : public std::filesystem::filesystem_error {
 public:
  using std::filesystem::filesystem_error::filesystem_error;
};

// Reads the whole file at `path` into `bytes` (replacing what it held; its
// capacity is reused, so a caller reading many files allocates rarely),
// opening and closing it once. Opening never blocks (a named pipe without a
// writer, a device): what is not a regular file is refused before any byte is
// read. A regular file is read up to the size it had when it was opened, even
// if it grows meanwhile; one that reports no size (such as those of /proc) is
// read to its end. Throws NotRegularFileError for what is not a regular file,
// else std::filesystem::filesystem_error carrying the system's reason and
// `path` (missing file, no permission, …).
void read_file_bytes(const std::filesystem::path& path, std::string& bytes);

// As above, into a new buffer. Returns the bytes.
std::string read_file_bytes(const std::filesystem::path& path);

// Replaces the content of the file at `path` with `bytes`, creating the file
// when it is missing (never a directory). The bytes go to a new file beside
// the target that is then renamed over it, so on any failure an existing file
// is left byte for byte and no temporary file stays behind. A replaced file
// keeps its permission bits (and, where allowed, its owner); a new one gets
// the usual mode for new files. When `path` is a symbolic link, the file it
// leads to is replaced and the link stays. Throws
// std::filesystem::filesystem_error carrying the system's reason and `path`.
void replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

// Hands `path` to the desktop: on Windows the shell's default action (does not
// wait), on macOS "open", elsewhere "xdg-open", each run directly (no shell)
// with the path as its one argument and waited for; the exit status is
// ignored. A relative path that begins with "-" is passed as "./-…" so that it
// cannot read as an option. Throws std::runtime_error with the system's reason
// when the program cannot be started.
void open_with_desktop(const std::filesystem::path& path);

// Returns the local date and time, read now, as "YYYYmmdd_HHMMSS".
std::string local_time_stamp();

}  // namespace prevadel
