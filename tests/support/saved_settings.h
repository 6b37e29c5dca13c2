#pragma once

#include "catalogue/settings_reader.h"

namespace kst::testing {

// What settings.json holds now, read as the Hub reads it, each entry marked
// available when its project.godot or executable is there.
LoadedSettings saved_settings();

}  // namespace kst::testing
