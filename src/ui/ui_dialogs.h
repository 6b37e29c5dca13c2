#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/win32/windows_api.h"

// The modal prompts of the user interface behind one small seam: the product
// uses the system's message box, folder picker, open-file dialog and pop-up
// menu; tests put in their own answers and record what was asked.
namespace kst::ui {

struct MessageBoxRequest {
  HWND owner = nullptr;
  std::wstring text;
  std::wstring caption;
  UINT type = 0;  // MB_* flags: icon and buttons
};

struct FolderPickerRequest {
  HWND owner = nullptr;
  std::wstring title;
  UINT flags = 0;               // BIF_* flags
  std::wstring initial_folder;  // selected when the picker opens; none when empty
};

struct OpenFileRequest {
  HWND owner = nullptr;
  std::wstring filter;  // pairs of description and pattern, each ended by a null, then one more null
  DWORD filter_index = 1;
  std::wstring title;
  std::wstring default_extension;
  DWORD flags = 0;  // OFN_* flags
  std::size_t buffer_units = 260;
};

struct PopupMenuRequest {
  HWND owner = nullptr;
  HMENU menu = nullptr;  // owned by the caller
  int x = 0;
  int y = 0;
  UINT flags = 0;  // TPM_* flags
};

// The details of a local release archive: the version to install it as and
// the SHA-256 to check it against (empty: no check). The request carries the
// proposed values; the answer what the user confirmed.
struct ArchiveDetails {
  std::wstring version;
  std::wstring sha256;
};

struct ArchiveDetailsRequest {
  HWND owner = nullptr;
  std::wstring archive_path;
  ArchiveDetails proposed;
};

// A question whose accepting button says what it does ("Install without
// verifying"); the other button is Cancel.
struct ConfirmRequest {
  HWND owner = nullptr;
  std::wstring caption;
  std::wstring instruction;  // the question, in large type
  std::wstring text;         // what follows from it
  std::wstring accept_label;
};

struct UiDialogs {
  // Returns the button pressed (IDOK, IDCANCEL, ...).
  std::function<int(const MessageBoxRequest&)> show_message;
  // True with the chosen folder's file-system path; false when cancelled.
  std::function<bool(const FolderPickerRequest&, std::wstring& folder)> pick_folder;
  // True with the chosen file's path; false when cancelled.
  std::function<bool(const OpenFileRequest&, std::wstring& path)> pick_open_file;
  // True with what the user confirmed; false when cancelled.
  std::function<bool(const ArchiveDetailsRequest&, ArchiveDetails& details)> ask_archive_details;
  // True when the accepting button was pressed.
  std::function<bool(const ConfirmRequest&)> confirm;
  // The chosen command id, 0 when the menu was dismissed.
  std::function<int(const PopupMenuRequest&)> track_popup_menu;
};

// The real Windows calls.
UiDialogs system_ui_dialogs();

}  // namespace kst::ui
