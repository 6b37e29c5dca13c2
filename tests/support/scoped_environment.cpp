#include "support/scoped_environment.h"

#include <cstdlib>

#include "platform/text.h"

namespace kst::testing {

namespace {

#ifdef _WIN32
std::optional<std::wstring> get(const std::wstring& name) {
  const wchar_t* value = _wgetenv(name.c_str());
  return value != nullptr ? std::optional<std::wstring>(value) : std::nullopt;
}
void set(const std::wstring& name, const std::optional<std::wstring>& value) {
  _wputenv_s(name.c_str(), value ? value->c_str() : L"");
}
#else
std::optional<std::wstring> get(const std::wstring& name) {
  const char* value = std::getenv(platform::wide_to_utf8(name).c_str());
  return value != nullptr ? std::optional<std::wstring>(platform::utf8_to_wide(value)) : std::nullopt;
}
void set(const std::wstring& name, const std::optional<std::wstring>& value) {
  if (value) {
    setenv(platform::wide_to_utf8(name).c_str(), platform::wide_to_utf8(*value).c_str(), 1);
  } else {
    unsetenv(platform::wide_to_utf8(name).c_str());
  }
}
#endif

}  // namespace

ScopedEnvironment::ScopedEnvironment(const std::wstring& name, const std::wstring& value)
    : name_(name), saved_(get(name)) {
  set(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() { set(name_, saved_); }

ScopedTempFolder::ScopedTempFolder(const std::wstring& folder) {
#ifdef _WIN32
  for (const wchar_t* name : {L"TMP", L"TEMP"}) {
#else
  for (const wchar_t* name : {L"TMPDIR"}) {
#endif
    variables_.push_back(std::make_unique<ScopedEnvironment>(name, folder));
  }
}

}  // namespace kst::testing
