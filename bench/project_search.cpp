// The project list's search and sort on a catalogue of 1,000 projects: the
// work behind one keystroke in the search box and one click on a column
// header. Goal: a keystroke well under one frame (16 ms), so that typing
// stays instant; the list box refill that follows in the window is not
// counted here.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_report.h"
#include "catalogue/engine_version.h"
#include "hub/project_view.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kProjects = 1000;
constexpr int kRounds = 9;

std::vector<kst::ProjectEntry> make_projects() {
  const wchar_t* words[] = {L"Space", L"Moon", L"Crystal", L"Über", L"Жар", L"Garden", L"Rocket", L"Cave"};
  std::vector<kst::ProjectEntry> projects;
  for (int i = 0; i < kProjects; ++i) {
    kst::ProjectEntry project;
    project.name = std::wstring(words[i % 8]) + L" " + words[(i / 8) % 8] + L" " + std::to_wstring(i);
    project.project_root_path = L"C:\\Users\\ana\\Documents\\Kestrune Projects\\Team " +
                                std::to_wstring(i % 17) + L"\\" + project.name;
    project.expected_engine_version = kst::parse_engine_version(L"4." + std::to_wstring(i % 5));
    project.available = true;
    projects.push_back(std::move(project));
  }
  return projects;
}

using kst::bench::median;

// Seconds for one call, median of the rounds.
template <typename Call>
double time_call(Call call) {
  std::vector<double> seconds;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    call();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return median(seconds);
}

}  // namespace

int main() {
  const std::vector<kst::ProjectEntry> projects = make_projects();
  std::size_t shown = 0;
  std::printf("%d projects, medians of %d runs\n", kProjects, kRounds);
  kst::bench::print_load_average("before");
  // Typing "crystal garden" one letter at a time, each a fresh search.
  const std::wstring typed = L"crystal garden";
  double worst = 0;
  for (std::size_t length = 1; length <= typed.size(); ++length) {
    const kst::ProjectViewOptions options{typed.substr(0, length), kst::ProjectColumn::none, false};
    const double seconds = time_call([&] { shown = kst::project_view(projects, options).size(); });
    worst = std::max(worst, seconds);
  }
  std::printf("keystroke (search)          worst %7.3f ms   (%zu shown at the end)\n", worst * 1e3, shown);
  for (const auto& [label, column] : {std::pair{"sort by name", kst::ProjectColumn::name},
                                      std::pair{"sort by version", kst::ProjectColumn::version},
                                      std::pair{"sort by path", kst::ProjectColumn::path}}) {
    const kst::ProjectViewOptions options{L"", column, false};
    const double seconds = time_call([&] { shown = kst::project_view(projects, options).size(); });
    std::printf("%-27s median %7.3f ms\n", label, seconds * 1e3);
  }
  kst::bench::print_goal_at_most("the slowest keystroke:", worst * 1e3, 16.0, " ms");
  kst::bench::print_load_average("after");
  return 0;
}
