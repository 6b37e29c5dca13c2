// The main window at any size it can be given: never so small that its
// controls cover one another, and whole again after growing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/paths.h"
#include "platform/win32/windows_api.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "ui/hub_app.h"
#include "ui/main_window_layout.h"
#include "ui/main_window_toolbar.h"
#include "ui/theme_palette.h"
#include "ui_test_support.h"

namespace kst::testing {
namespace {

// Keeps a picture of the window as it is now with the others the tests keep.
void keep_picture(HWND window, const wchar_t* name) {
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump_messages(200);
  const std::wstring folder = platform::join_path(platform::executable_folder(), L"screenshots");
  make_directories(folder);
  EXPECT_TRUE(ClientCapture(window).save_png(platform::join_path(folder, name)));
}

bool overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// At the smallest size, at every scale, each page's buttons stand apart,
// right of the "Open with" selector and of the sidebar, inside the window.
TEST(MainWindowLayoutTest, TheMinimumSizeKeepsEveryControlApart) {
  for (const int dpi : {96, 120, 144, 192}) {
    for (const int label : {0, 120}) {
      const SIZE size = ui::main_window_minimum_client_size(dpi, label * dpi / 96);
      const ui::MainWindowLayout at = ui::main_window_layout(size.cx, size.cy, dpi, label * dpi / 96);
      const std::vector<std::vector<RECT>> pages = {
          {at.engine_selector, at.create_project, at.add_project, at.open, at.remove_project,
           at.refresh_projects},
          {at.add_existing, at.install_from_file, at.install_editor, at.remove_engine, at.uninstall_engine,
           at.refresh_engines, at.engine_list, at.clean_up, at.clear_downloads, at.status}};
      for (const std::vector<RECT>& page : pages) {
        for (std::size_t i = 0; i < page.size(); ++i) {
          EXPECT_GE(page[i].left, at.sidebar.right) << dpi << " " << label;
          EXPECT_LE(page[i].right, size.cx) << dpi << " " << label;
          for (std::size_t j = i + 1; j < page.size(); ++j) {
            EXPECT_FALSE(overlap(page[i], page[j])) << dpi << " " << label << ": " << i << " and " << j;
          }
        }
      }
      EXPECT_FALSE(overlap(at.selector_frame, at.create_project)) << dpi;
      EXPECT_GE(at.project_list.bottom - at.project_list.top, 2 * ui::kListItemHeight * dpi / 96 - 1) << dpi;
      EXPECT_LE(at.status.bottom, size.cy) << dpi;
      EXPECT_GT(at.status.top, at.project_list.bottom) << dpi;
      // The Installs page keeps two cards above its disk buttons.
      EXPECT_GE(at.engine_list.bottom - at.engine_list.top, 2 * ui::kListItemHeight * dpi / 96 - 1) << dpi;
    }
  }
}

class WindowSizeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    app_.reset();
    pump_messages();
  }

  void start_hub() {
    app_ = std::make_unique<ui::HubApp>(GetModuleHandleW(nullptr));
    app_->dialogs = script_.dialogs();
    ASSERT_TRUE(app_->create_main_window(SW_SHOWNORMAL));
    pump_messages();
  }

  void resize(int width, int height) {
    SetWindowPos(app_->main_window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    pump_messages(100);
  }

  RECT client() const {
    RECT area = {};
    GetClientRect(app_->main_window, &area);
    return area;
  }

  // Where a control stands in the main window's client area.
  RECT placed(int id) const {
    RECT rect = {};
    GetWindowRect(app_->control(id), &rect);
    MapWindowPoints(nullptr, app_->main_window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
  }

  TempDir temp_;
  ScopedEnvironmentVariable appdata_{L"APPDATA", temp_ / L"AppData"};
  DialogScript script_;
  std::unique_ptr<ui::HubApp> app_;
};

TEST_F(WindowSizeTest, TheWindowCannotBeMadeTooSmallAndIsWholeAfterGrowing) {
  start_hub();
  const SIZE minimum = ui::main_window_minimum_client_size(app_->dpi(), 0);
  resize(300, 200);
  EXPECT_GE(client().right, minimum.cx);
  EXPECT_GE(client().bottom, minimum.cy);
  EXPECT_FALSE(overlap(placed(ui::kEngineSelectorId), placed(ui::kCreateProjectId)));
  keep_picture(app_->main_window, L"projects-page-smallest.png");

  resize(1900, 1200);
  const RECT area = client();
  for (const int id : {ui::kCreateProjectId, ui::kAddProjectId, ui::kOpenId, ui::kRemoveProjectId,
                       ui::kRefreshProjectsId, ui::kStatusLabelId, ui::kProjectListId}) {
    const RECT rect = placed(id);
    EXPECT_TRUE(IsWindowVisible(app_->control(id))) << id;
    EXPECT_LE(rect.right, area.right) << id;
    EXPECT_LE(rect.bottom, area.bottom) << id;
  }
  // The buttons follow the right edge, the status line the bottom.
  EXPECT_GT(placed(ui::kRefreshProjectsId).right, area.right - 200);
  EXPECT_GT(placed(ui::kStatusLabelId).bottom, area.bottom - 60);
  EXPECT_EQ(WS_CLIPCHILDREN, GetWindowLongW(app_->main_window, GWL_STYLE) & WS_CLIPCHILDREN);
  keep_picture(app_->main_window, L"projects-page-grown.png");
}

// The window keeps its children out of its own paint: switching pages must
// repaint the sidebar's buttons, or the page left looks active still.
TEST_F(WindowSizeTest, OnlyTheShownPageLooksActiveInTheSidebar) {
  start_hub();
  const COLORREF accent = ui::current_palette().accent;
  for (int round = 0; round < 2; ++round) {
    for (const int shown : {ui::kInstallsNavId, ui::kProjectsNavId}) {
      SCOPED_TRACE(shown);
      SendMessageW(app_->main_window, WM_COMMAND, MAKEWPARAM(shown, BN_CLICKED),
                   reinterpret_cast<LPARAM>(app_->control(shown)));
      pump_messages(200);
      const ClientCapture shot(app_->main_window);
      const int other = shown == ui::kProjectsNavId ? ui::kInstallsNavId : ui::kProjectsNavId;
      const RECT active = placed(shown);
      const RECT left_page = placed(other);
      EXPECT_EQ(accent, shot.pixel(active.left + 3, active.top + 3));
      EXPECT_NE(accent, shot.pixel(left_page.left + 3, left_page.top + 3));
    }
  }
}

}  // namespace
}  // namespace kst::testing
