// Start-up of the KestruneHub program: the time from starting the process to
// the main window's first paint, with 1,000 projects and 20 editors in its
// catalogue, against a program that only shows an empty window
// (bench_empty_window), both measured in the same run.
//
// The catalogue lives in a temporary folder: APPDATA points into it, the
// projects are real folders with a project.godot and the editors real small
// files. The releases API is an unreachable local origin, so the feed the Hub
// fetches in the background costs no name lookup.
//
// Each program sets the event that KST_FIRST_PAINT_EVENT names after its
// first paint. A round starts each program once (the order alternates from
// round to round, so drift hits both alike), waits for that event, then
// closes the program and waits until it has exited: the Hub is one per user,
// and the next start must not find the last one still running. Before each
// start the machine is left alone for a moment, so that what the last
// program's exit set going under Wine is not counted to the next. Two
// warm-up rounds are not counted. Figures are medians of the rounds, with
// their least and greatest; the machine's load (read from /proc/loadavg
// through Wine's Z: drive, when it can be) is printed before and after,
// since on a shared machine it moves the figures more than anything else.
//
//   bench_startup [KestruneHub.exe [bench_empty_window.exe]]
//
// Without arguments both programs are looked for in the build: the Hub in
// bin/, the empty window beside this program.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "catalogue/settings_store.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
#include "ui/first_paint_signal.h"

namespace {

using kst::platform::join_path;
using kst::platform::UniqueKernelHandle;
using Clock = std::chrono::steady_clock;

constexpr int kProjects = 1000;
constexpr int kEditors = 20;
constexpr int kRounds = 7;
constexpr int kWarmUpRounds = 2;
constexpr DWORD kSettleMs = 300;
constexpr DWORD kFirstPaintTimeoutMs = 60000;
constexpr DWORD kExitTimeoutMs = 5000;
// The goal: the Hub's median at most this many times the empty window's.
constexpr double kGoalRatio = 2.0;
// A ratio within this share below the goal meets it only by a hair.
constexpr double kHairShare = 0.10;

constexpr wchar_t kReleasesApi[] = L"http://127.0.0.1:9";

std::string utf8(std::wstring_view text) { return kst::platform::wide_to_utf8(text); }

std::wstring number_text(unsigned long value) { return std::to_wstring(value); }

bool write_file(const std::wstring& path, std::string_view bytes) {
  const kst::platform::UniqueFileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return false;
  }
  DWORD written = 0;
  return WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0 &&
         written == bytes.size();
}

// A folder of its own under the temporary folder, removed with everything
// in it when this goes.
class TempFolder {
 public:
  TempFolder() {
    wchar_t base[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) {
      return;
    }
    std::wstring name = L"kst-bench-startup-";
    name += number_text(GetCurrentProcessId());
    path_ = join_path(base, name);
    remove();
    if (!kst::platform::create_directories(path_)) {
      path_.clear();
    }
  }
  ~TempFolder() { remove(); }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& path() const { return path_; }

 private:
  void remove() {
    if (!path_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(kst::platform::to_path(path_), ignored);
    }
  }

  std::wstring path_;
};

std::wstring padded_number(int value) {
  wchar_t text[16] = {};
  std::swprintf(text, 16, L"%04d", value);
  return text;
}

