/*
 * Keeps file-class keys in memory as a map from lower-case key path to that key's values, which
 * are themselves keyed by lower-case name, so every lookup lowers its arguments first. Ancestors
 * are separate map entries created by make_key, and children are found by prefix plus a following
 * backslash. Writes and deletions consult failing_keys first, while reads and existence checks
 * always succeed. dump walks the sorted map, so equal contents print the same text.
 */
#include "support/memory_classes_registry.h"

#include <cwctype>

namespace kst::testing {
namespace {

// Lowers each wchar_t unit on its own with towlower.
std::wstring lower(std::wstring_view text) {
  std::wstring result(text);
  for (wchar_t& unit : result) {
    unit = static_cast<wchar_t>(std::towlower(unit));
  }
  return result;
}

bool is_below(const std::wstring& key, const std::wstring& parent) {
  // The backslash check keeps a sibling such as "a\\bc" from counting as below "a\\b".
  return key.size() > parent.size() && key.starts_with(parent) && key[parent.size()] == L'\\';
}

}  // namespace

bool MemoryClassesRegistry::_fails(std::wstring_view key, std::wstring& error) const {
  const std::wstring name = lower(key);
  // Both sides are lowered, so failing_keys may be given in any case. A key equal to a failing
  // key, or any key below one, fails with a message naming the key as it was passed in.
  for (const std::wstring& given : failing_keys) {
    const std::wstring failing = lower(given);
    if (name == failing || is_below(name, failing)) {
      error = L"Access is denied: " + std::wstring(key);
      return true;
    }
  }
  return false;
}

void MemoryClassesRegistry::make_key(std::wstring_view key) {
  std::wstring path = lower(key);
  // Each backslash ends an ancestor path: for "a\\b\\c" this inserts "a" and "a\\b", and the full
  // path is inserted next. operator[] leaves existing keys and their values untouched.
  for (std::size_t end = path.find(L'\\'); end != std::wstring::npos; end = path.find(L'\\', end + 1)) {
    keys_[path.substr(0, end)];
  }
  keys_[path];
}

bool MemoryClassesRegistry::key_exists(std::wstring_view key, bool& exists, std::wstring& /*error*/) {
  exists = has_key(key);
  return true;
}

bool MemoryClassesRegistry::read_value(std::wstring_view key, std::wstring_view name,
                                       std::optional<platform::RegistryValue>& value,
                                       std::wstring& /*error*/) {
  value = this->value(key, name);
  return true;
}

bool MemoryClassesRegistry::write_value(std::wstring_view key, std::wstring_view name,
                                        const platform::RegistryValue& value, std::wstring& error) {
  if (_fails(key, error)) {
    return false;
  }
  make_key(key);
  // make_key has already created the key, so this only adds or replaces the value.
  keys_[lower(key)].values[lower(name)] = value;
  return true;
}

bool MemoryClassesRegistry::delete_value(std::wstring_view key, std::wstring_view name, std::wstring& error) {
  if (_fails(key, error)) {
    return false;
  }
  // Deleting from a missing key, or deleting a missing value, still succeeds.
  const auto found = keys_.find(lower(key));
  if (found != keys_.end()) {
    found->second.values.erase(lower(name));
  }
  return true;
}

bool MemoryClassesRegistry::key_is_empty(std::wstring_view key, bool& empty, std::wstring& /*error*/) {
  const std::wstring path = lower(key);
  const auto found = keys_.find(path);
  // A missing key is reported as empty, and the call succeeds.
  empty = true;
  if (found == keys_.end()) {
    return true;
  }
  if (!found->second.values.empty()) {
    empty = false;
  }
  // A key with no values of its own is still not empty when any key lies below it, which is found
  // by scanning the whole map.
  for (const auto& [name, unused] : keys_) {
    if (is_below(name, path)) {
      empty = false;
    }
  }
  return true;
}

bool MemoryClassesRegistry::delete_tree(std::wstring_view key, std::wstring& error) {
  if (_fails(key, error)) {
    return false;
  }
  const std::wstring path = lower(key);
  // Removes the key and every key below it; a key that does not exist still counts as success.
  std::erase_if(keys_, [&](const auto& entry) { return entry.first == path || is_below(entry.first, path); });
  return true;
}

std::optional<platform::RegistryValue> MemoryClassesRegistry::value(std::wstring_view key,
                                                                    std::wstring_view name) const {
  const auto found = keys_.find(lower(key));
  if (found == keys_.end()) {
    return std::nullopt;
  }
  const auto value = found->second.values.find(lower(name));
  if (value == found->second.values.end()) {
    return std::nullopt;
  }
  return value->second;
}

bool MemoryClassesRegistry::has_key(std::wstring_view key) const { return keys_.count(lower(key)) != 0; }

std::wstring MemoryClassesRegistry::dump() const {
  std::wstring text;
  for (const auto& [path, key] : keys_) {
    text += L"[" + path + L"]\n";
    for (const auto& [name, value] : key.values) {
      // Prints each value's type number and its bytes as decimal numbers, for example "  name type
      // 1: 65 0".
      text += L"  " + name + L" type " + std::to_wstring(value.type) + L":";
      for (const std::uint8_t byte : value.bytes) {
        text += L" " + std::to_wstring(byte);
      }
      text += L"\n";
    }
  }
  return text;
}

}  // namespace kst::testing
