#pragma once

namespace kst::platform {

// The identifier of this process, as the system numbers processes.
unsigned long current_process_id() noexcept;

// Whether a process with this identifier runs now. A process the Hub may not
// look at counts as running: only what is surely gone is treated as gone.
bool process_is_running(unsigned long process_id) noexcept;

}  // namespace kst::platform
