// The install dialog, driven for real: the feed and the archives come from the
// fixture server, the archiver stand-in lies beside this program as 7z.exe,
// and the folder picker and the message boxes answer from a script. The
// captures of the progress strip stay in the test's build folder under
// screenshots\.
#include "ui/release_dialog.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/settings_store.h"
#include "feed/feed_signature.h"
#include "hub/entry_lookup.h"
#include "install/archive_checksum.h"
#include "install/install_records.h"
#include "install/release_install_progress.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/editor_record.h"
#include "support/feed_signer.h"
#include "support/fixtures.h"
#include "support/log_reader.h"
#include "support/placed_program.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/zip_writer.h"
#include "ui/dpi_scale.h"
#include "ui/hub_app.h"
#include "ui/release_list_view.h"
#include "ui/window_messages.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

using ui::HubApp;

constexpr COLORREF kAccent = RGB(255, 98, 54);
constexpr COLORREF kTrack = RGB(11, 14, 21);
constexpr COLORREF kBorder = RGB(36, 44, 58);
constexpr COLORREF kBackground = RGB(15, 19, 27);
constexpr COLORREF kSelection = RGB(34, 44, 60);
constexpr COLORREF kSecondaryFace = RGB(22, 28, 38);
constexpr COLORREF kHeader = RGB(18, 23, 33);

const std::wstring kCaption = L"Install Editor";
constexpr UINT kWarningBox = 48;
constexpr UINT kInformationBox = 64;
constexpr UINT kErrorBox = 16;

#define EXPECT_PIXEL(capture, x, y, colour) \
  EXPECT_EQ(colour_text(colour), colour_text((capture).pixel((x), (y)))) << "at " << (x) << "," << (y)

// The dialog's child controls and what they show.
HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// The status line: the lowest of the static texts without an id.
HWND status_label(HWND dialog) {
  HWND found = nullptr;
  LONG lowest = -1;
  for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    std::array<wchar_t, 32> class_name = {};
    GetClassNameW(child, class_name.data(), static_cast<int>(class_name.size()));
    RECT rect = {};
    GetWindowRect(child, &rect);
    if (_wcsicmp(class_name.data(), L"Static") == 0 && GetDlgCtrlID(child) == 0 && rect.top > lowest) {
      lowest = rect.top;
      found = child;
    }
  }
  return found;
}

std::wstring status_of(HWND dialog) { return window_text(status_label(dialog)); }

// Waits while the feed is fetched on its worker.
bool wait_for_feed(HWND dialog) {
  return pump_until([dialog] { return status_of(dialog) != L"Loading releases..."; }, 120000);
}

// Selects a row as a click does; -1 clears the selection.
void select_row(HWND list, int row) {
  LVITEMW state = {};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = row >= 0 ? LVIS_SELECTED | LVIS_FOCUSED : 0;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
}

void double_click_list(HWND dialog) {
  NMITEMACTIVATE activate = {};
  activate.hdr.hwndFrom = item(dialog, ui::kReleaseListId);
  activate.hdr.idFrom = ui::kReleaseListId;
  activate.hdr.code = NM_DBLCLK;
  activate.iItem = 0;
  SendMessageW(dialog, WM_NOTIFY, ui::kReleaseListId, reinterpret_cast<LPARAM>(&activate));
}

// A child's rectangle in the dialog's client coordinates.
RECT rect_in_dialog(HWND dialog, HWND child) {
  RECT rect = {};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Paints the dialog now and captures it into screenshots\<file>.
ClientCapture capture_dialog(HWND dialog, const wchar_t* file) {
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  GdiFlush();
  ClientCapture picture(dialog);
  const std::wstring folder = platform::join_path(platform::executable_folder(), L"screenshots");
  make_directories(folder);
  EXPECT_TRUE(picture.save_png(platform::join_path(folder, file)));
  return picture;
}

// Watches the dialog's window procedure from outside: the worker's records
// as they arrive, the status line after each report, the animation ticks.
class DialogWatch {
 public:
  struct Report {
    ReleaseInstallProgress progress;
    std::wstring status;
  };

  DialogWatch() = default;
  DialogWatch(const DialogWatch&) = delete;
  DialogWatch& operator=(const DialogWatch&) = delete;
  ~DialogWatch() {
    if (dialog_ != nullptr && IsWindow(dialog_)) {
      SetWindowLongPtrW(dialog_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    }
    current_ = nullptr;
  }

  void attach(HWND dialog) {
    dialog_ = dialog;
    current_ = this;
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialogWatch::procedure)));
  }

  std::vector<Report> reports;
  std::string events;  // "P" per progress record, "F" per outcome, in arrival order
  int finished = 0;
  int timer_ticks = 0;
  bool counting_ticks = true;
  std::function<void(const ReleaseInstallProgress&)> after_report;

 private:
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    DialogWatch& watch = *current_;
    const WNDPROC original = watch.original_;
    if (message == ui::kInstallProgressMessage && lparam != 0) {
      // Copied before the dialog frees it.
      const ReleaseInstallProgress report = *reinterpret_cast<const ReleaseInstallProgress*>(lparam);
      watch.events += "P";
      const LRESULT result = CallWindowProcW(original, window, message, wparam, lparam);
      watch.reports.push_back({report, status_of(window)});
      if (watch.after_report) {
        watch.after_report(report);
      }
      return result;
    }
    if (message == ui::kInstallFinishedMessage) {
      watch.events += "F";
      ++watch.finished;
    }
    if (message == WM_TIMER && wparam == ui::kAnimationTimerId && watch.counting_ticks) {
      ++watch.timer_ticks;
    }
    return CallWindowProcW(original, window, message, wparam, lparam);
  }

  static DialogWatch* current_;
  HWND dialog_ = nullptr;
  WNDPROC original_ = nullptr;
};
DialogWatch* DialogWatch::current_ = nullptr;

class ReleaseDialogTest : public ::testing::Test {
 protected:
  ReleaseDialogTest() : appdata_(L"APPDATA", temp_ / L"AppData") {}

  void SetUp() override {
    ASSERT_TRUE(TestServer::shared().running());
    ASSERT_TRUE(seven_zip_.ok());
    app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    pump_messages();
  }

  void TearDown() override {
    app_.reset();
    pump_messages();
  }

  // Publishes bytes under route ("files" or "slow") and returns their URL.
  std::wstring publish(const std::wstring& suffix, const std::string& bytes,
                       const wchar_t* route = L"files") {
    const std::wstring name = unique_test_file_name(suffix);
    EXPECT_TRUE(TestServer::shared().publish(name, bytes));
    return TestServer::shared().http_origin() + L"/" + route + L"/" + name;
  }

  // The manifest of the feed this test's Hub asks.
  void serve_feed(const std::string& manifest) {
    const std::wstring folder = unique_test_file_name(L"-feed");
    EXPECT_TRUE(TestServer::shared().publish(folder + L"/api/hub/releases", manifest));
    app_->state.feed.api_base_url = TestServer::shared().http_origin() + L"/files/" + folder;
  }

  std::wstring sha256_of(const std::string& bytes) {
    const std::wstring path = temp_ / L"digest.bin";
    EXPECT_TRUE(write_file(path, bytes));
    std::wstring error;
    return compute_file_sha256(path, error);
  }

  bool open_dialog(const std::function<void(HWND)>& scenario) {
    return run_in_release_dialog([this] { send_command(app_->main_window, ui::kInstallEditorId); }, scenario);
  }

  // "Do you want to cancel it?", asked over the dialog.
  void expect_cancel_question(std::size_t index, HWND dialog) {
    ASSERT_LT(index, script_.choices.size());
    const ui::ChoiceRequest& asked = script_.choices[index];
    EXPECT_EQ(L"An installation is running. Do you want to cancel it?", asked.instruction);
    EXPECT_EQ(std::vector<std::wstring>{L"Cancel the installation"}, asked.choices);
    EXPECT_EQ(L"Keep installing", asked.cancel_label);
    EXPECT_EQ(ui::kNoChoice, asked.default_choice);
    EXPECT_EQ(kCaption, asked.caption);
    EXPECT_EQ(dialog, asked.owner);
  }

