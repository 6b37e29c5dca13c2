// The main window's commands: its buttons, the "Open with" menu, the
// keyboard, and what is dropped on it or handed over by a second start.
// clang-format off
#include "ui/hub_app.h"  // first: it brings windows.h, which the headers below need
// clang-format on

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cwctype>
#include <iterator>
#include <optional>
#include <vector>

#include "catalogue/path_equality.h"
#include "hub/install_folder_rules.h"
#include "hub/install_request.h"
#include "hub/open_plan.h"
#include "hub/release_feed_job.h"
#include "hub/taken_path.h"
#include "install/editor_uninstall.h"
#include "platform/activity_log.h"
#include "platform/paths.h"
#include "ui/gdi_objects.h"
#include "ui/release_dialog.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// Description and pattern pairs; the literal's own terminator ends the list.
constexpr wchar_t kExecutableFilter[] = L"Executable Files\0*.exe\0All Files\0*.*\0";
constexpr wchar_t kZipArchiveFilter[] = L"Zip Archives\0*.zip\0All Files\0*.*\0";

constexpr UINT kVersionWarningBox = MB_ICONWARNING | MB_OKCANCEL;  // 49
constexpr UINT kEditorOfferBox = MB_ICONWARNING | MB_YESNOCANCEL;

// The buttons Alt and a letter of their caption press (the first such
// letter of the caption is underlined), on the page that shows them.
struct AccessKey {
  int id;
  wchar_t letter;
};
constexpr AccessKey kAccessKeys[] = {
    {kCreateProjectId, L'C'},   {kAddProjectId, L'A'},      {kOpenId, L'O'},
    {kRemoveProjectId, L'R'},   {kRefreshProjectsId, L'E'}, {kAddExistingId, L'A'},
    {kInstallEditorId, L'I'},   {kInstallFromFileId, L'F'}, {kRemoveEngineId, L'R'},
    {kUninstallEngineId, L'U'}, {kRefreshEnginesId, L'E'},
};

}  // namespace

int access_key_position(HWND button, int id) {
  for (const AccessKey& key : kAccessKeys) {
    if (key.id == id) {
      const std::wstring caption = control_text(button, 128);
      for (std::size_t i = 0; i < caption.size(); ++i) {
        if (towupper(caption[i]) == key.letter) {
          return static_cast<int>(i);
        }
      }
    }
  }
  return -1;
}

void HubApp::open_selected_project() {
  const std::size_t project_index = selected_project();
  std::optional<std::size_t> engine_index;
  if (selected_engine_index >= 0) {
    engine_index = static_cast<std::size_t>(selected_engine_index);
  }
  const ReleaseChannels* feed = release_feed_cache ? &*release_feed_cache : nullptr;
  const OpenPlan plan = plan_open(state, project_index, engine_index, feed);
  if (plan.verdict == OpenVerdict::refused) {
    _show_error(plan.text);
    return;
  }
  if (plan.verdict == OpenVerdict::confirm && !plan.offer) {
    if (show_message(plan.text, kVersionWarningBox) != IDOK) {
      return;
    }
  } else if (plan.verdict == OpenVerdict::confirm) {
    const int answer =
        show_message(editor_offer_text(plan.text, plan.offer->release.version), kEditorOfferBox);
    if (answer == IDYES) {
      _install_offered_editor(*plan.offer);
      return;
    }
    if (answer != IDNO) {
      return;
    }
  }
  std::wstring error;
  if (!state.open_project(project_index, plan.editor, error)) {
    _show_error(error);
  }
}

