/*
 * Checks that ExpandLongPath and GetLongName rewrite a path in place with the names as stored, and
 * leave the buffer unchanged when they fail. A table of cases runs against one drive folder that
 * the suite fills once, with names that suit the process's code page; the GetLongName tests make a
 * fresh one each. Paths go through TDriveFolder::On before use, so the same cases hold where the
 * drive's paths are longer.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "DriveFolder.h"
#include "platform/win/FindFile.h"
#include "util/LongPath.h"

namespace {

// Four folders of 60 bytes below "D:\", so that a file name of 12 bytes
// makes a path of 259 bytes and one of 13 bytes a path of 260. Where the
// drive's paths grow (TDriveFolder::On), the first folder is shorter by as
// much.
std::string DeepFolders(std::size_t growth) {
  std::string path;
  // Each level takes 6 + 1 + 53 bytes and a backslash, 61 in all, so 3 + 4 * 61 + 12 = 259. With a
  // growth of 20 the first run of 'x' is 33 long and the sum on the drive is 259 again. growth
  // must not exceed 53, as the subtraction is unsigned.
  for (char level = '1'; level <= '4'; ++level)
    path += std::string("Folder") + level + std::string(level == '1' ? 53 - growth : 53, 'x') + "\\";
  return path;
}
const char Deep259[] = "Deep-259.bmp";
const char Deep260[] = "Deep-0260.bmp";

std::string Lower(std::string text) {
  // tolower takes only values of unsigned char (or EOF), hence the inner cast for bytes from 0x80
  // up.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Turns a table path into the form that AddFolder and AddFile take.
std::string Slashed(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Where the table's paths hold "{deep}" or "{deep-lowered}": the deep folders
// as stored, or in lower case.
std::string WithDeepFolders(std::string path, std::size_t growth) {
  for (const std::string token : {"{deep}", "{deep-lowered}"}) {
    // The closing brace keeps "{deep}" from matching inside "{deep-lowered}". Only the first
    // occurrence is replaced, and the text put in ends with a backslash, so a file name can follow
    // the token directly.
    const std::size_t at = path.find(token);
    if (at != std::string::npos)
      path.replace(at, token.size(), token == "{deep}" ? DeepFolders(growth) : Lower(DeepFolders(growth)));
  }
  return path;
}

// Which code page a case needs: its names are spelled in it.
enum class TCodePage { Any, TwoByte, Utf8 };

// The answer decides both which files the suite makes and which cases it skips, so the two stay in
// step.
bool HasTwoByteCharacters() { return IsDBCSLeadByte(0x95) != 0; }

// Skips a case whose names the process's code page cannot spell.
#define SKIP_UNLESS_CODE_PAGE(page)                                                \
  if ((page) == TCodePage::TwoByte && !HasTwoByteCharacters())                     \
    GTEST_SKIP() << "the code page is UTF-8: no byte begins a two-byte character"; \
  if ((page) == TCodePage::Utf8 && HasTwoByteCharacters())                         \
  GTEST_SKIP() << "the code page is a two-byte one, in which UTF-8's bytes pair up differently"

struct TExpandCase {
  const char* Name;
  std::string Path;
  // The expected return value: 1 when the path was expanded, 0 when it was refused.
  int Result;
  std::string Expanded;  // for result 1; on 0 the whole buffer must be unchanged
  TCodePage CodePage = TCodePage::Any;
};

// 0x95 0x5C and 0x83 0x5C are two-byte characters whose second byte has the
// value of a backslash; 0x82 0x61 one whose second byte is an 'a'.
std::vector<TExpandCase> ExpandCases() {
  // The last two cases mark the limit: 259 bytes are expanded, 260 are refused although the file
  // exists, which leaves room for a terminator in 260 bytes.
  return {
      {"StoredCaseRestored", "D:\\PICTURES\\summer 2023\\beach photo.BMP", 1,
       "D:\\Pictures\\Summer 2023\\Beach Photo.bmp"},
      {"LongFormStaysAsItIs", "D:\\Pictures\\Summer 2023\\Beach Photo.bmp", 1,
       "D:\\Pictures\\Summer 2023\\Beach Photo.bmp"},
      {"DriveKeptAsWritten", "d:\\pictures\\summer 2023\\beach photo.bmp", 1,
       "d:\\Pictures\\Summer 2023\\Beach Photo.bmp"},
      {"FolderAsLastComponent", "D:\\pictures\\summer 2023", 1, "D:\\Pictures\\Summer 2023"},
      {"FileInTheRoot", "D:\\top file.BMP", 1, "D:\\Top File.bmp"},
      {"SecondByte5CNeitherSeparatesNorCuts",
       "D:\\\x95\x5C"
       "DATA\\\x83\x5C.BMP",
       1,
       "D:\\\x95\x5C"
       "data\\\x83\x5C.bmp",
       TCodePage::TwoByte},
      {"Utf8NamesKeepEveryFolder", "D:\\日本語フォルダ\\写真 2023\\海辺の写真.BMP", 1,
       "D:\\日本語フォルダ\\写真 2023\\海辺の写真.bmp", TCodePage::Utf8},
      {"MissingFolder", "D:\\Pictures\\Winter\\Beach Photo.bmp", 0, ""},
      {"MissingFile", "D:\\Pictures\\Summer 2023\\Sea.bmp", 0, ""},
      {"FileUsedAsFolder", "D:\\Top File.bmp\\Beach Photo.bmp", 0, ""},
      {"TrailingBackslash", "D:\\Pictures\\", 0, ""},
      {"SecondByteOfTwoByteCharacterKeepsItsCase", "D:\\\x82\x41.bmp", 0, "", TCodePage::TwoByte},
      {"DriveWithoutFolder", "E:\\Pictures\\Summer 2023\\Beach Photo.bmp", 0, ""},
      // Relative to the drive's current folder: expanding would drop
      // "Pictures" and name another file.
      {"DriveRelative", "D:Pictures\\Summer 2023\\Beach Photo.bmp", 0, ""},
      {"PathOfThisSystem", "/home/user/Pictures/Beach Photo.bmp", 0, ""},
      {"NetworkPath", "\\\\server\\share\\Pictures\\Summer 2023\\Beach Photo.bmp", 0, ""},
      {"RelativePath", "Pictures\\Summer 2023\\Beach Photo.bmp", 0, ""},
      {"RootedWithoutDrive", "\\Pictures\\Summer 2023\\Beach Photo.bmp", 0, ""},
      {"LeadByteInsteadOfDrive", "\x81:\\Pictures", 0, ""},
      {"Empty", "", 0, ""},
      {"Path259Bytes", std::string("d:\\{deep-lowered}") + Lower(Deep259), 1,
       std::string("d:\\{deep}") + Deep259},
      {"Path260Bytes", std::string("d:\\{deep-lowered}") + Lower(Deep260), 0, ""},
  };
}

// GoogleTest finds this by the argument's type and prints the case's name in messages instead of
// the struct's bytes.
void PrintTo(const TExpandCase& c, std::ostream* out) { *out << c.Name; }

class ExpandLongPathTable : public testing::TestWithParam<TExpandCase> {
 protected:
  // Runs once before the first case. Sharing one tree works because the cases only look names up
  // and change nothing in it.
  static void SetUpTestSuite() {
    Drive = std::make_unique<TDriveFolder>('D');
    Drive->AddFolder("Pictures/Summer 2023");
    Drive->AddFile("Pictures/Summer 2023/Beach Photo.bmp");
    Drive->AddFile("Top File.bmp");
    if (HasTwoByteCharacters()) {
      Drive->AddFolder(
          "\x95\x5C"
          "data");
      Drive->AddFile(
          "\x95\x5C"
          "data/\x83\x5C.bmp");
      // The case with 0x82 0x41 must not find this file; it would if the second byte were folded
      // from 'A' to 'a'.
      Drive->AddFile("\x82\x61.bmp");
    } else {
      Drive->AddFolder("日本語フォルダ/写真 2023");
      Drive->AddFile("日本語フォルダ/写真 2023/海辺の写真.bmp");
    }
    // Growth depends on the length of the temporary folder's path, so the deep folders can be
    // named only once Drive exists.
    const std::string deep = Slashed(DeepFolders(Drive->Growth()));
    Drive->AddFolder(deep);
    Drive->AddFile(deep + Deep259);
    Drive->AddFile(deep + Deep260);
  }

  // Removes the tree and frees the drive letter when the suite ends, rather than when the
  // program's static objects are destroyed.
  static void TearDownTestSuite() { Drive.reset(); }

  static std::unique_ptr<TDriveFolder> Drive;
};

std::unique_ptr<TDriveFolder> ExpandLongPathTable::Drive;

TEST_P(ExpandLongPathTable, SpellsEveryComponentAsStored) {
  const TExpandCase& c = GetParam();
  // A macro and not a function, because GTEST_SKIP returns from the function it stands in, which
  // has to be the test body.
  SKIP_UNLESS_CODE_PAGE(c.CodePage);
  // The tokens are replaced here and not in ExpandCases, because the table is built before
  // SetUpTestSuite has made the drive.
  const std::string given = Drive->On(WithDeepFolders(c.Path, Drive->Growth()));
  ASSERT_LT(given.size(), 1024u);
  char path[1024];
  // The filling makes bytes behind the terminator count too: a refused path that was written to
  // and then restored only up to its terminator would still differ from before.
  std::memset(path, 'Z', sizeof path);
  std::memcpy(path, given.c_str(), given.size() + 1);
  char before[sizeof path];
  std::memcpy(before, path, sizeof path);

  EXPECT_EQ(ExpandLongPath(path), c.Result);
  if (c.Result == 1)
    EXPECT_EQ(std::string(path), Drive->On(WithDeepFolders(c.Expanded, Drive->Growth())));
  else
    EXPECT_EQ(std::memcmp(path, before, sizeof path), 0) << "now: " << path;
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ExpandLongPathTable, testing::ValuesIn(ExpandCases()),
                         [](const testing::TestParamInfo<TExpandCase>& param) { return param.param.Name; });

// The fixture has the name of the function under test and hides it inside the tests, which
// therefore call ::GetLongName.
class GetLongName : public testing::Test {
 protected:
  GetLongName() : Drive('D') {
    Drive.AddFolder("Pictures/Summer 2023");
    Drive.AddFile("Pictures/Summer 2023/Beach Photo.bmp");
  }

  TDriveFolder Drive;
};

TEST_F(GetLongName, LeavesOnlyTheLastComponentsStoredName) {
  char path[260] = {};
  const std::string given = Drive.On("D:\\pictures\\summer 2023\\beach photo.bmp");
  // Strictly less, so that the terminator copied below fits as well.
  ASSERT_LT(given.size(), sizeof path);
  std::memcpy(path, given.c_str(), given.size() + 1);
  EXPECT_EQ(::GetLongName(path), 1);
  EXPECT_STREQ(path, "Beach Photo.bmp");
}

TEST_F(GetLongName, FailureLeavesTheBufferAlone) {
  char path[260];
  std::memset(path, 'Z', sizeof path);
  // The parent folder exists and only "winter" is missing, so the search fails at the last
  // component.
  const std::string given = Drive.On("D:\\pictures\\winter");
  ASSERT_LT(given.size(), sizeof path);
  std::memcpy(path, given.c_str(), given.size() + 1);
  char before[sizeof path];
  std::memcpy(before, path, sizeof path);
  EXPECT_EQ(::GetLongName(path), 0);
  // Compares the whole buffer, not just the string, so a stray write behind the terminator fails
  // the test.
  EXPECT_EQ(std::memcmp(path, before, sizeof path), 0);
}

}  // namespace
