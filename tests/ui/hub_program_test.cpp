// The KestruneHub program itself: first start, a second start, closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
// After windows.h: the module list of another process.
#include <tlhelp32.h>

#include "support/com_objects.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "ui/main_window_toolbar.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

using platform::UniqueKernelHandle;

// <build>/bin/KestruneHub.exe, beside the fixtures' folder.
std::wstring built_hub_path() {
  const std::wstring fixtures = platform::parent_path(fixture_program_path(L"kestrune.editor"));
  return platform::join_path(platform::join_path(platform::parent_path(fixtures), L"bin"),
                             L"KestruneHub.exe");
}

// A started program; one still running when the test ends is stopped, so a
// failing test leaves no Hub behind.
struct StartedProcess {
  StartedProcess() = default;
  StartedProcess(StartedProcess&&) = default;
  StartedProcess& operator=(StartedProcess&&) = default;
  ~StartedProcess() {
    if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), 5000);
    }
  }

  UniqueKernelHandle process;
  UniqueKernelHandle thread;
  DWORD id = 0;
};

StartedProcess start_process(const std::wstring& exe, bool suspended, const std::wstring& argument = {}) {
  std::wstring command_line = L"\"" + exe + L"\"";
  if (!argument.empty()) {
    command_line += L" \"" + argument + L"\"";
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  StartedProcess started;
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, suspended ? CREATE_SUSPENDED : 0,
                     nullptr, nullptr, &startup, &info)) {
    started.process.reset(info.hProcess);
    started.thread.reset(info.hThread);
    started.id = info.dwProcessId;
  }
  return started;
}

// Waits for the process while handling this thread's messages (the window
// event hook below is delivered through them). Its exit code, or -1.
long wait_for_exit(const StartedProcess& started, int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  const HANDLE process = started.process.get();
  while (std::chrono::steady_clock::now() < end) {
    if (MsgWaitForMultipleObjects(1, &process, FALSE, 50, QS_ALLINPUT) == WAIT_OBJECT_0) {
      pump_messages(100);  // events raised just before the exit
      DWORD code = 0;
      GetExitCodeProcess(process, &code);
      return static_cast<long>(code);
    }
    pump_messages(0);
  }
  return -1;
}

HWND main_window_of(DWORD process_id) {
  HWND window = nullptr;
  while ((window = FindWindowExW(nullptr, window, L"KestruneHubMainWindow", nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == process_id) {
      return window;
    }
  }
  return nullptr;
}

// A copy of the built Hub in a folder of its own under temp; empty when it
// could not be copied.
std::wstring place_hub(const TempDir& temp) {
  const std::wstring hub = platform::join_path(temp / L"Hub", L"KestruneHub.exe");
  make_directories(temp / L"Hub");
  std::error_code copy_error;
  std::filesystem::copy_file(platform::to_path(built_hub_path()), platform::to_path(hub), copy_error);
  return copy_error ? std::wstring() : hub;
}

// The started Hub's main window once it shows (up to 15 s); null otherwise.
HWND wait_for_main_window(const StartedProcess& started) {
  HWND window = nullptr;
  for (int tries = 0; tries < 300 && window == nullptr; ++tries) {
    pump_messages(50);
    window = main_window_of(started.id);
  }
  return window;
}

// The names of the modules loaded in a process, in lower case; empty when
// they cannot be listed.
std::vector<std::wstring> loaded_modules(DWORD process_id) {
  std::vector<std::wstring> names;
  const UniqueKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id));
  if (!snapshot) {
    return names;
  }
  MODULEENTRY32W module = {};
  module.dwSize = sizeof(module);
  for (BOOL found = Module32FirstW(snapshot.get(), &module); found != FALSE;
       found = Module32NextW(snapshot.get(), &module)) {
    names.push_back(platform::lowercase_text(module.szModule));
  }
  return names;
}

bool holds(const std::vector<std::wstring>& modules, const std::wstring& name) {
  return std::find(modules.begin(), modules.end(), name) != modules.end();
}

