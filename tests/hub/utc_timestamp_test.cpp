#include "hub/utc_timestamp.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

TEST(UtcTimestampTest, WritesTheMomentInUtcToTheSecond) {
  using namespace std::chrono;
  struct Case {
    sys_seconds moment;
    const wchar_t* text;
  };
  const Case cases[] = {
      {sys_days{year{1970} / January / 1}, L"1970-01-01T00:00:00Z"},
      {sys_days{year{2024} / February / 29} + hours{23} + minutes{59} + seconds{59}, L"2024-02-29T23:59:59Z"},
      {sys_days{year{2026} / December / 13} + hours{22} + minutes{5}, L"2026-12-13T22:05:00Z"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, utc_timestamp(c.moment + milliseconds{999}));
  }
}

// The offset is a whole number of minutes no zone exceeds, and the same when
// asked twice in a row.
TEST(UtcTimestampTest, TheLocalOffsetIsAZonesOffset) {
  const std::chrono::minutes offset = local_utc_offset();
  EXPECT_LE(std::chrono::abs(offset), std::chrono::hours(14));
  EXPECT_EQ(0, offset.count() % 15) << offset.count();
  EXPECT_EQ(offset, local_utc_offset());
}

}  // namespace
}  // namespace kst
