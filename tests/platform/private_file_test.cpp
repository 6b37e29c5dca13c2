#include "platform/private_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/temp_dir.h"
#include "support/windows_test_host.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
// After windows.h, which they need.
// clang-format off
#include <aclapi.h>
// clang-format on
#else
#include <sys/stat.h>
#endif

namespace kst::platform {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

#ifdef _WIN32
// The SID of the user this test runs as.
std::vector<unsigned char> own_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return {};
  }
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  const bool read = size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  CloseHandle(token);
  if (!read) {
    return {};
  }
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return {bytes, bytes + GetLengthSid(sid)};
}

// The file's access list allows this user alone and is protected from what
// the folder hands down. Wine keeps no access list of its own: it shows one
// made from the file's mode, which always names SYSTEM and is never
// protected; a file made without the list still shows Everyone there.
void expect_owner_only(const std::wstring& path) {
  const bool wine = kst::testing::running_under_wine();
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                                 nullptr, nullptr, &dacl, nullptr, &descriptor));
  const std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  EXPECT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  if (!wine) {
    EXPECT_NE(0, control & SE_DACL_PROTECTED);
  }
  std::vector<unsigned char> sid = own_sid();
  ASSERT_FALSE(sid.empty());
  ASSERT_NE(nullptr, dacl);
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  PSID system = nullptr;
  ASSERT_TRUE(
      AllocateAndInitializeSid(&nt_authority, 1, SECURITY_LOCAL_SYSTEM_RID, 0, 0, 0, 0, 0, 0, 0, &system));
  const std::unique_ptr<void, decltype(&FreeSid)> owned_system(system, &FreeSid);
  int own_entries = 0;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &entry));
    ASSERT_EQ(ACCESS_ALLOWED_ACE_TYPE, static_cast<const ACE_HEADER*>(entry)->AceType);
    PSID grantee = &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart;
    if (EqualSid(grantee, sid.data())) {
      ++own_entries;
    } else {
      EXPECT_TRUE(wine && EqualSid(grantee, system)) << "entry " << i << " allows someone else";
    }
  }
  EXPECT_EQ(1, own_entries);
}
#else
void expect_owner_only(const std::wstring& path) {
  struct stat status {};
  ASSERT_EQ(0, lstat(to_path(path).c_str(), &status));
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(0600U, status.st_mode & 07777U);
  EXPECT_EQ(geteuid(), status.st_uid);
}
#endif

TEST(PrivateFile, WritesANewFileOnlyThisUserMayRead) {
  const TempDir temp;
  const std::wstring path = temp / L"key";
#ifndef _WIN32
  // Even a umask that takes nothing away leaves the file closed to others.
  const mode_t umask_before = umask(0);
#endif
  const PrivateFileResult result = write_private_file(path, "secret\n");
#ifndef _WIN32
  umask(umask_before);
#endif
  ASSERT_EQ(PrivateFileResult::written, result);
  EXPECT_EQ("secret\n", read_file(path));
  expect_owner_only(path);
}

TEST(PrivateFile, NeverWritesOverOrThroughWhatIsThere) {
  const TempDir temp;
  const std::wstring existing = temp / L"existing";
  ASSERT_TRUE(write_file(existing, "old"));
  EXPECT_EQ(PrivateFileResult::already_exists, write_private_file(existing, "new"));
  EXPECT_EQ("old", read_file(existing));
  EXPECT_EQ(PrivateFileResult::already_exists, write_private_file(temp.path(), "new"));
#ifndef _WIN32
  // A link planted where the key goes, to a file not made yet: nothing is
  // made through it.
  const std::wstring planted = temp / L"planted";
  const std::wstring target = temp / L"target";
  std::filesystem::create_symlink(to_path(target), to_path(planted));
  EXPECT_EQ(PrivateFileResult::already_exists, write_private_file(planted, "new"));
  EXPECT_FALSE(path_exists(target));
#endif
  EXPECT_EQ(PrivateFileResult::failed, write_private_file(temp / L"missing/key", "new"));
  EXPECT_FALSE(path_exists(temp / L"missing"));
}

}  // namespace
}  // namespace kst::platform