// Counts the windows a process creates, through an out-of-context window
// event hook set before the process runs (it is started suspended).
std::map<HWINEVENTHOOK, int> g_windows_created;

void CALLBACK on_window_created(HWINEVENTHOOK hook, DWORD, HWND, LONG object, LONG, DWORD, DWORD) {
  if (object == OBJID_WINDOW) {
    ++g_windows_created[hook];
  }
}

class WindowCreationCounter {
 public:
  explicit WindowCreationCounter(DWORD process_id)
      : hook_(SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, on_window_created,
                              process_id, 0, WINEVENT_OUTOFCONTEXT)) {}
  ~WindowCreationCounter() {
    if (hook_ != nullptr) {
      UnhookWinEvent(hook_);
    }
  }
  WindowCreationCounter(const WindowCreationCounter&) = delete;
  WindowCreationCounter& operator=(const WindowCreationCounter&) = delete;

  bool active() const { return hook_ != nullptr; }
  int count() const { return g_windows_created[hook_]; }

 private:
  HWINEVENTHOOK hook_;
};

TEST(HubProgramTest, ASecondStartOnlyBringsTheFirstHubForward) {
  TempDir temp;
  const ScopedEnvironmentVariable appdata(L"APPDATA", temp / L"AppData");
  // The Hub in a folder of its own, with the editor staged beside it.
  const std::wstring hub = place_hub(temp);
  ASSERT_FALSE(hub.empty()) << platform::wide_to_utf8(built_hub_path());
  ASSERT_FALSE(stage_editor_copy(temp / L"Hub").empty());
  const std::wstring settings = temp / L"AppData/Kestrune/Hub/settings.json";

  const StartedProcess first = start_process(hub, true);
  ASSERT_TRUE(first.process);
  const WindowCreationCounter first_windows(first.id);
  ASSERT_TRUE(first_windows.active());
  ResumeThread(first.thread.get());
  const HWND hub_window = wait_for_main_window(first);
  ASSERT_NE(nullptr, hub_window);
  pump_messages(300);
  EXPECT_GT(first_windows.count(), 0) << "the event hook sees the Hub's windows";

  // The first start registers the editor beside it and saves the catalogue
  // (after its window shows: on a busy machine that takes a moment).
  EXPECT_TRUE(pump_until(
      [&] { return read_file(settings).find("Bundled Kestrune Editor") != std::string::npos; }, 20000));
  const std::string saved = read_file(settings);
  EXPECT_NE(std::string::npos, saved.find("Bundled Kestrune Editor")) << saved;

  // Minimise the Hub and put another window in front.
  ShowWindow(hub_window, SW_MINIMIZE);
  pump_messages(200);
  ASSERT_TRUE(IsIconic(hub_window));
  const HWND other = CreateWindowExW(0, L"STATIC", L"Another program", WS_OVERLAPPED | WS_VISIBLE, 40, 40,
                                     200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(other);
  pump_messages(200);
  ASSERT_NE(hub_window, GetForegroundWindow());

  std::error_code time_error;
  const auto saved_time = std::filesystem::last_write_time(platform::to_path(settings), time_error);

  const StartedProcess second = start_process(hub, true);
  ASSERT_TRUE(second.process);
  const WindowCreationCounter second_windows(second.id);
  ASSERT_TRUE(second_windows.active());
  ResumeThread(second.thread.get());
  EXPECT_EQ(0, wait_for_exit(second, 20000));
  pump_messages(300);

  EXPECT_EQ(0, second_windows.count()) << "the second start created a window";
  EXPECT_FALSE(IsIconic(hub_window));
  EXPECT_EQ(hub_window, GetForegroundWindow());
  EXPECT_EQ(saved, read_file(settings));
  EXPECT_EQ(saved_time, std::filesystem::last_write_time(platform::to_path(settings), time_error));
  DestroyWindow(other);

  // Closing the window ends the process with 0.
  PostMessageW(hub_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, wait_for_exit(first, 20000));
  EXPECT_FALSE(IsWindow(hub_window));
}

TEST(HubProgramTest, ASecondStartWithAPathHandsItToTheRunningHub) {
  TempDir temp;
  const ScopedEnvironmentVariable appdata(L"APPDATA", temp / L"AppData");
  const std::wstring hub = place_hub(temp);
  ASSERT_FALSE(hub.empty());
  const std::wstring project = temp / L"Games/Space Cat";
  write_project(project, "Space Cat", "4.3");
  const std::wstring settings = temp / L"AppData/Kestrune/Hub/settings.json";

  const StartedProcess first = start_process(hub, false);
  ASSERT_TRUE(first.process);
  const HWND hub_window = wait_for_main_window(first);
  ASSERT_NE(nullptr, hub_window);

  // The project's folder: the running Hub registers it; the second start
  // ends with 0 without a window of its own.
  const StartedProcess second = start_process(hub, false, project);
  EXPECT_EQ(0, wait_for_exit(second, 20000));
  const auto registered = [&settings] { return read_file(settings).find("Space Cat") != std::string::npos; };
  EXPECT_TRUE(pump_until(registered, 10000)) << read_file(settings);

  // Its project.godot, again: selected, not registered twice, no box.
  const StartedProcess third = start_process(hub, false, platform::join_path(project, L"project.godot"));
  EXPECT_EQ(0, wait_for_exit(third, 20000));
  pump_messages(500);
  const std::string saved = read_file(settings);
  const std::string entry = "\"name\":\"Space Cat\"";
  ASSERT_NE(std::string::npos, saved.find(entry)) << saved;
  EXPECT_EQ(saved.find(entry), saved.rfind(entry)) << saved;
  EXPECT_EQ(nullptr, FindWindowW(L"#32770", L"Kestrune Hub"));

  PostMessageW(hub_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, wait_for_exit(first, 20000));
}

// The window shows without the libraries it needs only later (file pickers,
// dropped files, screen readers, the logo's GDI+); a screen reader that asks
// the real program gets its answer all the same, the library then loaded.
TEST(HubProgramTest, TheWindowShowsBeforeTheLibrariesOfLaterWorkAreLoaded) {
  TempDir temp;
  const ScopedEnvironmentVariable appdata(L"APPDATA", temp / L"AppData");
  const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API", L"http://127.0.0.1:9");
  const std::wstring hub = place_hub(temp);
  ASSERT_FALSE(hub.empty());

  const StartedProcess started = start_process(hub, false);
  ASSERT_TRUE(started.process);
  const HWND hub_window = wait_for_main_window(started);
  ASSERT_NE(nullptr, hub_window);
  pump_messages(300);

  const std::vector<std::wstring> at_start = loaded_modules(started.id);
  ASSERT_TRUE(holds(at_start, L"user32.dll")) << "the Hub's modules cannot be listed";
  EXPECT_TRUE(holds(at_start, L"comctl32.dll"));
  for (const wchar_t* later : {L"comdlg32.dll", L"gdiplus.dll", L"oleacc.dll"}) {
    EXPECT_FALSE(holds(at_start, later)) << platform::wide_to_utf8(later) << " is loaded before it is needed";
  }

  {
    const ComApartment apartment;
    ComPointer<IAccessible> open;
    ASSERT_EQ(S_OK, AccessibleObjectFromWindow(GetDlgItem(hub_window, ui::kOpenId),
                                               static_cast<DWORD>(OBJID_CLIENT), kAccessibleId, open.out()));
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, open.get()->get_accName(self, &name));
    EXPECT_EQ(L"Open", std::wstring(name != nullptr ? name : L""));
    SysFreeString(name);
  }
  EXPECT_TRUE(holds(loaded_modules(started.id), L"oleacc.dll"));

  PostMessageW(hub_window, WM_CLOSE, 0, 0);
  EXPECT_EQ(0, wait_for_exit(started, 20000));
}

}  // namespace
}  // namespace kst::testing