  void expect_box(std::size_t index, const std::wstring& text, UINT type, HWND owner) {
    ASSERT_LT(index, script_.messages.size());
    EXPECT_EQ(text, script_.messages[index].text);
    EXPECT_EQ(type, script_.messages[index].type);
    EXPECT_EQ(kCaption, script_.messages[index].caption);
    EXPECT_EQ(owner, script_.messages[index].owner);
  }

  TempDir temp_;
  ScopedEnvironmentVariable appdata_;
  PlacedProgram seven_zip_{fixture_program_path(L"archiver"), L"7z.exe"};
  DialogScript script_;
  std::unique_ptr<HubApp> app_;
};

// A release archive: the editor at the top, large enough to arrive in pieces.
std::string editor_archive(const TempDir& temp) {
  const std::wstring zip = temp / L"editor.zip";
  EXPECT_TRUE(write_stored_zip(zip, {{"kestrune.editor.exe", std::string(400 * 1024, 'E')},
                                     {"README.txt", "Kestrune editor (test)"}}));
  return read_file(zip);
}

// The dialog opens over the Hub, and Tab reaches every control that takes
// input, the list of releases included.
TEST_F(ReleaseDialogTest, TheDialogOpensOverTheHubAndTabReachesTheReleases) {
  ASSERT_TRUE(open_dialog([&](HWND dialog) {
    RECT hub = {};
    RECT own = {};
    GetWindowRect(app_->main_window, &hub);
    GetWindowRect(dialog, &own);
    EXPECT_NEAR((hub.left + hub.right) / 2, (own.left + own.right) / 2, 2);
    EXPECT_NEAR((hub.top + hub.bottom) / 2, (own.top + own.bottom) / 2, 2);

    const HWND list = item(dialog, ui::kReleaseListId);
    bool reached = false;
    HWND control = GetNextDlgTabItem(dialog, nullptr, FALSE);
    for (int step = 0; step < 12 && control != nullptr && !reached; ++step) {
      reached = control == list;
      control = GetNextDlgTabItem(dialog, control, FALSE);
    }
    EXPECT_TRUE(reached);
    send_command(dialog, ui::kCloseDialogId);
  }));
}

