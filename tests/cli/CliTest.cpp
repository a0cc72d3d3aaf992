// quorrel-cli run as a process: exit status, standard output and error, and
// the files it writes. Inputs are built byte by byte here, and the expected
// BMP files are laid out here from the format, independently of the writer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "image/KRgb.h"
#include "image/KSanitizers.h"
#include "tests/support/Bytes.h"
#include "tests/support/Process.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#ifdef _WIN32
#include "tests/support/WindowsFiles.h"
#else
#include <sys/stat.h>
#endif

#ifndef QUORREL_CLI_PATH
#error "QUORREL_CLI_PATH must name the quorrel-cli program"
#endif

namespace {

namespace fs = std::filesystem;

using ktest::Bytes;
using ktest::ReadFile;
using ktest::Text;
using ktest::WriteFile;
using KPlaneTable = std::vector<std::vector<int>>;

using ktest::KRun;

// Fixture for the tests below. GoogleTest builds a fresh object for each test, so a test begins
// with its own Dir and sees no files of another. A test writes its inputs under Dir, starts the
// program with Run and checks the KRun that comes back.
class Cli : public ::testing::Test {
 protected:
  // Paths with forward slashes, which Windows takes too; the program shows
  // paths as given (NativePathsAreShownAsGiven has Windows' own).
  std::string PathOf(const std::string& name) const { return (Dir / name).generic_u8string(); }
  // Base for a path that must not go through PathOf, and itself the "it is a folder, not a file"
  // input and output.
  std::string Folder() const { return Dir.Path().generic_u8string(); }

  // The arguments are those behind the program's name. The options change the surroundings of the
  // process: standard error on a terminal, a failing output, an ordinary user or a limit on
  // address space.
  KRun Run(const std::vector<std::string>& arguments, const ktest::KRunOptions& options = {}) const {
    return ktest::RunProgram(QUORREL_CLI_PATH, arguments, options);
  }

  ktest::KTempFolder Dir;
};

// ---- Byte-built pictures

// A picture from its three planes, given row by row (all of one size).
KRgb Picture(const KPlaneTable& r, const KPlaneTable& g, const KPlaneTable& b) {
  // The width comes from the first row of r, so a table without rows must be caught before r[0] is
  // touched. {{7}, {9}} gives 1 x 2, and {{}, {}} gives width 0 with height 2. The planes g and b
  // are read with the same indices and must be at least as large as r.
  KRgb picture;
  picture.Allocate(r.empty() ? 0 : static_cast<int>(r[0].size()), static_cast<int>(r.size()));
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      // The cast keeps the low 8 bits, so table values have to lie in 0 to 255; 256 would turn
      // into 0 without a word.
      picture.R[y][x] = static_cast<unsigned char>(r[y][x]);
      picture.G[y][x] = static_cast<unsigned char>(g[y][x]);
      picture.B[y][x] = static_cast<unsigned char>(b[y][x]);
    }
  }
  return picture;
}

Bytes Ppm(const KPlaneTable& r, const KPlaneTable& g, const KPlaneTable& b) {
  return ktest::PpmBytes(Picture(r, g, b));
}

// The grey plane goes in three times because PgmBytes takes a whole KRgb.
Bytes Pgm(const KPlaneTable& grey) { return ktest::PgmBytes(Picture(grey, grey, grey)); }

// An uncompressed 24-bit BMP, laid out from the format.
Bytes Bmp24(const KPlaneTable& r, const KPlaneTable& g, const KPlaneTable& b) {
  return ktest::BmpBytes(Picture(r, g, b));
}

// Width comes before height: Uniform(5, 1, 1) is one row of five ones.
KPlaneTable Uniform(int width, int height, int value) {
  return KPlaneTable(static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width), value));
}

// Each row of the period, count times over.
KPlaneTable Repeat(const KPlaneTable& period, int count) {
  // The row count stays and the columns multiply: two rows of 4 values with count 5 give two rows
  // of 20.
  KPlaneTable table;
  for (const auto& row : period) {
    std::vector<int> repeated;
    for (int i = 0; i < count; ++i) {
      repeated.insert(repeated.end(), row.begin(), row.end());
    }
    table.push_back(repeated);
  }
  return table;
}

// A grey input still comes out as a 24-bit BMP with three equal planes, so this is the expected
// output for the PGM inputs.
Bytes Grey(const KPlaneTable& plane) { return Bmp24(plane, plane, plane); }

