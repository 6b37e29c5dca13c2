// What a screen reader hears of a window, read from another process as a
// screen reader reads it:
//
//   accessibility_probe.exe <window handle> [output file]
//
// Every child window of the top-level window (in the order EnumChildWindows
// gives them) is asked for its client object (AccessibleObjectFromWindow,
// OBJID_CLIENT), and one line is written per control and per item of it:
//
//   <control id>[.<item>] TAB <role> TAB <name> TAB <value> TAB <description> TAB <states> TAB <keyboard
//   shortcut>
//
// with the system's texts for the role and the states (tabs apart: names
// hold any other character). The lines go to the
// output file as UTF-8, or to the standard output. Exits 0 when every child
// answered, 1 when one did not, 2 on a wrong command line.
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "support/com_objects.h"

namespace {

using kst::testing::ComApartment;
using kst::testing::ComPointer;
using kst::testing::kAccessibleId;

std::wstring take_text(BSTR text) {
  std::wstring taken = text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
  SysFreeString(text);
  return taken;
}

std::wstring role_text(IAccessible& object, const VARIANT& child) {
  VARIANT role;
  VariantInit(&role);
  if (FAILED(object.get_accRole(child, &role)) || role.vt != VT_I4) {
    VariantClear(&role);
    return L"(no role)";
  }
  wchar_t text[128] = {};
  GetRoleTextW(static_cast<DWORD>(role.lVal), text, 128);
  return text;
}

std::wstring state_text(IAccessible& object, const VARIANT& child) {
  VARIANT state;
  VariantInit(&state);
  if (FAILED(object.get_accState(child, &state)) || state.vt != VT_I4) {
    VariantClear(&state);
    return L"(no state)";
  }
  std::wstring states;
  for (DWORD bit = 1; bit != 0; bit <<= 1) {
    if ((static_cast<DWORD>(state.lVal) & bit) != 0) {
      wchar_t text[128] = {};
      GetStateTextW(bit, text, 128);
      states += (states.empty() ? L"" : L", ") + std::wstring(text);
    }
  }
  return states;
}

std::wstring line_of(IAccessible& object, const std::wstring& id, long child_id) {
  VARIANT child;
  VariantInit(&child);
  child.vt = VT_I4;
  child.lVal = child_id;
  BSTR name = nullptr;
  BSTR value = nullptr;
  BSTR description = nullptr;
  BSTR shortcut = nullptr;
  object.get_accName(child, &name);
  object.get_accValue(child, &value);
  object.get_accDescription(child, &description);
  object.get_accKeyboardShortcut(child, &shortcut);
  return id + L"\t" + role_text(object, child) + L"\t" + take_text(name) + L"\t" + take_text(value) + L"\t" +
         take_text(description) + L"\t" + state_text(object, child) + L"\t" + take_text(shortcut);
}

struct Walk {
  std::vector<std::wstring> lines;
  bool all_answered = true;
};

BOOL CALLBACK read_control(HWND control, LPARAM data) {
  Walk& walk = *reinterpret_cast<Walk*>(data);
  const std::wstring id = std::to_wstring(GetDlgCtrlID(control));
  ComPointer<IAccessible> object;
  const HRESULT found =
      AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), kAccessibleId, object.out());
  if (FAILED(found) || object.get() == nullptr) {
    wchar_t error[64] = {};
    swprintf(error, 64, L"no object (0x%08lX)", static_cast<unsigned long>(found));
    walk.lines.push_back(id + L"\t" + error);
    walk.all_answered = false;
    return TRUE;
  }
  walk.lines.push_back(line_of(*object.get(), id, CHILDID_SELF));
  long count = 0;
  if (SUCCEEDED(object.get()->get_accChildCount(&count))) {
    for (long item = 1; item <= count; ++item) {
      walk.lines.push_back(line_of(*object.get(), id + L"." + std::to_wstring(item), item));
    }
  }
  return TRUE;
}

std::string utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                      nullptr);
  return bytes;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fwprintf(stderr, L"usage: accessibility_probe <window handle> [output file]\n");
    return 2;
  }
  const auto window = reinterpret_cast<HWND>(static_cast<INT_PTR>(std::wcstoll(argv[1], nullptr, 0)));
  if (!IsWindow(window)) {
    std::fwprintf(stderr, L"no window %ls\n", argv[1]);
    return 2;
  }
  const ComApartment apartment;
  Walk walk;
  EnumChildWindows(window, read_control, reinterpret_cast<LPARAM>(&walk));

  std::string text;
  for (const std::wstring& line : walk.lines) {
    text += utf8(line) + "\n";
  }
  FILE* out = argc == 3 ? _wfopen(argv[2], L"wb") : stdout;
  if (out == nullptr) {
    return 2;
  }
  std::fwrite(text.data(), 1, text.size(), out);
  if (out != stdout) {
    std::fclose(out);
  }
  return walk.all_answered ? 0 : 1;
}
