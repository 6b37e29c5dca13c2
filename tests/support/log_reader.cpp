/*
 * Reads the activity log beside the test program back into messages. The file is split on CR LF; a
 * line that starts with the 26-byte timestamp begins a new message with the timestamp removed, and
 * any other line is appended to the previous message with its CR LF restored. The wide-string
 * version converts each UTF-8 message, and the lookups match either the whole text or a prefix.
 */
#include "support/log_reader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/activity_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace kst::testing {

namespace {

// "[YYYY-MM-DD hh:mm:ss.mmm] " is 26 bytes.
constexpr std::size_t kPrefixLength = 26;

// "[YYYY-MM-DD hh:mm:ss.mmm] " at the start of a line.
bool starts_with_timestamp(const std::string& line) {
  // Each '0' in the shape accepts any decimal digit; every other character must match exactly.
  static const char kShape[] = "[0000-00-00 00:00:00.000] ";
  if (line.size() < kPrefixLength) {
    return false;
  }
  for (std::size_t i = 0; i < kPrefixLength; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == '0' ? !digit : line[i] != kShape[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

void reset_activity_log() {
  std::error_code ignored;
  // A missing log is not an error, so the result is ignored.
  std::filesystem::remove(platform::to_path(log_file_path()), ignored);
}

std::vector<std::string> read_log_messages_utf8() {
  const std::string bytes = read_file(log_file_path());
  // A message may itself hold CR LF (a tool's output): a line without a
  // timestamp continues the message before it.
  std::vector<std::string> messages;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      end = bytes.size();
    }
    const std::string line = bytes.substr(start, end - start);
    // The first line starts a message even without a timestamp, so a later line always has a
    // message to continue.
    if (starts_with_timestamp(line) || messages.empty()) {
      messages.push_back(line.size() >= kPrefixLength ? line.substr(kPrefixLength) : line);
    } else {
      messages.back() += "\r\n" + line;
    }
    // Skips the CR LF. On the last line end equals the size, so start moves past the end and the
    // loop stops; a trailing CR LF therefore adds no empty message.
    start = end + 2;
  }
  return messages;
}

std::vector<std::wstring> read_log_messages() {
  std::vector<std::wstring> wide;
  for (const std::string& message : read_log_messages_utf8()) {
    wide.push_back(platform::utf8_to_wide(message));
  }
  return wide;
}

bool log_has_message(const std::vector<std::wstring>& messages, const std::wstring& text) {
  return std::find(messages.begin(), messages.end(), text) != messages.end();
}

std::wstring log_message_starting_with(const std::vector<std::wstring>& messages,
                                       const std::wstring& prefix) {
  for (const std::wstring& message : messages) {
    // rfind from position 0 only matches at the very start of the message.
    if (message.rfind(prefix, 0) == 0) {
      return message;
    }
  }
  return {};
}

}  // namespace kst::testing
