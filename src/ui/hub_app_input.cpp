// What reaches the main window besides its buttons: the keyboard, files
// dropped on it, and a path handed over by a second start.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include <shellapi.h>

#include <string>
#include <vector>

#include "hub/taken_path.h"
#include "ui/system_libraries.h"

namespace kst::ui {

bool HubApp::_select_registered(const std::wstring& path, bool project) {
  if (project) {
    show_page(kProjectsPage);
    return projects_.select_folder(path, state.projects);
  }
  if (!engines_.select_executable(path, state.engines)) {
    return false;
  }
  show_page(kInstallsPage);
  update_uninstall_button();
  return true;
}

void HubApp::take_path(const std::wstring& path, bool select_if_registered) {
  const TakenPath taken = classify_taken_path(path);
  if (taken.kind == TakenPath::Kind::unknown) {
    _show_error(L"Not a project folder, a project.godot file or an editor executable: " + path);
    return;
  }
  const bool project = taken.kind == TakenPath::Kind::project_folder;
  if (select_if_registered && _select_registered(taken.path, project)) {
    return;
  }
  std::wstring error;
  const bool registered =
      project ? state.register_project(taken.path, error) : state.register_engine(taken.path, error);
  if (!registered) {
    _show_error(error);
    return;
  }
  refresh_lists();
  // The new entry is the last one of its list.
  const std::size_t count = project ? state.projects.size() : state.engines.size();
  show_page(project ? kProjectsPage : kInstallsPage);
  if (project) {
    select_project(count - 1);
  } else {
    engines_.select(count - 1);
  }
  update_uninstall_button();
}

void HubApp::_take_dropped_files(HDROP drop) {
  std::vector<std::wstring> paths;
  const UINT count = system::drag_query_file(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = system::drag_query_file(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    if (length > 0 && system::drag_query_file(drop, i, path.data(), length + 1) == length) {
      path.resize(length);
      paths.push_back(std::move(path));
    }
  }
  system::drag_finish(drop);
  // Each one as if added by hand, in the order dropped.
  for (const std::wstring& path : paths) {
    take_path(path, false);
  }
}

bool HubApp::handle_keyboard(MSG& message) {
  if (main_window == nullptr || (message.hwnd != main_window && !IsChild(main_window, message.hwnd))) {
    return false;
  }
  if (message.message == WM_KEYDOWN && _handle_key_down(message.wParam)) {
    return true;
  }
  // Alt and a letter: lParam's bit 29 says Alt is down.
  if (message.message == WM_SYSKEYDOWN && (message.lParam & (1L << 29)) != 0 &&
      press_access_key(main_window, message.wParam)) {
    return true;
  }
  // Tab, Shift+Tab and the arrows between controls, as in a dialog.
  return IsDialogMessageW(main_window, &message) != FALSE;
}

bool HubApp::_handle_key_down(WPARAM key) {
  const HWND focus = GetFocus();
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const HWND project_list = projects_.list();
  const HWND search_box = projects_.search_box();
  if (focus == projects_.header()) {
    switch (key) {
      case VK_LEFT:
      case VK_RIGHT:
        projects_.move_column_focus(key == VK_LEFT ? -1 : 1);
        return true;
      case VK_RETURN:
      case VK_SPACE:
        projects_.sort_by_focused_column(state.projects);
        return true;
      default:
        break;
    }
  }
  switch (key) {
    case VK_F5:
      refresh_catalogue_and_lists();
      return true;
    case VK_DELETE:
      // In the search box Delete edits the text.
      if (focus == project_list || focus == engine_list) {
        remove_selected();
        return true;
      }
      return false;
    case VK_RETURN:
      if (focus == project_list || focus == search_box) {
        // A search that hides every project leaves nothing to open: the
        // list says why.
        if (projects_.rows().empty() && !projects_.options().search.empty()) {
          MessageBeep(MB_OK);
        } else {
          open_selected_project();
        }
        return true;
      }
      if (focus != nullptr && GetParent(focus) == main_window && focus != engine_list) {
        const int id = GetDlgCtrlID(focus);
        SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(focus));
        return true;
      }
      return false;
    case VK_ESCAPE:
      if (focus == search_box && GetWindowTextLengthW(search_box) > 0) {
        SetWindowTextW(search_box, L"");
        return true;
      }
      return false;
    case '1':
    case '2':
      if (!control) {
        return false;
      }
      show_page(key == '1' ? kProjectsPage : kInstallsPage);
      SetFocus(key == '1' ? project_list : engine_list);
      return true;
    case 'F':
      if (!control) {
        return false;
      }
      show_page(kProjectsPage);
      SetFocus(search_box);
      SendMessageW(search_box, EM_SETSEL, 0, -1);
      return true;
    default:
      return false;
  }
}

}  // namespace kst::ui