TEST_F(ReleaseDialogTest, TheWholeRoadOfAnInstall) {
  // An extraction long enough for the strip's timer to tick, however busy
  // the machine.
  const ScopedEnvironmentVariable slow_extraction(L"KST_ARCHIVER_PAUSE_MS", L"400");
  const std::string archive = editor_archive(temp_);
  const std::wstring digest = sha256_of(archive);
  const FeedRelease lts{L"4.3-stable", publish(L"-43.zip", archive, L"slow"), digest, true, true};
  const FeedRelease older{L"4.2.2-stable", publish(L"-422.zip", archive), digest};
  const FeedRelease beta{L"4.4-beta1", publish(L"-44.zip", archive), digest};
  const FeedRelease old_lts{L"4.1.3-stable", publish(L"-413.zip", archive), digest, false, true};
  serve_feed(manifest_json({lts, older}, {beta}, {}));
  const std::wstring api = app_->state.feed.api_base_url;
  const std::wstring parent = temp_ / L"Editors";
  ASSERT_TRUE(make_directories(parent));
  const std::wstring install_dir = platform::join_path(parent, L"kestrune-4.3-stable");

  DialogWatch watch;
  bool determinate_shot = false;
  bool indeterminate_shot = false;
  HWND seen = nullptr;
  ASSERT_TRUE(open_dialog([&](HWND dialog) {
    seen = dialog;
    ASSERT_TRUE(wait_for_feed(dialog));
    const HWND list = item(dialog, ui::kReleaseListId);
    const HWND install = item(dialog, ui::kInstallReleaseId);
    const HWND strip = item(dialog, ui::kProgressStripId);
    EXPECT_EQ(kCaption, window_text(dialog));
    EXPECT_EQ(app_->main_window, GetWindow(dialog, GW_OWNER));
    EXPECT_FALSE(IsWindowEnabled(app_->main_window));
    EXPECT_EQ(static_cast<LONG_PTR>(WS_CAPTION | WS_SYSMENU),
              GetWindowLongPtrW(dialog, GWL_STYLE) &
                  (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    // The official releases, the first one selected.
    ASSERT_EQ(2, row_count(list));
    // The rows have room around their text, at the window's scale.
    RECT row = {LVIR_BOUNDS, 0, 0, 0};
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row)));
    EXPECT_GE(row.bottom - row.top,
              ui::scale_to_dpi(ui::ReleaseListView::kRowHeight, ui::window_dpi(dialog)));
    EXPECT_EQ(L"4.3-stable", cell(list, 0, 0));
    EXPECT_EQ(L"Recommended, LTS", cell(list, 0, 1));
    EXPECT_EQ(lts.url, cell(list, 0, 2));
    EXPECT_EQ(L"Standard", cell(list, 1, 1));
    EXPECT_EQ(0, selected_row(list));
    EXPECT_TRUE(IsWindowEnabled(install));
    EXPECT_FALSE(IsWindowVisible(strip));
    EXPECT_EQ(L"Loaded 2 releases from " + api + L" (unsigned feed)", status_of(dialog));

    // Dark rows, the selected one lighter; the shown channel and Install in
    // the accent, the other channels secondary; the list framed.
    const ClientCapture shown = capture_dialog(dialog, L"install-dialog-releases.png");
    const auto row_point = [&](int row) {
      RECT bounds = {};
      bounds.left = LVIR_BOUNDS;
      SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&bounds));
      POINT point = {bounds.left + 350, (bounds.top + bounds.bottom) / 2};
      MapWindowPoints(list, dialog, &point, 1);
      return point;
    };
    EXPECT_PIXEL(shown, row_point(0).x, row_point(0).y, kSelection);
    EXPECT_PIXEL(shown, row_point(1).x, row_point(1).y, kTrack);
    const RECT install_rect = rect_in_dialog(dialog, install);
    EXPECT_PIXEL(shown, install_rect.left + 3, install_rect.top + 3, kAccent);
    const RECT official_rect = rect_in_dialog(dialog, item(dialog, ui::kOfficialChannelId));
    EXPECT_PIXEL(shown, official_rect.left + 3, official_rect.top + 3, kAccent);
    const RECT pre_rect = rect_in_dialog(dialog, item(dialog, ui::kPreReleaseChannelId));
    EXPECT_PIXEL(shown, pre_rect.left + 3, pre_rect.top + 3, kSecondaryFace);
    const RECT list_rect = rect_in_dialog(dialog, list);
    EXPECT_PIXEL(shown, list_rect.left - 1, list_rect.top + 40, kBorder);
    EXPECT_PIXEL(shown, list_rect.left - 8, list_rect.top + 40, kBackground);
    // The column header in its own dark colour, across the whole width.
    EXPECT_PIXEL(shown, list_rect.left + 150, list_rect.top + 2, kHeader);
    EXPECT_PIXEL(shown, list_rect.right - 4, list_rect.top + 2, kHeader);

    // The server's feed changes: switching channels shows what was fetched,
    // only Refresh asks again.
    serve_feed(manifest_json({lts, older, old_lts}, {}, {}));
    send_command(dialog, ui::kPreReleaseChannelId);
    ASSERT_EQ(1, row_count(list));
    EXPECT_EQ(L"4.4-beta1", cell(list, 0, 0));
    EXPECT_EQ(L"Loaded 1 release from " + api + L" (unsigned feed)", status_of(dialog));
    send_command(dialog, ui::kArchiveChannelId);
    EXPECT_EQ(0, row_count(list));
    EXPECT_EQ(L"No releases available in this channel.", status_of(dialog));
    EXPECT_FALSE(IsWindowEnabled(install));
    send_command(dialog, ui::kInstallReleaseId);
    ASSERT_EQ(1u, script_.messages.size());
    expect_box(0, L"Select a release first.", kWarningBox, dialog);
    send_command(dialog, ui::kOfficialChannelId);
    EXPECT_EQ(2, row_count(list));
    EXPECT_TRUE(IsWindowEnabled(install));
    send_command(dialog, ui::kRefreshReleasesId);
    ASSERT_TRUE(wait_for_feed(dialog));
    ASSERT_EQ(3, row_count(list));
    EXPECT_EQ(L"4.1.3-stable", cell(list, 2, 0));
    EXPECT_EQ(L"LTS", cell(list, 2, 1));
    EXPECT_EQ(L"Loaded 3 releases from " + app_->state.feed.api_base_url + L" (unsigned feed)",
              status_of(dialog));

    // Install follows the list's selection; a cancelled picker changes nothing.
    select_row(list, -1);
    EXPECT_FALSE(IsWindowEnabled(install));
    select_row(list, 0);
    EXPECT_TRUE(IsWindowEnabled(install));
    send_command(dialog, ui::kInstallReleaseId);
    EXPECT_EQ(L"Installation canceled.", status_of(dialog));
    ASSERT_EQ(1u, script_.folder_requests.size());
    EXPECT_EQ(L"Select a parent folder for the editor installation", script_.folder_requests[0].title);
    EXPECT_EQ(0x41u, script_.folder_requests[0].flags);
    EXPECT_EQ(dialog, script_.folder_requests[0].owner);

    watch.attach(dialog);
    watch.after_report = [&](const ReleaseInstallProgress& report) {
      const RECT strip_rect = rect_in_dialog(dialog, strip);
      const int left = strip_rect.left;
      const int top = strip_rect.top;
      const int width = strip_rect.right - strip_rect.left;
      if (!determinate_shot && !report.indeterminate && report.percent >= 1 && report.percent <= 99) {
        determinate_shot = true;
        const ClientCapture shot = capture_dialog(dialog, L"install-dialog-progress-determinate.png");
        const int filled = width * report.percent / 100;
        SCOPED_TRACE(report.percent);
        EXPECT_PIXEL(shot, left + filled / 2, top + 1, kAccent);
        EXPECT_PIXEL(shot, left + filled + (width - filled) / 2, top + 1, kTrack);
        EXPECT_PIXEL(shot, left - 1, top + 1, kBorder);
        EXPECT_PIXEL(shot, left + 10, top - 4, kBackground);
      }
      if (!indeterminate_shot && report.status_text == L"Verifying archive checksum...") {
        // The timer has just started: 30 ticks move the block 240 pixels.
        indeterminate_shot = true;
        watch.counting_ticks = false;
        for (int tick = 0; tick < 30; ++tick) {
          SendMessageW(dialog, WM_TIMER, ui::kAnimationTimerId, 0);
        }
        watch.counting_ticks = true;
        const ClientCapture shot = capture_dialog(dialog, L"install-dialog-progress-indeterminate.png");
        const int block = width / 4;
        const int block_left = std::max(left + 240 - block, left);
        const int block_right = std::min(left + 240, left + width);
        ASSERT_GT(block_left, left + 4);
        EXPECT_PIXEL(shot, (block_left + block_right) / 2, top + 2, kAccent);
        EXPECT_PIXEL(shot, left + 2, top + 2, kTrack);
        EXPECT_PIXEL(shot, block_right + 20, top + 2, kTrack);
        EXPECT_PIXEL(shot, left - 1, top + 2, kBorder);
      }
    };

    script_.folders.push_back(parent);
    script_.message_answers.push_back(IDOK);
    send_command(dialog, ui::kInstallReleaseId);
    const std::wstring installing = L"Installing 4.3-stable to " + install_dir + L"...";
    EXPECT_EQ(installing, status_of(dialog));

    // Busy: Refresh, the channels, the list and Install do nothing; Close
    // became Cancel, and the close box asks whether to cancel (no: the
    // install goes on).
    for (int id : {ui::kOfficialChannelId, ui::kPreReleaseChannelId, ui::kArchiveChannelId,
                   ui::kRefreshReleasesId, ui::kInstallReleaseId, ui::kReleaseListId}) {
      EXPECT_FALSE(IsWindowEnabled(item(dialog, id))) << id;
    }
    EXPECT_TRUE(IsWindowEnabled(item(dialog, ui::kCloseDialogId)));
    EXPECT_EQ(L"Cancel", window_text(item(dialog, ui::kCloseDialogId)));
    EXPECT_TRUE(IsWindowVisible(strip));
    SendMessageW(dialog, WM_CLOSE, 0, 0);  // answered "Keep installing"
    ASSERT_EQ(1u, script_.choices.size());
    expect_cancel_question(0, dialog);
    for (int id :
         {ui::kRefreshReleasesId, ui::kArchiveChannelId, ui::kPreReleaseChannelId, ui::kInstallReleaseId}) {
      send_command(dialog, id);
    }
    double_click_list(dialog);
    select_row(list, 1);
    EXPECT_FALSE(IsWindowEnabled(install));
    EXPECT_TRUE(IsWindow(dialog));
    EXPECT_EQ(3, row_count(list));
    EXPECT_EQ(2u, script_.folder_requests.size());
    EXPECT_EQ(1u, script_.messages.size());

    // The success closes the dialog.
    EXPECT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }, 120000));
  }));

  EXPECT_TRUE(determinate_shot);
  EXPECT_TRUE(indeterminate_shot);
  EXPECT_EQ(1, watch.finished);
  ASSERT_FALSE(watch.events.empty());
  EXPECT_EQ(std::string(watch.events.size() - 1, 'P') + "F", watch.events);

  // The reports in their intended order; the status line shows each, with the
  // percentage when the stage is measured (the download's own text says it,
  // with the amount).
  const std::wstring downloading = L"Downloading release archive...";
  std::vector<std::wstring> stages;
  int last_percent = 0;
  bool measured_piece = false;
  for (const DialogWatch::Report& report : watch.reports) {
    const ReleaseInstallProgress& progress = report.progress;
    const std::wstring stage =
        progress.status_text.rfind(downloading, 0) == 0 ? downloading : progress.status_text;
    if (stages.empty() || stages.back() != stage) {
      stages.push_back(stage);
    }
    EXPECT_GE(progress.percent, last_percent);
    last_percent = progress.percent;
    measured_piece = measured_piece || (progress.percent > 0 && progress.percent < 100);
    const std::wstring shown = progress.indeterminate || progress.text_has_percent
                                   ? progress.status_text
                                   : progress.status_text + L" (" + std::to_wstring(progress.percent) + L"%)";
    EXPECT_EQ(shown, report.status);
  }
  EXPECT_EQ((std::vector<std::wstring>{
                L"Preparing installation directory...", L"Downloading release archive...",
                L"Download complete. Verifying archive...", L"Verifying archive checksum...",
                L"Extracting archive...", L"Registering installed editor...", L"Installation complete."}),
            stages);
  EXPECT_TRUE(measured_piece);
  EXPECT_GT(watch.timer_ticks, 0);  // the strip animated while the extraction ran

  ASSERT_EQ(2u, script_.messages.size());
  expect_box(1, L"Installed 4.3-stable to:\n" + install_dir, kInformationBox, seen);

  // The Installs page lists the new editor with the version of its marker,
  // and settings.json holds it.
  const std::wstring editor = platform::join_path(install_dir, L"kestrune.editor.exe");
  EXPECT_EQ(1, app_->page());
  EXPECT_TRUE(IsWindowEnabled(app_->main_window));
  EXPECT_EQ(1, SendMessageW(app_->engines().list(), LB_GETCOUNT, 0, 0));
  ASSERT_EQ(1u, app_->state.engines.size());
  EXPECT_EQ(editor, app_->state.engines[0].editor_exe_path);
  EXPECT_EQ(L"kestrune-4.3-stable", app_->state.engines[0].display_name);
  EXPECT_EQ(L"4.3-stable", app_->state.engines[0].engine_version.text);
  EXPECT_TRUE(app_->state.engines[0].available);
  EXPECT_EQ("4.3-stable", read_file(platform::join_path(install_dir, L"kestrune.version")));
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(1u, saved.engines.size());
  EXPECT_EQ(editor, saved.engines[0].editor_exe_path);
  EXPECT_EQ(L"4.3-stable", saved.engines[0].engine_version.text);
}

