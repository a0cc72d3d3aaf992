// The command line: the program started with picture paths, run as a child
// process (WindowProbe) because a process has one command line.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "image/formats/KPictureFormats.h"

namespace GuiTest {
namespace {

// A child process is started with picture paths, and the lines it prints are compared with the
// expected report: caption, file name, picture size, then one line per message. Start puts the
// probe's word "start" before the paths, checks the exit code and returns the lines. The whole
// list is compared, so an unexpected message fails a test as surely as a wrong caption. Closing
// during a run has a probe word of its own, and the help test starts the program itself.
std::vector<std::string> Start(const std::vector<std::string>& arguments,
                               const std::filesystem::path& folder) {
  std::vector<std::string> all = {"start"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  const KProbeResult result = RunProbe(all, folder);
  // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
  EXPECT_EQ(result.ExitCode, 0);
  return result.Lines;
}

// The probe shows the box's line break as "\n".
std::string Warning(const std::string& name, const std::string& reason) {
  return "message=" + std::to_string(mtWarning) + "|警告|" + OpenWarning + "\\n" + name + ": " + reason +
         "|" + YesButton;
}

class CommandLineTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so no test finds another's files.
  KTempFolder Folder;
};

TEST_F(CommandLineTest, NoArgumentOpensNothing) {
  EXPECT_EQ(Start({}, Folder.Path()),
            (std::vector<std::string>{std::string("caption=") + ProgramTitle, "filename=", "size=0x0"}));
}

TEST_F(CommandLineTest, MissingFileWarnsAndLeavesTheDesignedCaption) {
  EXPECT_EQ(Start({(Folder / "missing.bmp").string()}, Folder.Path()),
            (std::vector<std::string>{std::string("caption=") + ProgramTitle, "filename=", "size=0x0",
                                      Warning("missing.bmp", "ファイルが見つかりません。")}));
}

// Both files are readable and differ in size, 11 x 6 and 4 x 9, so the size line tells which one
// was opened.
TEST_F(CommandLineTest, TwoArgumentsOpenTheFirst) {
  ASSERT_TRUE(WriteFile(Folder / "one.bmp", BmpBytes(NoisePicture(11, 6, 51))));
  ASSERT_TRUE(WriteFile(Folder / "two.ppm", PpmBytes(NoisePicture(4, 9, 52))));
  const std::string one = (Folder / "one.bmp").string();

  EXPECT_EQ(Start({one, (Folder / "two.ppm").string()}, Folder.Path()),
            (std::vector<std::string>{std::string("caption=") + ProgramTitle + "  one.bmp", "filename=" + one,
                                      "size=11x6"}));
}

// The path starts from the folder handed to the child. The file name is reported as it was given,
// while the caption shows the last part alone.
TEST_F(CommandLineTest, RelativePathOpensFromTheCurrentFolder) {
  std::filesystem::create_directory(Folder / "sub");
  ASSERT_TRUE(WriteFile(Folder / "sub" / "rel.ppm", PpmBytes(NoisePicture(8, 3, 53))));

  EXPECT_EQ(Start({"sub/rel.ppm"}, Folder.Path()),
            (std::vector<std::string>{std::string("caption=") + ProgramTitle + "  rel.ppm",
                                      "filename=sub/rel.ppm", "size=8x3"}));
}

TEST_F(CommandLineTest, ArgumentThatDoesNotFitIsRefusedNotCut) {
  const auto tooLong = PathOfLength(Folder.Path(), "long.bmp", 1024);
  ASSERT_TRUE(WriteFile(tooLong, BmpBytes(NoisePicture(3, 3, 54))));

  EXPECT_EQ(Start({tooLong.string()}, Folder.Path()),
            (std::vector<std::string>{std::string("caption=") + ProgramTitle, "filename=", "size=0x0",
                                      Warning("long.bmp", "ファイル名が長すぎます。")}));
}

TEST_F(CommandLineTest, ClosingTheWindowDuringARunEndsTheProgramNormally) {
  const std::string picture = (Folder / "big.bmp").string();
  ASSERT_TRUE(WriteFile(picture, BmpBytes(NoisePicture(40, 30, 55))));

  const KProbeResult result = RunProbe({"close-in-run", picture}, Folder.Path());

  EXPECT_EQ(result.ExitCode, 0);
  // Four pumps are one before the first row and one after each of rows 0 to 2. A full run over 30
  // rows in three planes would take 1 + 90.
  EXPECT_EQ(result.Lines,
            (std::vector<std::string>{std::string("caption=") + ProgramTitle + "  big.bmp",
                                      "filename=" + picture, "size=40x30", "pumps=4", "changed-red-rows=3"}));
}

// The picture named on the command line is read ahead, while the window is
// built. What the window's open then takes must be exactly what Load gives,
// taken or not; a read of another file reads that file.
struct KReadAheadCase {
  const char* Name;
  const char* Scenario;
  const char* Order;
  bool FirstMissing;               // the first argument names no file
  std::vector<std::string> Sizes;  // "CODE DEPTH WxH" of each read, in order
};

void PrintTo(const KReadAheadCase& test, std::ostream* out) { *out << test.Name; }

class ReadAheadTest : public CommandLineTest, public ::testing::WithParamInterface<KReadAheadCase> {};

TEST_P(ReadAheadTest, GivesWhatLoadGives) {
  const KReadAheadCase& test = GetParam();
#ifdef _WIN32
  if (std::string(test.Scenario) == "read-ahead-without-thread") {
    GTEST_SKIP() << "thread starts are made to fail on Linux only";
  }
#endif
  const std::string first = (Folder / "first.png").string();
  const std::string second = (Folder / "second.bmp").string();
  ASSERT_TRUE(WriteFile(first, ktest::PngBytes(NoisePicture(13, 7, 56))));
  ASSERT_TRUE(WriteFile(second, BmpBytes(NoisePicture(5, 9, 57))));
  const std::string missing = (Folder / "missing.bmp").string();

  const KProbeResult result =
      RunProbe({test.Scenario, test.Order, test.FirstMissing ? missing : first, second}, Folder.Path());

  ASSERT_EQ(result.ExitCode, 0);
  ASSERT_EQ(result.Lines.size(), test.Sizes.size());
  for (size_t i = 0; i < test.Sizes.size(); ++i) {
    const std::string& line = result.Lines[i];
    const std::string expected = std::string("read=") + test.Order[i] + " " + test.Sizes[i] + ":";
    EXPECT_EQ(line.rfind(expected, 0), 0u) << line;
    EXPECT_EQ(line.substr(line.size() - 7), " same=1") << line;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ReadAheadTest,
    ::testing::Values(
        // Taken, then read again: the read ahead serves one open only.
        KReadAheadCase{"TakenThenReadAgain", "read-ahead", "11", false, {"324 24 13x7", "324 24 13x7"}},
        // Another file first: that file, then the start picture read anew.
        KReadAheadCase{"AnotherFileFirst", "read-ahead", "21", false, {"224 24 5x9", "324 24 13x7"}},
        // A refusal is taken with its reason.
        KReadAheadCase{"MissingFile", "read-ahead", "1", true, {"0 0 0x0"}},
        // No thread to be had: the picture is read when it is opened.
        KReadAheadCase{"WithoutThread", "read-ahead-without-thread", "1", false, {"324 24 13x7"}}),
    [](const ::testing::TestParamInfo<KReadAheadCase>& instance) {
      return std::string(instance.param.Name);
    });

TEST_F(CommandLineTest, HelpPrintsTheUsageAndOpensNothing) {
#ifdef _WIN32
  GTEST_SKIP() << "a window program's standard output reaches no pipe under Wine";
#endif
  for (const char* word : {"--help", "-h"}) {
    const KProbeResult result = RunProgram(QUORREL_PROGRAM, {word}, Folder.Path());
    EXPECT_EQ(result.ExitCode, 0) << word;
    ASSERT_FALSE(result.Lines.empty()) << word;
    EXPECT_EQ(result.Lines[0].rfind("使い方: quorrel", 0), 0u) << result.Lines[0];
    // It names the formats the program opens as the table of formats lists
    // them, by the last word of each name ("binary PPM" is PPM).
    std::string formats;
    for (const KPictureFormat& format : PictureFormats()) {
      const std::string name = format.Name;
      if (format.Read != nullptr) {
        formats += (formats.empty() ? "" : "、") + name.substr(name.rfind(' ') + 1);
      }
    }
    ASSERT_GE(result.Lines.size(), 2u);
    EXPECT_EQ(result.Lines[1].rfind("  画像ファイル (" + formats + ") を開いて", 0), 0u) << result.Lines[1];
  }
}

}  // namespace
}  // namespace GuiTest
