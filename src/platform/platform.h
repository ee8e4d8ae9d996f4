// Every difference between the platforms lives behind this header: path text,
// path equality, the native line end, home directories, reading and replacing
// whole files, the local clock's stamp, opening a path with the desktop,
// standard input's pipe and where a new worker thread starts.
// One source per platform implements it: platform_posix.cpp (Linux, macOS)
// and platform_windows.cpp (built by the Windows build only).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// Converts between UTF-8 text and paths; path_to_utf8 gives the native path
// text. The one conversion pair: on Windows it goes through UTF-16 explicitly
// (a narrow string given to std::filesystem::path would be read in the ANSI
// code page); elsewhere names are bytes and pass unchanged.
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

// The text paste tab's default export folder: `D:\FFOutput` on Windows; on
// systems without drive letters the folder `FFOutput` in the user's home
// folder (in the current directory when there is no home), always absolute.
std::filesystem::path default_export_directory();

// Thrown by read_file_bytes when `path` leads to something other than a
// regular file (a directory, a named pipe, a device or a socket), and by
// replace_file_contents when `path` is such a thing (or a link is not what
// it is).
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

// A regular file open for reading in pieces, from where it started to the
// size it had when it was opened (a file that grows meanwhile is read only
// that far), as often as needed: a text can be checked in one pass and cleaned
// in a second without a buffer of its size.
class InputFile {
 public:
  // Opens `path` as read_file_bytes does, with the same refusals and errors.
  explicit InputFile(const std::filesystem::path& path);
  // Standard input when it is a regular file, read from where it stands now
  // (never closed here, and left after the bytes it covers when the
  // InputFile goes, as reading it through would leave it); nothing when it
  // is a pipe, a terminal or the like, which can only be read once, as a
  // stream.
  static std::optional<InputFile> standard_input();
  ~InputFile();
  InputFile(InputFile&&) noexcept;
  InputFile& operator=(InputFile&&) noexcept;

  // The bytes from the start to the size seen at opening; 0 also for a file
  // that reports no size (as those of /proc do), which read_file_bytes reads.
  std::uint64_t size() const;

  // Reads up to `size` bytes from `offset` (counted from the start) into
  // `into`, never past size() (a file without a size: to where it ends).
  // Returns how many were read: fewer than asked only at the end (or where
  // the file has shrunk since), 0 from there on. Throws
  // std::filesystem::filesystem_error "cannot read file" with the reason and
  // the path.
  std::size_t read_at(std::uint64_t offset, char* into, std::size_t size);

  // Reads the whole file into `bytes` as read_file_bytes does (its capacity
  // reused; a file without a size read to its end). Throws as read_at.
  void read_all(std::string& bytes);