TEST_F(ReleaseDialogTest, FailedInstallsKeepTheDialogOpenWithTheReason) {
  const std::string archive = editor_archive(temp_);
  const std::string damaged = "PK\x03\x04 this is not a zip archive";
  const FeedRelease mismatch{L"4.3-stable", publish(L"-good.zip", archive), std::wstring(64, L'0')};
  const FeedRelease broken{L"4.2.2-stable", publish(L"-damaged.zip", damaged), sha256_of(damaged)};
  const FeedRelease known{L"4.1.3-stable", mismatch.url, sha256_of(archive)};
  serve_feed(manifest_json({mismatch, broken, known}, {}, {}));

  // An editor registered where the third release goes, then deleted by hand.
  const std::wstring parent = temp_ / L"Editors";
  const std::wstring known_folder = platform::join_path(parent, L"kestrune-4.1.3-stable");
  ASSERT_TRUE(write_file(platform::join_path(known_folder, L"kestrune.editor.exe"), "old editor"));
  std::wstring error;
  ASSERT_TRUE(app_->state.register_engine(platform::join_path(known_folder, L"kestrune.editor.exe"), error));
  std::filesystem::remove_all(platform::to_path(known_folder));
  app_->state.refresh_catalogue();
  ASSERT_FALSE(app_->state.engines[0].available);

  struct Case {
    int row;
    std::wstring error;
  };
  const std::vector<Case> cases = {{0, L"SHA-256 mismatch for downloaded archive."},
                                   {1, L"Archive extraction failed with exit code 2."},
                                   {2, L"Engine is already registered. The install was undone."}};
  ASSERT_TRUE(open_dialog([&](HWND dialog) {
    ASSERT_TRUE(wait_for_feed(dialog));
    const HWND list = item(dialog, ui::kReleaseListId);
    ASSERT_EQ(3, row_count(list));
    DialogWatch watch;
    watch.attach(dialog);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.row);
      script_.messages.clear();
      select_row(list, c.row);
      script_.folders.push_back(parent);
      const int finished = watch.finished;
      send_command(dialog, ui::kInstallReleaseId);
      ASSERT_TRUE(pump_until([&] { return watch.finished > finished; }, 120000));
      ASSERT_TRUE(IsWindow(dialog));
      EXPECT_EQ(L"Install failed. See Kestrune Hub.log for details.\n" + c.error, status_of(dialog));
      ASSERT_EQ(1u, script_.messages.size());
      expect_box(0, c.error, kErrorBox, dialog);
      // Back to idle for another attempt.
      for (int id : {ui::kOfficialChannelId, ui::kRefreshReleasesId, ui::kInstallReleaseId,
                     ui::kCloseDialogId, ui::kReleaseListId}) {
        EXPECT_TRUE(IsWindowEnabled(item(dialog, id))) << id;
      }
      EXPECT_FALSE(IsWindowVisible(item(dialog, ui::kProgressStripId)));
      if (c.row == 1) {
        // The reason stands on the status line's second line.
        const ClientCapture shot = capture_dialog(dialog, L"install-dialog-failed.png");
        const RECT install = rect_in_dialog(dialog, item(dialog, ui::kInstallReleaseId));
        EXPECT_PIXEL(shot, install.left + 3, install.top + 3, kAccent);
      }
    }
    // Nothing was added, and the install that could not be registered was
    // undone: the editor registered there is still missing.
    ASSERT_EQ(1u, app_->state.engines.size());
    EXPECT_FALSE(app_->state.engines[0].available);
    EXPECT_FALSE(platform::path_exists(known_folder));

    send_command(dialog, ui::kCloseDialogId);
    EXPECT_FALSE(IsWindow(dialog));
  }));
  EXPECT_EQ(1, app_->page());
}

TEST_F(ReleaseDialogTest, TheStatusNamesTheFeedsSignerAndAForgedFeedListsNothing) {
  const TestFeedKey owner = TestFeedKey::generate();
  const TestFeedKey stranger = TestFeedKey::generate();
  const std::string archive = editor_archive(temp_);
  const FeedRelease release{L"4.3-stable", publish(L"-43.zip", archive), sha256_of(archive), true, true};
  std::string manifest = manifest_json({release}, {}, {});
  ASSERT_EQ('{', manifest.front());
  manifest.insert(1, "\"sequence\": 1, \"expires\": \"" + rfc3339_from_now(3600) + "\", ");
  serve_feed(manifest);
  const std::wstring signature_name = unique_test_file_name(L"-feed") + L"/api/hub/releases.sig";
  ASSERT_TRUE(TestServer::shared().publish(signature_name, owner.signature_file(manifest)));
  FeedPublicKey key;
  std::wstring reason;
  ASSERT_TRUE(read_feed_public_key(owner.public_text, key, reason));
  app_->state.feed.configured_keys = {key};
  app_->state.feed.trust = FeedTrustStore(temp_ / L"Trust");
  const std::wstring api = app_->state.feed.api_base_url;

  ASSERT_TRUE(open_dialog([&](HWND dialog) {
    ASSERT_TRUE(wait_for_feed(dialog));
    const HWND list = item(dialog, ui::kReleaseListId);
    EXPECT_EQ(1, row_count(list));
    EXPECT_EQ(L"Loaded 1 release from " + api + L" (signed by key " + platform::utf8_to_wide(owner.id) + L")",
              status_of(dialog));

    // Signed by someone else now: nothing is listed, and the status says why.
    ASSERT_TRUE(TestServer::shared().publish(signature_name, stranger.signature_file(manifest)));
    send_command(dialog, ui::kRefreshReleasesId);
    ASSERT_TRUE(wait_for_feed(dialog));
    EXPECT_EQ(0, row_count(list));
    EXPECT_EQ(0u, status_of(dialog).find(L"The releases feed's signature is missing or invalid.\n" + api))
        << platform::wide_to_utf8(status_of(dialog));
    EXPECT_FALSE(IsWindowEnabled(item(dialog, ui::kInstallReleaseId)));
    SendMessageW(dialog, WM_CLOSE, 0, 0);
  }));
}

TEST_F(ReleaseDialogTest, AFailedFeedShowsItsTextAndEveryOpeningPaintsItsBackground) {
  const std::string archive = editor_archive(temp_);
  const FeedRelease release{L"4.3-stable", publish(L"-43.zip", archive), sha256_of(archive), true, true};
  serve_feed(manifest_json({release}, {}, {}));
  const std::wstring working_feed = app_->state.feed.api_base_url;

  for (int opening = 0; opening < 2; ++opening) {
    SCOPED_TRACE(opening);
    app_->state.feed.api_base_url = TestServer::shared().http_origin() + L"/status/500";
    // What failed, then where.
    const std::wstring failed =
        L"Releases API returned HTTP 500.\n" + app_->state.feed.api_base_url + L"/api/hub/releases";
    ASSERT_TRUE(open_dialog([&](HWND dialog) {
      ASSERT_TRUE(wait_for_feed(dialog));
      const HWND list = item(dialog, ui::kReleaseListId);
      EXPECT_EQ(0, row_count(list));
      EXPECT_EQ(failed, status_of(dialog));
      EXPECT_FALSE(IsWindowEnabled(item(dialog, ui::kInstallReleaseId)));
      // Another channel is as empty for the same reason: the failure stays.
      send_command(dialog, ui::kPreReleaseChannelId);
      EXPECT_EQ(failed, status_of(dialog));
      send_command(dialog, ui::kOfficialChannelId);

      const ClientCapture shot = capture_dialog(dialog, L"install-dialog-feed-failed.png");
      EXPECT_PIXEL(shot, 8, shot.height() / 2, kBackground);
      EXPECT_PIXEL(shot, shot.width() - 8, 8, kBackground);
      const RECT title = rect_in_dialog(dialog, status_label(dialog));
      EXPECT_PIXEL(shot, title.right - 4, title.top + 2, kBackground);

      // Refresh tries again.
      app_->state.feed.api_base_url = working_feed;
      send_command(dialog, ui::kRefreshReleasesId);
      ASSERT_TRUE(wait_for_feed(dialog));
      EXPECT_EQ(1, row_count(list));
      EXPECT_TRUE(IsWindowEnabled(item(dialog, ui::kInstallReleaseId)));
      // A refresh that fails empties the list, so nothing is left to install.
      app_->state.feed.api_base_url = TestServer::shared().http_origin() + L"/status/500";
      send_command(dialog, ui::kRefreshReleasesId);
      ASSERT_TRUE(wait_for_feed(dialog));
      EXPECT_EQ(0, row_count(list));
      EXPECT_EQ(failed, status_of(dialog));
      EXPECT_FALSE(IsWindowEnabled(item(dialog, ui::kInstallReleaseId)));

      SendMessageW(dialog, WM_CLOSE, 0, 0);  // the close box, while idle
      EXPECT_FALSE(IsWindow(dialog));
    }));
    EXPECT_EQ(1, app_->page());
    EXPECT_TRUE(IsWindowEnabled(app_->main_window));
    EXPECT_TRUE(script_.messages.empty());
  }
}