void HubApp::choose_engine_from_menu() {
  if (state.engines.empty()) {
    return;
  }
  const UniqueMenu menu(CreatePopupMenu());
  if (!menu) {
    return;
  }
  for (std::size_t i = 0; i < state.engines.size(); ++i) {
    const UINT check = static_cast<int>(i) == selected_engine_index ? MF_CHECKED : MF_UNCHECKED;
    AppendMenuW(menu.get(), MF_STRING | check, kEngineMenuFirstId + i, engine_label(i).c_str());
  }
  RECT selector = {};
  GetWindowRect(engine_selector_button, &selector);
  const int command = dialogs.track_popup_menu(
      {main_window, menu.get(), selector.left, selector.bottom, TPM_RETURNCMD | TPM_NONOTIFY});
  const int count = static_cast<int>(state.engines.size());
  if (command >= kEngineMenuFirstId && command < kEngineMenuFirstId + count) {
    selected_engine_index = command - kEngineMenuFirstId;
    selected_engine_path = state.engines[static_cast<std::size_t>(selected_engine_index)].editor_exe_path;
    SetWindowTextW(engine_selector_button,
                   engine_label(static_cast<std::size_t>(selected_engine_index)).c_str());
    InvalidateRect(engine_selector_button, nullptr, TRUE);
  }
}

void HubApp::add_project_from_folder() {
  std::wstring folder;
  if (!dialogs.pick_folder({main_window, L"Select a Kestrune project folder",
                            BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, std::wstring()},
                           folder) ||
      folder.empty()) {
    return;
  }
  std::wstring error;
  if (!state.register_project(folder, error)) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

void HubApp::add_engine_from_file() {
  OpenFileRequest request;
  request.owner = main_window;
  request.filter = std::wstring(kExecutableFilter, std::size(kExecutableFilter));
  request.filter_index = 1;
  request.title = L"Select kestrune.editor.exe";
  request.default_extension = L"exe";
  request.flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  request.buffer_units = 260;
  std::wstring path;
  if (!dialogs.pick_open_file(request, path) || path.empty()) {
    return;
  }
  std::wstring error;
  if (!state.register_engine(path, error)) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

void HubApp::remove_selected() {
  // Asked first, naming the entry; with nothing selected the catalogue's
  // own error follows.
  const bool projects_page = current_page == kProjectsPage;
  const std::size_t index = projects_page ? selected_project() : selected_index(engine_list);
  const std::wstring* name = nullptr;
  if (projects_page && index < state.projects.size()) {
    name = &state.projects[index].name;
  } else if (!projects_page && index < state.engines.size()) {
    name = &state.engines[index].display_name;
  }
  if (name != nullptr && show_message(L"Remove " + *name + L" from the list? Its files are not touched.",
                                      MB_ICONQUESTION | MB_YESNO) != IDYES) {
    return;
  }
  std::wstring error;
  const bool removed = current_page != kProjectsPage ? state.remove_engine(selected_index(engine_list), error)
                                                     : state.remove_project(selected_project(), error);
  if (!removed) {
    _show_error(error);
    return;
  }
  refresh_lists();
}

bool HubApp::_select_registered(const std::wstring& path, bool project) {
  const auto select = [this](HWND list, int page, std::size_t index) {
    show_page(page);
    SendMessageW(list, LB_SETCURSEL, index, 0);
    update_uninstall_button();
    return true;
  };
  for (std::size_t i = 0; project && i < state.projects.size(); ++i) {
    if (paths_lexically_equal(state.projects[i].project_root_path, path)) {
      show_page(kProjectsPage);
      select_project(i);
      return true;
    }
  }
  for (std::size_t i = 0; !project && i < state.engines.size(); ++i) {
    if (paths_lexically_equal(state.engines[i].editor_exe_path, path)) {
      return select(engine_list, kInstallsPage, i);
    }
  }
  return false;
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
    SendMessageW(engine_list, LB_SETCURSEL, count - 1, 0);
  }
  update_uninstall_button();
}

void HubApp::_take_dropped_files(HDROP drop) {
  std::vector<std::wstring> paths;
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    if (length > 0 && DragQueryFileW(drop, i, path.data(), length + 1) == length) {
      path.resize(length);
      paths.push_back(std::move(path));
    }
  }
  DragFinish(drop);
  // Each one as if added by hand, in the order dropped.
  for (const std::wstring& path : paths) {
    take_path(path, false);
  }
}

