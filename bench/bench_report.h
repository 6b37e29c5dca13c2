#pragma once

// What every benchmark prints the same way: medians, the machine's load and
// whether a goal was met.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace kst::bench {

using Clock = std::chrono::steady_clock;

inline double milliseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The middle value (the upper of the two middle ones for an even count).
inline double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The load averages over 1, 5 and 15 minutes as the system reports them, or
// "unknown" where there is no /proc/loadavg. Figures taken on a loaded
// machine are read with that in mind.
inline std::string load_average() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) {
    return "unknown";
  }
  double one = 0;
  double five = 0;
  double fifteen = 0;
  const int read = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(file);
  if (read != 3) {
    return "unknown";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

inline void print_load_average(const char* when) {
  std::printf("machine load (1, 5, 15 min) %s: %s\n", when, load_average().c_str());
}

// Whether a figure that must stay at or below its goal meets it: within the
// last tenth below the goal it is met only by a hair.
inline const char* verdict_at_most(double figure, double goal) {
  if (figure > goal) {
    return "missed";
  }
  return figure > goal * 0.9 ? "met by a hair" : "met";
}

// The same for a figure that must reach at least its goal.
inline const char* verdict_at_least(double figure, double goal) {
  if (figure < goal) {
    return "missed";
  }
  return figure < goal * 1.1 ? "met by a hair" : "met";
}

// One line: what was compared, the figure, the goal and the verdict.
inline void print_goal_at_most(const char* what, double figure, double goal, const char* unit) {
  std::printf("goal: %s at most %.2f%s; measured %.2f%s: %s\n", what, goal, unit, figure, unit,
              verdict_at_most(figure, goal));
}

inline void print_goal_at_least(const char* what, double figure, double goal, const char* unit) {
  std::printf("goal: %s at least %.2f%s; measured %.2f%s: %s\n", what, goal, unit, figure, unit,
              verdict_at_least(figure, goal));
}

}  // namespace kst::bench
