#pragma once

#include <string>

// The folder an install fills before it becomes the install folder. It is
// made beside the install folder (so the final rename stays on one volume),
// and noted in the downloads folder, so that what a Hub killed midway left
// behind is removed later by sweep_abandoned_installs.
namespace kst {

class InstallStaging {
 public:
  InstallStaging() = default;
  ~InstallStaging();
  InstallStaging(const InstallStaging&) = delete;
  InstallStaging& operator=(const InstallStaging&) = delete;

  // Creates the folders above install_dir that are missing, then the staging
  // folder ".kestrune-staging-<process id>-<n>" beside it. False when the
  // place cannot be written to; error says why.
  [[nodiscard]] bool create(const std::wstring& install_dir, std::wstring& error);

  const std::wstring& folder() const { return folder_; }

  // Adds the temporary archive of this install to its note, so that a sweep
  // removes it too when this Hub dies; false when another install (in this
  // Hub or another that still runs) has noted the same archive.
  [[nodiscard]] bool claim_archive(const std::wstring& archive);

  // Removes the claimed archive; false when it is still there.
  [[nodiscard]] bool remove_archive() noexcept;

  // Gives the claimed archive up without removing it: a partial download
  // kept to be continued later.
  void keep_archive() noexcept { archive_.clear(); }

  // Puts the staging folder in the place of the install folder (replacing an
  // empty folder the user chose). False when it cannot.
  [[nodiscard]] bool commit();

  // Removes the staging folder, what it holds, and the folders above it that
  // create made; done when the object goes without a commit.
  void abandon() noexcept;

 private:
  std::wstring install_dir_;
  std::wstring folder_;
  std::wstring record_;               // the note in the downloads folder
  std::wstring archive_;              // the temporary archive named in the note
  std::wstring first_created_above_;  // the highest folder above that create made, if any
  bool committed_ = false;
};

// Removes the staging folders and temporary archives (and their notes) of
// installs whose Hub process no longer runs. Done at start-up and before
// every install.
void sweep_abandoned_installs();

// Whether an install that still runs (in this Hub or another) has claimed
// the temporary archive: it is that install's to continue or remove.
bool archive_claimed_by_running_install(const std::wstring& archive);

// Whether archive is a download the Hub made: a "kst...zip" file directly in
// the downloads folder. Nothing else there is ever removed as one.
bool is_hub_archive(const std::wstring& archive, const std::wstring& downloads);

// The Hub's private folder in the user's temporary folder, where downloads
// and the notes of installs in progress are kept; empty, with the reason
// logged, when it cannot be had.
std::wstring hub_downloads_folder();

}  // namespace kst