// Corner and Step are inputs for the edge effect, and the Boosted tables are the results expected
// for them. The lone 12 rises to 21 and spreads 6 to its side neighbours and 3 to the diagonal
// one, while the samples further off stay 0.
const KPlaneTable Corner = {{12, 0, 0}, {0, 0, 0}, {0, 0, 0}};
const KPlaneTable CornerBoosted = {{21, 6, 0}, {6, 3, 0}, {0, 0, 0}};
// The 255 column is already at the largest sample value and must stay there rather than wrap,
// while the 0 column beside it rises to 180.
const KPlaneTable Step = {{0, 0, 255}, {0, 0, 255}, {0, 0, 255}};
const KPlaneTable StepBoosted = {{0, 180, 255}, {0, 180, 255}, {0, 180, 255}};

// ---- apply

struct ApplyCase {
  // One run of apply: Input is written to disk as it stands, Effects follow the two paths on the
  // command line in this order, and Expected is the whole output file, header included.
  std::string Name;
  Bytes Input;
  std::vector<std::string> Effects;
  Bytes Expected;
};

// Runs the program once per table row and compares the output file byte for byte, so a wrong
// header or padding byte fails as surely as a wrong sample.
TEST_F(Cli, ApplyWritesTheEffectsInOrder) {
  // The samples are the column numbers 1 to 20, so each value in the result tells which column it
  // came from.
  const KPlaneTable row20 = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}};
  // A fold of depth 2 shifts the columns down by 0 1 1 0 over and over: column 1 stays in the
  // first row, 2 and 3 move to the second, 4 and 5 are in the first again. The places left behind
  // are 0.
  const KPlaneTable forward20 = {{1, 0, 0, 4, 5, 0, 0, 8, 9, 0, 0, 12, 13, 0, 0, 16, 17, 0, 0, 20},
                                 {0, 2, 3, 0, 0, 6, 7, 0, 0, 10, 11, 0, 0, 14, 15, 0, 0, 18, 19, 0}};
  // The reverse fold starts with the shifted row, which for one input row is the forward result
  // with its two rows swapped.
  const KPlaneTable reverse20 = {forward20[1], forward20[0]};
  // The planes mostly differ within a case, so that swapped channels show. Halving takes the mean
  // of two neighbours rounded down and drops an odd last column: 0 1 2 3 4 gives 0 2, and 10 13
  // 255 254 7 gives 11 254. A picture one column wide therefore ends with no columns but keeps its
  // two rows, and that is a success, not an error.
  const ApplyCase cases[] = {
      {"plain conversion", Ppm(Corner, Step, Uniform(3, 3, 9)), {}, Bmp24(Corner, Step, Uniform(3, 3, 9))},
      {"edge",
       Ppm(Corner, Step, Uniform(3, 3, 9)),
       {"edge"},
       Bmp24(CornerBoosted, StepBoosted, Uniform(3, 3, 9))},
      {"halve, odd width",
       Ppm({{0, 1, 2, 3, 4}}, {{10, 13, 255, 254, 7}}, Uniform(5, 1, 1)),
       {"halve"},
       Bmp24({{0, 2}}, {{11, 254}}, Uniform(2, 1, 1))},
      {"fold",
       Ppm(row20, Uniform(20, 1, 200), Uniform(20, 1, 50)),
       {"fold"},
       Bmp24(forward20,
             {{200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200},
              {0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0, 0, 200, 200, 0}},
             {{50, 0, 0, 50, 50, 0, 0, 50, 50, 0, 0, 50, 50, 0, 0, 50, 50, 0, 0, 50},
              {0, 50, 50, 0, 0, 50, 50, 0, 0, 50, 50, 0, 0, 50, 50, 0, 0, 50, 50, 0}})},
      {"fold-reverse", Ppm(row20, row20, row20), {"fold-reverse"}, Bmp24(reverse20, reverse20, reverse20)},
      // Halving first gives 20 columns and a fold of depth 2. Folding first
      // gives depth 4, shifts 0 1 2 3 3 2 1 0 and four rows, which then
      // halve to 4 0 0 4 (rows 0, 1) and 0 4 4 0 (rows 2, 3).
      {"halve then fold",
       Pgm(Uniform(40, 1, 8)),
       {"halve", "fold"},
       Grey(Repeat({{8, 0, 0, 8}, {0, 8, 8, 0}}, 5))},
      {"fold then halve",
       Pgm(Uniform(40, 1, 8)),
       {"fold", "halve"},
       Grey(Repeat({{4, 0, 0, 4}, {4, 0, 0, 4}, {0, 4, 4, 0}, {0, 4, 4, 0}}, 5))},
      {"BMP in, BMP out", Bmp24(Corner, Step, Corner), {}, Bmp24(Corner, Step, Corner)},
      {"a picture halved to width 0", Pgm({{7}, {9}}), {"halve"}, Bmp24({{}, {}}, {{}, {}}, {{}, {}})},
  };
  for (const ApplyCase& c : cases) {
    // The input has no extension, and the same name holds PPM, PGM and BMP bytes in turn, so the
    // format has to be found from the content.
    const std::string input = PathOf("in");
    const std::string output = PathOf("out.bmp");
    ASSERT_TRUE(WriteFile(input, c.Input));
    // Without this, the output of the case before could pass for the output of a run that wrote
    // nothing.
    fs::remove(output);
    std::vector<std::string> arguments = {"apply", input, output};
    arguments.insert(arguments.end(), c.Effects.begin(), c.Effects.end());
    const KRun run = Run(arguments);
    EXPECT_EQ(run.Status, 0) << c.Name << ": " << run.Errors;
    EXPECT_EQ(run.Output, "") << c.Name;
    EXPECT_EQ(run.Errors, "") << c.Name << ": no progress line when standard error is no terminal";
    EXPECT_EQ(ReadFile(output), c.Expected) << c.Name;
  }
}

