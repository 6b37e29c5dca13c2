/*
 * Turns a Windows-style command line into the null-terminated argv that posix_spawn takes.
 */
#include "platform/posix/spawn_support.h"

#include "platform/command_line.h"
#include "platform/text.h"

namespace kst::platform {

ArgumentVector::ArgumentVector(std::wstring_view command_line) {
  for (const std::wstring& argument : split_command_line(command_line)) {
    arguments_.push_back(wide_to_native(argument));
  }
  // Pointers are taken only after arguments_ is complete, so no later growth moves the strings
  // they point into.
  pointers_.reserve(arguments_.size() + 1);
  for (std::string& argument : arguments_) {
    pointers_.push_back(argument.data());
  }
  pointers_.push_back(nullptr);
}

}  // namespace kst::platform
