/*
 * Splits an archive's byte count into back-to-back ranges and converts such a plan to and from the
 * one-line text kept in a resume state. plan_segments builds ranges with nothing done yet, while
 * contiguous_prefix and bytes_done measure how far a plan has got. Only each range's first byte
 * and done_end are written, so parse_segments_line rebuilds each range's end from where the next
 * one begins and from the total. parse_resume_state and format_resume_state add the validator and
 * version lines in front, and the segments line is optional.
 */
#include "install/segment_plan.h"

#include <algorithm>

namespace kst {

namespace {

// The decimal number at the start of text, taken off it. False without a
// digit, with a leading zero before other digits, or past 2^64.
bool take_count(std::string_view& text, std::uint64_t& value) {
  value = 0;
  std::size_t used = 0;
  while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
    const auto digit = static_cast<std::uint64_t>(text[used] - '0');
    // Tests before multiplying, so value * 10 + digit can never wrap: a 21-digit number fails here
    // instead of coming back smaller.
    if (value > (UINT64_MAX - digit) / 10) {
      return false;
    }
    value = value * 10 + digit;
    ++used;
  }
  // One way to write each number, so that a state reads back as written.
  if (used == 0 || (used > 1 && text[0] == '0')) {
    return false;
  }
  text.remove_prefix(used);
  return true;
}

bool take(std::string_view& text, std::string_view word) {
  if (text.substr(0, word.size()) != word) {
    return false;
  }
  text.remove_prefix(word.size());
  return true;
}

// Returns the text from 'from' up to the next '\n'. After the last line 'from' moves past
// bytes.size(), so a further call returns nothing: for "a\nb", the calls give "a" (from 2), then
// "b" (from 4, past the size of 3).
std::string_view line_at(std::string_view bytes, std::size_t& from) {
  if (from > bytes.size()) {
    return {};
  }
  const std::size_t end = bytes.find('\n', from);
  const std::string_view line =
      bytes.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
  from = end == std::string_view::npos ? bytes.size() + 1 : end + 1;
  return line;
}

}  // namespace

SegmentPlan plan_segments(std::uint64_t total, std::size_t max_ranges, std::uint64_t minimum_size) {
  SegmentPlan plan;
  plan.total = total;
  if (total == 0) {
    return plan;
  }
  // Example: total 10, max_ranges 4, minimum_size 3 gives 10 / 3 = 3 ranges, each of size 3 with
  // remainder 1, so the ranges are [0,4), [4,7) and [7,10).
  std::uint64_t count = minimum_size == 0 ? total : total / minimum_size;
  // A max_ranges of 0 counts as 1, and a total below minimum_size still gets one range.
  count = std::min<std::uint64_t>(count, std::max<std::size_t>(max_ranges, 1));
  count = std::min<std::uint64_t>(std::max<std::uint64_t>(count, 1), kMaxSegmentRanges);
  // The remainder goes one byte each to the first ranges.
  const std::uint64_t size = total / count;
  const std::uint64_t remainder = total % count;
  std::uint64_t first = 0;
  for (std::uint64_t index = 0; index < count; ++index) {
    const std::uint64_t end = first + size + (index < remainder ? 1 : 0);
    plan.ranges.push_back(SegmentRange{first, end, first});
    first = end;
  }
  return plan;
}

std::uint64_t contiguous_prefix(const SegmentPlan& plan) {
  std::uint64_t prefix = 0;
  for (const SegmentRange& range : plan.ranges) {
    // Stops at the first incomplete range and keeps its done_end. With [0,4) done to 4 and [4,7)
    // done to 5, the result is 5, whatever the later ranges hold.
    prefix = range.done_end;
    if (!range.complete()) {
      break;
    }
  }
  return prefix;
}

std::uint64_t bytes_done(const SegmentPlan& plan) {
  std::uint64_t done = 0;
  for (const SegmentRange& range : plan.ranges) {
    done += range.done_end - range.first;
  }
  return done;
}

std::string format_segments_line(const SegmentPlan& plan) {
  std::string line = "segments 1 " + std::to_string(plan.total);
  for (const SegmentRange& range : plan.ranges) {
    line += ' ';
    line += std::to_string(range.first);
    line += '-';
    line += std::to_string(range.done_end);
  }
  return line;
}

std::optional<SegmentPlan> parse_segments_line(std::string_view line) {
  SegmentPlan plan;
  // A total of 0 is refused, so no plan read back has nothing to download.
  if (!take(line, "segments 1 ") || !take_count(line, plan.total) || plan.total == 0) {
    return std::nullopt;
  }
  while (!line.empty()) {
    SegmentRange range;
    if (plan.ranges.size() == kMaxSegmentRanges || !take(line, " ") || !take_count(line, range.first) ||
        !take(line, "-") || !take_count(line, range.done_end)) {
      return std::nullopt;
    }
    // The first range must start at 0 and each later one must start strictly after the one before.
    if (plan.ranges.empty() ? range.first != 0 : range.first <= plan.ranges.back().first) {
      return std::nullopt;
    }
    if (!plan.ranges.empty()) {
      // The range before ends where this one begins, and is done no further.
      plan.ranges.back().end = range.first;
      if (plan.ranges.back().done_end > range.first) {
        return std::nullopt;
      }
    }
    // A range's end is set to total for now; when another range follows, the loop overwrites it
    // with that range's first byte.
    if (range.first >= plan.total || range.done_end < range.first || range.done_end > plan.total) {
      return std::nullopt;
    }
    range.end = plan.total;
    plan.ranges.push_back(range);
  }
  // "segments 1 10" with no ranges is refused.
  if (plan.ranges.empty()) {
    return std::nullopt;
  }
  return plan;
}

ResumeState parse_resume_state(std::string_view bytes) {
  ResumeState state;
  std::size_t from = 0;
  state.validator = std::string(line_at(bytes, from));
  state.version = std::string(line_at(bytes, from));
  // A third line exists only when the second line ended in '\n'. A state that ends in "\n" after
  // the version therefore has an empty third line, which fails to parse and sets
  // unreadable_segments.
  if (from <= bytes.size()) {
    const std::string_view third = line_at(bytes, from);
    state.segments = parse_segments_line(third);
    state.unreadable_segments = !state.segments.has_value();
  }
  return state;
}

std::string format_resume_state(const ResumeState& state) {
  // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) about
  // "\n" + a temporary string.
  std::string bytes = state.validator;
  bytes.push_back('\n');
  bytes += state.version;
  // Without segments the state is two lines, which is the form of a part written from its first
  // byte on.
  if (state.segments) {
    bytes.push_back('\n');
    bytes += format_segments_line(*state.segments);
  }
  return bytes;
}

}  // namespace kst
