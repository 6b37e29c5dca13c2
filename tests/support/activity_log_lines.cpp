/*
 * Lets tests clear and read the activity log, splitting it at CR LF and cutting each line's
 * fixed-width timestamp prefix.
 */
#include "support/activity_log_lines.h"

#include <filesystem>
#include <system_error>

#include "app/activity_log.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kst::testing {

namespace {
// "[YYYY-MM-DD hh:mm:ss.mmm] " is 26 bytes.
constexpr std::size_t kPrefixLength = 26;
}  // namespace

void remove_activity_log() {
  std::error_code ignored;
  // The error_code overload makes a missing log no failure.
  std::filesystem::remove(platform::to_path(log_file_path()), ignored);
}

std::vector<std::string> activity_log_messages() {
  const std::string bytes = read_file(log_file_path());
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      end = bytes.size();
    }
    const std::string line = bytes.substr(start, end - start);
    messages.push_back(line.size() >= kPrefixLength ? line.substr(kPrefixLength) : line);
    // Skips the CR LF; after a last line without one, start passes the end and the loop stops, and
    // a trailing CR LF adds no empty message.
    start = end + 2;
  }
  return messages;
}

}  // namespace kst::testing