bool HubApp::handle_keyboard(MSG& message) {
  if (main_window == nullptr || (message.hwnd != main_window && !IsChild(main_window, message.hwnd))) {
    return false;
  }
  const HWND focus = GetFocus();
  if (message.message == WM_KEYDOWN) {
    const bool control = GetKeyState(VK_CONTROL) < 0;
    switch (message.wParam) {
      case VK_F5:
        refresh_catalogue_and_lists();
        return true;
      case VK_DELETE:
        // In the search box Delete edits the text.
        if (focus == project_list || focus == engine_list) {
          remove_selected();
          return true;
        }
        break;
      case VK_RETURN:
        if (focus == project_list || focus == search_edit) {
          open_selected_project();
          return true;
        }
        if (focus != nullptr && GetParent(focus) == main_window && focus != engine_list) {
          const int id = GetDlgCtrlID(focus);
          SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(focus));
          return true;
        }
        break;
      case VK_ESCAPE:
        if (focus == search_edit && GetWindowTextLengthW(search_edit) > 0) {
          SetWindowTextW(search_edit, L"");
          return true;
        }
        break;
      case '1':
      case '2':
        if (control) {
          show_page(message.wParam == '1' ? kProjectsPage : kInstallsPage);
          SetFocus(message.wParam == '1' ? project_list : engine_list);
          return true;
        }
        break;
      case 'F':
        if (control) {
          show_page(kProjectsPage);
          SetFocus(search_edit);
          SendMessageW(search_edit, EM_SETSEL, 0, -1);
          return true;
        }
        break;
      default:
        break;
    }
  }
  // Alt and a letter: lParam's bit 29 says Alt is down.
  if (message.message == WM_SYSKEYDOWN && (message.lParam & (1L << 29)) != 0) {
    for (const AccessKey& key : kAccessKeys) {
      const HWND button = GetDlgItem(main_window, key.id);
      if (static_cast<WPARAM>(key.letter) == message.wParam && button != nullptr && IsWindowVisible(button) &&
          IsWindowEnabled(button)) {
        SendMessageW(main_window, WM_COMMAND, MAKEWPARAM(key.id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(button));
        return true;
      }
    }
  }
  // Tab, Shift+Tab and the arrows between controls, as in a dialog.
  return IsDialogMessageW(main_window, &message) != FALSE;
}

void HubApp::update_uninstall_button() {
  InstalledEditorFolder folder;
  const bool enabled = state.engine_is_uninstallable(selected_index(engine_list), folder);
  EnableWindow(uninstall_engine_button, enabled ? TRUE : FALSE);
}

void HubApp::uninstall_selected_engine() {
  const std::size_t index = selected_index(engine_list);
  const UninstallPlan plan = state.plan_uninstall(index, true);
  if (!plan.installed_by_hub) {
    update_uninstall_button();
    return;
  }
  if (!plan.problem.empty()) {
    _show_error(plan.problem);
    return;
  }
  if (show_message(uninstall_question(plan, state.engines), MB_ICONWARNING | MB_YESNO | MB_DEFBUTTON2) !=
      IDYES) {
    return;
  }
  std::wstring error;
  const bool uninstalled = state.uninstall_engine(index, error);
  refresh_lists();
  if (!uninstalled) {
    _show_error(error);
  }
}

void HubApp::refresh_catalogue_and_lists() {
  state.refresh_catalogue();
  refresh_lists();
}

void HubApp::create_project_with_selected_engine() {
  std::optional<std::size_t> engine_index;
  if (selected_engine_index >= 0) {
    engine_index = static_cast<std::size_t>(selected_engine_index);
  }
  std::wstring error;
  if (!state.create_project(engine_index, error)) {
    _show_error(error);
  }
}

void HubApp::open_install_dialog() {
  // Whatever happens inside the dialog, the Installs page is shown
  // afterwards with fresh lists.
  run_release_dialog(*this);
  show_page(kInstallsPage);
  refresh_lists();
}

