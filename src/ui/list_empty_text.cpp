#include "ui/list_empty_text.h"

#include <commctrl.h>

#include <unordered_map>

namespace kst::ui {
namespace {

constexpr UINT_PTR kEmptyTextSubclassId = 0x4B45;  // any id unique among this list's subclasses

// The texts of the lists of this thread (windows belong to the thread that
// made them); a list's entry goes with the list.
thread_local std::unordered_map<HWND, std::wstring> empty_texts;

void paint_empty_list(HWND list, const std::wstring& text) {
  PAINTSTRUCT paint = {};
  const HDC dc = BeginPaint(list, &paint);
  // The parent decides the list's colours, as it does for the rows.
  const auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
      GetParent(list), WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(list)));
  RECT client = {};
  GetClientRect(list, &client);
  FillRect(dc, &client, brush != nullptr ? brush : GetSysColorBrush(COLOR_WINDOW));
  const auto font = reinterpret_cast<HFONT>(SendMessageW(list, WM_GETFONT, 0, 0));
  const HGDIOBJ old_font = font != nullptr ? SelectObject(dc, font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  // A line's height below the top, where the first row would be.
  TEXTMETRICW metrics = {};
  GetTextMetricsW(dc, &metrics);
  RECT line = client;
  line.top += metrics.tmHeight;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line,
            DT_CENTER | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (old_font != nullptr) {
    SelectObject(dc, old_font);
  }
  EndPaint(list, &paint);
}

LRESULT CALLBACK empty_text_procedure(HWND list, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                      DWORD_PTR) {
  const auto found = empty_texts.find(list);
  const bool says_empty =
      found != empty_texts.end() && !found->second.empty() && SendMessageW(list, LB_GETCOUNT, 0, 0) == 0;
  switch (message) {
    case WM_PAINT:
      if (says_empty) {
        paint_empty_list(list, found->second);
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      if (says_empty) {
        return 1;  // the paint fills it
      }
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(list, empty_text_procedure, id);
      empty_texts.erase(list);
      break;
    default:
      break;
  }
  return DefSubclassProc(list, message, wparam, lparam);
}

}  // namespace

void set_list_empty_text(HWND list, const std::wstring& text) {
  const auto found = empty_texts.find(list);
  if (found == empty_texts.end()) {
    if (text.empty() || !SetWindowSubclass(list, empty_text_procedure, kEmptyTextSubclassId, 0)) {
      return;
    }
    empty_texts.emplace(list, text);
  } else if (found->second != text) {
    found->second = text;
  } else {
    return;
  }
  InvalidateRect(list, nullptr, TRUE);
}

std::wstring list_empty_text(HWND list) {
  const auto found = empty_texts.find(list);
  return found != empty_texts.end() ? found->second : std::wstring();
}

}  // namespace kst::ui
