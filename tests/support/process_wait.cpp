/*
 * Polls every 100 ms: up to 300 rounds (30 s) for a process id to appear in a file, and up to 100
 * rounds (10 s) for a process to stop running.
 */
#include "support/process_wait.h"

#include <chrono>
#include <thread>

#include "platform/process_identity.h"
#include "support/temp_dir.h"

namespace kst::testing {

namespace {

constexpr std::chrono::milliseconds kPoll{100};

}  // namespace

unsigned long wait_for_pid_file(const std::wstring& path) {
  for (int round = 0; round < 300; ++round) {
    const std::string text = read_file(path);
    // An empty or absent file means the id is not written yet; stoul throws when the text has no
    // leading digits.
    if (!text.empty()) {
      return std::stoul(text);
    }
    std::this_thread::sleep_for(kPoll);
  }
  return 0;
}

bool process_ends_soon(unsigned long process_id) {
  for (int round = 0; round < 100; ++round) {
    if (!platform::process_is_running(process_id)) {
      return true;
    }
    std::this_thread::sleep_for(kPoll);
  }
  return false;
}

}  // namespace kst::testing
