/*
 * Reports the Windows back end's names: win32, WinHTTP and BCrypt.
 */
#include "platform/backend.h"

namespace kst::platform {

Backend backend() { return {L"win32", L"WinHTTP", L"BCrypt"}; }

}  // namespace kst::platform
