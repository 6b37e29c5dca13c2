// The install step of the hub state: run the pipeline, then register the new
// editor and refresh the catalogue. Runs on the install worker thread.
#include "app/hub_state.h"

namespace kst {

namespace {

// Registers the installed editor and refreshes; the caller has installed it.
bool register_installed_editor(HubState& state, const ReleaseInstallResult& result, std::wstring& error) {
  if (!result.success) {
    error = result.message;
    return false;
  }
  if (!state.register_engine(result.editor_exe_path, error)) {
    return false;
  }
  state.refresh_catalogue();
  return true;
}

}  // namespace

bool HubState::install_and_register_release(const ReleaseInfo& release, const std::wstring& install_dir,
                                            std::wstring& error, ReleaseInstallProgressCallback progress) {
  bool installed = false;
  try {
    const ReleaseInstallResult result = release_installer.install_release(release, install_dir, progress);
    installed = register_installed_editor(*this, result, error);
  } catch (...) {
    // Nothing may end the worker thread; the catalogue's operations do not
    // throw, so only running out of memory can land here.
    error = L"The installation stopped because of an unexpected error.";
    installed = false;
  }
  progress = nullptr;
  return installed;
}

}  // namespace kst
