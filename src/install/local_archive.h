#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// The one SHA-256 digest the text of a checksum file names, lower-cased, in
// the layouts checksum tools write: "<hex>  <name>", "<hex> *<name>", the
// digits alone, or "SHA256 (<name>) = <hex>" (any letter case; a UTF-8
// byte-order mark and CR LF line ends are allowed). Empty unless the text
// holds exactly one such line, with nothing but blank lines around it.
std::wstring sha256_file_digest(std::string_view bytes);

// What the "<archive>.sha256" file beside an archive holds.
struct Sha256Beside {
  enum class State { none, digest, malformed };
  State state = State::none;
  std::wstring path;    // the checksum file
  std::wstring digest;  // lower-cased, when state is digest
};
Sha256Beside read_sha256_beside(const std::wstring& archive_path);

// The digest the user typed, blanks around it dropped and lower-cased: true
// when it is 64 hexadecimal digits (an empty text is no digest).
bool normalize_sha256_text(const std::wstring& typed, std::wstring& digest);

// What the user gave to check an archive from the disk with.
struct DigestChoice {
  std::optional<std::wstring> typed;  // a digest typed (--sha256, the window's field), blank or not
  bool read_file_beside = true;       // the "<archive>.sha256" file counts when nothing was typed
  bool install_unverified = false;    // the user said to install without a digest
};

// How an install from a file is checked: the one decision both programs ask.
struct LocalArchiveCheck {
  enum class Verdict {
    verify,           // digest holds the digest to check
    unverified,       // no digest, as the user said
    bad_digest,       // what was typed is no digest
    bad_file_beside,  // the checksum file beside the archive holds no single digest
    ask_user,         // no digest at all: only the user may let it go in unverified
  };
  Verdict verdict = Verdict::ask_user;
  std::wstring digest;
  std::wstring problem;  // the reason in the user's words, unless verify or unverified
};
LocalArchiveCheck decide_local_archive_check(const std::wstring& archive_path, const DigestChoice& choice);

}  // namespace kst
