// Looks at the drawn window: captures of both pages, probed for the palette
// and the geometry of the sidebar, buttons and catalogue cards. The PNGs stay
// in the test's build folder under screenshots\.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hub/utc_timestamp.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/editor_record.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "ui/archive_details_dialog.h"
#include "ui/dpi_scale.h"
#include "ui/hub_app.h"
#include "ui/painted_controls.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

using ui::HubApp;

constexpr COLORREF kSidebar = RGB(8, 11, 18);
constexpr COLORREF kBorder = RGB(36, 44, 58);
constexpr COLORREF kBackground = RGB(15, 19, 27);
constexpr COLORREF kAccent = RGB(255, 98, 54);
constexpr COLORREF kSecondaryFace = RGB(22, 28, 38);
constexpr COLORREF kHeader = RGB(18, 23, 33);
constexpr COLORREF kSelection = RGB(34, 44, 60);
constexpr COLORREF kCardBorder = RGB(31, 38, 50);
constexpr COLORREF kBadgeGood = RGB(93, 197, 133);
constexpr COLORREF kBadgeMissing = RGB(232, 124, 92);
constexpr COLORREF kDisabledFace = RGB(25, 28, 34);

// The project list's client area starts at (220, 200), below the search box
// and the column headers; the editor list's at (220, 144). Item i is 76
// pixels high and its card is inset by 6 left and right, 4 top and bottom.
constexpr int kCardLeft = 220 + 6;
constexpr int kProjectListTop = 200;
constexpr int kEngineListTop = 144;
int card_top(int item, int list_top = kProjectListTop) { return list_top + item * 76 + 4; }
RECT badge_area(int item, int list_top = kProjectListTop) {
  return {kCardLeft + 16, card_top(item, list_top) + 36, kCardLeft + 110, card_top(item, list_top) + 56};
}

#define EXPECT_PIXEL(capture, x, y, colour) \
  EXPECT_EQ(colour_text(colour), colour_text((capture).pixel((x), (y)))) << "at " << (x) << "," << (y)

class ScreenshotTest : public ::testing::Test {
 protected:
  ScreenshotTest() : appdata_(L"APPDATA", temp_ / L"AppData") {}
  void TearDown() override {
    app_.reset();
    pump_messages();
  }

