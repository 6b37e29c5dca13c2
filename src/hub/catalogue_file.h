#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "catalogue/settings_reader.h"
#include "catalogue/settings_store.h"
#include "platform/cancel_token.h"
#include "platform/file_lock.h"

// settings.json as every Hub program shares it: read again only when its
// bytes changed, changed under a lock they all take, never written over
// when it could not be read, and a copy kept aside before a file that could
// be read only in part is saved over.
namespace kst {

class CatalogueFile {
 public:
  // %APPDATA%\Kestrune\Hub\settings.json; empty when there is none.
  std::wstring path() const;

  // Reads the file when its bytes differ from those last seen (or it could
  // not be read before): true with loaded filled (nothing looked at on
  // disk) when it did. A file that exists but cannot be read leaves loaded
  // alone and is marked unreadable.
  bool read_if_changed(LoadedSettings& loaded);

  // Takes the lock every Hub program changes the file under, waiting up to
  // wait (cancel ends the wait). Without a settings folder to put it in
  // there is nothing to lock, and true.
  [[nodiscard]] bool lock(platform::FileLock& lock, std::chrono::milliseconds wait,
                          const platform::CancelToken* cancel, std::wstring& error) const;

  // False with error when the file exists but could not be read: what it
  // holds is not known, so it is never written over.
  [[nodiscard]] bool may_change(std::wstring& error) const;

  // Saves settings, unless before (the text of what the file held) says
  // the same and the file exists: a file is left in whatever form the user
  // or another tool gave it until the catalogue in it changes. A file read
  // only in part is first copied aside.
  [[nodiscard]] bool save(const LoadedSettings& settings, const std::string& before, std::wstring& error);

  // The file's members the Hub does not know, to be written back.
  const std::vector<std::string>& other_members() const { return other_members_; }

  // What the user should be told once about the file (it could not be
  // read, or only in part, or a copy was kept aside); then cleared.
  void note_problem();
  std::wstring take_notice();

 private:
  bool keep_damaged_copy(std::wstring& error);

  SettingsStore store_;
  // The file's bytes as this process last read or wrote them.
  std::optional<std::string> seen_;
  // How far those bytes could be read, and why not.
  SettingsFileState state_ = SettingsFileState::absent;
  std::wstring problem_;
  std::vector<std::string> other_members_;
  std::wstring notice_;
};

}  // namespace kst
