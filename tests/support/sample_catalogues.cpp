/*
 * Builds two project-and-engine catalogues for tests. The small one has two projects and one
 * engine, with a backslash path, a forward-slash path and a name holding quotes. The large one has
 * 400 projects and 20 engines, and each project name holds non-ASCII characters.
 */
#include "support/sample_catalogues.h"

#include <string>

namespace kst::testing {

namespace {

ProjectEntry sample_project(const std::wstring& name, const std::wstring& root, const wchar_t* version) {
  ProjectEntry project;
  project.name = name;
  project.project_root_path = root;
  // The version text goes through parse_engine_version, the same parser the catalogue uses.
  project.expected_engine_version = parse_engine_version(version);
  return project;
}

EngineEntry sample_engine(const std::wstring& name, const std::wstring& exe, const wchar_t* version) {
  EngineEntry engine;
  engine.display_name = name;
  engine.editor_exe_path = exe;
  engine.engine_version = parse_engine_version(version);
  return engine;
}

}  // namespace

SampleCatalogue small_sample_catalogue() {
  SampleCatalogue catalogue;
  catalogue.projects = {sample_project(L"Space Shooter", L"C:\\Games\\Space Shooter", L"4.3"),
                        sample_project(L"Crystal \"Caves\"", L"D:/Games/Crystal Caves", L"4.1")};
  catalogue.engines = {sample_engine(L"Kestrune 4.3", L"C:\\Editors\\kestrune.editor.exe", L"4.3.2-stable")};
  return catalogue;
}

SampleCatalogue large_sample_catalogue() {
  SampleCatalogue catalogue;
  for (int i = 0; i < 400; ++i) {
    const std::wstring number = std::to_wstring(i);
    // Each name ends with two non-ASCII characters, so saving it needs multi-byte UTF-8.
    catalogue.projects.push_back(sample_project(L"Project " + number + L" \u00e9\u4e2d",
                                                L"C:\\Users\\me\\Projects\\Project " + number, L"4.2"));
  }
  for (int i = 0; i < 20; ++i) {
    const std::wstring number = std::to_wstring(i);
    catalogue.engines.push_back(sample_engine(L"Editor " + number,
                                              L"C:\\Editors\\kestrune-4." + number + L"\\kestrune.editor.exe",
                                              (L"4." + number).c_str()));
  }
  return catalogue;
}

}  // namespace kst::testing