 private:
  struct State;  // the platform's own
  explicit InputFile(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Makes `bytes` able to hold `size` bytes without moving (like reserve), and
// asks the system to back a large buffer with large pages, so that filling it
// costs a handful of page faults instead of one per 4 KiB. Keeps the content.
void reserve_large_buffer(std::string& bytes, std::size_t size);

// As above, into a new buffer. Returns the bytes.
std::string read_file_bytes(const std::filesystem::path& path);

// Replaces the content of the file at `path` with `bytes`, creating the file
// when it is missing. The bytes go to a new file beside `path` that is then
// renamed over it, so on any failure an existing file is left byte for byte
// and no temporary file stays behind. A replaced regular file keeps its
// permission bits (and, where allowed, its owner). A symbolic link at `path`
// is itself replaced by the new file, whose mode is then the usual mode for
// new files: what the link leads to is never opened. Throws
// NotRegularFileError, without opening anything, when `path` exists as
// anything else (a pipe, a device, a socket, a directory); else
// std::filesystem::filesystem_error carrying the system's reason and `path`.
void replace_file_contents(const std::filesystem::path& path, std::string_view bytes);

// The same replacement written piece by piece, for content made while it is
// written: the constructor examines `path` and creates the new file beside it,
// write() appends, commit() puts it in place. Destroyed without commit() (a
// failure, an exception on the way), the new file is removed and `path` is
// left as it was. Each member throws as replace_file_contents does.
class FileReplacement {
 public:
  explicit FileReplacement(const std::filesystem::path& path);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  void write(std::string_view bytes);
  // Forgets what was written so far: the new file is empty again.
  void restart();
  void commit();

 private:
  struct State;  // the platform's own
  std::unique_ptr<State> state_;
};

// Hands `path` to the desktop: on Windows the shell's default action (does not
// wait), on macOS "open", elsewhere "xdg-open", each run directly (no shell)
// with the path as its one argument and waited for; the exit status is
// ignored. A relative path that begins with "-" is passed as "./-…" so that it
// cannot read as an option. Throws std::runtime_error with the system's reason
// when the program cannot be started (when xdg-open is missing, with the
// package to install: xdg-utils).
void open_with_desktop(const std::filesystem::path& path);

// True when standard error is a terminal on which a line can be rewritten in
// place with "\r" and cleared with ESC "[K" (on Windows: a console, whose
// virtual terminal sequences this turns on; false when they cannot be).
bool stderr_is_terminal();

// Returns the local date and time, read now, as "YYYYmmdd_HHMMSS".
std::string local_time_stamp();

// Makes the standard streams carry bytes unchanged: no newline translation
// on Windows (a no-op elsewhere). Call before the first read or write.
void use_binary_standard_streams();

// When standard input is a pipe, asks for a larger pipe buffer (on Linux
// 1 MiB, where the system allows it; elsewhere a no-op). With the usual
// 64 KiB the program feeding it and this one take turns every 64 KiB, a
// switch each time, instead of running side by side. A refusal leaves the
// pipe as it was.
void enlarge_standard_input_pipe();

// Writes the UTF-8 text `utf8` to the standard stream `stream` (stdout or
// stderr). When the stream is a Windows console the text is handed over as
// UTF-16 (WriteConsoleW), so Chinese shows correctly whatever the console's
// code page; pipes, files and every stream elsewhere get the bytes unchanged.
// Returns false when the write failed.
bool write_standard_stream(std::FILE* stream, std::string_view utf8);

// The program's arguments after its own name, as UTF-8 text: on Windows
// read from the wide command line (`argc` and `argv` unused), elsewhere
// argv's bytes as they are (the native encoding of the desktop).
std::vector<std::string> program_arguments(int argc, char** argv);

// The number of processors this process may use at once, at least 1: those
// of its affinity mask (Windows: the process's, for up to 64 processors),
// and on Linux no more than its control group's CPU quota allows, rounded up
// (cgroup v2 "cpu.max" of its group and every group above it; v1
// "cpu.cfs_quota_us" over "cpu.cfs_period_us"). Under `taskset -c 0,1`, or
// in a container given 2 CPUs, that is 2 whatever the machine has.
unsigned usable_processors();

// Linux: the processors the control groups under `cgroup_root` (normally
// /sys/fs/cgroup) allow a process whose /proc/self/cgroup reads
// `self_cgroup`, rounded up; nothing when no quota limits it or the files
// cannot be read. usable_processors() asks this; tests give it a tree of
// their own.
std::optional<unsigned> cgroup_processor_limit(const std::filesystem::path& cgroup_root,
                                               std::string_view self_cgroup);

// Starts a thread running `body`, as std::jthread(body) does, for work that
// runs beside other threads of the program. On Linux the thread starts on
// the processor `place` places after the caller's among those its affinity
// allows (0: the caller's own, for a caller about to wait; 1, 2, …: the next
// ones, for helpers of a caller that works too), and is then free to move:
// Linux would start every new thread on its creator's processor and move it
// only at its next balancing, milliseconds later, longer than the work of a
// whole 20 MB file. Throws std::system_error as std::jthread does.
std::jthread start_worker_thread(std::function<void()> body, unsigned place);

}  // namespace prevadel