// Names in Japanese are UTF-8 on both systems; on Windows the program also
// reaches them through the 8.3 short path that Windows gives them.
TEST_F(Cli, JapaneseNamesAndShortPaths) {
  const std::string folder = PathOf("長いフォルダの名前 Long Folder");
  // The folder has to exist first: the program reports a missing output folder as an error instead
  // of making it.
  ASSERT_TRUE(ktest::MakeFolder(folder));
  const std::string input = folder + "/日本語のファイル名 Picture.ppm";
  const std::string output = folder + "/保存した写真.bmp";
  ASSERT_TRUE(WriteFile(input, Ppm(Corner, Step, Corner)));
  std::vector<std::string> inputs = {input};
#ifdef _WIN32
  // The second round gives the same file by its short path and must end in the same output.
  inputs.push_back(ktest::ShortPathOf(input));
  ASSERT_NE(inputs.back(), "");
  // If the short path still held the Japanese text, the second round would only repeat the first.
  EXPECT_EQ(inputs.back().find("日本語"), std::string::npos) << inputs.back();
#endif
  for (const std::string& given : inputs) {
    // The output goes before each round, so the second cannot live on the first one's file.
    ktest::RemoveTree(output);
    const KRun run = Run({"apply", given, output, "edge"});
    EXPECT_EQ(run.Status, 0) << given << ": " << run.Errors;
    EXPECT_EQ(ReadFile(output), Bmp24(CornerBoosted, StepBoosted, CornerBoosted)) << given;
    const KRun info = Run({"info", output});
    // The columns are path, code, width, height and depth, parted by tabs; 224 is 200 plus the 24
    // bits of the BMP.
    EXPECT_EQ(info.Output, output + "\t224\t3\t3\t24\n");
  }
  // A third entry, such as a temporary file left over, would fail here. The comparison depends on
  // the order: 保 begins with the byte E4 in UTF-8 and 日 with E6.
  EXPECT_EQ(ktest::ListFolder(folder),
            (std::vector<std::string>{"保存した写真.bmp", "日本語のファイル名 Picture.ppm"}));
}

// Input and output are one file, so the picture must be read to its end before the file is
// overwritten. The name keeps its .ppm but the content becomes a BMP, as for other names without a
// format of their own.
TEST_F(Cli, ApplyOverTheInputItself) {
  const std::string path = PathOf("picture.ppm");
  ASSERT_TRUE(WriteFile(path, Ppm(Corner, Corner, Corner)));
  const KRun run = Run({"apply", path, path, "edge"});
  EXPECT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(ReadFile(path), Bmp24(CornerBoosted, CornerBoosted, CornerBoosted));
}

