/*
 * Reports the POSIX back end and its libraries, libcurl and libcrypto.
 */
#include "platform/backend.h"

namespace kst::platform {

Backend backend() { return {L"posix", L"libcurl", L"libcrypto"}; }

}  // namespace kst::platform
