#pragma once

namespace kst::ui {

// Name of the environment variable that, when set, names a file the Hub
// writes the steps of its start-up into: for each step, the milliseconds
// from the process's creation to its end and what it took alone. It is how
// the start-up is profiled; without the variable nothing is noted.
inline constexpr wchar_t kStartupTraceVariable[] = L"KST_STARTUP_TRACE";

// Notes that a step of the start-up (a literal: it is kept as given) ended
// now. Steps after the trace was written are not noted.
void trace_startup_step(const char* step);

// Adds the steps noted so far to the end of the file, once.
void write_startup_trace();

}  // namespace kst::ui