TEST_F(Cli, EdgeShowsProgressOnATerminal) {
#ifdef _WIN32
  GTEST_SKIP() << "needs a terminal to catch what the program draws on it: a pseudo-terminal is POSIX's";
#else
  const std::string input = PathOf("in.ppm");
  ASSERT_TRUE(WriteFile(input, Ppm(Corner, Step, Corner)));
  ktest::KRunOptions onTerminal;
  // Progress is drawn when standard error is a terminal; the plain runs of
  // ApplyWritesTheEffectsInOrder expect nothing there.
  onTerminal.ErrorsOnTerminal = true;
  const KRun run = Run({"apply", input, PathOf("out.bmp"), "edge"}, onTerminal);
  EXPECT_EQ(run.Status, 0) << run.Errors;
  // Nine rows in all: the line is redrawn after each, from 11 % to 100 %.
  EXPECT_EQ(run.Errors.rfind("\rquorrel-cli: edge  11%", 0), 0u) << run.Errors;
  // The nine rows are three rows in each of three planes, so the first step is 1/9, shown as 11 %.
  // The carriage return puts each new text over the last one, and the number is padded to three
  // places.
  EXPECT_NE(run.Errors.find("\rquorrel-cli: edge 100%"), std::string::npos) << run.Errors;
  // back() on an empty string is undefined, so the test has to stop here if nothing was drawn.
  ASSERT_FALSE(run.Errors.empty());
  EXPECT_EQ(run.Errors.back(), '\n') << "the progress line is ended";
  EXPECT_EQ(ReadFile(PathOf("out.bmp")), Bmp24(CornerBoosted, StepBoosted, CornerBoosted));
#endif
}

// What follows the path in the message for a missing file. The Japanese says that the file could
// not be opened; the tests put "quorrel-cli: " and the path in front.
constexpr const char* kMissing = ": 開けませんでした。 the file does not exist\n";
constexpr const char* kNoPicture =
    ": 開けませんでした。 not a picture file (BMP, PNG, JPEG, binary PPM or binary PGM)\n";
#ifdef _WIN32
// The system's null device, used as an input and as an output that is neither a file nor a folder.
const std::string kDevice = "NUL";
#else
const std::string kDevice = "/dev/null";
#endif

// The reason is the system's where the system refused the file, else the
// reader's.
TEST_F(Cli, UnreadableInputNamesTheFileAndTheReasonAndWritesNothing) {
  // One output name serves all the cases, and it must not exist after any of them.
  const std::string output = PathOf("out.bmp");
  ASSERT_TRUE(WriteFile(PathOf("text.txt"), Text("this is no picture\n")));
  // A single byte is too short even for the two-byte signatures P5, P6 and BM.
  ASSERT_TRUE(WriteFile(PathOf("short"), Text("P")));
  // A BMP of 2 bits per pixel, and a grey picture of 100000 x 100000.
  std::string bmp2 = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0\1\0\0\0\1\0\0\0\1\0\2\0", 16);
  // The BMP is 14 bytes of file header, 16 of info header with 2 in its bit count, then 24 zeros
  // for the rest of the 40-byte header and 6 to spare. The literal before needs its explicit
  // length of 16, since it would otherwise end at its first zero byte.
  bmp2 += std::string(30, '\0');
  ASSERT_TRUE(WriteFile(PathOf("two-bits.bmp"), Text(bmp2)));
  // The header alone is enough, because the size must be refused before samples are wanted:
  // (100000 + 32) x 100000 is about 10 billion, far above the limit of 715827882.
  ASSERT_TRUE(WriteFile(PathOf("huge.pgm"), Text("P5\n100000 100000\n255\n")));
  ASSERT_TRUE(WriteFile(PathOf("negative.pgm"), Text("P5\n-3 2\n255\n")));
  ASSERT_TRUE(WriteFile(PathOf("ascii.ppm"), Text("P3\n1 1\n255\n0 0 0\n")));
  ASSERT_TRUE(WriteFile(PathOf("picture.gif"), Text("GIF89a\1\0\1\0\0\0\0;")));
  constexpr const char* kReads = "(it reads BMP, PNG, JPEG, binary PPM or binary PGM)\n";
  // Each pair is a path and the text behind it in the message. A plain file in the place of a
  // folder, as in text.txt/in.bmp, counts as a folder that does not exist, and 300 letters exceed
  // the 255 that common file systems take for one name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {PathOf("missing.bmp"), kMissing},
      {PathOf("missing/in.bmp"), ": 開けませんでした。 the folder does not exist\n"},
      {PathOf("text.txt/in.bmp"), ": 開けませんでした。 the folder does not exist\n"},
      {Folder(), ": 開けませんでした。 it is a folder, not a file\n"},
      {kDevice, ": 開けませんでした。 it is a device, not a file\n"},
      {PathOf(std::string(300, 'n') + ".bmp"), ": 開けませんでした。 the name is too long\n"},
      {PathOf("text.txt"), kNoPicture},
      {PathOf("short"), kNoPicture},
      {PathOf("two-bits.bmp"),
       ": 開けませんでした。 BMP depth of 2 bits per pixel is not read (1, 4, 8, 16, 24 and 32 are)\n"},
      {PathOf("huge.pgm"),
       ": 開けませんでした。 picture of 100000 x 100000 is too large for this program: at most 715827882 "
       "samples per plane, counted as (width + 32) x height\n"},
      {PathOf("negative.pgm"), ": 開けませんでした。 PGM size -3 x 2 in the header is negative\n"},
      {PathOf("ascii.ppm"),
       std::string(": 開けませんでした。 an ASCII PPM (P3) file, which this program does not read ") +
           kReads},
      {PathOf("picture.gif"),
       std::string(": 開けませんでした。 a GIF file, which this program does not read ") + kReads},
  };
  for (const auto& [input, reason] : cases) {
    const KRun run = Run({"apply", input, output, "edge"});
    EXPECT_EQ(run.Status, 1) << input;
    EXPECT_EQ(run.Errors, "quorrel-cli: " + input + reason);
    EXPECT_FALSE(fs::exists(output)) << input;
    // The same input goes to info, which must give the same message as apply and still print a
    // line for the file, with zeros, so that output lines keep matching arguments.
    const KRun info = Run({"info", input});
    EXPECT_EQ(info.Status, 1) << input;
    EXPECT_EQ(info.Output, input + "\t0\t0\t0\t0\n");
    EXPECT_EQ(info.Errors, "quorrel-cli: " + input + reason);
  }
}

