// The busy cursor: shown while a command works, the normal one again on every
// way out, and the normal one over Cancel while the edge boost's rows run.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/vcl/VclTesting.h"

namespace GuiTest {
namespace {

// Wide enough that the folds move columns, also once halved.
constexpr int Width = 48;
constexpr int Height = 5;

class BusyCursorTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Path = OpenBmp(NoisePicture(Width, Height, 31), "busy.bmp");
    VclTesting::ClearShown();
    // What the picture shows each time the program changes its cursor.
    VclTesting::SetCursorHook([this] { Seen.push_back(VclTesting::CursorShown(Form->Image1)); });
  }

  void TearDown() override {
    VclTesting::SetCursorHook(nullptr);
    WindowTest::TearDown();
  }

  std::filesystem::path Path;
  std::vector<TCursor> Seen;
};

const std::vector<TCursor> OneBusySpell = {crHourGlass, crDefault};

// Each command in turn on one window. At every change of the cursor the hook
// also asks whether the command's work is done: the busy cursor must come
// before the work and go after it.
TEST_F(BusyCursorTest, CommandsShowItWhileTheyWorkAndTheNormalOneAfter) {
  const auto other = Folder / "other.bmp";
  ASSERT_TRUE(WriteFile(other, BmpBytes(NoisePicture(4, 6, 33))));
  const auto copy = Folder / "copy.bmp";
  KSnapshot before;
  const auto changed = [&] { return Snapshot(Form->CurImage) != before; };
  const struct {
    const char* Name;
    std::function<void()> Run;
    std::function<bool()> Done;
  } commands[] = {
      {"open", [&] { OpenThroughDialog(other); }, changed},
      {"drop", [&] { VclTesting::DropFiles(Form.get(), {Path.string()}); }, changed},
      {"halve", [&] { Form->N5->Click(); }, changed},
      {"save", [&] { VclTesting::PressKey(Form.get(), "Ctrl+S"); },
       [&] { return ReadFile(Path) == BmpBytes(Form->CurImage); }},
      {"save as",
       [&] {
         VclTesting::QueueDialogAnswer(copy.string());
         Form->SaveAs1->Click();
       },
       [&] { return std::filesystem::exists(copy); }},
      {"fold", [&] { Form->N6->Click(); }, changed},
      {"revert", [&] { VclTesting::PressKey(Form.get(), "Ctrl+U"); }, changed},
      {"reverse fold", [&] { Form->N7->Click(); }, changed},
  };
  const std::function<bool()>* isDone = nullptr;
  std::vector<bool> done;
  VclTesting::SetCursorHook([&] {
    Seen.push_back(VclTesting::CursorShown(Form->Image1));
    done.push_back((*isDone)());
  });
  for (const auto& command : commands) {
    SCOPED_TRACE(command.Name);
    before = Snapshot(Form->CurImage);
    Seen.clear();
    done.clear();
    isDone = &command.Done;
    command.Run();
    EXPECT_EQ(Seen, OneBusySpell);
    EXPECT_EQ(done, (std::vector<bool>{false, true}));
    EXPECT_EQ(VclTesting::CursorShown(Form.get()), crDefault);
  }
  EXPECT_TRUE(Messages().empty());
}

// An exchange of the two pictures needs no work: the picture is drawn for
// the screen as it is painted, so no busy cursor flickers.
TEST_F(BusyCursorTest, UndoShowsAtOnceWithoutTheBusyCursor) {
  Form->N5->Click();
  const KSnapshot halved = Snapshot(Form->CurImage);
  Seen.clear();

  VclTesting::PressKey(Form.get(), "Ctrl+Z");

  EXPECT_NE(Snapshot(Form->CurImage), halved);
  EXPECT_EQ(Form->Image1->Width(), Width);
  EXPECT_TRUE(Seen.empty());
  EXPECT_EQ(VclTesting::CursorShown(Form.get()), crDefault);
}

// A warning comes once the work has failed; the cursor is normal after it.
TEST_F(BusyCursorTest, FailedOpenAndFailedSaveEndWithTheNormalCursor) {
  OpenThroughDialog(Folder / "missing.bmp");
  EXPECT_EQ(Seen, OneBusySpell);
  const auto kept = OpenBmp(NoisePicture(3, 3, 32), "kept.bmp");
  std::filesystem::remove(kept);
  std::filesystem::create_directory(kept);  // a folder stands where the file was
  Seen.clear();

  VclTesting::PressKey(Form.get(), "Ctrl+S");

  EXPECT_EQ(Seen, OneBusySpell);
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].Text, Warned(OpenWarning, "missing.bmp", "ファイルが見つかりません。"));
  EXPECT_EQ(Messages()[1].Text, Warned(OverwriteWarning, "kept.bmp", "ファイルではなくフォルダーです。"));
  EXPECT_EQ(VclTesting::CursorShown(Form.get()), crDefault);
}

TEST_F(BusyCursorTest, EdgeBoostIsBusyForTheCopyAndNormalOverCancelWhileTheRowsRun) {
  TCursor beforeTheRows = crDefault;
  std::vector<TCursor> overCancel;
  DuringRun([&](int row) {
    if (row < 0) {
      beforeTheRows = VclTesting::CursorShown(Form.get());
    } else {
      overCancel.push_back(VclTesting::CursorShown(Form->Button1));
    }
  });

  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_EQ(beforeTheRows, crHourGlass);
  EXPECT_EQ(overCancel, std::vector<TCursor>(3 * Height, crDefault));
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.back(), crDefault);
  EXPECT_EQ(VclTesting::CursorShown(Form.get()), crDefault);
}

TEST_F(BusyCursorTest, ExceptionDuringTheBusyCopyEndsWithTheNormalCursor) {
  DuringRun([](int row) {
    if (row < 0) {
      throw std::bad_alloc();
    }
  });

  VclTesting::PressKey(Form.get(), "F3");

  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text, "メモリが足りません。");
  ASSERT_FALSE(Seen.empty());
  EXPECT_EQ(Seen.front(), crHourGlass);
  EXPECT_EQ(Seen.back(), crDefault);
  EXPECT_EQ(VclTesting::CursorShown(Form.get()), crDefault);
  ExpectIdle();
}

}  // namespace
}  // namespace GuiTest
