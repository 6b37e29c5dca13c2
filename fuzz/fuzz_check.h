#pragma once

#include <cstdio>
#include <cstdlib>

// A property the target checks: a failure prints what was expected and
// aborts, which libFuzzer reports as a crash and keeps the input for.
#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: property does not hold: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)
