/*
 * Records named start-up steps with their times in one function-local static trace, then writes
 * them out once. The trace reads the environment variable on the first call to either public
 * function, and it is on only when the variable holds a path of at most MAX_PATH characters.
 * trace_startup_step adds steps until the trace is written or full. write_startup_trace marks the
 * trace written first, so every later step or write is ignored. It then turns each step into
 * milliseconds since the process's creation and since the step before, and appends the text to the
 * named file.
 */
#include "ui/startup_trace.h"

#include <array>
#include <cstdio>
#include <string>

#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"

namespace kst::ui {
namespace {

// Once count reaches this, further steps are dropped without notice.
constexpr std::size_t kMostSteps = 48;
// FILETIME counts in units of 100 ns.
constexpr double kFileTimeUnitsPerMs = 10000.0;

struct Step {
  const char* name = nullptr;
  ULONGLONG at = 0;  // FILETIME units
};

struct Trace {
  bool enabled = false;
  bool written = false;
  std::wstring file;
  // A fixed array, so noting a step never allocates; each Step keeps only the caller's pointer.
  std::array<Step, kMostSteps> steps{};
  std::size_t count = 0;
};

ULONGLONG as_number(const FILETIME& time) {
  // Joins the two 32-bit halves into one 64-bit count of 100 ns units.
  return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32U) | time.dwLowDateTime;
}

ULONGLONG now() {
  FILETIME time = {};
  GetSystemTimePreciseAsFileTime(&time);
  return as_number(time);
}

// The variable is read once, at the first step.
Trace& trace() {
  static Trace state = [] {
    Trace made;
    wchar_t path[MAX_PATH + 1] = {};
    const DWORD length = GetEnvironmentVariableW(kStartupTraceVariable, path, MAX_PATH + 1);
    // The buffer holds MAX_PATH characters plus the terminator. An unset or empty variable gives
    // 0, and a longer value gives the size it would need, which is above MAX_PATH, so both leave
    // tracing off.
    made.enabled = length > 0 && length <= MAX_PATH;
    if (made.enabled) {
      made.file.assign(path, length);
    }
    return made;
  }();
  return state;
}

ULONGLONG process_creation() {
  FILETIME created = {};
  FILETIME exited = {};
  FILETIME kernel = {};
  FILETIME user = {};
  // Without the creation time the start is 0, so each "at ms" becomes the time since the FILETIME
  // epoch.
  if (GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user) == 0) {
    return 0;
  }
  return as_number(created);
}

double ms_between(ULONGLONG from, ULONGLONG to) {
  // For example, from 10000 to 35000 gives 2.5 ms; a `to` before `from` gives 0 rather than a
  // wrapped unsigned difference.
  return to >= from ? static_cast<double>(to - from) / kFileTimeUnitsPerMs : 0.0;
}

}  // namespace

void trace_startup_step(const char* step) {
  Trace& state = trace();
  if (!state.enabled || state.written || state.count == kMostSteps) {
    return;
  }
  state.steps[state.count] = Step{step, now()};
  ++state.count;
}

void write_startup_trace() {
  Trace& state = trace();
  if (!state.enabled || state.written) {
    return;
  }
  // Set before anything can fail, so an unopenable file still ends the trace and no second write
  // is tried.
  state.written = true;
  const ULONGLONG start = process_creation();
  std::string text = "    at ms  took ms  step (KestruneHub, from the process's creation)\n";
  // The first step's "took" column is measured from the process's creation, so it equals its "at"
  // column.
  ULONGLONG previous = start;
  for (std::size_t i = 0; i < state.count; ++i) {
    const Step& step = state.steps[i];
    char line[160] = {};
    // A line longer than the buffer is cut short by snprintf rather than overrunning it.
    std::snprintf(line, sizeof(line), "%9.1f %8.1f  %s\n", ms_between(start, step.at),
                  ms_between(previous, step.at), step.name);
    text += line;
    previous = step.at;
  }
  // Appended: the start-up benchmark's rounds each add theirs.
  const platform::UniqueFileHandle file(CreateFileW(state.file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) {
    DWORD written = 0;
    WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

}  // namespace kst::ui