// The output may be opened for writing only after the input has been read; opening it earlier
// would empty the file that stands there.
TEST_F(Cli, FailedInputLeavesAnExistingOutputAlone) {
  const std::string output = PathOf("out.bmp");
  ASSERT_TRUE(WriteFile(output, Text("keep me")));
  const KRun run = Run({"apply", PathOf("missing.ppm"), output});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(ReadFile(output), Text("keep me"));
}

TEST_F(Cli, UnwritableOutputNamesTheFileAndTheSystemsReason) {
  const std::string input = PathOf("in.pgm");
  ASSERT_TRUE(WriteFile(input, Pgm(Corner)));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {PathOf("no/such/folder/out.bmp"), "the folder does not exist"},
      {PathOf("in.pgm/out.bmp"), "the folder does not exist"},
      {Folder(), "it is a folder, not a file"},
      {kDevice, "it is a device, not a file"},
      {PathOf(std::string(300, 'n') + ".bmp"), "the name is too long"},
      {"", "the file does not exist"},
  };
  for (const auto& [output, reason] : cases) {
    const KRun run = Run({"apply", input, output});
    EXPECT_EQ(run.Status, 1) << output;
    EXPECT_EQ(run.Errors, "quorrel-cli: " + output + ": 保存出来ませんでした。 " + reason + "\n");
  }
  // The input is still the one entry in the folder: a refused output leaves neither a partial file
  // nor a temporary one.
  EXPECT_EQ(ktest::ListFolder(Folder()), (std::vector<std::string>{"in.pgm"}));
}

