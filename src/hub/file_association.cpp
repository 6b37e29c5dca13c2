#include "hub/file_association.h"

#include <optional>

#include "platform/text.h"

namespace kst {
namespace {

using platform::ClassesRegistry;
using platform::RegistryValue;

constexpr wchar_t kClassName[] = L"Kestrune project";

std::wstring class_key(std::wstring_view below) {
  return std::wstring(kProjectClass) + L"\\" + std::wstring(below);
}

// Registry names are compared as Windows compares them: ignoring case.
bool names_the_hub(const std::optional<RegistryValue>& value) {
  if (!value) {
    return false;
  }
  const std::optional<std::wstring> text = platform::text_of(*value);
  return text && platform::equal_ignoring_case(*text, kProjectClass);
}

// How a value is named to the user: its text, or what it is.
std::wstring described(const RegistryValue& value) {
  const std::optional<std::wstring> text = platform::text_of(value);
  if (!text) {
    return L"a value of registry type " + std::to_wstring(value.type);
  }
  if (text->empty()) {
    return L"an empty value";
  }
  // Any value may be there: a long one is named by its start.
  constexpr std::size_t kLongestShown = 120;
  return text->size() > kLongestShown ? L"\"" + text->substr(0, kLongestShown) + L"...\""
                                      : L"\"" + *text + L"\"";
}

AssociationOutcome failure(std::wstring error) { return {false, std::move(error)}; }

// Keeps what .godot holds now under the Hub's class. PreviousDefault first:
// the record counts as there once ExtensionKeyExisted is written.
bool save_previous(ClassesRegistry& registry, bool key_existed, const std::optional<RegistryValue>& previous,
                   std::wstring& error) {
  const bool saved = previous ? registry.write_value(kProjectClass, kPreviousDefaultValue, *previous, error)
                              : registry.delete_value(kProjectClass, kPreviousDefaultValue, error);
  return saved && registry.write_value(kProjectClass, kExtensionKeyExistedValue,
                                       platform::registry_number(key_existed ? 1 : 0), error);
}

bool write_class(ClassesRegistry& registry, std::wstring_view hub_program, std::wstring& error) {
  const std::wstring icon = L"\"" + std::wstring(hub_program) + L"\",0";
  return registry.write_value(kProjectClass, L"", platform::registry_text(kClassName), error) &&
         registry.write_value(class_key(L"DefaultIcon"), L"", platform::registry_text(icon), error) &&
         registry.write_value(class_key(L"shell\\open\\command"), L"",
                              platform::registry_text(association_command(hub_program)), error);
}

// Puts .godot back as the record says; a .godot the Hub made goes once it
// holds nothing more. Without a record the Hub's default value alone goes.
bool restore_extension(ClassesRegistry& registry, const std::optional<RegistryValue>& previous,
                       const std::optional<RegistryValue>& key_existed, std::wstring& error) {
  if (previous) {
    return registry.write_value(kProjectExtension, L"", *previous, error);
  }
  if (!registry.delete_value(kProjectExtension, L"", error)) {
    return false;
  }
  const std::optional<std::uint32_t> existed = key_existed ? platform::number_of(*key_existed) : std::nullopt;
  if (existed != 0U) {
    return true;
  }
  bool empty = false;
  if (!registry.key_is_empty(kProjectExtension, empty, error)) {
    return false;
  }
  return !empty || registry.delete_tree(kProjectExtension, error);
}

}  // namespace

std::wstring association_command(std::wstring_view hub_program) {
  return L"\"" + std::wstring(hub_program) + L"\" --open \"%1\"";
}

bool read_association(ClassesRegistry& registry, std::wstring_view hub_program, AssociationState& state,
                      std::wstring& error) {
  state = AssociationState::not_ours;
  std::optional<RegistryValue> current;
  if (!registry.read_value(kProjectExtension, L"", current, error)) {
    return false;
  }
  if (!names_the_hub(current)) {
    return true;
  }
  std::optional<RegistryValue> command;
  if (!registry.read_value(class_key(L"shell\\open\\command"), L"", command, error)) {
    return false;
  }
  const std::optional<std::wstring> text = command ? platform::text_of(*command) : std::nullopt;
  // Paths on Windows ignore case, so a command spelt otherwise still runs this program.
  const bool this_program = text && platform::equal_ignoring_case(*text, association_command(hub_program));
  state = this_program ? AssociationState::ours : AssociationState::ours_other_program;
  return true;
}

AssociationOutcome associate_project_files(ClassesRegistry& registry, std::wstring_view hub_program) {
  // A path too long for the system to give leaves it empty: a command
  // without the program would open nothing.
  if (hub_program.empty()) {
    return failure(L"The Hub's own path could not be read; project files were not associated.");
  }
  std::wstring error;
  bool key_existed = false;
  std::optional<RegistryValue> current;
  if (!registry.key_exists(kProjectExtension, key_existed, error) ||
      !registry.read_value(kProjectExtension, L"", current, error)) {
    return failure(error);
  }
  const bool already_ours = names_the_hub(current);
  // Taken already: what was there before the Hub is recorded from the first
  // time, and recording the Hub's own class would lose it.
  if (!already_ours && !save_previous(registry, key_existed, current, error)) {
    return failure(error);
  }
  // The class before the extension: .godot never names a class that is not
  // complete, whatever step fails.
  if (!write_class(registry, hub_program, error)) {
    return failure(error);
  }
  if (!already_ours &&
      !registry.write_value(kProjectExtension, L"", platform::registry_text(kProjectClass), error)) {
    return failure(error);
  }
  registry.announce_change();
  std::wstring text =
      L"Project files (project.godot) now open with Kestrune Hub (" + std::wstring(hub_program) + L").";
  if (!already_ours && current) {
    text += L" .godot files opened with " + described(*current) +
            L" before; kestrune-hub associate --remove puts that back.";
  }
  return {true, text};
}

AssociationOutcome remove_project_file_association(ClassesRegistry& registry) {
  std::wstring error;
  std::optional<RegistryValue> current;
  bool class_existed = false;
  std::optional<RegistryValue> previous;
  std::optional<RegistryValue> key_existed;
  if (!registry.read_value(kProjectExtension, L"", current, error) ||
      !registry.key_exists(kProjectClass, class_existed, error) ||
      !registry.read_value(kProjectClass, kPreviousDefaultValue, previous, error) ||
      !registry.read_value(kProjectClass, kExtensionKeyExistedValue, key_existed, error)) {
    return failure(error);
  }
  const bool ours = names_the_hub(current);
  if (!ours && !class_existed) {
    return {true, L"Project files were not associated with Kestrune Hub; nothing changed."};
  }
  // .godot first, the class (and the record in it) after: a failure halfway
  // leaves the record for the next attempt.
  if (ours && !restore_extension(registry, previous, key_existed, error)) {
    return failure(error);
  }
  if (!registry.delete_tree(kProjectClass, error)) {
    return failure(error);
  }
  registry.announce_change();
  if (!ours) {
    return {true, L".godot files were given to " +
                      (current ? described(*current) : std::wstring(L"nothing")) +
                      L" since the Hub took them; that stays, and the Hub's own registration is removed."};
  }
  std::wstring text = L"Project files no longer open with Kestrune Hub.";
  if (previous) {
    text += L" .godot files open with " + described(*previous) + L" again.";
  }
  return {true, text};
}

}  // namespace kst
