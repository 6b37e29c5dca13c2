#pragma once

namespace kst::platform {

struct LocalTime {
  unsigned year = 0;
  unsigned month = 0;  // 1 to 12
  unsigned day = 0;    // 1 to 31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;
};

// The current local time, to the millisecond.
LocalTime local_time_now();

}  // namespace kst::platform
