/*
 * Formats moments as UTC text and measures the local offset from UTC, both with std::chrono
 * calendar types.
 */
#include "hub/utc_timestamp.h"

#include <cstdio>

#include "platform/local_time.h"

namespace kst {

std::wstring utc_timestamp(std::chrono::system_clock::time_point moment) {
  using namespace std::chrono;
  // The system clock counts UTC seconds on every platform the Hub runs on.
  const sys_days day = floor<days>(moment);
  const year_month_day date(day);
  // Subtracting the day's start leaves the time of day, under 24 hours even before 1970, since
  // floor rounds down.
  const hh_mm_ss<seconds> time(floor<seconds>(moment - day));
  wchar_t text[32] = {};
  std::swprintf(text, 32, L"%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::chrono::minutes local_utc_offset() {
  using namespace std::chrono;
  const system_clock::time_point now = system_clock::now();
  const platform::LocalTime local = platform::local_time_now();
  const sys_seconds local_as_utc =
      sys_days{year{static_cast<int>(local.year)} / month{local.month} / day{local.day}} + hours{local.hour} +
      minutes{local.minute} + seconds{local.second};
  // Local wall time read as if it were UTC, minus now, is the offset: local 14:30 at 12:30 UTC
  // gives +120 minutes; rounding absorbs the time between the two clock reads.
  return round<minutes>(local_as_utc - floor<seconds>(now));
}

}  // namespace kst
