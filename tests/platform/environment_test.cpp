#include "platform/environment.h"

#include <gtest/gtest.h>

#include "support/scoped_environment.h"

namespace kst::platform {
namespace {

using testing::ScopedEnvironmentVariable;

TEST(RoamingDataFolder, AppDataFirstThenTheUsualPlacesElsewhere) {
  ScopedEnvironmentVariable app_data(L"APPDATA", L"/data/roaming");
  ScopedEnvironmentVariable config(L"XDG_CONFIG_HOME", L"/data/config");
  ScopedEnvironmentVariable home(L"HOME", L"/home/someone");
  EXPECT_EQ(L"/data/roaming", roaming_data_folder());
  {
    ScopedEnvironmentVariable no_app_data(L"APPDATA", std::nullopt);
#ifdef _WIN32
    // Windows knows APPDATA only.
    EXPECT_EQ(std::nullopt, roaming_data_folder());
#else
    EXPECT_EQ(L"/data/config", roaming_data_folder());
    ScopedEnvironmentVariable empty_config(L"XDG_CONFIG_HOME", L"");
    EXPECT_EQ(L"/home/someone/.config", roaming_data_folder());
    ScopedEnvironmentVariable no_home(L"HOME", std::nullopt);
    EXPECT_EQ(std::nullopt, roaming_data_folder());
#endif
  }
}

}  // namespace
}  // namespace kst::platform