// What the user may not do says so, for reading and for writing: as an
// ordinary user on POSIX (to root everything is permitted), with the
// read-only attribute and a file held by another program on Windows.
TEST_F(Cli, RefusedPermissionSaysWhich) {
  const std::string input = PathOf("in.pgm");
  ASSERT_TRUE(WriteFile(input, Pgm(Corner)));
  // In each case the last argument is the file that the message has to name; the loop at the end
  // relies on it.
  std::vector<std::pair<std::vector<std::string>, std::string>> cases;
  ktest::KRunOptions options;
#ifdef _WIN32
  const std::string readOnly = PathOf("read-only.bmp");
  ASSERT_TRUE(WriteFile(readOnly, Text("old")));
  ASSERT_TRUE(ktest::SetReadOnly(readOnly, true));
  const std::string held = PathOf("held.bmp");
  ASSERT_TRUE(WriteFile(held, Grey(Corner)));
  // Keeps the file open until the end of the test, so it must be declared before the runs and
  // outside any inner block.
  ktest::KLockedFile lock(held);
  ASSERT_TRUE(lock.Held());
  cases = {
      {{"apply", input, readOnly}, "保存出来ませんでした。 the file is read-only"},
      {{"apply", input, held}, "保存出来ませんでした。 another program is using the file"},
      {{"info", held}, "開けませんでした。 another program is using the file"},
  };
#else
  options.AsOrdinaryUser = true;
  const std::string hidden = PathOf("hidden.pgm");
  ASSERT_TRUE(WriteFile(hidden, Pgm(Corner)));
  // Mode 0 takes the read permission from everybody but root, hence the run as an ordinary user.
  ASSERT_EQ(chmod(hidden.c_str(), 0), 0);
  const std::string readOnlyFolder = PathOf("read-only");
  ASSERT_TRUE(ktest::MakeFolder(readOnlyFolder));
  // 0555 has no write bit for anyone, which is reported as a read-only folder. 0755 below still
  // lets the owner write, so there the user is told that access is not permitted.
  ASSERT_EQ(chmod(readOnlyFolder.c_str(), 0555), 0);
  // Writable by their owner, not by the ordinary user.
  const std::string othersFolder = PathOf("others");
  ASSERT_TRUE(ktest::MakeFolder(othersFolder));
  ASSERT_EQ(chmod(othersFolder.c_str(), 0755), 0);
  const std::string open = PathOf("open");
  ASSERT_TRUE(ktest::MakeFolder(open));
  // This folder lets everyone write, so a refusal for the files in it can come from their own
  // modes only.
  ASSERT_EQ(chmod(open.c_str(), 0777), 0);
  const std::string readOnly = open + "/read-only.bmp";
  ASSERT_TRUE(WriteFile(readOnly, Text("old")));
  // The same distinction for files: 0444 is writable by nobody and is read-only, 0644 is writable
  // by its owner and gives "access is not permitted".
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  const std::string others = open + "/others.bmp";
  ASSERT_TRUE(WriteFile(others, Text("old")));
  ASSERT_EQ(chmod(others.c_str(), 0644), 0);
  cases = {
      {{"info", hidden}, "開けませんでした。 access is not permitted"},
      {{"apply", input, readOnlyFolder + "/out.bmp"}, "保存出来ませんでした。 the folder is read-only"},
      {{"apply", input, othersFolder + "/out.bmp"}, "保存出来ませんでした。 access is not permitted"},
      {{"apply", input, readOnly}, "保存出来ませんでした。 the file is read-only"},
      {{"apply", input, others}, "保存出来ませんでした。 access is not permitted"},
  };
#endif
  for (const auto& [arguments, reason] : cases) {
    const std::string& file = arguments.back();
    const KRun run = Run(arguments, options);
    EXPECT_EQ(run.Status, 1) << file;
    EXPECT_EQ(run.Errors, "quorrel-cli: " + file + ": " + reason + "\n");
  }
  // The refused file keeps its content. On POSIX its folder is open to all, so the system itself
  // would have let a new file be renamed over it.
  EXPECT_EQ(ReadFile(readOnly), Text("old"));
}

// ---- info

TEST_F(Cli, InfoPrintsOneLinePerFile) {
  ASSERT_TRUE(WriteFile(PathOf("a.ppm"), Ppm(Corner, Corner, Corner)));
  ASSERT_TRUE(WriteFile(PathOf("b.pgm"), Pgm({{1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}})));
  ASSERT_TRUE(WriteFile(PathOf("c.bmp"), Bmp24(Uniform(2, 4, 1), Uniform(2, 4, 2), Uniform(2, 4, 3))));
  // Three formats with unequal sides, so swapped width and height would show: the 5 x 2 PGM must
  // print 5 before 2. The codes are 102 for PPM, 101 for PGM and 224 for a 24-bit BMP.
  const KRun run = Run({"info", PathOf("a.ppm"), PathOf("b.pgm"), PathOf("c.bmp")});
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Output, PathOf("a.ppm") + "\t102\t3\t3\t24\n" + PathOf("b.pgm") + "\t101\t5\t2\t8\n" +
                            PathOf("c.bmp") + "\t224\t2\t4\t24\n");
  EXPECT_EQ(run.Errors, "");
}