TEST_F(ReleaseDialogTest, ASlowFeedKeepsTheDialogResponsive) {
  // A server that reads the request and never answers.
  app_->state.feed.api_base_url = TestServer::shared().http_origin() + L"/silent";
  ASSERT_TRUE(open_dialog([&](HWND dialog) {
    const HWND list = item(dialog, ui::kReleaseListId);
    pump_messages(300);
    EXPECT_EQ(L"Loading releases...", status_of(dialog));
    ASSERT_EQ(1, row_count(list));
    EXPECT_EQ(L"Loading releases...", cell(list, 0, 0));
    select_row(list, 0);
    EXPECT_FALSE(IsWindowEnabled(item(dialog, ui::kInstallReleaseId)));
    double_click_list(dialog);
    EXPECT_TRUE(script_.folder_requests.empty());
    // Refresh abandons the request and asks again; the dialog answers at once.
    send_command(dialog, ui::kRefreshReleasesId);
    EXPECT_EQ(L"Loading releases...", status_of(dialog));
    send_command(dialog, ui::kPreReleaseChannelId);
    EXPECT_EQ(L"Loading releases...", cell(list, 0, 0));
    // Close too, while the request still waits.
    send_command(dialog, ui::kCloseDialogId);
    EXPECT_FALSE(IsWindow(dialog));
  }));
  EXPECT_TRUE(IsWindowEnabled(app_->main_window));
  EXPECT_TRUE(script_.messages.empty());
}

TEST_F(ReleaseDialogTest, CancelStopsTheInstallAndLeavesNothingInstalled) {
  const std::string archive = editor_archive(temp_);
  // 40 KB a second: the download lasts ten seconds unless cancelled.
  const FeedRelease paced{L"4.3-stable", publish(L"-paced.zip", archive, L"paced/40000"), sha256_of(archive)};
  serve_feed(manifest_json({paced}, {}, {}));
  const std::wstring parent = temp_ / L"Editors";
  ASSERT_TRUE(make_directories(parent));
  const std::wstring install_dir = platform::join_path(parent, L"kestrune-4.3-stable");

  struct Case {
    const char* name;
    bool by_escape;  // else by the Cancel button
  };
  for (const Case& c : {Case{"button", false}, Case{"escape", true}}) {
    SCOPED_TRACE(c.name);
    script_.messages.clear();
    script_.choices.clear();
    ASSERT_TRUE(open_dialog([&](HWND dialog) {
      ASSERT_TRUE(wait_for_feed(dialog));
      DialogWatch watch;
      watch.attach(dialog);
      script_.folders.push_back(parent);
      send_command(dialog, ui::kInstallReleaseId);
      // Wait until the status line shows the amount and the speed.
      ASSERT_TRUE(
          pump_until([&] { return status_of(dialog).find(L" MB/s, ") != std::wstring::npos; }, 60000));
      const std::wstring status = status_of(dialog);
      EXPECT_EQ(0u, status.rfind(L"Downloading release archive... ", 0)) << platform::wide_to_utf8(status);
      EXPECT_NE(std::wstring::npos, status.find(L" of 0.4 MB, ")) << platform::wide_to_utf8(status);
      EXPECT_NE(std::wstring::npos, status.find(L" left")) << platform::wide_to_utf8(status);
      if (!c.by_escape) {
        capture_dialog(dialog, L"install-dialog-downloading.png");
        send_command(dialog, ui::kCloseDialogId);
      } else {
        script_.choice_answers.push_back(0);
        send_command(dialog, IDCANCEL);
        ASSERT_EQ(1u, script_.choices.size());
        expect_cancel_question(0, dialog);
      }
      EXPECT_EQ(L"Canceling installation...", status_of(dialog));
      EXPECT_FALSE(IsWindowEnabled(item(dialog, ui::kCloseDialogId)));
      ASSERT_TRUE(pump_until([&] { return watch.finished == 1; }, 60000));
      // The part downloaded so far is kept, and the status says so.
      EXPECT_EQ(0u, status_of(dialog).find(L"Installation canceled."))
          << platform::wide_to_utf8(status_of(dialog));
      EXPECT_EQ(L"Close", window_text(item(dialog, ui::kCloseDialogId)));
      EXPECT_TRUE(IsWindowEnabled(item(dialog, ui::kCloseDialogId)));
      EXPECT_TRUE(IsWindowEnabled(item(dialog, ui::kInstallReleaseId)));
      EXPECT_TRUE(script_.messages.empty());  // no error box
      send_command(dialog, ui::kCloseDialogId);
    }));
    EXPECT_FALSE(platform::path_exists(install_dir));
    EXPECT_TRUE(app_->state.engines.empty());
  }
}

// The box this thread shows over the window, if any (the system's boxes are
// of the dialog class).
HWND box_owned_by(HWND owner) {
  struct Search {
    HWND owner;
    HWND found;
  } search{owner, nullptr};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM data) -> BOOL {
        auto* wanted = reinterpret_cast<Search*>(data);
        wchar_t class_name[16] = {};
        GetClassNameW(window, class_name, 16);
        if (GetWindow(window, GW_OWNER) == wanted->owner && std::wstring(class_name) == L"#32770" &&
            IsWindowVisible(window)) {
          wanted->found = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Escape while downloading asks whether to cancel; when the install ends
// before anyone answers, the question is closed for the user and only then
// is the end shown: never a box over a stale question. The question is the
// system's own box, placed over the dialog.
TEST_F(ReleaseDialogTest, AQuestionTheInstallsEndMadeStaleIsClosedBeforeTheEndShows) {
  const std::string archive = editor_archive(temp_);
  // 200 KB a second: about two seconds of download.
  const FeedRelease paced{L"4.3-stable", publish(L"-paced.zip", archive, L"paced/200000"),
                          sha256_of(archive)};
  serve_feed(manifest_json({paced}, {}, {}));
  const std::wstring parent = temp_ / L"Editors";
  ASSERT_TRUE(make_directories(parent));

  std::vector<std::wstring> events;
  const ui::UiDialogs system = ui::system_ui_dialogs();
  const auto record_message = app_->dialogs.show_message;
  app_->dialogs.show_message = [&](const ui::MessageBoxRequest& request) {
    events.push_back(L"message: " + request.text);
    return record_message(request);
  };
  static HWND dialog_seen = nullptr;
  static RECT box_seen = {};
  static int ticks = 0;
  app_->dialogs.choose = [&](const ui::ChoiceRequest& request) {
    events.push_back(L"asked: " + request.instruction);
    box_seen = RECT{};
    ticks = 0;
    const UINT_PTR timer = SetTimer(nullptr, 0, 200, [](HWND, UINT, UINT_PTR, DWORD) {
      // Where it stands last: the system may place it after showing it.
      if (const HWND box = box_owned_by(dialog_seen); box != nullptr) {
        GetWindowRect(box, &box_seen);
      }
      if (++ticks == 150) {
        ui::close_owned_boxes(dialog_seen);  // nobody closed it: the test ends anyway
      }
    });
    const int answer = system.choose(request);
    KillTimer(nullptr, timer);
    events.push_back(L"answered: " + std::to_wstring(answer));
    return answer;
  };

  ASSERT_TRUE(open_dialog([&](HWND dialog) {
    dialog_seen = dialog;
    ASSERT_TRUE(wait_for_feed(dialog));
    script_.folders.push_back(parent);
    send_command(dialog, ui::kInstallReleaseId);
    ASSERT_TRUE(pump_until([&] { return status_of(dialog).find(L" MB/s, ") != std::wstring::npos; }, 60000));
    send_command(dialog, IDCANCEL);  // returns once the question is gone
    ASSERT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }, 60000));
  }));
  ASSERT_EQ(3u, events.size());
  EXPECT_EQ(L"asked: An installation is running. Do you want to cancel it?", events[0]);
  EXPECT_EQ(L"answered: -1", events[1]);  // "Keep installing", pressed for the user
  EXPECT_EQ(0u, events[2].find(L"message: Installed 4.3-stable to:"));
  EXPECT_EQ(1u, app_->state.engines.size());

  RECT hub = {};
  GetWindowRect(app_->main_window, &hub);
  ASSERT_NE(0, box_seen.right);
  // The dialog is centred on the Hub, and the box on the dialog.
  EXPECT_NEAR((hub.left + hub.right) / 2, (box_seen.left + box_seen.right) / 2, 40);
  EXPECT_NEAR((hub.top + hub.bottom) / 2, (box_seen.top + box_seen.bottom) / 2, 40);
}

