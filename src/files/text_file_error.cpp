/*
 * Builds the message with which as_text_file_error rethrows a filesystem_error, the path converted
 * to UTF-8.
 */
#include "files/text_file_error.h"

namespace prevadel {

std::string file_failure_message(const std::error_code& reason, const std::filesystem::path& path) {
  if (path.empty()) return reason.message();
  return reason.message() + ": '" + path_to_utf8(path) + "'";
}

}  // namespace prevadel
