#include "hub/single_instance_guard.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/named_mutex.h"

namespace kst {
namespace {

// A name no other test run or running Hub uses.
std::wstring unique_mutex_name(const wchar_t* test) {
  return std::wstring(L"KestruneHubTestMutex-") + test + L"-" +
         std::to_wstring(reinterpret_cast<std::uintptr_t>(&unique_mutex_name)) + L"-" +
         std::to_wstring(::testing::UnitTest::GetInstance()->random_seed());
}

TEST(SingleInstanceGuardTest, FirstIsPrimarySecondIsNotWhileTheFirstLives) {
  const std::wstring name = unique_mutex_name(L"pair");
  auto first = std::make_unique<SingleInstanceGuard>(name);
  EXPECT_TRUE(first->is_primary());
  {
    const SingleInstanceGuard second(name);
    EXPECT_FALSE(second.is_primary());
  }
  // The second guard going away does not hand the mutex over to anybody.
  EXPECT_TRUE(first->is_primary());
  first.reset();
  const SingleInstanceGuard third(name);
  EXPECT_TRUE(third.is_primary());
}

TEST(SingleInstanceGuardTest, DifferentNamesDoNotMeet) {
  const SingleInstanceGuard a(unique_mutex_name(L"a"));
  const SingleInstanceGuard b(unique_mutex_name(L"b"));
  EXPECT_TRUE(a.is_primary());
  EXPECT_TRUE(b.is_primary());
}

TEST(NamedMutexTest, ReportsAnExistingMutex) {
  const std::wstring name = unique_mutex_name(L"raw");
  const platform::NamedMutex first(name);
  ASSERT_TRUE(first.is_open());
  EXPECT_FALSE(first.existed_before());
  const platform::NamedMutex second(name);
  EXPECT_TRUE(second.is_open());
  EXPECT_TRUE(second.existed_before());
}

TEST(NamedMutexTest, ANameTheSystemRefusesCountsAsNotPrimary) {
  // Windows refuses the backslash (no such object namespace), POSIX the
  // missing folder; a refused mutex must never let a second Hub run.
  const SingleInstanceGuard guard(L"No\\Such/Namespace/KestruneHubTestMutex");
  EXPECT_FALSE(guard.is_primary());
}

}  // namespace
}  // namespace kst
