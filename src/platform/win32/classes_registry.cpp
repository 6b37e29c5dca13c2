// Windows back end of the per-user file classes: HKEY_CURRENT_USER\Software\Classes.
#include "platform/classes_registry.h"

#include "platform/unique_handle.h"
#include "platform/win32/windows_api.h"

namespace kst::platform {
namespace {

// Longest text FormatMessageW is asked for.
constexpr DWORD kSystemTextUnits = 512;

struct RegistryKeyTraits {
  using Handle = HKEY;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { RegCloseKey(handle); }
};
using UniqueRegistryKey = UniqueHandle<RegistryKeyTraits>;

// "Could not <doing> HKEY_CURRENT_USER\Software\Classes\<key>: <system text> (error N)."
std::wstring failure(std::wstring_view doing, const std::wstring& path, LSTATUS status) {
  wchar_t buffer[kSystemTextUnits] = {};
  DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(status), 0, buffer, kSystemTextUnits, nullptr);
  while (length > 0 && (buffer[length - 1] == L'\r' || buffer[length - 1] == L'\n' ||
                        buffer[length - 1] == L' ' || buffer[length - 1] == L'.')) {
    --length;
  }
  std::wstring text = L"Could not " + std::wstring(doing) + L" HKEY_CURRENT_USER\\" + path + L": ";
  text += length > 0 ? std::wstring(buffer, length) : L"Windows error";
  return text + L" (error " + std::to_wstring(status) + L").";
}

// Opens the key for the access asked; status says why not (ERROR_FILE_NOT_FOUND
// for an absent key).
UniqueRegistryKey open_key(const std::wstring& path, REGSAM access, LSTATUS& status) {
  HKEY opened = nullptr;
  status = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, access, &opened);
  return UniqueRegistryKey(status == ERROR_SUCCESS ? opened : nullptr);
}

const wchar_t* value_name(std::wstring_view name, const std::wstring& storage) {
  return name.empty() ? nullptr : storage.c_str();
}

class WindowsUserClasses final : public ClassesRegistry {
 public:
  explicit WindowsUserClasses(std::wstring_view root) : root_(root) {}

