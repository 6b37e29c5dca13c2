#pragma once

#include <string>

#include "install/archive_download.h"
#include "install/release_install_progress.h"
#include "platform/cancel_token.h"

namespace kst {

// Copies an archive the user picked into a new file at target_path (in the
// Hub's private downloads folder, where nobody else can change it), hashing
// the bytes as they are written and reporting progress. The result is as a
// download's (never resumable). True when the whole file was copied; on
// failure sets error, logs it and removes what was written.
bool copy_local_archive(const std::wstring& source_path, const std::wstring& target_path,
                        DownloadedArchive& copied, std::wstring& error,
                        const ReleaseInstallProgressCallback& progress, const platform::CancelToken* cancel);

// The version a release archive's file name suggests: the name without its
// folder and ".zip", from its first digit on ("kestrune-4.2-stable.zip"
// gives "4.2-stable"); the whole name when it has no digit.
std::wstring version_from_archive_name(const std::wstring& archive_path);

// The SHA-256 that a "<archive>.sha256" file beside the archive names, in the
// form checksum tools write ("<64 hex digits>  <name>", or the digits alone),
// lower-cased; empty when there is no such file or it holds no digest.
std::wstring read_sha256_beside(const std::wstring& archive_path);

// The digest the user typed, blanks around it dropped and lower-cased: true
// when it is empty (no check) or 64 hexadecimal digits.
bool normalize_sha256_text(const std::wstring& typed, std::wstring& digest);

}  // namespace kst
