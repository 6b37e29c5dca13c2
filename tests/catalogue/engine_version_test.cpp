/*
 * Tests parse_engine_version on version-shaped text inside longer strings, the "unknown" display
 * text for an unparsed version, and compatibility between two versions.
 */
#include "catalogue/engine_version.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

struct ParseCase {
  const wchar_t* input;
  // The three numbers are -1 when nothing is parsed.
  const wchar_t* text;  // nullptr: not parsed
  int major, minor, patch;
};

// Leading zeros are dropped ("04.010.00" becomes 4.10.0). A fourth number, or ".stable" after a
// dot, is cut off. A suffix after a space is joined with '-'. A suffix starting with a digit is
// dropped. A lone "4" is no version, so the search moves on to 3.1. An overflowing number rejects
// the whole text.
TEST(EngineVersion, ParsesTheFirstVersionShapedRun) {
  const ParseCase cases[] = {
      {L"4.3", L"4.3", 4, 3, 0},
      {L"editor 4.3.1-stable", L"4.3.1-stable", 4, 3, 1},
      {L"4.2 beta3", L"4.2-beta3", 4, 2, 0},
      {L"04.010.00", L"4.10.0", 4, 10, 0},
      {L"editor_4.2.2.stable", L"4.2.2", 4, 2, 2},
      {L"4.3-1rc", L"4.3", 4, 3, 0},
      {L"1.2.3.4", L"1.2.3", 1, 2, 3},
      {L"4.3-rc.1_x", L"4.3-rc.1_x", 4, 3, 0},
      {L"4-stable 3.1", L"3.1", 3, 1, 0},
      {L"4.3-Beta", L"4.3-Beta", 4, 3, 0},
      {L"kestrune-4.2.1-stable_win64", L"4.2.1-stable_win64", 4, 2, 1},
      {L"2147483647.0", L"2147483647.0", 2147483647, 0, 0},
      {L"4", nullptr, -1, -1, -1},
      {L"4.x", nullptr, -1, -1, -1},
      {L"", nullptr, -1, -1, -1},
      {L"stable", nullptr, -1, -1, -1},
      // A number beyond a signed 32-bit value: the text holds no readable version.
      {L"2147483648.1", nullptr, -1, -1, -1},
      {L"4.99999999999999999999", nullptr, -1, -1, -1},
      {L"4.3.99999999999", nullptr, -1, -1, -1},
  };
  for (const ParseCase& c : cases) {
    const EngineVersion version = parse_engine_version(c.input);
    // The case's index comes from its offset in the array.
    SCOPED_TRACE(testing::Message() << "input #" << (&c - cases));
    EXPECT_EQ(c.text != nullptr, version.valid);
    EXPECT_EQ(c.text ? c.text : L"", version.text);
    EXPECT_EQ(c.major, version.major);
    EXPECT_EQ(c.minor, version.minor);
    EXPECT_EQ(c.patch, version.patch);
  }
}

TEST(EngineVersion, DisplayTextIsUnknownWhenNotParsed) {
  EXPECT_EQ(L"unknown", engine_version_display_text(parse_engine_version(L"none")));
  EXPECT_EQ(L"4.3.1-rc1", engine_version_display_text(parse_engine_version(L"v4.3.1 rc1")));
}

// Both versions must parse, with equal major and minor; patch and suffix are ignored, and two
// unparsed versions are not compatible.
TEST(EngineVersion, CompatibleOnlyWithSameMajorAndMinor) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    bool compatible;
  } cases[] = {
      {L"4.3.0", L"4.3.7-rc1", true}, {L"4.3", L"4.3.2", true}, {L"4.3", L"4.3-beta1", true},
      {L"4.3", L"4.4", false},        {L"4.3", L"5.3", false},  {L"4.3", L"none", false},
      {L"none", L"none", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.compatible, engine_versions_compatible(parse_engine_version(c.a), parse_engine_version(c.b)))
        << "a=" << testing::PrintToString(std::wstring(c.a));
  }
}

}  // namespace
}  // namespace kst
