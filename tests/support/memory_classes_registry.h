#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/classes_registry.h"

namespace kst::testing {

// The current user's file classes in memory, for the association's tests:
// key and value names ignore case as Windows' do, a written value makes its
// key and the keys above it, and the keys named in failing_keys (and those
// below them) refuse every write and deletion, as a key whose access list
// lets the user read it only.
class MemoryClassesRegistry final : public platform::ClassesRegistry {
 public:
  bool key_exists(std::wstring_view key, bool& exists, std::wstring& error) override;
  bool read_value(std::wstring_view key, std::wstring_view name,
                  std::optional<platform::RegistryValue>& value, std::wstring& error) override;
  bool write_value(std::wstring_view key, std::wstring_view name, const platform::RegistryValue& value,
                   std::wstring& error) override;
  bool delete_value(std::wstring_view key, std::wstring_view name, std::wstring& error) override;
  bool key_is_empty(std::wstring_view key, bool& empty, std::wstring& error) override;
  bool delete_tree(std::wstring_view key, std::wstring& error) override;
  void announce_change() override { ++announcements; }

  // Makes an empty key (and the keys above it).
  void make_key(std::wstring_view key);
  // The value, or none; for the tests' own reading.
  std::optional<platform::RegistryValue> value(std::wstring_view key, std::wstring_view name) const;
  bool has_key(std::wstring_view key) const;
  // Every key with its values, one line each, sorted: two registries that
  // print the same hold the same.
  std::wstring dump() const;

  std::set<std::wstring> failing_keys;
  int announcements = 0;

 private:
  struct Key {
    std::map<std::wstring, platform::RegistryValue> values;  // by lower-case name
  };
  bool _fails(std::wstring_view key, std::wstring& error) const;
  std::map<std::wstring, Key> keys_;  // by lower-case path
};

}  // namespace kst::testing
