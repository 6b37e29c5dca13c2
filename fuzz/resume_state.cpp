// The resume state's reader on any bytes. A segments line it accepts names
// ranges back to back from 0 to the total, each done within itself, and is
// written again and read back the same: a state the Hub continues from never
// sends a range outside the archive.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "install/segment_plan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const kst::ResumeState state = kst::parse_resume_state(bytes);
  FUZZ_CHECK(!(state.segments && state.unreadable_segments));
  if (!state.segments) {
    return 0;
  }
  const kst::SegmentPlan& plan = *state.segments;
  FUZZ_CHECK(plan.total > 0);
  FUZZ_CHECK(!plan.ranges.empty() && plan.ranges.size() <= kst::kMaxSegmentRanges);
  std::uint64_t next = 0;
  for (const kst::SegmentRange& range : plan.ranges) {
    FUZZ_CHECK(range.first == next);
    FUZZ_CHECK(range.first < range.end && range.end <= plan.total);
    FUZZ_CHECK(range.first <= range.done_end && range.done_end <= range.end);
    next = range.end;
  }
  FUZZ_CHECK(next == plan.total);
  FUZZ_CHECK(kst::contiguous_prefix(plan) <= kst::bytes_done(plan));
  FUZZ_CHECK(kst::bytes_done(plan) <= plan.total);
  const std::string line = kst::format_segments_line(plan);
  const auto again = kst::parse_segments_line(line);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(kst::format_segments_line(*again) == line);
  const kst::ResumeState reread = kst::parse_resume_state(kst::format_resume_state(state));
  FUZZ_CHECK(reread.segments.has_value() && kst::format_segments_line(*reread.segments) == line);
  return 0;
}