// The projects, the editors and settings.json under root; APPDATA of this
// process (and so of the programs it starts) points into root.
bool build_catalogue(const std::wstring& root, std::wstring& error) {
  std::vector<kst::ProjectEntry> projects;
  for (int i = 1; i <= kProjects; ++i) {
    std::wstring folder_name = L"p";
    folder_name += padded_number(i);
    const std::wstring folder = join_path(join_path(root, L"projects"), folder_name);
    std::string name = "P";
    name += std::to_string(i);
    std::string text = "config_version=5\n\n[application]\n\nconfig/name=\"";
    text += name;
    text += "\"\nconfig/features=PackedStringArray(\"4.3\", \"Forward Plus\")\n";
    if (!kst::platform::create_directories(folder) ||
        !write_file(join_path(folder, L"project.godot"), text)) {
      error = L"cannot write the project ";
      error += folder;
      return false;
    }
    kst::ProjectEntry project;
    project.name = kst::platform::utf8_to_wide(name);
    project.project_root_path = folder;
    project.expected_engine_version = kst::parse_engine_version(L"4.3");
    project.available = true;
    projects.push_back(std::move(project));
  }

  std::vector<kst::EngineEntry> editors;
  for (int i = 0; i < kEditors; ++i) {
    std::wstring version = number_text(static_cast<unsigned long>(3 + i / 10));
    version += L".";
    version += number_text(static_cast<unsigned long>(i % 10));
    std::wstring folder_name = L"kestrune-";
    folder_name += version;
    const std::wstring folder = join_path(join_path(root, L"editors"), folder_name);
    const std::wstring exe = join_path(folder, L"kestrune.editor.exe");
    if (!kst::platform::create_directories(folder) || !write_file(exe, "MZ")) {
      error = L"cannot write the editor ";
      error += exe;
      return false;
    }
    kst::EngineEntry editor;
    editor.display_name = L"Kestrune ";
    editor.display_name += version;
    editor.editor_exe_path = exe;
    editor.engine_version = kst::parse_engine_version(version);
    editor.available = true;
    editors.push_back(std::move(editor));
  }

  if (!kst::platform::set_environment_variable(L"APPDATA", join_path(root, L"AppData")) ||
      !kst::platform::set_environment_variable(L"KESTRUNE_RELEASES_API", kReleasesApi)) {
    error = L"cannot set the environment of the started programs";
    return false;
  }
  return kst::SettingsStore().save_settings(projects, editors, error);
}

struct ProcessSearch {
  DWORD process_id = 0;
  std::vector<HWND> windows;
};

BOOL CALLBACK collect_top_level(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<ProcessSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->process_id && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr) {
    search->windows.push_back(window);
  }
  return TRUE;
}

// Asks the program to close its windows; ends it when it has not exited
// after a while. True when it exited on its own.
bool close_program(HANDLE process, DWORD process_id) {
  ProcessSearch search;
  search.process_id = process_id;
  EnumWindows(collect_top_level, reinterpret_cast<LPARAM>(&search));
  for (const HWND window : search.windows) {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (!search.windows.empty() && WaitForSingleObject(process, kExitTimeoutMs) == WAIT_OBJECT_0) {
    return true;
  }
  TerminateProcess(process, 1);
  WaitForSingleObject(process, kExitTimeoutMs);
  return false;
}

// Milliseconds from starting the program to its first paint; nothing (and
// the reason in error) when it did not get there.
std::optional<double> time_first_paint(const std::wstring& exe, int sequence, std::wstring& error) {
  std::wstring event_name = L"Local\\KestruneBenchFirstPaint-";
  event_name += number_text(GetCurrentProcessId());
  event_name += L"-";
  event_name += number_text(static_cast<unsigned long>(sequence));
  const UniqueKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
  if (!event || GetLastError() == ERROR_ALREADY_EXISTS) {
    error = L"cannot create the event ";
    error += event_name;
    return std::nullopt;
  }
  if (!kst::platform::set_environment_variable(kst::ui::kFirstPaintEventVariable, event_name)) {
    error = L"cannot set KST_FIRST_PAINT_EVENT";
    return std::nullopt;
  }

  std::wstring command_line = L"\"";
  command_line += exe;
  command_line += L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  const Clock::time_point start = Clock::now();
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    error = L"cannot start ";
    error += exe;
    error += L" (error ";
    error += number_text(GetLastError());
    error += L")";
    return std::nullopt;
  }
  const UniqueKernelHandle process(info.hProcess);
  const UniqueKernelHandle thread(info.hThread);
  const HANDLE waited[] = {event.get(), process.get()};
  const DWORD woken = WaitForMultipleObjects(2, waited, FALSE, kFirstPaintTimeoutMs);
  const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();

  if (woken == WAIT_OBJECT_0 + 1) {
    DWORD code = 0;
    GetExitCodeProcess(process.get(), &code);
    error = exe;
    error += L" exited before its first paint (exit code ";
    error += number_text(code);
    error += L")";
    return std::nullopt;
  }
  const bool painted = woken == WAIT_OBJECT_0;
  const bool closed = close_program(process.get(), info.dwProcessId);
  if (!painted) {
    error = exe;
    error += L" showed no first paint within ";
    error += number_text(kFirstPaintTimeoutMs / 1000);
    error += L" s";
    return std::nullopt;
  }
  if (!closed) {
    // It was ended instead; say so, the figure still stands.
    std::fprintf(stderr, "note: %s did not exit on WM_CLOSE and was ended\n", utf8(exe).c_str());
  }
  return elapsed;
}

