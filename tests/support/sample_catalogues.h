#pragma once

#include <vector>

#include "catalogue/catalogue_entries.h"

// Two catalogues the settings fault tests save in turn: a small one and a
// large one, so that a save cut short is caught in the middle of writing.
namespace kst::testing {

struct SampleCatalogue {
  std::vector<ProjectEntry> projects;
  std::vector<EngineEntry> engines;
};

SampleCatalogue small_sample_catalogue();
SampleCatalogue large_sample_catalogue();

}  // namespace kst::testing
