// The Hub's Windows GUI entry: one Hub per user, the main window, the message
// loop. Built into the KestruneHub program only.
#include <optional>
#include <string>

#include "hub/install_request.h"
#include "hub/single_instance_guard.h"
#include "hub/taken_path.h"
#include "platform/win32/windows_api.h"
#include "ui/dpi_scale.h"
#include "ui/hub_app.h"
#include "ui/startup_trace.h"

namespace {

// Brings the running Hub's main window to the front, restored when minimised.
void activate_existing_instance() {
  const HWND window = FindWindowW(kst::kMainWindowClassName, nullptr);
  if (window == nullptr) {
    return;
  }
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

// What this start asks ("KestruneHub.exe C:\Games\Foo", or "--open" and a
// project file from the shell), its path made absolute against this
// process's current folder; none without a path.
std::optional<kst::StartRequest> request_given() {
  wchar_t folder[32768] = {};
  const DWORD length = GetCurrentDirectoryW(32768, folder);
  return kst::start_request(GetCommandLineW(), length > 0 && length < 32768 ? folder : L"");
}

// Hands the request to the running Hub, whose window may still be coming up.
void hand_over(const kst::StartRequest& request) {
  const std::wstring& path = request.path;
  HWND window = nullptr;
  for (int tries = 0; tries < 50 && window == nullptr; ++tries) {
    window = FindWindowW(kst::kMainWindowClassName, nullptr);
    if (window == nullptr) {
      Sleep(100);
    }
  }
  if (window == nullptr) {
    return;
  }
  COPYDATASTRUCT copy = {};
  copy.dwData = request.open ? kst::kHandOverOpenTag : kst::kHandOverPathTag;
  copy.cbData = static_cast<DWORD>(path.size() * sizeof(wchar_t));
  copy.lpData = const_cast<wchar_t*>(path.data());
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, 5000,
                      &answer);
}

int run_message_loop(kst::ui::HubApp& app) {
  MSG message = {};
  for (;;) {
    const BOOL result = GetMessageW(&message, nullptr, 0, 0);
    if (result == 0) {
      return static_cast<int>(message.wParam);
    }
    if (result < 0) {
      // GetMessage itself failed: there is no quit code to return.
      return 1;
    }
    if (app.handle_keyboard(message)) {
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

int run_hub(HINSTANCE instance, int show_command) {
  kst::ui::trace_startup_step("program entry (libraries loaded)");
  kst::ui::declare_dpi_awareness();
  const kst::SingleInstanceGuard guard;
  kst::ui::trace_startup_step("one Hub per user checked");
  // The guard is consulted before the Hub state is built, so a second start
  // never rewrites the settings file that the running Hub owns.
  const std::optional<kst::StartRequest> request = request_given();
  if (!guard.is_primary()) {
    if (request) {
      hand_over(*request);
    }
    activate_existing_instance();
    return 0;
  }
  kst::ui::HubApp app(instance);
  kst::ui::trace_startup_step("settings.json read");
  if (!app.create_main_window(show_command)) {
    return 1;
  }
  // What installs of a Hub that was killed left behind goes now, once the
  // window is up; only the primary Hub sweeps, so no running install is hit.
  kst::clean_up_abandoned_installs();
  kst::ui::trace_startup_step("abandoned installs looked for");
  kst::ui::write_startup_trace();
  if (!app.state.feed.problem.empty()) {
    app.show_message(app.state.feed.problem, MB_ICONWARNING | MB_OK);
  }
  if (request && request->open) {
    app.open_project_file(request->path);
  } else if (request) {
    app.take_path(request->path, true);
  }
  return run_message_loop(app);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE /*previous*/, PWSTR /*command_line*/, int show_command) {
  // The process's own edge: what the window procedures did not turn into a
  // value (an error while building the Hub's state) ends the run with 1.
  try {
    return run_hub(instance, show_command);
  } catch (...) {
    return 1;
  }
}
