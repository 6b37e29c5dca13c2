#pragma once

#include <string>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "catalogue/project_file_reader.h"

namespace kst {

// The refresh of the catalogue's projects: the folders the editor's own
// project list names (sections) join the catalogue when they hold a project
// and are neither registered under any spelling nor dismissed (removed by
// the user), then every registered project is read again (name, version,
// whether it is there). The reads run in parallel; the result is as if one
// by one, in catalogue order.
void refresh_projects(std::vector<ProjectEntry>& projects, const std::vector<std::wstring>& dismissed,
                      const std::vector<std::wstring>& sections, const ProjectFileReader& reader);

}  // namespace kst
