// The one failure of reading, decoding or writing a text file, shared by
// text_decoding.h, text_reading.h and text_writing.h.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/platform.h"

namespace prevadel {

// A failure to read, decode or write a file, its what() shown to the user
// unchanged. The message names the cause: for a decoding failure the
// encoding and the offset of the offending byte, for a file-system failure
// the system's reason and the path.
class TextFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message of a file that is not a regular file (a folder, a named pipe,
// a device, a socket): such a file is never read or written through.
inline constexpr std::string_view NOT_A_REGULAR_FILE = "不是普通文件";

// Returns "{reason}: '{path}'", or only the reason when `path` is empty.
std::string file_failure_message(const std::error_code& reason, const std::filesystem::path& path);

// Runs `act`, turning the platform's failures on `path` into TextFileError.
template <typename Act>
void as_text_file_error(const std::filesystem::path& path, Act&& act) {
  try {
    act();
  } catch (const NotRegularFileError&) {
    throw TextFileError(std::string(NOT_A_REGULAR_FILE));
  } catch (const std::filesystem::filesystem_error& error) {
    throw TextFileError(file_failure_message(error.code(), path));
  }
}

}  // namespace prevadel
