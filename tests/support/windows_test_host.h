#pragma once

#ifdef _WIN32

#include <optional>
#include <string>

// What a Windows test asks of the system it runs on.
namespace kst::testing {

// Whether the tests run under Wine, whose registry and certificate stores
// belong to the build's own prefix: tests that change the user's own
// settings run only there.
bool running_under_wine();

// A text value of HKEY_CURRENT_USER\key (the key's default value when name
// is null); none when the key or the value is absent.
std::optional<std::wstring> current_user_text_value(const wchar_t* key, const wchar_t* name);

}  // namespace kst::testing

#endif
