// The main window as screen readers hear it: every control names itself,
// says its role and state, and the lists read their cards from the same
// presenters that draw them.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include <commctrl.h>

#include <cwctype>
#include <optional>
#include <string>
#include <utility>

#include "ui/accessible_control.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// A card as a list item: its name, and what else the card shows.
AccessibleText card_text(const std::optional<CardModel>& card, long state) {
  if (!card) {
    return AccessibleText{.state = state};
  }
  std::wstring description = L"Version " + card->version_text;
  if (const std::wstring badge = card_badge(*card); !badge.empty()) {
    description += L", " + badge;
  }
  description += L", " + card->path;
  if (!card->corner_text.empty()) {
    description += L", " + card->corner_text;
  }
  return AccessibleText{.name = card->name, .description = description, .state = state};
}

long caret_of(HWND list) {
  const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  return count > 0 ? static_cast<long>(SendMessageW(list, LB_GETCARETINDEX, 0, 0)) : -1;
}

// A card list named name, each row described by card(row).
AccessibleParts card_list(HWND list, std::wstring name,
                          std::function<std::optional<CardModel>(long row)> card) {
  AccessibleParts parts;
  parts.role = AccessibleRole::list;
  parts.control = [name = std::move(name)] { return AccessibleText{.name = name}; };
  parts.item_count = [list] { return static_cast<long>(SendMessageW(list, LB_GETCOUNT, 0, 0)); };
  parts.item = [list, card = std::move(card)](long row) {
    return card_text(card(row), list_box_item_state(list, row));
  };
  parts.focused_item = [list] { return caret_of(list); };
  parts.item_rect = [list](long row) { return list_box_item_rect(list, row); };
  return parts;
}

// A toolbar button, with the Alt key that presses it.
AccessibleParts toolbar_button(HWND button, int id) {
  AccessibleParts parts;
  parts.role = AccessibleRole::push_button;
  parts.control = [button, id] {
    const std::wstring caption = control_text(button, 128);
    const int key = access_key_position(button, id);
    std::wstring shortcut;
    if (key >= 0 && key < static_cast<int>(caption.size())) {
      shortcut =
          L"Alt+" + std::wstring(1, static_cast<wchar_t>(towupper(caption[static_cast<std::size_t>(key)])));
    }
    return AccessibleText{.name = caption, .shortcut = shortcut};
  };
  return parts;
}

RECT header_item_rect(HWND header, long index) {
  RECT rect = {};
  SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
  return rect;
}

}  // namespace

void HubApp::_make_controls_accessible() {
  for (const int id : {kPageTitleId, kPageDescriptionId, kOpenWithLabelId, kStatusLabelId}) {
    make_accessible_text(control(id));
  }
  for (const int id : {kCreateProjectId, kAddProjectId, kOpenId, kRemoveProjectId, kRefreshProjectsId,
                       kAddExistingId, kInstallEditorId, kInstallFromFileId, kRemoveEngineId,
                       kUninstallEngineId, kRefreshEnginesId, kCleanUpId, kClearDownloadsId}) {
    make_accessible(control(id), toolbar_button(control(id), id));
  }

  // The sidebar switches pages: a tab each, the shown page's selected.
  for (const auto& [id, page] :
       {std::pair{kProjectsNavId, kProjectsPage}, std::pair{kInstallsNavId, kInstallsPage}}) {
    AccessibleParts tab;
    tab.role = AccessibleRole::page_tab;
    tab.control = [this, button = control(id), page = page] {
      return AccessibleText{.name = control_text(button, 64),
                            .state = current_page == page ? kStateSelected : 0};
    };
    make_accessible(control(id), std::move(tab));
  }

  // "Open with" names itself by its label; its value is the editor chosen.
  AccessibleParts selector;
  selector.role = AccessibleRole::combo_box;
  selector.control = [label = control(kOpenWithLabelId), button = engine_selector_button] {
    return AccessibleText{
        .name = control_text(label, 64), .value = control_text(button, 512), .state = kStateHasPopup};
  };
  make_accessible(engine_selector_button, std::move(selector));

  AccessibleParts search;
  search.role = AccessibleRole::editable_text;
  search.control = [box = projects_.search_box()] {
    return AccessibleText{.name = L"Search projects", .value = control_text(box, 1024)};
  };
  make_accessible(projects_.search_box(), std::move(search));

  // The headers sort the list: a column header each, saying the order.
  AccessibleParts header;
  header.role = AccessibleRole::list;
  header.item_role = AccessibleRole::column_header;
  header.control = [] { return AccessibleText{.name = L"Sort projects by"}; };
  header.item_count = [this] { return static_cast<long>(projects_.column_headings().size()); };
  header.item = [this](long index) {
    const ProjectListPresenter::ColumnHeading heading =
        projects_.column_headings()[static_cast<std::size_t>(index)];
    const wchar_t* order = !heading.sorted      ? L""
                           : heading.descending ? L"sorted descending"
                                                : L"sorted ascending";
    return AccessibleText{.name = heading.title, .description = order};
  };
  header.item_rect = [box = projects_.header()](long index) { return header_item_rect(box, index); };
  make_accessible(projects_.header(), std::move(header));

  make_accessible(projects_.list(), card_list(projects_.list(), L"Projects", [this](long row) {
                    return projects_.card_of_row(static_cast<std::size_t>(row), state.projects, state.engines,
                                                 state.catalogue_checked);
                  }));
  make_accessible(engines_.list(), card_list(engines_.list(), L"Installs", [this](long row) {
                    return engines_.card_of_row(static_cast<std::size_t>(row), state.engines,
                                                state.catalogue_checked);
                  }));
}

}  // namespace kst::ui
