#include "platform/activity_log.h"

#include <cstdio>
#include <mutex>

#include "platform/append_file.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {
constexpr wchar_t kLogFileName[] = L"Kestrune Hub.log";

// Append mode keeps every write whole at the end of the file, but Wine's
// emulation of it was seen to lose a line when two threads of one process
// appended at the same instant. Serialising this process's own writers costs
// nothing measurable; other processes still rely on append mode alone.
std::mutex& log_write_mutex() {
  static std::mutex mutex;
  return mutex;
}
}  // namespace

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
    const std::string bytes = platform::wide_to_utf8(line);
    const std::lock_guard<std::mutex> lock(log_write_mutex());
    platform::append_to_file(log_file_path(), bytes);
  } catch (...) {
    // The log never disturbs the work it describes.
  }
}

}  // namespace kst
