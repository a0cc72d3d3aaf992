#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/win/FindFile.h"
#include "util/LongPath.h"

namespace {

struct TFindStrCase {
  const char* Name;
  const char* String;
  const char* Find;
  int Offset;  // of the expected match; -1 for none
};

// Cases with bytes from 0x80 up need their code page: the first table's are
// characters of a two-byte code page (the stand-ins'), the second table's of
// UTF-8 (the Windows programs'), and the same bytes pair up differently in the
// other. Cases of ASCII alone hold in both.
bool HasTwoByteCharacters() { return IsDBCSLeadByte(0x95) != 0; }

bool AllAscii(const TFindStrCase& c) {
  for (const char* text : {c.String, c.Find})
    for (const char* p = text; *p != '\0'; ++p)
      if (static_cast<unsigned char>(*p) >= 0x80) return false;
  return true;
}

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
  if (!HasTwoByteCharacters() && !AllAscii(c))
    GTEST_SKIP() << "the code page is UTF-8: no byte begins a two-byte character";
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

// In UTF-8 no byte of a character has a backslash's value, and every byte
// is looked at: a character of three bytes does not hide the byte behind it.
const TFindStrCase Utf8Cases[] = {
    {"BackslashBehindThreeByteCharacter", "あ\\", "\\", 3},
    {"BackslashBehindOddNumberOfBytes", "日本語フォルダ\\写真.bmp", "\\", 21},
    {"CharacterFound", "写真/海辺の写真.bmp", "海辺", 7},
    {"ContinuationByteFound", "あ", "\x81", 1},
};

class FindStrUtf8Table : public testing::TestWithParam<TFindStrCase> {};

TEST_P(FindStrUtf8Table, FindsFirstMatchAtAnyByte) {
  if (HasTwoByteCharacters())
    GTEST_SKIP() << "the code page is a two-byte one, in which UTF-8's bytes pair up";
  const TFindStrCase& c = GetParam();
  const char* found = FindStr(c.String, c.Find);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found - c.String, c.Offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindStrUtf8Table, testing::ValuesIn(Utf8Cases),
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
