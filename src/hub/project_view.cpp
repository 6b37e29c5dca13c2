/*
 * Filters and orders the catalogue's projects for the list and writes the text each project card
 * shows. project_view case-folds each name and folder once, keeps the indices whose name or folder
 * contains the folded search text, then stable-sorts those indices by the column in
 * ProjectViewOptions. click_project_column and default_project_view only set the options that
 * project_view later reads. last_opened_text reads the catalogue's strict UTC timestamp and counts
 * whole local days between it and now. project_badge checks the project's expected version against
 * the available editors.
 */
#include "hub/project_view.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>

#include "platform/text.h"

namespace kst {
namespace {

// Names in the order a person reads them: a run of digits compares as the
// number it writes ("Level 9" before "Level 10"), the rest character by
// character.
bool natural_less(const std::wstring& a, const std::wstring& b) {
  const auto is_digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
  std::size_t i = 0;
  std::size_t j = 0;
  // Each string has its own index because a digit run in one name can be longer than the matching
  // run in the other.
  while (i < a.size() && j < b.size()) {
    if (is_digit(a[i]) && is_digit(b[j])) {
      const std::size_t a_start = i;
      const std::size_t b_start = j;
      while (i < a.size() && is_digit(a[i])) {
        ++i;
      }
      while (j < b.size() && is_digit(b[j])) {
        ++j;
      }
      std::wstring_view x = std::wstring_view(a).substr(a_start, i - a_start);
      std::wstring_view y = std::wstring_view(b).substr(b_start, j - b_start);
      // Leading zeros are dropped so "007" and "7" compare as the same number. An all-zero run
      // makes find_first_not_of return npos, which min clamps to the length, so the run becomes
      // empty and stands for zero.
      x.remove_prefix(std::min(x.find_first_not_of(L'0'), x.size()));
      y.remove_prefix(std::min(y.find_first_not_of(L'0'), y.size()));
      // Once the zeros are gone, a shorter run is a smaller number, so no conversion is needed and
      // runs too long for any integer still compare: "9" against "10" gives 1 < 2.
      if (x.size() != y.size()) {
        return x.size() < y.size();
      }
      // Runs of equal length compare digit by digit as text. Equal numbers such as "07" and "7" go
      // on with the characters after them.
      if (x != y) {
        return x < y;
      }
      continue;
    }
    if (a[i] != b[j]) {
      return a[i] < b[j];
    }
    ++i;
    ++j;
  }
  // The side with fewer characters left sorts first, so a name that is a prefix of another comes
  // before it. Equal leftovers (both zero) give false, which makes the two names equal.
  return a.size() - i < b.size() - j;
}

// Versions that were not parsed sort before every parsed one.
bool version_less(const EngineVersion& a, const EngineVersion& b) {
  // valid comes first in the tuple, so false sorts before true. The text breaks ties between
  // versions whose numbers are the same.
  return std::tie(a.valid, a.major, a.minor, a.patch, a.text) <
         std::tie(b.valid, b.major, b.minor, b.patch, b.text);
}

}  // namespace

std::wstring fold_case(std::wstring_view text) { return platform::lowercase_text(text); }

std::vector<std::size_t> project_view(const std::vector<ProjectEntry>& projects,
                                      const ProjectViewOptions& options) {
  // An empty needle shows every project in catalogue order.
  const std::wstring needle = fold_case(options.search);
  // Each text folded once, not once per comparison.
  std::vector<std::wstring> folded_names(projects.size());
  std::vector<std::wstring> folded_paths(projects.size());
  std::vector<std::size_t> shown;
  shown.reserve(projects.size());
  for (std::size_t i = 0; i < projects.size(); ++i) {
    folded_names[i] = fold_case(projects[i].name);
    folded_paths[i] = fold_case(projects[i].project_root_path);
    if (needle.empty() || folded_names[i].find(needle) != std::wstring::npos ||
        folded_paths[i].find(needle) != std::wstring::npos) {
      shown.push_back(i);
    }
  }
  // With no sort column, the filtered indices stay in catalogue order.
  if (options.sort_by == ProjectColumn::none) {
    return shown;
  }
  // This key is used only for the path column and for the natural-order fallback (name). The
  // version and last-opened columns have their own comparisons below.
  const auto key = [&](std::size_t i) -> const std::wstring& {
    return options.sort_by == ProjectColumn::path ? folded_paths[i] : folded_names[i];
  };
  const auto ascending = [&](std::size_t a, std::size_t b) {
    if (options.sort_by == ProjectColumn::version) {
      return version_less(projects[a].expected_engine_version, projects[b].expected_engine_version);
    }
    if (options.sort_by == ProjectColumn::last_opened) {
      // UTC timestamps sort as text; a project never opened has none and
      // sorts as the oldest.
      return projects[a].last_opened < projects[b].last_opened;
    }
    return natural_less(key(a), key(b));
  };
  // Descending swaps the arguments instead of negating the result. This keeps a strict weak
  // ordering, so equal keys keep catalogue order in both directions.
  std::stable_sort(shown.begin(), shown.end(), [&](std::size_t a, std::size_t b) {
    return options.descending ? ascending(b, a) : ascending(a, b);
  });
  return shown;
}

void click_project_column(ProjectViewOptions& options, ProjectColumn column) {
  if (options.sort_by == column) {
    options.descending = !options.descending;
    return;
  }
  options.sort_by = column;
  // The most recent first is what a list by time is for.
  options.descending = column == ProjectColumn::last_opened;
}

ProjectViewOptions default_project_view(std::size_t project_count) {
  ProjectViewOptions options;
  // Example: 6 projects stay in the order they were added; 7 sort by last opened, newest first.
  if (project_count > kRecentFirstAbove) {
    options.sort_by = ProjectColumn::last_opened;
    options.descending = true;
  }
  return options;
}

namespace {

// The moment a timestamp as utc_timestamp writes it names; nothing for any
// other text (a file edited by hand).
std::optional<std::chrono::sys_seconds> timestamp_moment(const std::wstring& text) {
  // "YYYY-MM-DDTHH:MM:SSZ": the digits' places, and the separators between.
  static constexpr std::size_t kStarts[] = {0, 5, 8, 11, 14, 17};
  static constexpr std::size_t kLengths[] = {4, 2, 2, 2, 2, 2};
  // Exactly 20 characters, with every separator in place, before any digit is read.
  if (text.size() != 20 || text[4] != L'-' || text[7] != L'-' || text[10] != L'T' || text[13] != L':' ||
      text[16] != L':' || text[19] != L'Z') {
    return std::nullopt;
  }
  int fields[6] = {};
  for (std::size_t f = 0; f < 6; ++f) {
    for (std::size_t i = kStarts[f]; i < kStarts[f] + kLengths[f]; ++i) {
      if (text[i] < L'0' || text[i] > L'9') {
        return std::nullopt;
      }
      // Each field is built digit by digit: "2026" gives 2, 20, 202, 2026.
      fields[f] = fields[f] * 10 + (text[i] - L'0');
    }
  }
  const std::chrono::year_month_day date{std::chrono::year{fields[0]},
                                         std::chrono::month{static_cast<unsigned>(fields[1])},
                                         std::chrono::day{static_cast<unsigned>(fields[2])}};
  // date.ok() rejects dates such as 02-30 and month 00. A seconds value of 60 is rejected too.
  if (!date.ok() || fields[3] > 23 || fields[4] > 59 || fields[5] > 59) {
    return std::nullopt;
  }
  return std::chrono::sys_days{date} + std::chrono::hours{fields[3]} + std::chrono::minutes{fields[4]} +
         std::chrono::seconds{fields[5]};
}

}  // namespace

std::wstring last_opened_text(const std::wstring& last_opened, std::chrono::system_clock::time_point now,
                              std::chrono::minutes utc_offset) {
  using namespace std::chrono;
  const std::optional<sys_seconds> moment = timestamp_moment(last_opened);
  if (!moment) {
    return {};
  }
  // The offset is added before flooring, so days change at local midnight. Example: 23:30Z with a
  // +60 minute offset falls on the next local day.
  const sys_days day = floor<days>(*moment + utc_offset);
  // This counts calendar days, not 24-hour spans: opened at 23:50, now 00:10 the next day gives 1.
  const auto days_ago = (floor<days>(now + utc_offset) - day).count();
  if (days_ago <= 0) {
    return L"Opened today";  // today, or a clock that was ahead then
  }
  if (days_ago == 1) {
    return L"Opened yesterday";
  }
  // From 2 to 29 days the count is shown; at 30 or more the card shows the local date.
  if (days_ago < 30) {
    return L"Opened " + std::to_wstring(days_ago) + L" days ago";
  }
  const year_month_day date(day);
  wchar_t text[16] = {};
  // The 16-character buffer holds "YYYY-MM-DD" (10 characters) plus the terminator.
  std::swprintf(text, 16, L"%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return std::wstring(L"Opened on ") + text;
}

std::wstring project_badge(const ProjectEntry& project, const std::vector<EngineEntry>& engines) {
  const EngineVersion& expected = project.expected_engine_version;
  // Only available editors count, so an editor whose folder is gone does not make a project READY.
  const bool fits = std::any_of(engines.begin(), engines.end(), [&](const EngineEntry& engine) {
    return engine.available && engine_versions_compatible(engine.engine_version, expected);
  });
  // A project whose version could not be read is shown READY, since there is nothing to check
  // against.
  if (!expected.valid || fits) {
    return L"READY";
  }
  return L"NEEDS " + std::to_wstring(expected.major) + L"." + std::to_wstring(expected.minor);
}

}  // namespace kst