  // Draws everything now and lets the window settle before a capture.
  ClientCapture capture(const wchar_t* file) {
    RedrawWindow(app_->main_window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_messages(300);
    ClientCapture picture(app_->main_window);
    const std::wstring folder = platform::join_path(platform::executable_folder(), L"screenshots");
    make_directories(folder);
    EXPECT_TRUE(picture.save_png(platform::join_path(folder, file)));
    return picture;
  }

  TempDir temp_;
  ScopedEnvironmentVariable appdata_;
  DialogScript script_;
  std::unique_ptr<HubApp> app_;
};

TEST_F(ScreenshotTest, BothPagesWearTheDarkThemeWithCardsAndBadges) {
  // A catalogue with one present and one missing entry in each list.
  const std::wstring present_editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3");
  const std::wstring missing_editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.4");
  const std::wstring ready_project = temp_ / L"Projects/Space Shooter";
  const std::wstring missing_project = temp_ / L"Projects/Crystal Caves";
  write_project(ready_project, "Space Shooter", "4.3");
  write_project(missing_project, "Crystal Caves", "4.1");

  app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
  app_->dialogs = script_.dialogs();
  ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
  script_.files = {present_editor, missing_editor};
  script_.folders = {ready_project, missing_project};
  send_command(app_->main_window, ui::kAddExistingId);
  send_command(app_->main_window, ui::kAddExistingId);
  send_command(app_->main_window, ui::kAddProjectId);
  send_command(app_->main_window, ui::kAddProjectId);
  std::error_code ignored;
  std::filesystem::remove(platform::to_path(missing_editor), ignored);
  std::filesystem::remove_all(platform::to_path(missing_project), ignored);
  // The ready project was opened an hour ago: its card says so.
  app_->state.projects[0].pinned_editor_exe_path = present_editor;
  app_->state.projects[0].last_opened =
      utc_timestamp(std::chrono::system_clock::now() - std::chrono::hours(1));
  send_command(app_->main_window, ui::kRefreshProjectsId);
  ASSERT_TRUE(script_.messages.empty());
  ASSERT_EQ(2u, app_->state.projects.size());
  ASSERT_EQ(2u, app_->state.engines.size());

  const ClientCapture projects = capture(L"projects-page.png");
  const int w = projects.width();
  const int h = projects.height();
  ASSERT_GT(w, 600);
  ASSERT_GT(h, 400);

  // Sidebar left of x 196, its border line at 196, the page background after it.
  EXPECT_PIXEL(projects, 5, h / 2, kSidebar);
  EXPECT_PIXEL(projects, 195, h - 5, kSidebar);
  EXPECT_PIXEL(projects, 196, h / 2, kBorder);
  EXPECT_PIXEL(projects, 197, h / 2, kBackground);
  // Active navigation button in the accent colour, the other one at rest.
  EXPECT_PIXEL(projects, 26, 150, kAccent);
  EXPECT_PIXEL(projects, 26, 198, kSidebar);
  // Primary buttons "Create project" and "Open" in the accent colour, the
  // secondary "Remove" in its face colour and border.
  EXPECT_PIXEL(projects, w - 500 + 3, 99, kAccent);
  EXPECT_PIXEL(projects, w - 264 + 3, 99, kAccent);
  EXPECT_PIXEL(projects, w - 264, 112, kAccent);
  EXPECT_PIXEL(projects, w - 184 + 3, 99, kSecondaryFace);
  EXPECT_PIXEL(projects, w - 184, 112, kBorder);
  // The engine selector's face and its arrow box.
  EXPECT_PIXEL(projects, 301, 99, kSecondaryFace);
  EXPECT_PIXEL(projects, 618 - 28 + 2, 98, kHeader);
  // The selected first card: accent frame, selection face, READY in green.
  EXPECT_PIXEL(projects, kCardLeft, card_top(0) + 30, kAccent);
  EXPECT_PIXEL(projects, kCardLeft + 2, card_top(0) + 2, kSelection);
  EXPECT_TRUE(projects.contains_colour(badge_area(0), kBadgeGood));
  EXPECT_FALSE(projects.contains_colour(badge_area(0), kBadgeMissing));
  // The second card is at rest and its project is MISSING.
  EXPECT_PIXEL(projects, kCardLeft, card_top(1) + 30, kCardBorder);
  EXPECT_TRUE(projects.contains_colour(badge_area(1), kBadgeMissing));
  EXPECT_FALSE(projects.contains_colour(badge_area(1), kBadgeGood));

  send_command(app_->main_window, ui::kInstallsNavId);
  const ClientCapture installs = capture(L"installs-page.png");
  EXPECT_PIXEL(installs, 196, h / 2, kBorder);
  EXPECT_PIXEL(installs, 26, 198, kAccent);
  EXPECT_PIXEL(installs, 26, 150, kSidebar);
  // "Install editor" is primary, "Add existing" and "Install from file..."
  // secondary; "Uninstall" is greyed while nothing is selected.
  EXPECT_PIXEL(installs, w - 420 + 3, 99, kAccent);
  EXPECT_PIXEL(installs, w - 564 + 3, 99, kSecondaryFace);
  EXPECT_PIXEL(installs, w - 672 + 3, 99, kSecondaryFace);
  EXPECT_PIXEL(installs, w - 208 + 3, 99, kDisabledFace);
  // The hidden selector leaves the page background behind, without its frame.
  EXPECT_PIXEL(installs, 400, 110, kBackground);
  EXPECT_PIXEL(installs, 400, 129, kBackground);
  // The selector has one bottom edge, its own: nothing is drawn below it.
  EXPECT_PIXEL(projects, 400, 129, kBackground);
  EXPECT_PIXEL(installs, kCardLeft, card_top(0, kEngineListTop) + 30, kAccent);
  EXPECT_TRUE(installs.contains_colour(badge_area(0, kEngineListTop), kBadgeGood));
  EXPECT_TRUE(installs.contains_colour(badge_area(1, kEngineListTop), kBadgeMissing));
  EXPECT_FALSE(installs.contains_colour(badge_area(1, kEngineListTop), kBadgeGood));
}

// A window that a modal call of this thread shows (a message box, the
// archive details window): captured once it has been up a moment, then sent
// the command that closes it.
struct ModalShot {
  const wchar_t* class_name = nullptr;
  const wchar_t* title = nullptr;
  const wchar_t* file = nullptr;
  WPARAM command = IDCANCEL;
  int ticks_seen = 0;
  int width = 0;
  int height = 0;
};
ModalShot* current_shot = nullptr;

void CALLBACK take_modal_shot(HWND, UINT, UINT_PTR timer, DWORD) {
  ModalShot& shot = *current_shot;
  const HWND found = FindWindowW(shot.class_name, shot.title);
  if (found == nullptr || !IsWindowVisible(found) || ++shot.ticks_seen < 3) {
    return;
  }
  KillTimer(nullptr, timer);
  RedrawWindow(found, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  const ClientCapture picture(found);
  shot.width = picture.width();
  shot.height = picture.height();
  const std::wstring folder = platform::join_path(platform::executable_folder(), L"screenshots");
  make_directories(folder);
  picture.save_png(platform::join_path(folder, shot.file));
  PostMessageW(found, WM_COMMAND, shot.command, 0);
}

// Runs show (which returns once the window is closed) with the shot taken.
void with_modal_shot(ModalShot& shot, const std::function<void()>& show) {
  current_shot = &shot;
  const UINT_PTR timer = SetTimer(nullptr, 0, 100, take_modal_shot);
  show();
  KillTimer(nullptr, timer);
  current_shot = nullptr;
}

TEST_F(ScreenshotTest, TheOfferOfAMissingEditorAndTheArchiveDetailsAsTheUserSeesThem) {
  const std::wstring editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3");
  const std::wstring project = temp_ / L"Projects/Crystal Caves";
  write_project(project, "Crystal Caves", "4.2");
  app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
  app_->dialogs = ui::system_ui_dialogs();
  ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
  std::wstring error;
  ASSERT_TRUE(app_->state.register_engine(editor, error));
  ASSERT_TRUE(app_->state.register_project(project, error));
  app_->refresh_lists();
  SendMessageW(app_->projects().list(), LB_SETCURSEL, 0, 0);
  ReleaseInfo fitting;
  fitting.version = L"4.2.3-stable";
  app_->release_feed_cache = ReleaseChannels{{fitting}, {}, {}, {}};

  // The real message box, closed by its Cancel: nothing else happens.
  ModalShot offer{L"#32770", ui::kMainWindowTitle, L"open-offer-box.png", IDCANCEL};
  with_modal_shot(offer, [this] { send_command(app_->main_window, ui::kOpenId); });
  EXPECT_GT(offer.width, 200);
  EXPECT_GT(offer.height, 100);

  // The archive details window, filled with what is proposed; Install
  // hands back the fields' texts.
  ModalShot details{ui::kArchiveDetailsClassName, nullptr, L"install-from-file-details.png", IDOK};
  ui::ArchiveDetailsRequest request{app_->main_window,
                                    temp_ / L"Downloads/kestrune-4.2.3-stable.zip",
                                    {L"4.2.3-stable", std::wstring(64, L'e')}};
  ui::ArchiveDetails answer;
  bool accepted = false;
  with_modal_shot(details, [&] { accepted = ui::ask_archive_details_in_window(request, answer); });
  EXPECT_GT(details.width, 300);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(L"4.2.3-stable", answer.version);
  EXPECT_EQ(std::wstring(64, L'e'), answer.sha256);
  EXPECT_TRUE(IsWindowEnabled(app_->main_window));
}

// The visible children of the window, with their rectangles in its client
// coordinates.
struct ShownControl {
  HWND window;
  RECT rect;
};
std::vector<ShownControl> shown_controls(HWND parent) {
  std::vector<ShownControl> shown;
  for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) {
      continue;
    }
    RECT rect = {};
    GetWindowRect(child, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    shown.push_back({child, rect});
  }
  return shown;
}

// Whether the control's caption, in the control's own font, fits on one line
// inside it.
::testing::AssertionResult caption_fits(HWND control) {
  const std::wstring text = window_text(control);
  if (text.empty()) {
    return ::testing::AssertionSuccess();
  }
  const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  const SIZE size = ui::measure_text(font, text);
  RECT client = {};
  GetClientRect(control, &client);
  if (font == nullptr || size.cx > client.right || size.cy > client.bottom) {
    return ::testing::AssertionFailure()
           << "\"" << platform::wide_to_utf8(text) << "\" needs " << size.cx << "x" << size.cy << ", has "
           << client.right << "x" << client.bottom;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(ScreenshotTest, AtEveryScaleEachCaptionFitsAndNothingOverlaps) {
  const std::wstring editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3");
  const std::wstring project = temp_ / L"Projects/Space Shooter";
  write_project(project, "Space Shooter", "4.3");
  app_ = std::make_unique<HubApp>(GetModuleHandleW(nullptr));
  app_->dialogs = script_.dialogs();
  ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
  std::wstring error;
  ASSERT_TRUE(app_->state.register_engine(editor, error));
  ASSERT_TRUE(app_->state.register_project(project, error));
  app_->refresh_lists();

  for (const int dpi : {96, 120, 144, 192}) {
    // What the system sends when the window moves to a screen of this scale.
    RECT suggested = {0, 0, ui::scale_to_dpi(ui::kMainWindowWidth, dpi),
                      ui::scale_to_dpi(ui::kMainWindowHeight, dpi)};
    SendMessageW(app_->main_window, ui::kDpiChangedMessage, MAKEWPARAM(dpi, dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    ASSERT_EQ(dpi, app_->dpi());
    for (const int page : {ui::kInstallsNavId, ui::kProjectsNavId}) {
      send_command(app_->main_window, page);
      const std::vector<ShownControl> shown = shown_controls(app_->main_window);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_TRUE(caption_fits(shown[i].window)) << "at " << dpi << " DPI";
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
          RECT overlap = {};
          EXPECT_FALSE(IntersectRect(&overlap, &shown[i].rect, &shown[j].rect))
              << platform::wide_to_utf8(window_text(shown[i].window)) << " and "
              << platform::wide_to_utf8(window_text(shown[j].window)) << " overlap at " << dpi
              << " DPI: " << overlap.left << "," << overlap.top << " to " << overlap.right << ","
              << overlap.bottom;
        }
      }
    }
    // A card grows with the text.
    EXPECT_EQ(ui::scale_to_dpi(ui::kListItemHeight, dpi),
              SendMessageW(app_->projects().list(), LB_GETITEMHEIGHT, 0, 0));
    if (dpi != 96 && dpi != 144) {
      continue;
    }
    // The proportions hold: the sidebar's border, the active navigation
    // button and the selected card's frame are where the 96-DPI geometry
    // puts them, scaled.
    const auto s = [dpi](int length) { return ui::scale_to_dpi(length, dpi); };
    const ClientCapture shot(capture(dpi == 96 ? L"projects-page-96dpi.png" : L"projects-page-144dpi.png"));
    EXPECT_PIXEL(shot, s(196), shot.height() / 2, kBorder);
    EXPECT_PIXEL(shot, s(196) - 1, shot.height() / 2, kSidebar);
    EXPECT_PIXEL(shot, s(196) + 1, shot.height() / 2, kBackground);
    EXPECT_PIXEL(shot, s(26), s(150), kAccent);
    EXPECT_PIXEL(shot, s(220 + 6), s(kProjectListTop) + s(4) + s(30), kAccent);
    EXPECT_TRUE(shot.contains_colour(
        {s(220 + 6 + 16), s(kProjectListTop + 4 + 36), s(220 + 6 + 110), s(kProjectListTop + 4 + 56)},
        kBadgeGood));
  }
}

}  // namespace
}  // namespace kst::testing
