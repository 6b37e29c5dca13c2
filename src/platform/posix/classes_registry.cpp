// POSIX back end of the per-user file classes: there are none to change.
#include "platform/classes_registry.h"

namespace kst::platform {

UserClasses open_user_classes() { return open_user_classes_at(L"Software\\Classes"); }

UserClasses open_user_classes_at(std::wstring_view /*root*/) {
  return {nullptr,
          L"Associating project files with Kestrune Hub is a Windows feature; this system opens "
          L"files by its own rules."};
}

}  // namespace kst::platform
