/*
 * Resolves a path or typed word to registered projects and editors. Path matches go through
 * SameObject, which compares lexically and then by a file identity read once at construction.
 * find_project and find_editor try the path first and fall back to names, and one_of turns the
 * list of indices into a single choice or an error text naming each candidate.
 * find_editors_to_uninstall returns every match without choosing, and accepts only exact version
 * text or the executable itself.
 */
#include "hub/entry_lookup.h"

#include <filesystem>
#include <system_error>

#include "catalogue/path_equality.h"
#include "hub/release_install_job.h"
#include "hub/taken_path.h"
#include "platform/file_identity.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace kst {

namespace {

template <typename Entry, typename PathOf>
std::optional<std::size_t> find_by_path(const std::vector<Entry>& entries, const std::wstring& path,
                                        PathOf path_of) {
  const SameObject wanted(path);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (wanted.is(path_of(entries[i]))) {
      return i;
    }
  }
  return std::nullopt;
}

// "More than one project matches "X": A (path); B (path). Name its path instead."
std::wstring ambiguity(const wchar_t* kind, const std::wstring& word, const std::vector<std::wstring>& each) {
  std::wstring text = std::wstring(L"More than one ") + kind + L" matches \"" + word + L"\": ";
  for (std::size_t i = 0; i < each.size(); ++i) {
    text += (i > 0 ? L"; " : L"") + each[i];
  }
  return text + L". Name its path instead.";
}

template <typename Entry, typename Matches>
std::vector<std::size_t> all_matching(const std::vector<Entry>& entries, Matches matches) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (matches(entries[i])) {
      found.push_back(i);
    }
  }
  return found;
}

// The one entry of found, or the first with first_of_many; else why not,
// each candidate described by describe(index).
template <typename Describe>
EntryChoice one_of(const std::vector<std::size_t>& found, bool first_of_many, const wchar_t* kind,
                   const std::wstring& word, Describe describe) {
  EntryChoice choice;
  // With first_of_many, several matches yield the first in catalogue order; otherwise only exactly
  // one succeeds, and zero or several produce the problem text.
  if (found.size() == 1 || (!found.empty() && first_of_many)) {
    choice.index = found.front();
  } else if (found.empty()) {
    choice.problem = std::wstring(L"No registered ") + kind + L" matches \"" + word + L"\".";
  } else {
    std::vector<std::wstring> each;
    each.reserve(found.size());
    for (const std::size_t i : found) {
      each.push_back(describe(i));
    }
    choice.problem = ambiguity(kind, word, each);
  }
  return choice;
}

std::vector<std::size_t> editors_named(const std::vector<EngineEntry>& engines, const std::wstring& word) {
  // A path naming a registered executable wins outright, before any name or version is compared.
  if (const std::optional<std::size_t> by_path = find_registered_editor(engines, absolute_path(word))) {
    return {*by_path};
  }
  std::vector<std::size_t> found =
      all_matching(engines, [&](const EngineEntry& engine) { return engine.display_name == word; });
  // Each looser test runs only when the stricter one found nothing, so an exact display name hides
  // editors that merely share its version.
  if (found.empty()) {
    found = all_matching(engines, [&](const EngineEntry& engine) {
      return engine.engine_version.text == word || engine.display_name == release_install_folder_name(word);
    });
  }
  if (found.empty()) {
    const EngineVersion wanted = parse_engine_version(word);
    found = all_matching(engines, [&](const EngineEntry& engine) {
      // An unparsable word has wanted.valid false and matches nothing here; only available editors
      // are offered by major.minor.
      return wanted.valid && engine.available && engine_versions_compatible(engine.engine_version, wanted);
    });
  }
  return found;
}

}  // namespace

SameObject::SameObject(const std::wstring& path) : path_(path) {
  platform::FileIdentity identity;
  // A path that cannot be opened leaves identity_ empty, and then only the lexical comparison can
  // match.
  if (platform::read_file_identity(path, identity)) {
    identity_ = identity;
  }
}

bool SameObject::is(const std::wstring& other) const {
  if (paths_lexically_equal(other, path_)) {
    return true;
  }
  platform::FileIdentity identity;
  // Identity needs both sides readable: when either read fails, the paths count as different
  // objects.
  return identity_ && platform::read_file_identity(other, identity) && identity == *identity_;
}

std::wstring absolute_path(const std::wstring& text) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(platform::to_path(text), error);
  // On failure the text is returned as typed; otherwise lexically_normal drops "." and ".." parts,
  // so C:\a\.\b\..\c becomes C:\a\c.
  return error ? text : platform::path_text(absolute.lexically_normal());
}

std::optional<std::size_t> find_registered_project(const std::vector<ProjectEntry>& projects,
                                                   const std::wstring& path) {
  // The path is first turned into a project folder by project_folder_of and then compared with
  // each project_root_path.
  return find_by_path(projects, project_folder_of(path),
                      [](const ProjectEntry& project) { return project.project_root_path; });
}

std::optional<std::size_t> find_registered_editor(const std::vector<EngineEntry>& engines,
                                                  const std::wstring& path) {
  return find_by_path(engines, path, [](const EngineEntry& engine) { return engine.editor_exe_path; });
}

EntryChoice find_project(const std::vector<ProjectEntry>& projects, const std::wstring& word) {
  if (const std::optional<std::size_t> by_path = find_registered_project(projects, absolute_path(word))) {
    return {by_path, {}};
  }
  const std::vector<std::size_t> found =
      all_matching(projects, [&](const ProjectEntry& project) { return project.name == word; });
  // Several projects of one name are always a problem: a project is never chosen by taking the
  // first.
  return one_of(found, false, L"project", word, [&](std::size_t i) {
    return projects[i].name + L" (" + projects[i].project_root_path + L")";
  });
}

EntryChoice find_editor(const std::vector<EngineEntry>& engines, const std::wstring& word,
                        bool first_of_many) {
  return one_of(editors_named(engines, word), first_of_many, L"editor", word, [&](std::size_t i) {
    return engines[i].display_name + L" (" + engines[i].editor_exe_path + L")";
  });
}

std::vector<std::size_t> find_editors_to_uninstall(const std::vector<EngineEntry>& engines,
                                                   const std::vector<InstallRecord>& records,
                                                   const std::wstring& word) {
  const std::wstring absolute = absolute_path(word);
  // Identity is compared only when the word names an existing regular file; otherwise only exact
  // version text and the two lexical path tests can match.
  const bool names_a_file = platform::is_regular_file(absolute);
  const SameObject named(absolute);
  return all_matching(engines, [&](const EngineEntry& engine) {
    const InstallRecord* record = find_install_record(records, engine.editor_exe_path);
    // A record found by the executable lets the version the Hub installed it under match as well
    // as the detected one.
    return engine.engine_version.text == word || (record != nullptr && record->version == word) ||
           paths_lexically_equal(engine.editor_exe_path, word) ||
           (names_a_file && named.is(engine.editor_exe_path)) ||
           paths_lexically_equal(engine.editor_exe_path, absolute);
  });
}

}  // namespace kst
