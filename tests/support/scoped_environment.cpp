/*
 * Sets or removes one environment variable for an object's lifetime. The constructor records the
 * earlier value so that the destructor can restore it, or remove the variable again if it was
 * unset before.
 */
#include "support/scoped_environment.h"

#include "platform/environment.h"

namespace kst::testing {

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::wstring name,
                                                     std::optional<std::wstring_view> value)
    : name_(std::move(name)), previous_(platform::read_environment_variable(name_)) {
  platform::set_environment_variable(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  // A variable that was unset before is removed rather than set to an empty value.
  if (previous_) {
    platform::set_environment_variable(name_, std::wstring_view(*previous_));
  } else {
    platform::set_environment_variable(name_, std::nullopt);
  }
}

}  // namespace kst::testing
