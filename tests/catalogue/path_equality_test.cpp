#include "catalogue/path_equality.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

struct PathPair {
  const wchar_t* a;
  const wchar_t* b;
  bool equal;
};

TEST(PathEqualityTest, ComparesPathsWrittenTheWindowsWay) {
  const PathPair cases[] = {
      {L"C:\\Games\\Demo", L"C:\\Games\\Demo", true},
      {L"C:\\Games\\Demo", L"C:/Games//Demo", true},  // both separators, runs of them
      {L"C:\\Games\\Demo", L"C:\\\\Games\\/\\Demo", true},
      {L"C:\\Games\\Demo", L"c:\\games\\demo", false},    // case matters
      {L"C:\\Games\\Demo", L"c:\\Games\\Demo", false},    // also in the drive letter
      {L"C:\\Games\\Demo", L"C:\\Games\\Demo\\", false},  // a trailing separator counts
      {L"C:\\Games\\Demo\\", L"C:/Games/Demo//", true},
      {L"C:\\", L"C:/", true},
      {L"C:\\", L"C:", false},  // root separator
      {L"C:Demo", L"C:\\Demo", false},
      {L"C:\\Demo", L"D:\\Demo", false},
      {L"\\Demo", L"/Demo", true},
      {L"\\Demo", L"C:\\Demo", false},  // root name
      {L"\\\\server\\share\\Demo", L"//server/share/Demo", true},
      {L"\\\\server\\share", L"\\\\SERVER\\share", false},
      {L"\\\\server\\share", L"\\server\\share", false},  // network prefix against root folder
      {L"\\\\server", L"\\\\server\\", false},
      {L"\\\\\\server\\x", L"\\server\\x", true},  // three separators are a root separator run
      {L"Games\\Demo", L"Games/Demo", true},
      {L"Games\\Demo", L"\\Games\\Demo", false},
      {L"C:\\Games\\.\\Demo", L"C:\\Games\\Demo", false},  // nothing is resolved
      {L"C:\\Games\\x\\..\\Demo", L"C:\\Games\\Demo", false},
      {L"C:\\Games\\Dé mo", L"C:/Games/Dé mo", true},
      {L"", L"", true},
      {L"", L"\\", false},
      {L"/home/user/Demo", L"/home/user//Demo", true},
  };
  for (const PathPair& c : cases) {
    EXPECT_EQ(c.equal, paths_lexically_equal(c.a, c.b)) << c.a << " vs " << c.b;
    EXPECT_EQ(c.equal, paths_lexically_equal(c.b, c.a)) << c.b << " vs " << c.a;
    EXPECT_EQ(c.equal, lexical_path_key(c.a) == lexical_path_key(c.b)) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace kst
