#include "ui/ui_dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <objbase.h>
#include <shlobj.h>

#include <memory>
#include <optional>
#include <vector>

#include "ui/archive_details_dialog.h"
#include "ui/system_libraries.h"
#include "ui/window_controls.h"

namespace kst::ui {
namespace {

// The system's task dialog comes with version 6 of the common controls (the
// program's manifest asks for it), so it is looked up rather than linked:
// without it the Hub falls back on the plain message box.
using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

TaskDialogIndirectFunction task_dialog_function() {
  const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  return controls == nullptr ? nullptr
                             : reinterpret_cast<TaskDialogIndirectFunction>(
                                   reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")));
}

// The task dialogs open on this thread, so that a stale one can be closed.
struct OpenBox {
  HWND owner = nullptr;
  HWND box = nullptr;
  int nothing_button = IDCANCEL;  // the button that does nothing
};
thread_local std::vector<OpenBox> open_boxes;

HRESULT CALLBACK track_open_box(HWND box, UINT notification, WPARAM, LPARAM, LONG_PTR data) {
  const auto* opened = reinterpret_cast<const OpenBox*>(data);
  if (notification == TDN_CREATED) {
    // Over the window it belongs to, wherever the system put it.
    center_over_owner(box, opened->owner);
    open_boxes.push_back({opened->owner, box, opened->nothing_button});
  } else if (notification == TDN_DESTROYED) {
    std::erase_if(open_boxes, [box](const OpenBox& open) { return open.box == box; });
  }
  return S_OK;
}

// Shows the task dialog over its owner; the button pressed, or 0 when it
// could not be shown.
int run_task_dialog(TaskDialogIndirectFunction task_dialog, TASKDIALOGCONFIG& config, int nothing_button) {
  OpenBox opened{config.hwndParent, nullptr, nothing_button};
  config.cbSize = sizeof(config);
  config.dwFlags |= TDF_POSITION_RELATIVE_TO_WINDOW;
  config.pfCallback = track_open_box;
  config.lpCallbackData = reinterpret_cast<LONG_PTR>(&opened);
  int pressed = 0;
  if (FAILED(task_dialog(&config, &pressed, nullptr, nullptr))) {
    return 0;
  }
  return pressed;
}

// The message box's buttons as the task dialog's common buttons, the one
// that does nothing, and the default.
struct BoxButtons {
  TASKDIALOG_COMMON_BUTTON_FLAGS common = 0;
  int nothing = IDOK;
  int default_button = IDOK;
};

std::optional<BoxButtons> box_buttons(UINT type) {
  const bool second_default = (type & MB_DEFMASK) == MB_DEFBUTTON2;
  const bool third_default = (type & MB_DEFMASK) == MB_DEFBUTTON3;
  switch (type & MB_TYPEMASK) {
    case MB_OK:
      return BoxButtons{TDCBF_OK_BUTTON, IDOK, IDOK};
    case MB_OKCANCEL:
      return BoxButtons{TDCBF_OK_BUTTON | TDCBF_CANCEL_BUTTON, IDCANCEL, second_default ? IDCANCEL : IDOK};
    case MB_YESNO:
      return BoxButtons{TDCBF_YES_BUTTON | TDCBF_NO_BUTTON, IDNO, second_default ? IDNO : IDYES};
    case MB_YESNOCANCEL:
      return BoxButtons{TDCBF_YES_BUTTON | TDCBF_NO_BUTTON | TDCBF_CANCEL_BUTTON, IDCANCEL,
                        third_default ? IDCANCEL : (second_default ? IDNO : IDYES)};
    default:
      return std::nullopt;
  }
}

const wchar_t* box_icon(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
      return TD_ERROR_ICON;
    case MB_ICONWARNING:
      return TD_WARNING_ICON;
    case MB_ICONINFORMATION:
      return TD_INFORMATION_ICON;
    default:
      return nullptr;  // the task dialog has no question mark
  }
}

int show_system_message(const MessageBoxRequest& request) {
  const TaskDialogIndirectFunction task_dialog = task_dialog_function();
  const std::optional<BoxButtons> buttons = box_buttons(request.type);
  if (task_dialog != nullptr && buttons) {
    TASKDIALOGCONFIG config = {};
    config.hwndParent = request.owner;
    // Escape closes a box that has a button which does nothing, as it does
    // a message box.
    config.dwFlags = buttons->nothing == IDNO ? 0 : TDF_ALLOW_DIALOG_CANCELLATION;
    config.dwCommonButtons = buttons->common;
    config.nDefaultButton = buttons->default_button;
    config.pszWindowTitle = request.caption.c_str();
    config.pszMainIcon = box_icon(request.type);
    config.pszContent = request.text.c_str();
    const int pressed = run_task_dialog(task_dialog, config, buttons->nothing);
    if (pressed != 0) {
      // Escape on a box with OK only ends it as IDCANCEL; a message box says IDOK.
      return (buttons->common == TDCBF_OK_BUTTON) ? IDOK : pressed;
    }
  }
  return MessageBoxW(request.owner, request.text.c_str(), request.caption.c_str(), request.type);
}

// The new-style folder picker is a COM object: COM must be up on this thread
// for the call, and is put back as it was afterwards.
class ComScope {
 public:
  ComScope() noexcept
      : result_(system::co_initialize_ex(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) {
      system::co_uninitialize();
    }
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

struct ItemIdListDeleter {
  void operator()(ITEMIDLIST* list) const noexcept { system::co_task_mem_free(list); }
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
  const std::unique_ptr<ITEMIDLIST, ItemIdListDeleter> chosen(system::browse_for_folder(&info));
  if (!chosen) {
    return false;
  }
  // Room for a long path: the manifest makes the Hub long-path aware.
  std::vector<wchar_t> buffer(32768, L'\0');
  if (!system::path_from_id_list(chosen.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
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
  if (!system::get_open_file_name(&info)) {
    return false;
  }
  path = buffer.data();
  return true;
}

// Without the task dialog the question is asked in a message box, with the
// choices in its text: OK, or Yes and No, press them.
int choose_in_message_box(const ChoiceRequest& request) {
  std::wstring text = request.instruction;
  if (!request.text.empty()) {
    text += L"\n\n" + request.text;
  }
  const bool two = request.choices.size() >= 2;
  const wchar_t* const names[] = {two ? L"Yes: " : L"OK: ", L"No: "};
  for (std::size_t i = 0; i < request.choices.size() && i < 2; ++i) {
    text += (i == 0 ? L"\n\n" : L"\n") + std::wstring(names[i]) + request.choices[i] + L".";
  }
  const UINT icon = request.warning ? MB_ICONWARNING : MB_ICONINFORMATION;
  const int pressed =
      MessageBoxW(request.owner, text.c_str(), request.caption.c_str(),
                  icon | (two ? MB_YESNOCANCEL | MB_DEFBUTTON3 : MB_OKCANCEL | MB_DEFBUTTON2));
  if (pressed == IDOK || pressed == IDYES) {
    return 0;
  }
  return pressed == IDNO ? 1 : kNoChoice;
}

int choose_in_system_dialog(const ChoiceRequest& request) {
  const TaskDialogIndirectFunction task_dialog = task_dialog_function();
  if (task_dialog == nullptr) {
    return choose_in_message_box(request);
  }
  constexpr int kFirstChoiceId = 100;
  std::vector<TASKDIALOG_BUTTON> buttons;
  for (std::size_t i = 0; i < request.choices.size(); ++i) {
    buttons.push_back({kFirstChoiceId + static_cast<int>(i), request.choices[i].c_str()});
  }
  buttons.push_back({IDCANCEL, request.cancel_label.c_str()});
  TASKDIALOGCONFIG config = {};
  config.hwndParent = request.owner;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION;
  config.pszWindowTitle = request.caption.c_str();
  config.pszMainIcon = request.warning ? TD_WARNING_ICON : TD_INFORMATION_ICON;
  config.pszMainInstruction = request.instruction.c_str();
  config.pszContent = request.text.empty() ? nullptr : request.text.c_str();
  config.cButtons = static_cast<UINT>(buttons.size());
  config.pButtons = buttons.data();
  config.nDefaultButton =
      request.default_choice == kNoChoice ? IDCANCEL : kFirstChoiceId + request.default_choice;
  const int pressed = run_task_dialog(task_dialog, config, IDCANCEL);
  if (pressed == 0) {
    return choose_in_message_box(request);
  }
  const int choice = pressed - kFirstChoiceId;
  return choice >= 0 && choice < static_cast<int>(request.choices.size()) ? choice : kNoChoice;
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
  dialogs.choose = choose_in_system_dialog;
  dialogs.ask_archive_details = ask_archive_details_in_window;
  return dialogs;
}

void close_owned_boxes(HWND owner) {
  // A copy: each box leaves the list as it closes.
  const std::vector<OpenBox> boxes = open_boxes;
  for (const OpenBox& box : boxes) {
    if (box.owner == owner) {
      SendMessageW(box.box, TDM_CLICK_BUTTON, static_cast<WPARAM>(box.nothing_button), 0);
    }
  }
}

}  // namespace kst::ui
