/*
 * Reads the wall clock once and splits it into local calendar fields, turning tm's years since
 * 1900 and zero-based months into ordinary numbers.
 */
#include "platform/local_time.h"

#include <time.h>

namespace kst::platform {

LocalTime local_time_now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts{};
  localtime_r(&now.tv_sec, &parts);
  LocalTime time;
  time.year = static_cast<unsigned>(parts.tm_year + 1900);
  time.month = static_cast<unsigned>(parts.tm_mon + 1);
  time.day = static_cast<unsigned>(parts.tm_mday);
  time.hour = static_cast<unsigned>(parts.tm_hour);
  time.minute = static_cast<unsigned>(parts.tm_min);
  time.second = static_cast<unsigned>(parts.tm_sec);
  // tv_nsec stays below one second, so this gives 0 to 999: 123456789 ns becomes 123 ms.
  time.millisecond = static_cast<unsigned>(now.tv_nsec / 1000000);
  return time;
}

}  // namespace kst::platform
