// Memory that runs out in the middle of a command: the command leaves both
// pictures as they were and says so, and a save afterwards writes the file
// as it was. Each case runs the window probe as a child process under a
// lowered address-space limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "image/KSanitizers.h"

namespace GuiTest {
namespace {

// Large enough that every command's new picture lies far beyond the
// probe's few megabytes of headroom.
constexpr int Width = 3000;
constexpr int Height = 2000;

std::string Field(const std::vector<std::string>& lines, const std::string& name) {
  for (const std::string& line : lines) {
    if (line.rfind(name + "=", 0) == 0) {
      return line.substr(name.size() + 1);
    }
  }
  return "(no " + name + ")";
}

class MemoryFaultTest : public ::testing::TestWithParam<const char*> {
 protected:
  KTempFolder Folder;
};

TEST_P(MemoryFaultTest, CommandLeavesThePicturesAndTheSaveKeepsTheFile) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer cannot run under a lowered address-space limit";
  }
#ifdef _WIN32
  GTEST_SKIP() << "Windows has no address-space limit of a process (job objects limit committed memory, "
                  "which Wine does not enforce)";
#endif
  const std::string path = (Folder / "photo.bmp").string();
  ASSERT_EQ(NoisePicture(Width, Height, 61).SaveBmp(path.c_str()), 1);
  const Bytes before = ReadFile(path);

  const KProbeResult result = RunProbe({"out-of-memory", GetParam(), path}, Folder.Path());

  ASSERT_EQ(result.ExitCode, 0);
  EXPECT_EQ(Field(result.Lines, "size"), std::to_string(Width) + "x" + std::to_string(Height));
  EXPECT_EQ(Field(result.Lines, "after"), Field(result.Lines, "before"));
  EXPECT_EQ(Field(result.Lines, "idle"), "1");
  EXPECT_EQ(Field(result.Lines, "cursor"), std::to_string(crDefault)) << "the busy cursor stayed";
  EXPECT_EQ(Field(result.Lines, "filename"), path);
  EXPECT_TRUE(ReadFile(path) == before) << "the save changed the file";
  // Ctrl+Z exchanges without copying and cannot run out of memory; the
  // revert's reader reports no memory failure of its own and stays silent.
  const std::string command = GetParam();
  const bool silent = command == "Ctrl+Z" || command == "Ctrl+U";
  const std::string shown = Field(result.Lines, "message");
  if (silent) {
    EXPECT_EQ(shown, "(no message)");
  } else {
    const std::string type = std::to_string(mtError) + "|";
    const std::string text = "|メモリが足りません。|OK";
    EXPECT_EQ(shown.substr(0, type.size()), type) << shown;
    EXPECT_GE(shown.size(), text.size());
    EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), text.size())), text) << shown;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, MemoryFaultTest,
                         ::testing::Values("N5", "N6", "N7", "F3", "Ctrl+Z", "Ctrl+U"),
                         [](const ::testing::TestParamInfo<const char*>& instance) {
                           std::string name = instance.param;
                           name.erase(std::remove(name.begin(), name.end(), '+'), name.end());
                           return name;
                         });

}  // namespace
}  // namespace GuiTest
