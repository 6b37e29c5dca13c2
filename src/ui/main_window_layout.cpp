#include "ui/main_window_layout.h"

#include "ui/window_controls.h"

namespace kst::ui {

namespace {

// The content column starts right of the sidebar; right-aligned controls are
// measured from the client area's right edge (W), the list and the status
// line from its bottom (H).
constexpr int kSidebarWidth = 196;
constexpr int kContentLeft = 220;
constexpr int kContentRightMargin = 24;
constexpr int kToolbarTop = 96;
constexpr int kToolbarButtonHeight = 32;
constexpr int kListTop = 144;

}  // namespace

MainWindowLayout main_window_layout(int w, int h) {
  const int content_width = w - kContentLeft - kContentRightMargin;
  const auto toolbar_button = [w](int from_right, int width) {
    return rect_at(w - from_right, kToolbarTop, width, kToolbarButtonHeight);
  };

  MainWindowLayout layout = {};
  layout.page_title = rect_at(kContentLeft, 20, content_width, 28);
  layout.page_description = rect_at(kContentLeft, 48, content_width, 22);
  layout.projects_nav = rect_at(24, 148, 148, 42);
  layout.installs_nav = rect_at(24, 196, 148, 42);
  layout.open_with_label = rect_at(kContentLeft, 102, 68, 22);
  layout.engine_selector = rect_at(298, kToolbarTop, 320, 28);

  layout.create_project = toolbar_button(500, 116);
  layout.add_project = toolbar_button(376, 104);
  layout.open = toolbar_button(264, 72);
  layout.remove_project = toolbar_button(184, 80);
  layout.refresh_projects = toolbar_button(96, 72);

  layout.add_existing = toolbar_button(672, 100);
  layout.install_from_file = toolbar_button(564, 136);
  layout.install_editor = toolbar_button(420, 112);
  layout.remove_engine = toolbar_button(300, 84);
  layout.uninstall_engine = toolbar_button(208, 92);
  layout.refresh_engines = toolbar_button(108, 84);

  layout.project_list = rect_at(kContentLeft, kListTop, content_width, h - 214);
  layout.engine_list = layout.project_list;
  layout.status = rect_at(kContentLeft, h - 32, content_width, 20);

  layout.sidebar = RECT{0, 0, kSidebarWidth, h};
  layout.logo = rect_at(24, 28, 28, 28);
  layout.brand_title = POINT{60, 30};
  layout.brand_subtitle = POINT{60, 50};
  layout.navigation_heading = POINT{24, 112};
  layout.selector_frame = RECT{298, 102, 618, 130};
  layout.list_frame = RECT{kContentLeft, kListTop, w - kContentRightMargin, h - 70};
  return layout;
}

}  // namespace kst::ui
