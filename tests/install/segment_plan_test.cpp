/*
 * Tests how a download is split into byte ranges and how a split's progress is read back.
 * plan_segments makes a plan of nearly equal ranges. contiguous_prefix and bytes_done measure its
 * progress. format_segments_line and parse_segments_line carry the plan to and from one text line,
 * and parsing must give back exactly the same text. parse_resume_state reads a validator line, a
 * version line and an optional segments line.
 */
#include "install/segment_plan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "install/archive_download.h"

namespace kst {
namespace {

// Collects each range's first byte and checks that no range of a fresh plan has begun, since
// done_end still equals first.
std::vector<std::uint64_t> firsts(const SegmentPlan& plan) {
  std::vector<std::uint64_t> values;
  for (const SegmentRange& range : plan.ranges) {
    values.push_back(range.first);
    EXPECT_EQ(range.first, range.done_end);
  }
  return values;
}

TEST(SegmentPlan, SplitsIntoNearlyEqualRangesOfAtLeastTheMinimum) {
  struct Case {
    std::uint64_t total;
    std::size_t max_ranges;
    std::uint64_t minimum;
    std::vector<std::uint64_t> firsts;
  };
  // Example: 103 bytes over 4 ranges is 25 each with 3 left over, so the first three take 26 and
  // start at 0, 26 and 52, and the last starts at 78 and ends at 103. With 99 bytes a quarter
  // would be 24, under the minimum of 25, so three ranges of 33 are made.
  const std::vector<Case> cases = {
      {100, 4, 25, {0, 25, 50, 75}},
      {103, 4, 25, {0, 26, 52, 78}},  // the remainder one byte each to the first ranges
      {99, 4, 25, {0, 33, 66}},       // four would be under the minimum
      {10, 4, 25, {0}},               // smaller than the minimum: one range
      {1000, 1, 1, {0}},
      {1000, 0, 1, {0}},
      {1, 4, 0, {0}},
      {0, 4, 25, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    const SegmentPlan plan = plan_segments(c.total, c.max_ranges, c.minimum);
    EXPECT_EQ(c.firsts, firsts(plan));
    // A total of zero gives no ranges, so there is no last end to check.
    if (!plan.ranges.empty()) {
      EXPECT_EQ(c.total, plan.ranges.back().end);
    }
  }
}

TEST(SegmentPlan, PrefixStopsAtTheFirstGap) {
  // 400 bytes in 4 ranges gives 0-100, 100-200, 200-300 and 300-400, none of them begun.
  SegmentPlan plan = plan_segments(400, 4, 1);
  plan.ranges[0].done_end = 100;  // complete
  plan.ranges[1].done_end = 150;  // half
  plan.ranges[2].done_end = 300;  // complete, after a gap
  // The prefix stops inside the second range at 150, although the third is complete. bytes_done
  // sums 100+50+100+0. The line lists each range as first-done_end, not first-end.
  EXPECT_EQ(150u, contiguous_prefix(plan));
  EXPECT_EQ(250u, bytes_done(plan));
  EXPECT_EQ("segments 1 400 0-100 100-150 200-300 300-300", format_segments_line(plan));
}

TEST(SegmentsLine, ReadsOnlyWhatTheHubWrites) {
  struct Case {
    const char* line;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"segments 1 400 0-100 100-150 200-300 300-300", true},
      {"segments 1 10 0-10", true},
      {"segments 1 10 0-0", true},
      {"segments 2 400 0-100", false},          // another version
      {"segments 1 0 0-0", false},              // no archive
      {"segments 1 400 5-100", false},          // not from byte 0
      {"segments 1 400 0-150 100-150", false},  // done past the next range's start
      {"segments 1 400 0-100 100-90", false},   // done before its own start
      {"segments 1 400 0-100 100-500", false},  // past the total
      {"segments 1 400 0-100 0-100", false},    // not in order
      {"segments 1 400 0-100 400-400", false},  // a range at the end
      {"segments 1 400", false},                // no range
      {"segments 1 400 0-100 ", false},         // a trailing blank
      {"segments 1 400  0-100", false},         // two blanks
      {"segments 1 0400 0-100", false},         // a leading zero
      {"segments 1 400 0-1e2", false},
      {"segments 1 99999999999999999999 0-1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto plan = parse_segments_line(c.line);
    EXPECT_EQ(c.valid, plan.has_value());
    if (plan) {
      // A line that parses must format back to the very same text, so only that one spelling of a
      // plan is accepted.
      EXPECT_EQ(c.line, format_segments_line(*plan));
    }
  }
  // The line gets ranges 0-0 through kMaxSegmentRanges-kMaxSegmentRanges, which is one range more
  // than kMaxSegmentRanges, and must be refused although it is otherwise well formed.
  std::string many = "segments 1 1000 0-0";
  for (int first = 1; first <= static_cast<int>(kMaxSegmentRanges); ++first) {
    many.push_back(' ');
    many += std::to_string(first);
    many.push_back('-');
    many += std::to_string(first);
  }
  EXPECT_FALSE(parse_segments_line(many).has_value());
}

TEST(ResumeState, StatesOfOneConnectionStayReadable) {
  const ResumeState single = parse_resume_state("\"abc\"\n4.3-stable");
  EXPECT_EQ("\"abc\"", single.validator);
  EXPECT_EQ("4.3-stable", single.version);
  EXPECT_FALSE(single.segments.has_value());
  EXPECT_FALSE(single.unreadable_segments);

  // The first range ends where the next begins, at 5, and is done to 4, so the contiguous prefix
  // is 4.
  const ResumeState segmented = parse_resume_state("\"abc\"\n4.3-stable\nsegments 1 10 0-4 5-7");
  EXPECT_EQ("4.3-stable", segmented.version);
  ASSERT_TRUE(segmented.segments.has_value());
  EXPECT_EQ(4u, contiguous_prefix(*segmented.segments));
  EXPECT_EQ("\"abc\"\n4.3-stable\nsegments 1 10 0-4 5-7", format_resume_state(segmented));

  // Uninstalling a version finds its parts by the second line alone.
  EXPECT_EQ(L"4.3-stable", resume_state_version("\"abc\"\n4.3-stable\nsegments 1 10 0-4 5-7"));
  EXPECT_EQ(L"4.3-stable", resume_state_version("\"abc\"\n4.3-stable"));

  // The done end 11 lies past the total of 10, so the segments are dropped and marked unreadable
  // rather than kept.
  const ResumeState broken = parse_resume_state("\"abc\"\n4.3-stable\nsegments 1 10 0-11");
  EXPECT_FALSE(broken.segments.has_value());
  EXPECT_TRUE(broken.unreadable_segments);
}

}  // namespace
}  // namespace kst
