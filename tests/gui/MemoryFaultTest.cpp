// Memory that runs out in the middle of a command: the command leaves both
// pictures as they were and says so, the window answers, and a save
// afterwards writes the file as it was. Each case runs the window probe as a
// child process under a lowered address-space limit, where no thread can be
// started either.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "image/KSanitizers.h"
#include "tests/support/Process.h"

namespace GuiTest {
namespace {

// Large enough that every command's new picture lies far beyond the
// probe's few megabytes of headroom.
constexpr int Width = 3000;
constexpr int Height = 2000;

std::string Field(const std::string& output, const std::string& name) {
  const std::string start = name + "=";
  for (std::size_t at = 0; at < output.size();) {
    std::size_t end = output.find('\n', at);
    end = end == std::string::npos ? output.size() : end;
    if (output.compare(at, start.size(), start) == 0) {
      return output.substr(at + start.size(), end - at - start.size());
    }
    at = end + 1;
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

  const ktest::KRun run = ktest::RunProgram(QUORREL_WINDOW_PROBE, {"out-of-memory", GetParam(), path});
  const std::string& result = run.Output;

  ASSERT_EQ(run.Status, 0) << run.Errors;
  // Qt says so when it could not start a thread, whose work then never runs.
  EXPECT_EQ(run.Errors.find("Thread creation error"), std::string::npos) << run.Errors;
  EXPECT_EQ(Field(result, "size"), std::to_string(Width) + "x" + std::to_string(Height));
  EXPECT_EQ(Field(result, "after"), Field(result, "before"));
  EXPECT_EQ(Field(result, "idle"), "1");
  EXPECT_EQ(Field(result, "cursor"), std::to_string(crDefault)) << "the busy cursor stayed";
  EXPECT_EQ(Field(result, "filename"), path);
  EXPECT_TRUE(ReadFile(path) == before) << "the save changed the file";
  // Ctrl+Z exchanges without copying and cannot run out of memory; the
  // revert's reader reports no memory failure of its own and stays silent.
  const std::string command = GetParam();
  const bool silent = command == "Ctrl+Z" || command == "Ctrl+U";
  const std::string shown = Field(result, "message");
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