  bool key_exists(std::wstring_view key, bool& exists, std::wstring& error) override {
    LSTATUS status = ERROR_SUCCESS;
    const UniqueRegistryKey opened = open_key(full_path(key), KEY_QUERY_VALUE, status);
    exists = status == ERROR_SUCCESS;
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      error = failure(L"read", full_path(key), status);
      return false;
    }
    return true;
  }

  // RegQueryValueExW rather than RegGetValueW: the bytes come back exactly as
  // stored (RegGetValueW adds a NUL to text that lacks one), so that a value
  // kept aside is put back as it was.
  bool read_value(std::wstring_view key, std::wstring_view name, std::optional<RegistryValue>& value,
                  std::wstring& error) override {
    value.reset();
    LSTATUS status = ERROR_SUCCESS;
    const UniqueRegistryKey opened = open_key(full_path(key), KEY_QUERY_VALUE, status);
    if (status == ERROR_FILE_NOT_FOUND) {
      return true;
    }
    if (status != ERROR_SUCCESS) {
      error = failure(L"read", full_path(key), status);
      return false;
    }
    const std::wstring name_text(name);
    // The value may grow between the size asked and the read: ask again.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      status = RegQueryValueExW(opened.get(), value_name(name, name_text), nullptr, &type, nullptr, &size);
      if (status == ERROR_FILE_NOT_FOUND) {
        return true;
      }
      if (status != ERROR_SUCCESS) {
        break;
      }
      RegistryValue read;
      read.bytes.resize(size);
      status = RegQueryValueExW(opened.get(), value_name(name, name_text), nullptr, &type,
                                read.bytes.empty() ? nullptr : read.bytes.data(), &size);
      if (status == ERROR_MORE_DATA) {
        continue;
      }
      if (status == ERROR_FILE_NOT_FOUND) {
        return true;
      }
      if (status != ERROR_SUCCESS) {
        break;
      }
      read.bytes.resize(size);
      read.type = type;
      value = std::move(read);
      return true;
    }
    error = failure(L"read", full_path(key), status);
    return false;
  }

  bool write_value(std::wstring_view key, std::wstring_view name, const RegistryValue& value,
                   std::wstring& error) override {
    HKEY created = nullptr;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, full_path(key).c_str(), 0, nullptr,
                                     REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &created, nullptr);
    const UniqueRegistryKey opened(status == ERROR_SUCCESS ? created : nullptr);
    if (status == ERROR_SUCCESS) {
      // Windows adds a NUL to text that lacks one when the unit after the
      // data is NUL: a unit that is not, after the bytes, keeps them exact.
      std::vector<std::uint8_t> guarded = value.bytes;
      guarded.push_back(0xFF);
      guarded.push_back(0xFF);
      const std::wstring name_text(name);
      status = RegSetValueExW(opened.get(), value_name(name, name_text), 0, value.type,
                              value.bytes.empty() ? nullptr : guarded.data(),
                              static_cast<DWORD>(value.bytes.size()));
    }
    if (status != ERROR_SUCCESS) {
      error = failure(L"write", full_path(key), status);
      return false;
    }
    return true;
  }

  bool delete_value(std::wstring_view key, std::wstring_view name, std::wstring& error) override {
    LSTATUS status = ERROR_SUCCESS;
    const UniqueRegistryKey opened = open_key(full_path(key), KEY_SET_VALUE, status);
    if (status == ERROR_SUCCESS) {
      const std::wstring name_text(name);
      status = RegDeleteValueW(opened.get(), value_name(name, name_text));
    }
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      error = failure(L"change", full_path(key), status);
      return false;
    }
    return true;
  }

  bool key_is_empty(std::wstring_view key, bool& empty, std::wstring& error) override {
    empty = true;
    LSTATUS status = ERROR_SUCCESS;
    const UniqueRegistryKey opened = open_key(full_path(key), KEY_QUERY_VALUE, status);
    if (status == ERROR_FILE_NOT_FOUND) {
      return true;
    }
    DWORD subkeys = 0;
    DWORD values = 0;
    if (status == ERROR_SUCCESS) {
      status = RegQueryInfoKeyW(opened.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                nullptr, nullptr, nullptr, nullptr);
    }
    if (status != ERROR_SUCCESS) {
      error = failure(L"read", full_path(key), status);
      return false;
    }
    empty = subkeys == 0 && values == 0;
    return true;
  }

  bool delete_tree(std::wstring_view key, std::wstring& error) override {
    // Given a subkey, RegDeleteTreeW deletes that key itself too.
    const LSTATUS status = RegDeleteTreeW(HKEY_CURRENT_USER, full_path(key).c_str());
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
      error = failure(L"delete", full_path(key), status);
      return false;
    }
    return true;
  }

  void announce_change() override {
    // shell32 is loaded here, on first use, rather than linked: linking it
    // would load it (and all it loads) before the window's first paint.
    HMODULE shell = GetModuleHandleW(L"shell32.dll");
    if (shell == nullptr) {
      shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    }
    if (shell == nullptr) {
      return;
    }
    using ChangeNotify = void(WINAPI*)(LONG, UINT, LPCVOID, LPCVOID);
    // The documented way to reach an export by name.
    const auto notify =
        reinterpret_cast<ChangeNotify>(reinterpret_cast<void*>(GetProcAddress(shell, "SHChangeNotify")));
    if (notify != nullptr) {
      constexpr LONG kAssociationsChanged = 0x08000000;  // SHCNE_ASSOCCHANGED
      constexpr UINT kNoItems = 0x0000;                  // SHCNF_IDLIST with no items
      notify(kAssociationsChanged, kNoItems, nullptr, nullptr);
    }
  }

 private:
  std::wstring full_path(std::wstring_view key) const { return root_ + L"\\" + std::wstring(key); }

  std::wstring root_;
};

}  // namespace

UserClasses open_user_classes() { return open_user_classes_at(L"Software\\Classes"); }

UserClasses open_user_classes_at(std::wstring_view root) {
  return {std::make_unique<WindowsUserClasses>(root), L""};
}

}  // namespace kst::platform
