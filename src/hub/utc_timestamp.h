#pragma once

#include <chrono>
#include <string>

namespace kst {

// A moment as the catalogue and the command line's JSON write it: UTC to the
// second, "2026-12-13T22:05:00Z" (ISO 8601), which sorts as text in time
// order.
std::wstring utc_timestamp(std::chrono::system_clock::time_point moment);

// How far the user's local time is ahead of UTC now (negative west of
// Greenwich), to the minute.
std::chrono::minutes local_utc_offset();

}  // namespace kst
