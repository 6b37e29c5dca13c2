// Looks at the drawn window: captures of both pages, probed for the palette
// and the geometry of the sidebar, buttons and catalogue cards. The PNGs stay
// in the test's build folder under screenshots\.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/paths.h"
#include "support/editor_record.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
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

// The list's client area starts at (220, 144); item i is 76 pixels high and
// its card is inset by 6 left and right, 4 top and bottom.
constexpr int kCardLeft = 220 + 6;
int card_top(int item) { return 144 + item * 76 + 4; }
RECT badge_area(int item) {
  return {kCardLeft + 16, card_top(item) + 36, kCardLeft + 110, card_top(item) + 56};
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
  // The hidden selector leaves the page background behind.
  EXPECT_PIXEL(installs, 400, 110, kBackground);
  EXPECT_PIXEL(installs, kCardLeft, card_top(0) + 30, kAccent);
  EXPECT_TRUE(installs.contains_colour(badge_area(0), kBadgeGood));
  EXPECT_TRUE(installs.contains_colour(badge_area(1), kBadgeMissing));
  EXPECT_FALSE(installs.contains_colour(badge_area(1), kBadgeGood));
}

}  // namespace
}  // namespace kst::testing
