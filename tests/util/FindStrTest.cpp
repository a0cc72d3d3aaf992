#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "util/LongPath.h"

namespace {

struct TFindStrCase {
  const char* Name;
  const char* String;
  const char* Find;
  int Offset;  // of the expected match; -1 for none
};

// 0x83 0x5C and 0x95 0x5C are two-byte characters whose second byte has the
// value of a backslash; 0x82 0x61 one whose second byte is an 'a'.
const TFindStrCase FindStrCases[] = {
    {"BackslashInPlainText", "ab\\cd", "\\", 2},
    {"FirstOfSeveral", "a\\b\\c", "\\", 1},
    {"AtTheStart", "\\ab", "\\", 0},
    {"NothingToFind", "abcd", "\\", -1},
    {"EmptyString", "", "\\", -1},
    {"SecondByte5CIsNoBackslash", "\x95\x5C", "\\", -1},
    {"BackslashAfterSecondByte5C",
     "\x83\x5C"
     "a\\b",
     "\\", 3},
    {"TwoCharactersEndingIn5C", "\x83\x5C\x95\x5C\\", "\\", 4},
    {"MatchOnlyAtCharacterStart",
     "\x82\x61"
     "a",
     "a", 2},
    {"TwoByteCharacterFound",
     "x\x83\x5C"
     "y",
     "\x83\x5C", 1},
    {"SeveralBytesFound", "D:\\Dir\\File", "Dir\\", 3},
    {"FindLongerThanRest", "ab", "abc", -1},
    {"EndsWithLeadByte", "ab\x81", "\\", -1},
    {"MatchBeforeEndingLeadByte", "a\\\x81", "\\", 1},
};

void PrintTo(const TFindStrCase& c, std::ostream* out) { *out << c.Name; }

class FindStrTable : public testing::TestWithParam<TFindStrCase> {};

TEST_P(FindStrTable, FindsFirstMatchAtCharacterStart) {
  const TFindStrCase& c = GetParam();
  const char* found = FindStr(c.String, c.Find);
  if (c.Offset < 0) {
    EXPECT_EQ(found, nullptr) << "at offset " << (found - c.String);
  } else {
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found - c.String, c.Offset);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FindStrTable, testing::ValuesIn(FindStrCases),
                         [](const testing::TestParamInfo<TFindStrCase>& param) { return param.param.Name; });

// A lead byte directly before the terminator must not carry the search over
// it into whatever follows in memory.
TEST(FindStr, StopsAtTerminatorBehindLeadByte) {
  const char memory[] = {'a', '\x81', '\0', '\\', 'b', '\0'};
  EXPECT_EQ(FindStr(memory, "\\"), nullptr);
  EXPECT_EQ(FindStr(memory, "b"), nullptr);
}

TEST(FindStr, WritableOverloadPointsIntoTheSameBuffer) {
  char path[] = "D:\\Dir";
  EXPECT_EQ(FindStr(path, "\\"), path + 2);
}

}  // namespace
