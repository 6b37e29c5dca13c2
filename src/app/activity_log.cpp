#include "app/activity_log.h"

#include <cstdio>

#include "platform/append_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {
constexpr wchar_t kLogFileName[] = L"Kestrune Hub.log";
}

std::wstring log_file_path() {
  const std::wstring folder = platform::executable_folder();
  return folder.empty() ? std::wstring(kLogFileName) : platform::join_path(folder, kLogFileName);
}

std::wstring format_log_timestamp(const platform::LocalTime& time) {
  char buffer[64] = {};
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u.%03u", time.year, time.month, time.day,
                time.hour, time.minute, time.second, time.millisecond);
  return platform::bytes_to_wide(buffer);
}

void write_log_line(std::wstring_view message) {
  try {
    std::wstring line = L"[" + format_log_timestamp(platform::local_time_now()) + L"] ";
    line += message;
    line += L"\r\n";
    platform::append_to_file(log_file_path(), platform::wide_to_utf8(line));
  } catch (...) {
    // The log never disturbs the work it describes.
  }
}

}  // namespace kst
