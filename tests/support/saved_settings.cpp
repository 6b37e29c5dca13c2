/*
 * Reads the saved settings bytes through SettingsStore, parses them as the application does, and
 * marks which entries are available. If the read fails, it returns whatever read_settings_bytes
 * put into failure.
 */
#include "support/saved_settings.h"

#include <string>

#include "catalogue/settings_store.h"

namespace kst::testing {

LoadedSettings saved_settings() {
  std::string bytes;
  LoadedSettings failure;
  if (!SettingsStore().read_settings_bytes(bytes, failure)) {
    return failure;
  }
  LoadedSettings loaded = parse_settings_text(bytes);
  mark_available(loaded.projects, loaded.engines);
  return loaded;
}

}  // namespace kst::testing