struct Program {
  const char* label;
  std::wstring exe;
  std::vector<double> ms;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The catalogue as the Hub left it: every project and editor still there.
bool catalogue_kept(std::wstring& error) {
  std::string bytes;
  kst::LoadedSettings settings;
  if (!kst::SettingsStore().read_settings_bytes(bytes, settings)) {
    error = L"after the runs settings.json cannot be read";
    return false;
  }
  settings = kst::parse_settings_text(bytes);
  kst::mark_available(settings.projects, settings.engines);
  const auto available_projects = std::count_if(settings.projects.begin(), settings.projects.end(),
                                                [](const kst::ProjectEntry& p) { return p.available; });
  const auto available_editors = std::count_if(settings.engines.begin(), settings.engines.end(),
                                               [](const kst::EngineEntry& e) { return e.available; });
  if (available_projects == kProjects && available_editors == kEditors) {
    return true;
  }
  error = L"after the runs the catalogue holds ";
  error += number_text(static_cast<unsigned long>(available_projects));
  error += L" projects and ";
  error += number_text(static_cast<unsigned long>(available_editors));
  error += L" editors, not the ones the benchmark wrote";
  return false;
}

// The load averages of the machine (Linux's /proc/loadavg, which Wine shows
// on its Z: drive); "unknown" where there is none.
std::string machine_load() {
  const kst::platform::UniqueFileHandle file(CreateFileW(L"Z:\\proc\\loadavg", GENERIC_READ, FILE_SHARE_READ,
                                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                         nullptr));
  char text[128] = {};
  DWORD read = 0;
  if (!file || ReadFile(file.get(), text, sizeof(text) - 1, &read, nullptr) == 0 || read == 0) {
    return "unknown";
  }
  // "0.52 0.58 0.59 1/123 4567": the first three fields are the 1, 5 and 15
  // minute averages.
  std::string line(text, read);
  std::size_t end = line.find(' ');
  for (int field = 1; field < 3 && end != std::string::npos; ++field) {
    end = line.find(' ', end + 1);
  }
  line = line.substr(0, std::min(end, line.find('\n')));
  line += " (1, 5 and 15 minute averages; ";
  line += std::to_string(std::thread::hardware_concurrency());
  line += " cores)";
  return line;
}

int fail(const std::wstring& error) {
  std::fprintf(stderr, "startup benchmark: %s\n", utf8(error).c_str());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring own_folder = kst::platform::executable_folder();
  const std::wstring build_folder = kst::platform::parent_path(own_folder);
  Program minimal{"empty window", join_path(own_folder, L"bench_empty_window.exe"), {}};
  Program hub{"KestruneHub", join_path(join_path(build_folder, L"bin"), L"KestruneHub.exe"), {}};
  if (argc > 1) {
    hub.exe = argv[1];
  }
  if (argc > 2) {
    minimal.exe = argv[2];
  }
  if (argc > 3) {
    std::fprintf(stderr, "usage: bench_startup [KestruneHub.exe [bench_empty_window.exe]]\n");
    return 2;
  }
  for (const Program* program : {&hub, &minimal}) {
    if (!kst::platform::is_regular_file(program->exe)) {
      std::wstring error = L"no program at ";
      error += program->exe;
      return fail(error);
    }
  }

  const TempFolder temp;
  if (temp.path().empty()) {
    return fail(L"cannot make a temporary folder");
  }
  std::wstring error;
  if (!build_catalogue(temp.path(), error)) {
    return fail(error);
  }

  std::printf("time from process start to the first paint of the main window, under Wine\n");
  std::printf(
      "KestruneHub with %d projects and %d editors, against an empty window; %d rounds after %d warm-up "
      "rounds,\nthe two programs in turn (which starts first alternates from round to round)\n",
      kProjects, kEditors, kRounds, kWarmUpRounds);
  std::printf("machine load before: %s\n", machine_load().c_str());
  std::fflush(stdout);
  int sequence = 0;
  for (int round = 1 - kWarmUpRounds; round <= kRounds; ++round) {  // rounds up to 0 warm up
    Program* order[] = {&minimal, &hub};
    if (round % 2 != 0) {
      std::swap(order[0], order[1]);
    }
    double minimal_ms = 0;
    double hub_ms = 0;
    for (Program* program : order) {
      Sleep(kSettleMs);
      const std::optional<double> ms = time_first_paint(program->exe, ++sequence, error);
      if (!ms) {
        return fail(error);
      }
      (program == &hub ? hub_ms : minimal_ms) = *ms;
      if (round > 0) {
        program->ms.push_back(*ms);
      }
    }
    if (round <= 0) {
      std::printf("warm-up   empty window %8.1f ms   KestruneHub %8.1f ms   (not counted)\n", minimal_ms,
                  hub_ms);
    } else {
      std::printf("round %d   empty window %8.1f ms   KestruneHub %8.1f ms   ratio %5.2fx\n", round,
                  minimal_ms, hub_ms, hub_ms / minimal_ms);
    }
    std::fflush(stdout);
  }
  if (!catalogue_kept(error)) {
    return fail(error);
  }
  std::printf("machine load after: %s\n", machine_load().c_str());

  std::printf("\n%-14s %12s %10s %10s\n", "program", "median ms", "min ms", "max ms");
  for (const Program* program : {&minimal, &hub}) {
    std::printf("%-14s %12.1f %10.1f %10.1f\n", program->label, median(program->ms),
                *std::min_element(program->ms.begin(), program->ms.end()),
                *std::max_element(program->ms.begin(), program->ms.end()));
  }
  const double ratio = median(hub.ms) / median(minimal.ms);
  int rounds_over = 0;
  std::vector<double> round_ratios;
  for (std::size_t i = 0; i < hub.ms.size(); ++i) {
    round_ratios.push_back(hub.ms[i] / minimal.ms[i]);
    rounds_over += round_ratios.back() > kGoalRatio ? 1 : 0;
  }
  std::printf("ratio KestruneHub / empty window (medians): %.2fx; rounds over %.1fx: %d of %d\n", ratio,
              kGoalRatio, rounds_over, kRounds);
  std::printf("ratio within a round: median %.2fx, least %.2fx, greatest %.2fx\n", median(round_ratios),
              *std::min_element(round_ratios.begin(), round_ratios.end()),
              *std::max_element(round_ratios.begin(), round_ratios.end()));
  if (ratio > kGoalRatio) {
    std::printf("goal MISSED: KestruneHub takes %.2fx the empty window's time, more than the %.1fx allowed\n",
                ratio, kGoalRatio);
  } else if (ratio > kGoalRatio * (1.0 - kHairShare)) {
    std::printf("goal met only by a hair: %.2fx, within %.0f%% of the %.1fx allowed\n", ratio,
                kHairShare * 100, kGoalRatio);
  } else {
    std::printf("goal met: %.2fx, at most %.1fx allowed\n", ratio, kGoalRatio);
  }
  return 0;
}