TEST_F(Cli, InfoGoesOnPastAFileThatCannotBeRead) {
  ASSERT_TRUE(WriteFile(PathOf("a.pgm"), Pgm(Corner)));
  // The missing file comes first, so the line for a.pgm proves that the loop went on, and the
  // status stays 1 although the last file was read.
  const KRun run = Run({"info", PathOf("missing"), PathOf("a.pgm")});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Output, PathOf("missing") + "\t0\t0\t0\t0\n" + PathOf("a.pgm") + "\t101\t3\t3\t8\n");
  EXPECT_EQ(run.Errors, "quorrel-cli: " + PathOf("missing") + kMissing);
}

TEST_F(Cli, PathsCannotBreakTheOutputLines) {
  // Not through PathOf: a backslash is a separator to Windows' paths.
  const KRun run = Run({"info", Folder() + "/gone\n\tnow\x1b[31m\\"});
  // Newline, tab and escape turn into \x0A, \x09 and \x1B, while the backslash at the end stays
  // single. Printed raw, the newline would split the line and the tab would add a column.
  const std::string shown = Folder() + "/gone\\x0A\\x09now\\x1B[31m\\";
  EXPECT_EQ(run.Output, shown + "\t0\t0\t0\t0\n");
#ifdef _WIN32
  // Windows takes no control character in a name.
  EXPECT_EQ(run.Errors, "quorrel-cli: " + shown + ": 開けませんでした。 the name is not a valid file name\n");
#else
  // POSIX allows these characters in a name, so here the file is merely missing.
  EXPECT_EQ(run.Errors, "quorrel-cli: " + shown + kMissing);
#endif
}

// A path is printed as it was given, so that a script can use it again:
// Windows' backslashes are not doubled.
TEST_F(Cli, NativePathsAreShownAsGiven) {
  // u8string keeps the system's own separators, where PathOf would turn them into forward slashes.
  const std::string native = (Dir / "picture.pgm").u8string();
  ASSERT_TRUE(WriteFile(native, Pgm(Corner)));
#ifdef _WIN32
  ASSERT_NE(native.find('\\'), std::string::npos) << native;
#endif
  const KRun run = Run({"info", native, (Dir / "missing.pgm").u8string()});
  EXPECT_EQ(run.Output, native + "\t101\t3\t3\t8\n" + (Dir / "missing.pgm").u8string() + "\t0\t0\t0\t0\n");
  EXPECT_EQ(run.Errors, "quorrel-cli: " + (Dir / "missing.pgm").u8string() + kMissing);
  // Cuts the path at the first tab, as a script would; a tab inside a path is escaped and cannot
  // mislead this.
  const std::string again = run.Output.substr(0, run.Output.find('\t'));
  const KRun reused = Run({"apply", again, again + ".bmp"});
  EXPECT_EQ(reused.Status, 0) << reused.Errors;
  EXPECT_EQ(ReadFile(native + ".bmp"), Grey(Corner));
}

TEST_F(Cli, FileWithControlCharactersInItsNameIsShownEscaped) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows refuses control characters in file names";
#else
  // The raw name is what gets opened, and the escaped form appears only in the output. A backslash
  // is an ordinary character in a POSIX name and is shown as it is.
  const std::string name = PathOf("tab\there\nnew\\line\x1b[31m");
  ASSERT_TRUE(WriteFile(name, Pgm(Corner)));
  const std::string shown = PathOf("tab\\x09here\\x0Anew\\line\\x1B[31m");
  const KRun run = Run({"info", name});
  EXPECT_EQ(run.Output, shown + "\t101\t3\t3\t8\n");
  EXPECT_EQ(run.Errors, "");
#endif
}

TEST_F(Cli, FailedWriteOfTheListIsNoSuccess) {
  ASSERT_TRUE(WriteFile(PathOf("a.pgm"), Pgm(Corner)));
  ktest::KRunOptions failingOutput;
  // The picture itself can be read; only the list fails to reach standard output, and that alone
  // must turn the status into 1.
  failingOutput.OutputFails = true;
  const KRun run = Run({"info", PathOf("a.pgm")}, failingOutput);
  EXPECT_EQ(run.Status, 1);
}

// ---- Usage

struct UsageCase {
  // Name only labels the failure messages; Arguments is the whole command line behind the
  // program's name.
  std::string Name;
  std::vector<std::string> Arguments;
};

