/*
 * Decides at construction whether this process holds a newly created mutex.
 */
#include "hub/single_instance_guard.h"

namespace kst {

SingleInstanceGuard::SingleInstanceGuard(std::wstring_view mutex_name)
    : mutex_(mutex_name), is_primary_(mutex_.is_open() && !mutex_.existed_before()) {}

}  // namespace kst
