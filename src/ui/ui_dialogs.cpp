#include "ui/ui_dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <vector>

#include "ui/archive_details_dialog.h"

namespace kst::ui {
namespace {

int show_system_message(const MessageBoxRequest& request) {
  return MessageBoxW(request.owner, request.text.c_str(), request.caption.c_str(), request.type);
}

// The new-style folder picker is a COM object: COM must be up on this thread
// for the call, and is put back as it was afterwards.
class ComScope {
 public:
  ComScope() noexcept : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) {
      CoUninitialize();
    }
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

struct ItemIdListDeleter {
  void operator()(ITEMIDLIST* list) const noexcept { CoTaskMemFree(list); }
};

// Selects the folder passed in data once the picker is up.
int CALLBACK select_initial_folder(HWND picker, UINT message, LPARAM, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SendMessageW(picker, BFFM_SETSELECTIONW, TRUE, data);
  }
  return 0;
}

bool pick_system_folder(const FolderPickerRequest& request, std::wstring& folder) {
  const ComScope com;
  BROWSEINFOW info = {};
  info.hwndOwner = request.owner;
  info.lpszTitle = request.title.c_str();
  info.ulFlags = request.flags;
  if (!request.initial_folder.empty()) {
    info.lpfn = select_initial_folder;
    info.lParam = reinterpret_cast<LPARAM>(request.initial_folder.c_str());
  }
  const std::unique_ptr<ITEMIDLIST, ItemIdListDeleter> chosen(SHBrowseForFolderW(&info));
  if (!chosen) {
    return false;
  }
  // Room for a long path: the manifest makes the Hub long-path aware.
  std::vector<wchar_t> buffer(32768, L'\0');
  if (!SHGetPathFromIDListEx(chosen.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                             GPFIDL_DEFAULT)) {
    return false;
  }
  folder = buffer.data();
  return true;
}

bool pick_system_open_file(const OpenFileRequest& request, std::wstring& path) {
  std::vector<wchar_t> buffer(request.buffer_units, L'\0');
  OPENFILENAMEW info = {};
  info.lStructSize = sizeof(info);
  info.hwndOwner = request.owner;
  info.lpstrFilter = request.filter.c_str();
  info.nFilterIndex = request.filter_index;
  info.lpstrFile = buffer.data();
  info.nMaxFile = static_cast<DWORD>(buffer.size());
  info.lpstrTitle = request.title.c_str();
  info.lpstrDefExt = request.default_extension.c_str();
  info.Flags = request.flags;
  if (!GetOpenFileNameW(&info)) {
    return false;
  }
  path = buffer.data();
  return true;
}

// The system's task dialog, which names its buttons as the caller says. It
// comes with version 6 of the common controls (the program's manifest asks
// for it), so it is looked up rather than linked: without it the question is
// asked in a message box, with the accepting words in the text.
bool confirm_in_system_dialog(const ConfirmRequest& request) {
  using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  const auto task_dialog = controls == nullptr
                               ? nullptr
                               : reinterpret_cast<TaskDialogIndirectFunction>(
                                     reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
  if (task_dialog == nullptr) {
    const std::wstring text =
        request.instruction + L"\n\n" + request.text + L"\n\nOK: " + request.accept_label + L".";
    return MessageBoxW(request.owner, text.c_str(), request.caption.c_str(),
                       MB_ICONWARNING | MB_OKCANCEL | MB_DEFBUTTON2) == IDOK;
  }
  constexpr int kAcceptId = 100;
  TASKDIALOG_BUTTON buttons[] = {{kAcceptId, request.accept_label.c_str()}};
  TASKDIALOGCONFIG config = {};
  config.cbSize = sizeof(config);
  config.hwndParent = request.owner;
  config.dwFlags = TDF_POSITION_RELATIVE_TO_WINDOW;
  config.dwCommonButtons = TDCBF_CANCEL_BUTTON;
  config.pszWindowTitle = request.caption.c_str();
  config.pszMainIcon = TD_WARNING_ICON;
  config.pszMainInstruction = request.instruction.c_str();
  config.pszContent = request.text.c_str();
  config.cButtons = 1;
  config.pButtons = buttons;
  config.nDefaultButton = IDCANCEL;  // taking the risk is never the default
  int pressed = IDCANCEL;
  return SUCCEEDED(task_dialog(&config, &pressed, nullptr, nullptr)) && pressed == kAcceptId;
}

int track_system_popup_menu(const PopupMenuRequest& request) {
  return static_cast<int>(
      TrackPopupMenu(request.menu, request.flags, request.x, request.y, 0, request.owner, nullptr));
}

}  // namespace

UiDialogs system_ui_dialogs() {
  UiDialogs dialogs;
  dialogs.show_message = show_system_message;
  dialogs.pick_folder = pick_system_folder;
  dialogs.pick_open_file = pick_system_open_file;
  dialogs.track_popup_menu = track_system_popup_menu;
  dialogs.confirm = confirm_in_system_dialog;
  dialogs.ask_archive_details = ask_archive_details_in_window;
  return dialogs;
}

}  // namespace kst::ui
