#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a segmented download splits an archive into ranges, and how the
// resume state beside a partial download records them. Pure: no file, no
// network.
namespace kst {

// One range of the archive, [first, end), whose bytes [first, done_end) are
// on disk.
struct SegmentRange {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t done_end = 0;

  bool complete() const { return done_end == end; }
};

// The ranges of an archive of total bytes, in order, back to back from 0 to
// total.
struct SegmentPlan {
  std::uint64_t total = 0;
  std::vector<SegmentRange> ranges;
};

// The most ranges a resume state may name: more is no state the Hub wrote.
constexpr std::size_t kMaxSegmentRanges = 64;

// Splits [0, total) into at most max_ranges ranges of at least minimum_size
// bytes each (one range when total is smaller), of nearly equal sizes, none
// done. Empty for a total of 0.
SegmentPlan plan_segments(std::uint64_t total, std::size_t max_ranges, std::uint64_t minimum_size);

// The bytes on disk from the first byte on without a gap.
std::uint64_t contiguous_prefix(const SegmentPlan& plan);

// The bytes on disk in all ranges.
std::uint64_t bytes_done(const SegmentPlan& plan);

// The resume state's line for a plan: "segments 1 <total>" and one
// "<first>-<done_end>" per range, separated by single blanks. A range ends
// where the next begins (the last at total).
std::string format_segments_line(const SegmentPlan& plan);

// Reads such a line; nothing unless it is exactly of that form: version 1,
// a total above 0, 1 to kMaxSegmentRanges ranges, the first at 0, each
// beginning after the one before and done no further than where the next
// begins.
std::optional<SegmentPlan> parse_segments_line(std::string_view line);

// What the file beside a partial download says: the validator that names
// its bytes (first line), the release's version (second line) and, for a
// segmented download, its ranges (third line). A state of two lines (or one)
// is a part written from the first byte on, continued at its end.
struct ResumeState {
  std::string validator;
  std::string version;
  // Set when a third line is there and reads as a segments line.
  std::optional<SegmentPlan> segments;
  // A third line was there but is not a segments line.
  bool unreadable_segments = false;
};

ResumeState parse_resume_state(std::string_view bytes);

std::string format_resume_state(const ResumeState& state);

}  // namespace kst