void CALLBACK post_quit(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  PostQuitMessage(5);
}

TEST_F(ReleaseDialogTest, AnArchiveFromTheDiskIsInstalledVerifiedAndCanBeUninstalled) {
  // A hand-registered editor: Remove only, never Uninstall.
  const std::wstring own = temp_ / L"Mine/kestrune.editor.exe";
  ASSERT_TRUE(write_file(own, "my editor"));
  std::wstring error;
  ASSERT_TRUE(app_->state.register_engine(own, error));

  const std::string archive = editor_archive(temp_);
  const std::wstring digest = sha256_of(archive);
  const std::wstring picked = temp_ / L"Mirror/kestrune-4.2-stable.zip";
  ASSERT_TRUE(write_file(picked, archive));
  std::string checksum_line = platform::wide_to_utf8(digest);
  checksum_line += "  kestrune-4.2-stable.zip\n";
  ASSERT_TRUE(write_file(picked + L".sha256", checksum_line));
  const std::wstring parent = temp_ / L"Editors";
  ASSERT_TRUE(make_directories(parent));
  const std::wstring install_dir = platform::join_path(parent, L"kestrune-4.2-stable");

  script_.files.push_back(picked);
  // A digest of the wrong length is refused and asked again.
  script_.archive_answers.push_back({L"4.2-stable", L"abc"});
  script_.archive_answers.push_back({L" 4.2-stable ", digest});
  script_.folders.push_back(parent);
  ASSERT_TRUE(run_in_release_dialog([this] { send_command(app_->main_window, ui::kInstallFromFileId); },
                                    [&](HWND dialog) {
                                      // The success closes the dialog.
                                      EXPECT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }, 60000));
                                    }));
  ASSERT_EQ(1u, script_.file_requests.size());
  EXPECT_EQ(L"Select an editor release archive", script_.file_requests[0].title);
  ASSERT_EQ(2u, script_.archive_requests.size());
  EXPECT_EQ(picked, script_.archive_requests[0].archive_path);
  EXPECT_EQ(L"4.2-stable", script_.archive_requests[0].proposed.version);
  EXPECT_EQ(digest, script_.archive_requests[0].proposed.sha256);  // read from the .sha256 file
  EXPECT_EQ(L"abc", script_.archive_requests[1].proposed.sha256);  // what was typed, to correct
  // The main window's own boxes.
  const auto expect_main_box = [this](std::size_t index, const std::wstring& text, UINT type) {
    ASSERT_LT(index, script_.messages.size());
    EXPECT_EQ(text, script_.messages[index].text);
    EXPECT_EQ(type, script_.messages[index].type);
    EXPECT_EQ(ui::kMainWindowTitle, script_.messages[index].caption);
    EXPECT_EQ(app_->main_window, script_.messages[index].owner);
  };
  ASSERT_EQ(2u, script_.messages.size());
  expect_main_box(0, L"The SHA-256 must be 64 hexadecimal digits.", MB_ICONERROR | MB_OK);
  EXPECT_TRUE(script_.choices.empty());  // a digest was given: nothing to confirm
  EXPECT_EQ(L"Installed 4.2-stable to:\n" + install_dir, script_.messages[1].text);

  const std::wstring editor = platform::join_path(install_dir, L"kestrune.editor.exe");
  ASSERT_EQ(2u, app_->state.engines.size());
  EXPECT_EQ(editor, app_->state.engines[1].editor_exe_path);
  EXPECT_EQ("4.2-stable", read_file(platform::join_path(install_dir, L"kestrune.version")));
  EXPECT_EQ(1, app_->page());

  // Another install from the file, into the folder of the first, is refused
  // before anything starts.
  script_.files.push_back(picked);
  script_.archive_answers.push_back({L"4.2.2-stable", digest});
  script_.folders.push_back(install_dir);
  const std::wstring nested = platform::join_path(install_dir, L"kestrune-4.2.2-stable");
  ASSERT_TRUE(run_in_release_dialog([this] { send_command(app_->main_window, ui::kInstallFromFileId); },
                                    [&](HWND dialog) {
                                      ASSERT_EQ(3u, script_.messages.size());
                                      expect_box(2, nested + L" is inside the install of 4.2-stable.",
                                                 kWarningBox, dialog);
                                      send_command(dialog, ui::kCloseDialogId);
                                    }));
  EXPECT_FALSE(platform::path_exists(nested));
  ASSERT_EQ(2u, app_->state.engines.size());

  const HWND list = app_->engines().list();
  const HWND uninstall = app_->control(ui::kUninstallEngineId);
  EXPECT_TRUE(IsWindowVisible(uninstall));
  EXPECT_EQ(L"Uninstall", window_text(uninstall));
  EXPECT_FALSE(IsWindowEnabled(uninstall));  // nothing selected
  const auto select_engine = [&](int row) {
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    send_command(app_->main_window, ui::kEngineListId, LBN_SELCHANGE);
  };
  select_engine(0);
  EXPECT_FALSE(IsWindowEnabled(uninstall));
  select_engine(1);
  EXPECT_TRUE(IsWindowEnabled(uninstall));

  // No keeps everything; Yes deletes the folder and unregisters the editor.
  const std::wstring question = L"Uninstalling deletes " + install_dir +
                                L" (400 KB) with everything in it, and removes from the Hub:\n  the editor "
                                L"4.2-stable (" +
                                editor + L")";
  script_.choice_answers = {ui::kNoChoice};
  send_command(app_->main_window, ui::kUninstallEngineId);
  ASSERT_EQ(1u, script_.choices.size());
  {
    const ui::ChoiceRequest& asked = script_.choices[0];
    EXPECT_EQ(L"Uninstall 4.2-stable?", asked.instruction);
    EXPECT_EQ(question, asked.text);
    EXPECT_EQ(std::vector<std::wstring>{L"Uninstall 4.2-stable (400 KB)"}, asked.choices);
    EXPECT_EQ(ui::kNoChoice, asked.default_choice);
    EXPECT_TRUE(asked.warning);
    EXPECT_EQ(app_->main_window, asked.owner);
  }
  EXPECT_TRUE(platform::path_exists(editor));
  script_.choice_answers = {0};
  send_command(app_->main_window, ui::kUninstallEngineId);
  EXPECT_EQ(2u, script_.choices.size());
  EXPECT_EQ(3u, script_.messages.size());
  EXPECT_FALSE(platform::path_exists(install_dir));
  ASSERT_EQ(1u, app_->state.engines.size());
  EXPECT_EQ(own, app_->state.engines[0].editor_exe_path);
  EXPECT_EQ(1, SendMessageW(list, LB_GETCOUNT, 0, 0));
  EXPECT_TRUE(platform::path_exists(own));
}