TEST_F(Cli, UsageErrorsExitWithTwoAndTouchNothing) {
  const std::string input = PathOf("in.pgm");
  const std::string output = PathOf("out.bmp");
  // The input exists and is readable, so none of these errors can be put down to a missing file.
  ASSERT_TRUE(WriteFile(input, Pgm(Corner)));
  const UsageCase cases[] = {
      {"no arguments", {}},
      {"unknown command", {"show", input}},
      {"info without files", {"info"}},
      {"apply without output", {"apply", input}},
      {"apply without anything", {"apply"}},
      {"unknown effect", {"apply", input, output, "edge", "blur"}},
      {"effect name in another case", {"apply", input, output, "Edge"}},
      {"unknown option", {"info", "-v", input}},
      {"standard input is no file", {"apply", "-", output}},
      {"option after the files", {"apply", input, output, "--quiet"}},
  };
  // Status 2 marks a wrong command line, 1 a file that failed. The effects must be checked before
  // work starts: in "edge", "blur" the first is valid, yet no output may appear.
  for (const UsageCase& c : cases) {
    const KRun run = Run(c.Arguments);
    EXPECT_EQ(run.Status, 2) << c.Name;
    EXPECT_EQ(run.Output, "") << c.Name;
    EXPECT_NE(run.Errors.find("usage: quorrel-cli info FILE..."), std::string::npos)
        << c.Name << ": " << run.Errors;
    EXPECT_FALSE(fs::exists(output)) << c.Name;
  }
}

// Help that was asked for goes to standard output with status 0, unlike the usage shown after an
// error. It also works behind a command whose files are absent.
TEST_F(Cli, HelpPrintsTheUsageAndSucceeds) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"apply", "--help"}}) {
    const KRun run = Run(arguments);
    EXPECT_EQ(run.Status, 0);
    // rfind from position 0 matches at the start only, so nothing may come before the usage line.
    EXPECT_EQ(run.Output.rfind("usage: quorrel-cli info FILE...\n", 0), 0u) << run.Output;
    EXPECT_NE(run.Output.find("fold-reverse"), std::string::npos);
    EXPECT_NE(run.Output.find("Paths are shown as given, backslashes included; only control\n"
                              "characters, which would break a line, are shown as \\xHH.\n"),
              std::string::npos)
        << run.Output;
    EXPECT_NE(run.Output.find("\nOUTPUT formats:\n  BMP  .bmp, .dib, and any other name\n"),
              std::string::npos)
        << run.Output;
    EXPECT_EQ(run.Errors, "");
  }
}

// ---- Out of memory

// A 4000 x 3000 picture (36 MB) is read within the limit, its fold (41 MB
// more) does not fit: the program must say so and fail, not crash.
TEST_F(Cli, OutOfMemoryIsAFailureNotACrash) {
#if defined(QUORREL_ADDRESS_SANITIZER)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#elif defined(_WIN32)
  GTEST_SKIP() << "needs a memory limit for one process: setrlimit here; a job's memory limit, its Windows "
                  "counterpart, is not enforced by Wine";
#else
  const std::string input = PathOf("big.pgm");
  {
    // The inner block ends the stream's life, which flushes and closes the file before the program
    // reads it.
    std::ofstream out(input, std::ios::binary);
    out << "P5\n4000 3000\n255\n";
    // The file takes 12 MB, one byte per pixel, but the picture has three planes and needs 36 MB.
    const std::string row(4000, '\x55');
    for (int y = 0; y < 3000; ++y) {
      out << row;
    }
  }
  // About 45 MB let the picture be read and written, about 80 MB folded.
  ktest::KRunOptions limit;
  // 60 MB lies between the two needs. If the program's memory use changes, this number must stay
  // above the plain conversion and below the fold.
  limit.AddressSpace = 60u << 20;
  // The control run: without it, a limit too low even for reading would look like the failure the
  // test is after.
  const KRun converted = Run({"apply", input, PathOf("converted.bmp")}, limit);
  ASSERT_EQ(converted.Status, 0) << "the limit must leave room to read the picture: " << converted.Errors;
  const KRun run = Run({"apply", input, PathOf("out.bmp"), "fold"}, limit);
  // Signal 0 means that the process ended by itself; the message and status 1 then show that the
  // failure was handled.
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Errors, "quorrel-cli: " + input + ": out of memory\n");
  EXPECT_FALSE(fs::exists(PathOf("out.bmp")));
#endif
}

}  // namespace
