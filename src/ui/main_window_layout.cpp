#include "ui/main_window_layout.h"

#include <algorithm>

#include "ui/dpi_scale.h"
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
// The row of the Installs page's disk buttons, between its list and the
// status line.
constexpr int kDiskRowHeight = 44;
// The Projects page puts its search box and column headers above its list.
constexpr int kSearchTop = 142;
constexpr int kSearchHeight = 26;
constexpr int kHeaderTop = 176;
constexpr int kHeaderHeight = 24;
constexpr int kOpenWithLabelMinimumWidth = 68;
constexpr int kSelectorWidth = 320;
constexpr int kLabelGap = 10;
// How far the first toolbar button of each page stands from the right edge.
constexpr int kProjectsToolbarSpan = 500;
constexpr int kInstallsToolbarSpan = 672;

void scale_layout(MainWindowLayout& layout, int dpi) {
  for (RECT* rect : {&layout.page_title,     &layout.page_description,  &layout.projects_nav,
                     &layout.installs_nav,   &layout.open_with_label,   &layout.engine_selector,
                     &layout.create_project, &layout.add_project,       &layout.open,
                     &layout.remove_project, &layout.refresh_projects,  &layout.project_list,
                     &layout.add_existing,   &layout.install_editor,    &layout.install_from_file,
                     &layout.remove_engine,  &layout.uninstall_engine,  &layout.refresh_engines,
                     &layout.engine_list,    &layout.clean_up,          &layout.clear_downloads,
                     &layout.status,         &layout.sidebar,           &layout.logo,
                     &layout.selector_frame, &layout.list_frame,        &layout.search_box,
                     &layout.project_header, &layout.project_list_frame}) {
    *rect = scale_rect(*rect, dpi);
  }
  layout.file_association = scale_rect(layout.file_association, dpi);
  for (POINT* point : {&layout.brand_title, &layout.brand_subtitle, &layout.navigation_heading}) {
    *point = scale_point(*point, dpi);
  }
}

}  // namespace

SIZE main_window_minimum_client_size(int dpi, int open_with_text_width) {
  const int label_width =
      std::max(kOpenWithLabelMinimumWidth, MulDiv(open_with_text_width, kDefaultDpi, dpi) + 2);
  const int selector_right = kContentLeft + label_width + kLabelGap + kSelectorWidth;
  // The Projects page's buttons stand right of the "Open with" selector,
  // the Installs page's right of the content's left edge; the first of each
  // row is kProjectsToolbarSpan or kInstallsToolbarSpan from the right edge.
  const int width =
      std::max(selector_right + kLabelGap + kProjectsToolbarSpan, kContentLeft + kInstallsToolbarSpan);
  // Room for the project list's headers and two of its cards above the
  // status line.
  const int height = kHeaderTop + kHeaderHeight + 2 * kListItemHeight + 70;
  return SIZE{MulDiv(width, dpi, kDefaultDpi), MulDiv(height, dpi, kDefaultDpi)};
}

MainWindowLayout main_window_layout(int client_width, int client_height, int dpi, int open_with_text_width) {
  // Laid out in 96-DPI units for the same physical size, then scaled; a
  // window edge stays on the window's edge within a pixel.
  const int w = MulDiv(client_width, kDefaultDpi, dpi);
  const int h = MulDiv(client_height, kDefaultDpi, dpi);
  // The label is as wide as its text (rounded up), the selector right of it.
  const int label_width =
      std::max(kOpenWithLabelMinimumWidth, MulDiv(open_with_text_width, kDefaultDpi, dpi) + 2);
  const int selector_left = kContentLeft + label_width + kLabelGap;
  const int content_width = w - kContentLeft - kContentRightMargin;
  const auto toolbar_button = [w](int from_right, int width) {
    return rect_at(w - from_right, kToolbarTop, width, kToolbarButtonHeight);
  };

  MainWindowLayout layout = {};
  layout.page_title = rect_at(kContentLeft, 20, content_width, 28);
  layout.page_description = rect_at(kContentLeft, 48, content_width, 22);
  layout.projects_nav = rect_at(24, 148, 148, 42);
  layout.installs_nav = rect_at(24, 196, 148, 42);
  layout.open_with_label = rect_at(kContentLeft, 102, label_width, 22);
  layout.engine_selector = rect_at(selector_left, kToolbarTop, kSelectorWidth, 28);

  layout.create_project = toolbar_button(kProjectsToolbarSpan, 116);
  layout.add_project = toolbar_button(376, 104);
  layout.open = toolbar_button(264, 72);
  layout.remove_project = toolbar_button(184, 80);
  layout.refresh_projects = toolbar_button(96, 72);

  layout.add_existing = toolbar_button(kInstallsToolbarSpan, 100);
  layout.install_from_file = toolbar_button(564, 136);
  layout.install_editor = toolbar_button(420, 112);
  layout.remove_engine = toolbar_button(300, 84);
  layout.uninstall_engine = toolbar_button(208, 92);
  layout.refresh_engines = toolbar_button(108, 84);

  layout.search_box = rect_at(kContentLeft, kSearchTop, content_width, kSearchHeight);
  layout.project_header = rect_at(kContentLeft, kHeaderTop, content_width, kHeaderHeight);
  layout.project_list =
      rect_at(kContentLeft, kHeaderTop + kHeaderHeight, content_width, h - 70 - kHeaderTop - kHeaderHeight);
  // The Installs page's list leaves a row below it for the buttons that
  // free disk space.
  layout.engine_list = rect_at(kContentLeft, kListTop, content_width, h - 70 - kDiskRowHeight - kListTop);
  layout.clean_up = rect_at(kContentLeft, h - 70 - kToolbarButtonHeight - 4, 104, kToolbarButtonHeight);
  layout.clear_downloads =
      rect_at(kContentLeft + 116, h - 70 - kToolbarButtonHeight - 4, 232, kToolbarButtonHeight);
  layout.status = rect_at(kContentLeft, h - 32, content_width, 20);
  // Between the list's frame (70 above the bottom) and the status line.
  layout.file_association = rect_at(kContentLeft, h - 62, std::min(content_width, 320), 24);

  layout.sidebar = RECT{0, 0, kSidebarWidth, h};
  layout.logo = rect_at(24, 28, 28, 28);
  layout.brand_title = POINT{60, 30};
  layout.brand_subtitle = POINT{60, 50};
  layout.navigation_heading = POINT{24, 112};
  // Exactly around the selector: a frame lower down drew a second bottom edge.
  layout.selector_frame = layout.engine_selector;
  layout.list_frame = RECT{kContentLeft, kListTop, w - kContentRightMargin, h - 70 - kDiskRowHeight};
  layout.project_list_frame = RECT{kContentLeft, kHeaderTop, w - kContentRightMargin, h - 70};
  scale_layout(layout, dpi);
  return layout;
}

}  // namespace kst::ui
