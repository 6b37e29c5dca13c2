#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The current user's file classes: what Windows keeps under
// HKEY_CURRENT_USER\Software\Classes (which file extension opens with which
// program). Only the current user's part is ever read or written, so no
// administrator rights are needed. Keys are named by their path below that
// root, separated by "\" (".godot", "KestruneHub.Project\shell\open\command");
// a key's default value is the value named "".
namespace kst::platform {

// A value's type, numbered as Windows numbers them.
inline constexpr std::uint32_t kRegistryText = 1;            // REG_SZ
inline constexpr std::uint32_t kRegistryExpandableText = 2;  // REG_EXPAND_SZ
inline constexpr std::uint32_t kRegistryBinary = 3;          // REG_BINARY
inline constexpr std::uint32_t kRegistryNumber = 4;          // REG_DWORD

// A value as stored: its type and its bytes, unchanged (text is UTF-16,
// little-endian, normally ending in a NUL, but nothing makes it so).
struct RegistryValue {
  std::uint32_t type = kRegistryText;
  std::vector<std::uint8_t> bytes;
  bool operator==(const RegistryValue&) const = default;
};

// A REG_SZ value holding text (with its terminating NUL, as Windows writes it).
RegistryValue registry_text(std::wstring_view text);
// A REG_DWORD value.
RegistryValue registry_number(std::uint32_t number);
// The text of a REG_SZ or REG_EXPAND_SZ value, without the NULs that end it
// (variables not expanded); none for another type or an odd byte count.
std::optional<std::wstring> text_of(const RegistryValue& value);
// The number of a REG_DWORD value; none for anything else.
std::optional<std::uint32_t> number_of(const RegistryValue& value);

// The registry operations the file association needs. Every call answers
// false (or none) with the user text of what failed in error; absent keys
// and values are no failure.
class ClassesRegistry {
 public:
  ClassesRegistry() = default;
  virtual ~ClassesRegistry() = default;
  ClassesRegistry(const ClassesRegistry&) = delete;
  ClassesRegistry& operator=(const ClassesRegistry&) = delete;

  // Whether the key exists (false with error set when that cannot be told).
  [[nodiscard]] virtual bool key_exists(std::wstring_view key, bool& exists, std::wstring& error) = 0;
  // The value; none in value when the key or the value is absent.
  [[nodiscard]] virtual bool read_value(std::wstring_view key, std::wstring_view name,
                                        std::optional<RegistryValue>& value, std::wstring& error) = 0;
  // Writes the value, making the key (and the keys above it) when missing.
  [[nodiscard]] virtual bool write_value(std::wstring_view key, std::wstring_view name,
                                         const RegistryValue& value, std::wstring& error) = 0;
  // Deletes the value; one already absent is done.
  [[nodiscard]] virtual bool delete_value(std::wstring_view key, std::wstring_view name,
                                          std::wstring& error) = 0;
  // Whether the key holds neither values (the default one included) nor
  // subkeys; an absent key is empty.
  [[nodiscard]] virtual bool key_is_empty(std::wstring_view key, bool& empty, std::wstring& error) = 0;
  // Deletes the key with everything below it; an absent key is done.
  [[nodiscard]] virtual bool delete_tree(std::wstring_view key, std::wstring& error) = 0;
  // Tells the shell that file associations changed, so that Explorer shows
  // and uses the new ones without a new logon.
  virtual void announce_change() = 0;
};

// The current user's real file classes. On Windows, always one; elsewhere
// none, with problem saying that associating is a Windows feature.
struct UserClasses {
  std::unique_ptr<ClassesRegistry> registry;
  std::wstring problem;
};
UserClasses open_user_classes();
// The same below another key of HKEY_CURRENT_USER than Software\Classes:
// the tests' own, which Windows gives no meaning.
UserClasses open_user_classes_at(std::wstring_view root);

}  // namespace kst::platform
