// The main window's messages: what the system, its controls and the workers
// send it, each handed to the part of the window it concerns.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include <commctrl.h>
#include <shellapi.h>

#include <memory>
#include <optional>

#include "hub/release_feed_job.h"
#include "hub/taken_path.h"
#include "ui/file_association_box.h"
#include "ui/first_paint_signal.h"
#include "ui/gui_thread_post.h"
#include "ui/owner_drawn_menu.h"
#include "ui/release_list_view.h"
#include "ui/startup_trace.h"
#include "ui/window_messages.h"

namespace kst::ui {

// Controls exist before the first page is shown and the lists filled. The timer then drives
// _watch_catalogue every kCatalogueWatchPeriodMs. Returning 0 lets window creation go on.
LRESULT HubApp::_handle_created() {
  _create_controls();
  show_page(kProjectsPage);
  trace_startup_step("page shown");
  refresh_lists();
  trace_startup_step("lists filled");
  SetTimer(main_window, kCatalogueWatchTimerId, kCatalogueWatchPeriodMs, nullptr);
  return 0;
}

// Draws owner-drawn menu items and controls in the current palette at the window's DPI.
void HubApp::_handle_draw_item(const DRAWITEMSTRUCT* item) {
  if (item == nullptr) {
    return;
  }
  if (item->CtlType == ODT_MENU) {
    // An "Open with" item: its data is the editor's index.
    if (item->itemData < state.engines.size()) {
      draw_menu_item(*item, engine_label(static_cast<std::size_t>(item->itemData)), fonts.regular.get(),
                     dpi_);
    }
    return;
  }
  const int id = static_cast<int>(item->CtlID);
  std::optional<CardModel> card;
  // Nav buttons are drawn lit for the current page, list items as cards, and any other id as a
  // button with its access key.
  switch (id) {
    case kProjectsNavId:
    case kInstallsNavId:
      draw_nav_button(*item, current_page == (id == kProjectsNavId ? kProjectsPage : kInstallsPage), dpi_);
      break;
    case kProjectListId:
    case kEngineListId:
      card = id == kProjectListId
                 ? projects_.card(*item, state.projects, state.engines, state.catalogue_checked)
                 : engines_.card(*item, state.engines, state.catalogue_checked);
      // When a list gives no card for the item, it is left undrawn.
      if (card) {
        draw_card(*item, *card, dpi_, fonts.regular.get());
      }
      break;
    case kEngineSelectorId:
      draw_engine_selector(*item, dpi_);
      break;
    default:
      draw_button(*item, is_primary_button(id), access_key_position(item->hwndItem, id));
      break;
  }
}

// Only "Open with" items are measured here. False sends the message on to DefWindowProcW.
bool HubApp::_handle_measure_item(MEASUREITEMSTRUCT* item) {
  if (item == nullptr || item->CtlType != ODT_MENU || item->itemData >= state.engines.size()) {
    return false;
  }
  const SIZE size =
      measure_menu_item(fonts.regular.get(), engine_label(static_cast<std::size_t>(item->itemData)), dpi_);
  item->itemWidth = static_cast<UINT>(size.cx);
  item->itemHeight = static_cast<UINT>(size.cy);
  return true;
}

void HubApp::_paint() {
  {
    // The paint scope ends at the inner brace, so painting is finished before the first paint is
    // signalled.
    const PaintScope paint(main_window);
    MainWindowPaintModel model;
    GetClientRect(main_window, &model.client);
    model.layout = _current_layout();
    model.projects_page = current_page == kProjectsPage;
    model.background = background_brush.get();
    model.sidebar = sidebar_brush.get();
    model.logo = &logo;
    model.icon = app_icon;
    model.bold = fonts.bold.get();
    model.regular = fonts.regular.get();
    paint_main_window(paint.dc(), model);
  }
  signal_first_paint();
}

// Notifications matched by both id and code come first; after that a button's id alone decides. An
// id nothing handles returns false, and the message goes to DefWindowProcW.
bool HubApp::_handle_command(WPARAM wparam) {
  const int id = LOWORD(wparam);
  const int code = HIWORD(wparam);
  if (id == kProjectListId && code == LBN_DBLCLK) {
    open_selected_project();
    return true;
  }
  if (id == kSearchEditId && code == EN_CHANGE) {
    // A changed search refilters the rows; the selector and the status line then follow the rows
    // left.
    projects_.search_changed(state.projects);
    _update_engine_selector();
    status_.show(state, projects_.rows().size());
    return true;
  }
  if (id == kProjectListId && code == LBN_SELCHANGE) {
    _update_engine_selector();
    return true;
  }
  if (id == kFileAssociationBoxId && code == BN_CLICKED) {
    _toggle_file_association();
    return true;
  }
  if (id == kEngineListId && code == LBN_SELCHANGE) {
    update_uninstall_button();
    return true;
  }
  switch (id) {
    case kProjectsNavId:
      show_page(kProjectsPage);
      return true;
    case kInstallsNavId:
      show_page(kInstallsPage);
      return true;
    case kEngineSelectorId:
      choose_engine_from_menu();
      return true;
    case kAddProjectId:
      add_project_from_folder();
      return true;
    case kOpenId:
      open_selected_project();
      return true;
    case kRemoveProjectId:
    case kRemoveEngineId:
      remove_selected();
      return true;
    case kRefreshProjectsId:
    case kRefreshEnginesId:
      refresh_catalogue_and_lists();
      return true;
    case kCreateProjectId:
      create_project_with_selected_engine();
      return true;
    case kAddExistingId:
      add_engine_from_file();
      return true;
    case kInstallEditorId:
      open_install_dialog();
      return true;
    case kUninstallEngineId:
      uninstall_selected_engine();
      return true;
    case kInstallFromFileId:
      install_from_file();
      return true;
    case kCleanUpId:
      clean_up_editors();
      return true;
    case kClearDownloadsId:
      clear_downloads();
      return true;
    default:
      return false;
  }
}

LRESULT HubApp::_handle_notify(const NMHDR& header) {
  // Only the projects header's custom drawing and clicks are handled here.
  if (header.hwndFrom == projects_.header()) {
    if (header.code == NM_CUSTOMDRAW) {
      // An NM_CUSTOMDRAW notification's NMHDR is the first member of an NMCUSTOMDRAW, so the same
      // address is read as the larger struct.
      return ReleaseListView::draw_header_item(*reinterpret_cast<NMCUSTOMDRAW*>(const_cast<NMHDR*>(&header)));
    }
    if (header.code == HDN_ITEMCLICKW) {
      projects_.sort_by_column(reinterpret_cast<const NMHEADERW*>(&header)->iItem, state.projects);
      return 0;
    }
  }
  return DefWindowProcW(main_window, WM_NOTIFY, static_cast<WPARAM>(header.idFrom),
                        reinterpret_cast<LPARAM>(&header));
}

// Routes each message to its handler; whatever a case does not return falls to DefWindowProcW.
LRESULT HubApp::_handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE:
      return _handle_created();
    case WM_DROPFILES:
      _take_dropped_files(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_COPYDATA: {
      // A second start hands over its path; anything else is refused.
      const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
      const std::optional<StartRequest> handed =
          copy == nullptr ? std::nullopt : read_handed_over(copy->dwData, copy->lpData, copy->cbData);
      if (!handed) {
        // A null COPYDATASTRUCT, or data read_handed_over does not accept, answers FALSE.
        return FALSE;
      }
      // Answered first: the sender waits on this message, and the boxes
      // taking the path may show must not keep it waiting.
      ReplyMessage(TRUE);
      // With open set, the path is a project file to open; otherwise it is taken as a dropped
      // path, selecting an entry already registered.
      if (handed->open) {
        open_project_file(handed->path);
      } else {
        take_path(handed->path, true);
      }
      return TRUE;
    }
    case WM_TIMER:
      if (wparam == kCatalogueWatchTimerId) {
        _watch_catalogue();
        return 0;
      }
      break;
    case WM_DESTROY:
      KillTimer(main_window, kCatalogueWatchTimerId);
      // A feed fetch still running is asked to stop.
      if (release_feed_cancel) {
        release_feed_cancel->request();
      }
      // A feed that arrived after the last message was handled is freed
      // here; one that arrives later fails to post and stays with its worker.
      free_queued_records(main_window);
      // Ends the message loop.
      PostQuitMessage(0);
      return 0;
    case kReleaseFeedCachedMessage: {
      const std::unique_ptr<ReleaseFeedResult> result = take_posted<ReleaseFeedResult>(lparam);
      // Only a successful result of the latest fetch is cached; one from an older generation is
      // freed with its pointer.
      if (result && result->success && result->generation == release_feed_generation) {
        release_feed_cache = std::move(result->channels);
      }
      return 0;
    }
    case kEditorSizesMessage:
      _take_editor_sizes(take_posted<EditorSizesResult>(lparam));
      return 0;
    case WM_GETMINMAXINFO:
      _limit_size(*reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_SIZE:
      _layout(static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam)));
      return 0;
    case kDpiChangedMessage: {
      // Another screen or another scale: new fonts and geometry, and the
      // window takes the place the system suggests for it.
      _apply_dpi(HIWORD(wparam));
      move_to_suggested_rect(main_window, lparam);
      return 0;
    }
    case WM_PAINT:
      _paint();
      return 0;
    case WM_LBUTTONDOWN: {
      // The search box's face reaches above and below its one-line edit: a
      // click there is a click in the box.
      const POINT at = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
      const RECT box = _current_layout().search_box;
      if (current_page == kProjectsPage && PtInRect(&box, at) != FALSE) {
        SetFocus(projects_.search_box());
        return 0;
      }
      break;
    }
    case WM_DRAWITEM:
      _handle_draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      // TRUE for every owner-drawn item, whether anything was drawn or not.
      return TRUE;
    case WM_MEASUREITEM:
      if (_handle_measure_item(reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) {
        return TRUE;
      }
      break;
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
      // High contrast switched, or the system's colours changed: the common
      // controls hear of it too, then everything is drawn anew.
      if (message == WM_SYSCOLORCHANGE) {
        // Only direct children, walked from GW_CHILD through GW_HWNDNEXT.
        for (HWND child = GetWindow(main_window, GW_CHILD); child != nullptr;
             child = GetWindow(child, GW_HWNDNEXT)) {
          SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
        }
      }
      _apply_palette();
      return 0;
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      // Static text, and the unthemed check box, take the palette's text colour over the page
      // brush.
      SetTextColor(dc, current_palette().text);
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(background_brush.get());
    }
    case WM_NOTIFY:
      if (lparam != 0) {
        return _handle_notify(*reinterpret_cast<const NMHDR*>(lparam));
      }
      break;
    case WM_CTLCOLOREDIT:
    // Edits and list boxes sit on the panel colour, their text in the palette's text colour.
    case WM_CTLCOLORLISTBOX: {
      const HDC dc = reinterpret_cast<HDC>(wparam);
      const Palette colours = current_palette();
      SetTextColor(dc, colours.text);
      SetBkColor(dc, colours.panel);
      return reinterpret_cast<LRESULT>(panel_brush.get());
    }
    case WM_COMMAND:
      if (_handle_command(wparam)) {
        return 0;
      }
      break;
    default:
      break;
  }
  // Anything not returned above, the break cases included, gets the default handling.
  return DefWindowProcW(main_window, message, wparam, lparam);
}

}  // namespace kst::ui
