/*
 * Windows-only queries of the host. One checks whether ntdll exports a Wine function, and the
 * other reads a string value under a key of the current user's registry.
 */
#include "support/windows_test_host.h"

#ifdef _WIN32

#include "platform/win32/windows_api.h"

namespace kst::testing {

bool running_under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  // wine_get_version is exported only by Wine's ntdll.
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::optional<std::wstring> current_user_text_value(const wchar_t* key, const wchar_t* name) {
  wchar_t buffer[1024] = {};
  // size counts bytes, 2048 here. A longer value fails the call and gives none.
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(buffer);
}

}  // namespace kst::testing

#endif
