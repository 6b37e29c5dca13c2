// The install step of the hub state: run the pipeline, then register the new
// editor and refresh the catalogue.
#include "app/hub_state.h"

namespace kst {

bool HubState::register_installed_editor(const ReleaseInstallResult& result, std::wstring& error) {
  if (!result.success) {
    error = result.message;
    return false;
  }
  if (!register_engine(result.editor_exe_path, error)) {
    return false;
  }
  refresh_catalogue();
  return true;
}

bool HubState::install_and_register_release(const ReleaseInfo& release, const std::wstring& install_dir,
                                            std::wstring& error, ReleaseInstallProgressCallback progress) {
  bool installed = false;
  try {
    const ReleaseInstallResult result = release_installer.install_release(release, install_dir, progress);
    installed = register_installed_editor(result, error);
  } catch (...) {
    // Nothing may end the calling thread; the catalogue's operations do not
    // throw, so only running out of memory can land here.
    error = L"The installation stopped because of an unexpected error.";
    installed = false;
  }
  progress = nullptr;
  return installed;
}

}  // namespace kst