void HubApp::_install_offered_editor(const EditorOffer& offer) {
  ReleaseDialogStart start;
  start.select_version = offer.release.version;
  start.select_channel = static_cast<int>(offer.channel);
  run_release_dialog(*this, start);
  show_page(kInstallsPage);
  refresh_lists();
}

void HubApp::prefetch_release_feed() {
  if (release_feed_cancel) {
    release_feed_cancel->request();
  }
  auto job = std::make_unique<ReleaseFeedJob>();
  job->origin = state.feed;
  job->generation = ++release_feed_generation;
  release_feed_cancel = std::make_shared<platform::CancelToken>();
  job->cancel = release_feed_cancel;
  const HWND target = main_window;
  job->post_result = [target](ReleaseFeedResult* record) {
    return PostMessageW(target, kReleaseFeedCachedMessage, 0, reinterpret_cast<LPARAM>(record)) != FALSE;
  };
  std::wstring error;
  if (!start_release_feed_worker(std::move(job), error)) {
    write_log_line(L"Failed to start the release feed fetch: " + error);
  }
}

void HubApp::install_from_file() {
  OpenFileRequest request;
  request.owner = main_window;
  request.filter = std::wstring(kZipArchiveFilter, std::size(kZipArchiveFilter));
  request.filter_index = 1;
  request.title = L"Select an editor release archive";
  request.default_extension = L"zip";
  request.flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  request.buffer_units = 32768;
  std::wstring archive;
  if (!dialogs.pick_open_file(request, archive) || archive.empty()) {
    return;
  }
  // The digest proposed is the checksum file's beside the archive, if any;
  // a checksum file that names none is refused as it is on the command line.
  const LocalArchiveCheck proposed = decide_local_archive_check(archive, {});
  if (proposed.verdict == LocalArchiveCheck::Verdict::bad_file_beside) {
    _show_error(proposed.problem);
    return;
  }
  ArchiveDetailsRequest ask{main_window, archive, {version_from_archive_name(archive), proposed.digest}};
  ArchiveInstallPlan plan;
  for (;;) {
    ArchiveDetails details;
    if (!dialogs.ask_archive_details(ask, details)) {
      return;
    }
    ask.proposed = details;
    // The field was filled from the file beside the archive: what it holds
    // now is the user's word, and an empty one asks for theirs.
    DigestChoice choice;
    choice.read_file_beside = false;
    if (details.sha256.find_first_not_of(L" \t\r\n") != std::wstring::npos) {
      choice.typed = details.sha256;
    }
    plan = plan_archive_install(archive, details.version, choice);
    if (plan.verdict == ArchiveInstallPlan::Verdict::ask_user) {
      if (!dialogs.confirm({main_window, kMainWindowTitle, L"Install without verifying?",
                            plan.problem +
                                L" Anyone who could change the file could change the editor you run. "
                                L"Enter its SHA-256 to have it checked.",
                            L"Install without verifying"})) {
        continue;
      }
      choice.install_unverified = true;
      plan = plan_archive_install(archive, details.version, choice);
    }
    if (plan.verdict == ArchiveInstallPlan::Verdict::no_version) {
      _show_error(plan.problem);
      continue;
    }
    if (plan.verdict == ArchiveInstallPlan::Verdict::bad_digest) {
      _show_error(L"The SHA-256 must be 64 hexadecimal digits.");
      continue;
    }
    break;
  }
  std::wstring parent_folder;
  if (!dialogs.pick_folder({main_window, L"Select a parent folder for the editor installation",
                            BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE, state.last_install_parent()},
                           parent_folder) ||
      parent_folder.empty()) {
    return;
  }
  ReleaseDialogStart start;
  start.install_dir = install_dir_for(parent_folder, plan.archive.version);
  start.local_archive = plan.archive;
  run_release_dialog(*this, start);
  show_page(kInstallsPage);
  refresh_lists();
}

}  // namespace kst::ui
