/*
 * Reads the current wall-clock time in the machine's local time zone and copies each field into
 * the platform-neutral LocalTime record.
 */
#include "platform/local_time.h"

#include "platform/win32/windows_api.h"

namespace kst::platform {

LocalTime local_time_now() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  LocalTime time;
  time.year = now.wYear;
  time.month = now.wMonth;
  time.day = now.wDay;
  time.hour = now.wHour;
  time.minute = now.wMinute;
  time.second = now.wSecond;
  time.millisecond = now.wMilliseconds;
  return time;
}

}  // namespace kst::platform