TEST_F(ReleaseDialogTest, AnArchiveWithoutADigestGoesInOnlyWhenTheUserSaysSo) {
  const std::wstring picked = temp_ / L"Mirror/kestrune-4.2-stable.zip";
  ASSERT_TRUE(write_file(picked, editor_archive(temp_)));
  const std::wstring parent = temp_ / L"Editors";
  ASSERT_TRUE(make_directories(parent));
  const std::wstring install_dir = platform::join_path(parent, L"kestrune-4.2-stable");

  // A checksum file that holds no single digest is named, and nothing more
  // is asked.
  ASSERT_TRUE(write_file(picked + L".sha256", "sha256:" + std::string(64, 'a') + "\n"));
  script_.files.push_back(picked);
  send_command(app_->main_window, ui::kInstallFromFileId);
  ASSERT_EQ(1u, script_.messages.size());
  EXPECT_EQ(
      L"The checksum file " + picked + L".sha256 does not hold one SHA-256 digest (64 hexadecimal digits).",
      script_.messages[0].text);
  EXPECT_TRUE(script_.archive_requests.empty());
  EXPECT_TRUE(script_.choices.empty());
  ASSERT_TRUE(std::filesystem::remove(platform::to_path(picked + L".sha256")));

  // No digest: the user is asked; Cancel goes back to the details, and only
  // the button that says so installs it, said to be not verified.
  script_.files.push_back(picked);
  script_.archive_answers.push_back({L"4.2-stable", L""});
  script_.archive_answers.push_back({L"4.2-stable", L"  "});
  script_.choice_answers = {ui::kNoChoice, 0};
  script_.folders.push_back(parent);
  ASSERT_TRUE(run_in_release_dialog(
      [this] { send_command(app_->main_window, ui::kInstallFromFileId); },
      [](HWND dialog) { EXPECT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }, 60000)); }));
  ASSERT_EQ(2u, script_.choices.size());
  EXPECT_EQ(std::vector<std::wstring>{L"Install without verifying"}, script_.choices[0].choices);
  EXPECT_EQ(app_->main_window, script_.choices[0].owner);
  EXPECT_EQ(2u, script_.archive_requests.size());
  ASSERT_EQ(2u, script_.messages.size());
  EXPECT_EQ(L"Installed 4.2-stable to:\n" + install_dir + L"\n\nNot verified: no SHA-256 was given.",
            script_.messages[1].text);
  EXPECT_TRUE(
      log_has_message(read_log_messages(),
                      L"No SHA-256 was given: the archive is installed not verified, as the user chose."));
  EXPECT_EQ("4.2-stable", read_file(platform::join_path(install_dir, L"kestrune.version")));
}

// Started for an archive, the dialog shows the archive alone and never the
// feed: its channels and Refresh stay off while it installs and after a
// failure, and Install tries the same archive into the same folder again.
TEST_F(ReleaseDialogTest, AnArchiveFromTheDiskIsShownAloneAndNeverTheFeed) {
  const std::string archive = editor_archive(temp_);
  serve_feed(manifest_json({{L"9.9-stable", publish(L"-99.zip", archive), sha256_of(archive)}}, {}, {}));
  const std::wstring picked = temp_ / L"Mirror/kestrune-4.2-stable.zip";
  ASSERT_TRUE(write_file(picked, archive));
  const std::wstring parent = temp_ / L"Editors";
  ASSERT_TRUE(make_directories(parent));
  const std::wstring mismatch = L"SHA-256 mismatch for the archive kestrune-4.2-stable.zip.";
  const std::vector<int> feed_controls = {ui::kOfficialChannelId, ui::kPreReleaseChannelId,
                                          ui::kArchiveChannelId, ui::kRefreshReleasesId};

  script_.files.push_back(picked);
  script_.archive_answers.push_back({L"4.2-stable", std::wstring(64, L'0')});
  script_.folders.push_back(parent);
  ASSERT_TRUE(run_in_release_dialog(
      [this] { send_command(app_->main_window, ui::kInstallFromFileId); },
      [&](HWND dialog) {
        const HWND list = item(dialog, ui::kReleaseListId);
        ASSERT_TRUE(pump_until([&] { return !script_.messages.empty(); }, 60000));
        // Time for a feed fetched anyway to arrive.
        pump_messages(500);
        expect_box(0, mismatch, kErrorBox, dialog);
        EXPECT_NE(nullptr,
                  FindWindowExW(dialog, nullptr, L"Static", L"Installing from kestrune-4.2-stable.zip"));
        const auto expect_archive_row = [&] {
          ASSERT_EQ(1, row_count(list));
          EXPECT_EQ(L"4.2-stable", cell(list, 0, 0));
          EXPECT_EQ(L"Archive on disk", cell(list, 0, 1));
          EXPECT_EQ(picked, cell(list, 0, 2));
        };
        expect_archive_row();
        for (const int id : feed_controls) {
          EXPECT_FALSE(IsWindowEnabled(item(dialog, id))) << id;
        }
        EXPECT_TRUE(IsWindowEnabled(item(dialog, ui::kInstallReleaseId)));
        EXPECT_TRUE(IsWindowEnabled(list));
        // A command that still reaches the channels changes nothing.
        send_command(dialog, ui::kRefreshReleasesId);
        pump_messages(500);
        expect_archive_row();

        // Again: the same archive, no folder asked, the same end.
        DialogWatch watch;
        watch.attach(dialog);
        bool seen_busy = false;
        watch.after_report = [&](const ReleaseInstallProgress&) {
          seen_busy = true;
          expect_archive_row();
          for (const int id : feed_controls) {
            EXPECT_FALSE(IsWindowEnabled(item(dialog, id))) << id;
          }
        };
        send_command(dialog, ui::kInstallReleaseId);
        ASSERT_TRUE(pump_until([&] { return watch.finished > 0; }, 60000));
        EXPECT_TRUE(seen_busy);
        ASSERT_EQ(2u, script_.messages.size());
        expect_box(1, mismatch, kErrorBox, dialog);
        EXPECT_EQ(1u, script_.folder_requests.size());
        expect_archive_row();
        send_command(dialog, ui::kCloseDialogId);
      }));
  EXPECT_TRUE(app_->state.engines.empty());
}

// A release a registered editor already has is tagged in the list and named
// with its folder before any folder is asked for; it goes in again only
// elsewhere, and the folder that holds it is named, not "not empty".
TEST_F(ReleaseDialogTest, AnInstalledReleaseIsTaggedNamedAndInstalledAgainOnlyElsewhere) {
  const std::string archive = editor_archive(temp_);
  const std::wstring digest = sha256_of(archive);
  const FeedRelease installed{L"4.3-stable", publish(L"-43.zip", archive), digest, true};
  const FeedRelease other{L"4.2.2-stable", publish(L"-422.zip", archive), digest};
  serve_feed(manifest_json({installed, other}, {}, {}));
  const std::wstring parent = temp_ / L"Editors";
  const std::wstring folder = platform::join_path(parent, L"kestrune-4.3-stable");
  const std::wstring editor = platform::join_path(folder, L"kestrune.editor.exe");
  ASSERT_TRUE(write_file(editor, "my editor"));
  ASSERT_TRUE(write_file(platform::join_path(folder, L"kestrune.version"), "4.3-stable"));
  std::wstring error;
  ASSERT_TRUE(app_->state.register_engine(editor, error));
  const std::wstring elsewhere = temp_ / L"Elsewhere";
  ASSERT_TRUE(make_directories(elsewhere));
  const std::wstring already = L"4.3-stable is already installed at " + folder + L".";

  ASSERT_TRUE(open_dialog([&](HWND dialog) {
    ASSERT_TRUE(wait_for_feed(dialog));
    const HWND list = item(dialog, ui::kReleaseListId);
    ASSERT_EQ(2, row_count(list));
    EXPECT_EQ(L"Installed, Recommended", cell(list, 0, 1));
    EXPECT_EQ(L"Standard", cell(list, 1, 1));

    // Asked before a folder; Cancel leaves the answer on the status line.
    select_row(list, 0);
    send_command(dialog, ui::kInstallReleaseId);
    ASSERT_EQ(1u, script_.choices.size());
    const ui::ChoiceRequest& asked = script_.choices[0];
    EXPECT_EQ(already, asked.instruction);
    EXPECT_EQ(std::vector<std::wstring>{L"Install again elsewhere"}, asked.choices);
    EXPECT_EQ(L"Cancel", asked.cancel_label);
    EXPECT_EQ(ui::kNoChoice, asked.default_choice);
    EXPECT_EQ(dialog, asked.owner);
    EXPECT_TRUE(script_.folder_requests.empty());
    EXPECT_EQ(already, status_of(dialog));

    // Again, into the same parent: the folder is named as holding it.
    script_.choice_answers = {0, 0};
    script_.folders = {parent, elsewhere};
    send_command(dialog, ui::kInstallReleaseId);
    ASSERT_EQ(1u, script_.messages.size());
    expect_box(0, folder + L" already holds 4.3-stable.", kWarningBox, dialog);
    // Elsewhere it goes in.
    send_command(dialog, ui::kInstallReleaseId);
    EXPECT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }, 60000));
  }));
  EXPECT_EQ(3u, script_.choices.size());
  ASSERT_EQ(2u, app_->state.engines.size());
  EXPECT_EQ(
      platform::join_path(platform::join_path(elsewhere, L"kestrune-4.3-stable"), L"kestrune.editor.exe"),
      app_->state.engines[1].editor_exe_path);
}

