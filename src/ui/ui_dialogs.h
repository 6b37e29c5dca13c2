#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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

// A question whose buttons say what they do ("Install 4.1.3-stable and
// open", "Open with 4.3-stable anyway"), with a button that does nothing
// besides; Escape and closing the box press that one.
inline constexpr int kNoChoice = -1;

struct ChoiceRequest {
  HWND owner = nullptr;
  std::wstring caption;
  std::wstring instruction;  // the question, in large type
  std::wstring text;         // what follows from it; may be empty
  std::vector<std::wstring> choices;
  std::wstring cancel_label = L"Cancel";
  // The button Enter presses: an index into choices, or kNoChoice for the
  // one that does nothing (the default: taking a risk is never the default).
  int default_choice = kNoChoice;
  bool warning = true;  // the warning icon, else the information icon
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
  // The index of the choice pressed; kNoChoice for the other button.
  std::function<int(const ChoiceRequest&)> choose;
  // The chosen command id, 0 when the menu was dismissed.
  std::function<int(const PopupMenuRequest&)> track_popup_menu;
};

// The real Windows calls. Message boxes are task dialogs placed over their
// owner (a plain message box opens in the middle of the screen).
UiDialogs system_ui_dialogs();

// Closes the questions and messages of this thread that the window owns as
// if the user had pressed their button that does nothing (Cancel, No, OK):
// for a question that a finished job made stale, before the next message
// shows.
void close_owned_boxes(HWND owner);

}  // namespace kst::ui
