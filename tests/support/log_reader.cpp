#include "support/log_reader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/activity_log.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace kst::testing {

namespace {

// "[YYYY-MM-DD hh:mm:ss.mmm] " is 26 bytes.
constexpr std::size_t kPrefixLength = 26;

}  // namespace

void remove_activity_log() {
  std::error_code ignored;
  std::filesystem::remove(platform::to_path(log_file_path()), ignored);
}

std::vector<std::wstring> read_log_messages() {
  const std::string bytes = read_file(log_file_path());
  std::vector<std::wstring> messages;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find("\r\n", start);
    if (end == std::string::npos) {
      end = bytes.size();
    }
    const std::string line = bytes.substr(start, end - start);
    messages.push_back(platform::utf8_to_wide(line.size() > kPrefixLength ? line.substr(kPrefixLength) : ""));
    start = end + 2;
  }
  return messages;
}

bool log_has_message(const std::vector<std::wstring>& messages, const std::wstring& text) {
  return std::find(messages.begin(), messages.end(), text) != messages.end();
}

std::wstring log_message_starting_with(const std::vector<std::wstring>& messages,
                                       const std::wstring& prefix) {
  for (const std::wstring& message : messages) {
    if (message.rfind(prefix, 0) == 0) {
      return message;
    }
  }
  return {};
}

}  // namespace kst::testing
