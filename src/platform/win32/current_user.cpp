/*
 * Reads the SID of the user that owns the current process token and returns it as text. It returns
 * empty text when the token, its user record or the conversion fails.
 */
#include "platform/win32/current_user.h"

#include <memory>
#include <vector>

#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
// After windows.h, which it needs.
// clang-format off
#include <sddl.h>
// clang-format on

namespace kst::platform {

std::wstring current_user_sid() {
  HANDLE raw_token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw_token)) {
    return {};
  }
  const UniqueKernelHandle token(raw_token);
  DWORD size = 0;
  // This first call has no buffer and only learns how many bytes the TokenUser record needs.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) {
    return {};
  }
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    return {};
  }
  const std::unique_ptr<wchar_t, LocalMemoryDeleter> owned(text);
  return text;
}

}  // namespace kst::platform