// Opening a project that no registered editor fits asks with buttons that
// say what they do; installing the release that fits ends with the project
// open in it.
TEST_F(ReleaseDialogTest, OpenOffersTheMissingEditorFromTheFeedAndOpensTheProjectInIt) {
  const std::wstring editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3");
  std::wstring error;
  ASSERT_TRUE(app_->state.register_engine(editor, error));
  const std::wstring project = temp_ / L"Projects/Old Caves";
  write_project(project, "Old Caves", "4.2");
  ASSERT_TRUE(app_->state.register_project(project, error));
  // The last install's parent folder is where the picker opens.
  const std::wstring parent = temp_ / L"Installed";
  ASSERT_TRUE(write_file(parent + L"/kestrune-4.4-stable/kestrune.editor.exe", "MZ"));
  ASSERT_TRUE(write_file(parent + L"/kestrune-4.4-stable/kestrune.version", "4.4-stable"));
  ASSERT_TRUE(app_->state.register_engine(parent + L"/kestrune-4.4-stable/kestrune.editor.exe", error));
  InstallRecord installed;  // as the Hub records an install it made
  installed.install_folder = parent + L"/kestrune-4.4-stable";
  installed.version = L"4.4-stable";
  installed.editor_exe_path = parent + L"/kestrune-4.4-stable/kestrune.editor.exe";
  ASSERT_TRUE(platform::read_file_identity(installed.install_folder, installed.identity));
  ASSERT_TRUE(write_install_records(app_->state.install_records_file(), {installed}));
  app_->refresh_lists();
  ASSERT_EQ(0, app_->open_with_engine());  // "Open with" the first editor, 4.3
  SendMessageW(app_->projects().list(), LB_SETCURSEL, 0, 0);
  const std::wstring details = L"Project expects: 4.2\nSelected engine: 4.3";

  // Before the feed has arrived (or without a network) only the warning stands.
  app_->release_feed_cache.reset();
  send_command(app_->main_window, ui::kOpenId);
  ASSERT_EQ(1u, script_.choices.size());
  EXPECT_EQ(L"Version mismatch detected.", script_.choices[0].instruction);
  EXPECT_EQ(details, script_.choices[0].text);
  EXPECT_EQ(std::vector<std::wstring>{L"Open with 4.3 anyway"}, script_.choices[0].choices);

  // The release that fits is a real editor, served by the test server.
  const std::wstring staged = stage_editor_copy(temp_ / L"Staged");
  const std::wstring zip = temp_ / L"kestrune-4.2.3.zip";
  ASSERT_TRUE(write_stored_zip(zip, {{"kestrune.editor.exe", read_file(staged)}}));
  const std::string archive = read_file(zip);
  const FeedRelease current{L"4.4-stable", L"https://example.test/44.zip", std::wstring(64, L'a')};
  const FeedRelease old_patch{L"4.2.1-stable", L"https://example.test/421.zip", std::wstring(64, L'b')};
  const FeedRelease newest_patch{L"4.2.3-stable", publish(L"-423.zip", archive), sha256_of(archive)};
  const FeedRelease beta{L"4.2.4-rc1", L"https://example.test/424.zip", std::wstring(64, L'd')};
  serve_feed(manifest_json({current}, {beta}, {old_patch, newest_patch}));
  app_->prefetch_release_feed();
  ASSERT_TRUE(pump_until([this] { return app_->release_feed_cache.has_value(); }, 30000));

  const std::wstring cancelled_record = temp_ / L"cancelled.txt";
  {
    const ScopedEnvironmentVariable output(kEditorOutputVariable, cancelled_record);
    send_command(app_->main_window, ui::kOpenId);  // answered Cancel
    ASSERT_EQ(2u, script_.choices.size());
    const ui::ChoiceRequest& asked = script_.choices[1];
    EXPECT_EQ(L"Version mismatch detected.", asked.instruction);
    EXPECT_EQ(details + L"\n\nKestrune 4.2.3-stable can be installed from the releases feed.", asked.text);
    EXPECT_EQ((std::vector<std::wstring>{L"Install 4.2.3-stable and open", L"Open with 4.3 anyway"}),
              asked.choices);
    EXPECT_EQ(ui::kNoChoice, asked.default_choice);
    EXPECT_EQ(ui::kMainWindowTitle, asked.caption);
    EXPECT_EQ(app_->main_window, asked.owner);
  }
  {
    // "Open with 4.3 anyway" opens with the chosen editor.
    const std::wstring opened_record = temp_ / L"opened.txt";
    const ScopedEnvironmentVariable output(kEditorOutputVariable, opened_record);
    script_.choice_answers = {1};
    send_command(app_->main_window, ui::kOpenId);
    EditorRecord record;
    ASSERT_TRUE(wait_for_editor_record(opened_record, record));
    EXPECT_EQ((std::vector<std::wstring>{editor, L"-e", L"--path", project}), record.arguments);
  }
  EXPECT_FALSE(platform::path_exists(cancelled_record));

  // "Install 4.2.3-stable and open" opens the install dialog on the archive
  // channel with that release selected; Install asks for the folder where
  // the last install went (cancelled at first). Once installed, "Open with"
  // takes the new editor and the project opens in it.
  const std::wstring new_record = temp_ / L"new-editor.txt";
  const ScopedEnvironmentVariable output(kEditorOutputVariable, new_record);
  script_.choice_answers = {0};
  const std::wstring install_parent = temp_ / L"Fresh";
  ASSERT_TRUE(make_directories(install_parent));
  ASSERT_TRUE(run_in_release_dialog([this] { send_command(app_->main_window, ui::kOpenId); },
                                    [&](HWND dialog) {
                                      ASSERT_TRUE(wait_for_feed(dialog));
                                      const HWND list = item(dialog, ui::kReleaseListId);
                                      ASSERT_EQ(2, row_count(list));
                                      EXPECT_EQ(1, selected_row(list));
                                      EXPECT_EQ(L"4.2.3-stable", cell(list, selected_row(list), 0));
                                      send_command(dialog, ui::kInstallReleaseId);  // the picker is cancelled
                                      ASSERT_EQ(1u, script_.folder_requests.size());
                                      EXPECT_EQ(parent, script_.folder_requests[0].initial_folder);
                                      script_.folders.push_back(install_parent);
                                      send_command(dialog, ui::kInstallReleaseId);
                                      EXPECT_TRUE(pump_until([dialog] { return !IsWindow(dialog); }, 60000));
                                    }));
  ASSERT_EQ(4u, script_.choices.size());  // none more: the new editor fits
  const std::wstring new_folder = platform::join_path(install_parent, L"kestrune-4.2.3-stable");
  const std::wstring new_editor = platform::join_path(new_folder, L"kestrune.editor.exe");
  EditorRecord record;
  ASSERT_TRUE(wait_for_editor_record(new_record, record));
  ASSERT_FALSE(record.arguments.empty());
  EXPECT_TRUE(SameObject(record.arguments[0]).is(new_editor)) << platform::wide_to_utf8(record.arguments[0]);
  EXPECT_EQ((std::vector<std::wstring>{L"-e", L"--path", project}),
            std::vector<std::wstring>(record.arguments.begin() + 1, record.arguments.end()));
  EXPECT_EQ(ui::kProjectsPage, app_->page());
  ASSERT_GE(app_->open_with_engine(), 0);
  EXPECT_TRUE(
      SameObject(app_->state.engines[static_cast<std::size_t>(app_->open_with_engine())].editor_exe_path)
          .is(new_editor));
  ASSERT_FALSE(script_.messages.empty());
  EXPECT_EQ(L"Installed 4.2.3-stable to:\n" + new_folder, script_.messages.back().text);
}

TEST_F(ReleaseDialogTest, AQuitMessageEndsTheDialogAndReachesTheMainLoop) {
  app_->state.feed.api_base_url = TestServer::shared().http_origin() + L"/status/404";
  // Posted from inside the dialog's modal loop, once the dialog is up.
  SetTimer(nullptr, 0, 20, post_quit);
  send_command(app_->main_window, ui::kInstallEditorId);

  EXPECT_EQ(nullptr, FindWindowW(ui::kReleaseDialogClassName, nullptr));
  EXPECT_TRUE(IsWindowEnabled(app_->main_window));
  EXPECT_EQ(1, app_->page());
  MSG quit = {};
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(5u, quit.wParam);
}

}  // namespace
}  // namespace kst::testing
