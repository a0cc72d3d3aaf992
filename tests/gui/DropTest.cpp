// Files dropped onto the window from a file manager.
#include <gtest/gtest.h>

#include <string>

#include "GuiTestSupport.h"
#include "platform/vcl/VclTesting.h"

namespace GuiTest {
namespace {

using DropTest = WindowTest;

// The first picture is 13 x 7 and the other two 5 x 5, so opening either of the others would show
// in the picture's size as well as in the name.
TEST_F(DropTest, ThreeFilesOpenTheFirst) {
  const KRgb first = NoisePicture(13, 7, 31);
  const KRgb second = NoisePicture(5, 5, 32);
  ASSERT_TRUE(WriteFile(Folder / "first.bmp", BmpBytes(first)));
  ASSERT_TRUE(WriteFile(Folder / "second.bmp", BmpBytes(second)));
  ASSERT_TRUE(WriteFile(Folder / "third.ppm", PpmBytes(second)));

  VclTesting::DropFiles(Form.get(), {(Folder / "first.bmp").string(), (Folder / "second.bmp").string(),
                                     (Folder / "third.ppm").string()});

  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(first));
  EXPECT_EQ(Form->FileName, (Folder / "first.bmp").string());
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  first.bmp");
  EXPECT_TRUE(Messages().empty());
}

// A refused drop keeps the picture and caption but empties FileName, and with it the target of
// Ctrl+S.
TEST_F(DropTest, UnreadableFileWarnsOnceAndKeepsPictureAndCaption) {
  const KRgb picture = NoisePicture(21, 11, 33);
  OpenBmp(picture, "shown.bmp");
  ASSERT_TRUE(WriteFile(Folder / "notes.txt", Text("just some text")));

  VclTesting::DropFiles(Form.get(), {(Folder / "notes.txt").string()});

  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Type, mtWarning);
  EXPECT_EQ(Messages()[0].Text, Warned(OpenWarning, "notes.txt", "このプログラムでは読めない形式です。"));
  EXPECT_EQ(Messages()[0].Buttons, std::vector<std::string>{YesButton});
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  shown.bmp");
  EXPECT_STREQ(Form->FileName, "");
  // Column 20, row 10 is the last pixel of the 21 x 11 picture, so the old picture is still drawn
  // out to its corner.
  EXPECT_EQ(VclTesting::PixelShown(Form->Image1, 20, 10), Colour(picture, 20, 10));

  // With no file open, saving does nothing.
  VclTesting::PressKey(Form.get(), "Ctrl+S");
  // The count stays at the one warning from the drop: Ctrl+S adds none of its own.
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(ReadFile(Folder / "shown.bmp"), BmpBytes(picture));
}

// The new picture is wider but lower than the old one, so the client height has to shrink from 40
// rows to 29. PrevImage is replaced too, so an undo after the drop cannot return to the old
// picture.
TEST_F(DropTest, PpmOntoABmpWindowReplacesBothPicturesAndFitsTheArea) {
  OpenBmp(NoisePicture(50, 40, 34), "old.bmp");
  const KRgb dropped = NoisePicture(77, 29, 35);
  ASSERT_TRUE(WriteFile(Folder / "new.ppm", PpmBytes(dropped)));

  VclTesting::DropFiles(Form.get(), {(Folder / "new.ppm").string()});

  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(dropped));
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(dropped));
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(77));
  EXPECT_EQ(Form->ClientHeight(), 29);
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  new.ppm");
  ExpectShown(dropped);
}

// The limit is tested from both sides: 1023 characters are accepted, 1024 are not. Both files hold
// the same readable picture, so only the length of the path can cause the refusal.
TEST_F(DropTest, PathThatDoesNotFitIsRefusedNotCut) {
  const KRgb picture = NoisePicture(6, 6, 36);
  OpenBmp(picture, "before.bmp");
  const KRgb other = NoisePicture(3, 3, 37);
  const auto fits = PathOfLength(Folder.Path(), "fits.bmp", 1023);
  const auto tooLong = PathOfLength(Folder.Path(), "long.bmp", 1024);
  ASSERT_TRUE(WriteFile(fits, BmpBytes(other)));
  ASSERT_TRUE(WriteFile(tooLong, BmpBytes(other)));

  VclTesting::DropFiles(Form.get(), {tooLong.string()});
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text, Warned(OpenWarning, "long.bmp", "ファイル名が長すぎます。"));
  // A path cut to fit would leave its beginning here; the refusal leaves nothing.
  EXPECT_STREQ(Form->FileName, "");
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(picture));
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  before.bmp");

  VclTesting::DropFiles(Form.get(), {fits.string()});
  EXPECT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Form->FileName, fits.string());
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(other));
}

// Drops made from inside a run. The picture has 4 rows, so a run counts rows 0 to 11 over its
// three planes, after one pump with a negative row.
class DropDuringRunTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Original = NoisePicture(6, 4, 38);
    OpenBmp(Original, "running.bmp");
  }

  // Runs F3, calling dropAt(row) in each pump, and checks that the pictures
  // and the caption stay Untouched for the rest of the run.
  void RunWithDrops(const std::function<void(int Row)>& DropAt) {
    // Set anew for each run, since one test calls this twice.
    Untouched = true;
    DuringRun([&](int row) {
      // The drop goes before the check, so a file opened at once is noticed in the same pump.
      DropAt(row);
      // Once false, the flag stays false. CurImage is compared by size only, so a dropped picture
      // must not be 6 x 4 if this check is to notice it.
      Untouched = Untouched && Snapshot(Form->PrevImage) == Snapshot(Original) &&
                  Form->CurImage.Width == Original.Width && Form->CurImage.Height == Original.Height &&
                  Caption() == std::string(ProgramTitle) + "  running.bmp";
    });
    VclTesting::PressKey(Form.get(), "F3");
    // The hook refers to DropAt and must not outlive this call.
    VclTesting::SetProcessMessagesHook(nullptr);
  }

  KRgb Original;
  bool Untouched = true;
};

TEST_F(DropDuringRunTest, OpensTheDroppedFileOnceTheRunHasReturned) {
  const KRgb dropped = NoisePicture(9, 5, 39);
  ASSERT_TRUE(WriteFile(Folder / "later.ppm", PpmBytes(dropped)));

  RunWithDrops([&](int row) {
    if (row == 1) {
      VclTesting::DropFiles(Form.get(), {(Folder / "later.ppm").string()});
    }
  });

  EXPECT_TRUE(Untouched);
  // One pump before the first row and one for each row of three planes: 1 + 3 * 4 = 13.
  EXPECT_EQ(PumpsSeen(), 1 + 3 * Original.Height);  // the run was not stopped
  // The drop replaces both pictures, so the boosted result of the run is in neither of them
  // afterwards.
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(dropped));
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(dropped));
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  later.ppm");
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(9));
  ExpectIdle();
}

TEST_F(DropDuringRunTest, TheLatestDropOfTheRunWins) {
  const KRgb first = NoisePicture(4, 4, 40);
  const KRgb latest = NoisePicture(7, 3, 41);
  ASSERT_TRUE(WriteFile(Folder / "first.bmp", BmpBytes(first)));
  ASSERT_TRUE(WriteFile(Folder / "latest.bmp", BmpBytes(latest)));

  RunWithDrops([&](int row) {
    if (row == 0) {
      VclTesting::DropFiles(Form.get(), {(Folder / "first.bmp").string()});
    } else if (row == 5) {
      // Row 5 is the second green row, well after the first drop. Here first.bmp comes second in
      // the list, so the latest drop also has to open its own first file.
      VclTesting::DropFiles(Form.get(), {(Folder / "latest.bmp").string(), (Folder / "first.bmp").string()});
    }
  });

  EXPECT_TRUE(Untouched);
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(latest));
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  latest.bmp");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DropDuringRunTest, OverlongPathIsRefusedOnceTheRunHasReturned) {
  const auto tooLong = PathOfLength(Folder.Path(), "long.bmp", 1024);
  ASSERT_TRUE(WriteFile(tooLong, BmpBytes(NoisePicture(3, 3, 42))));
  std::size_t messagesDuringRun = 0;

  RunWithDrops([&](int row) {
    if (row == 2) {
      VclTesting::DropFiles(Form.get(), {tooLong.string()});
    }
    // Overwritten in every pump, so it ends with the count at the last row, long after the drop in
    // row 2.
    messagesDuringRun = Messages().size();
  });

  EXPECT_TRUE(Untouched);
  EXPECT_EQ(messagesDuringRun, 0u);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text, Warned(OpenWarning, "long.bmp", "ファイル名が長すぎます。"));
  EXPECT_STREQ(Form->FileName, "");
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
}

// The window has gone by the time the run returns: the put-off drop is given
// up, so no warning appears without a window and nothing is opened.
TEST_F(DropDuringRunTest, DropIsGivenUpWhenTheWindowClosedDuringTheRun) {
  ASSERT_TRUE(WriteFile(Folder / "notes.txt", Text("no picture")));
  const KRgb readable = NoisePicture(5, 5, 43);
  ASSERT_TRUE(WriteFile(Folder / "readable.bmp", BmpBytes(readable)));

  // The two files cover both outcomes of an open: the text would bring a warning, the picture
  // would replace the one shown.
  for (const char* name : {"notes.txt", "readable.bmp"}) {
    SCOPED_TRACE(name);
    // The first pass closed the window, so the second has to show it again.
    Form->Show();
    // In the second pass this is the partly boosted picture left by the first. PrevImage stays the
    // original until the run returns, which is why Untouched holds in both passes.
    const KSnapshot before = Snapshot(Form->CurImage);
    RunWithDrops([&](int row) {
      if (row == 1) {
        VclTesting::DropFiles(Form.get(), {(Folder / name).string()});
      } else if (row == 3) {
        // Closing comes after the drop of row 1, so a drop is already waiting when the window
        // goes.
        Form->Close();
      }
    });

    EXPECT_TRUE(Untouched);
    EXPECT_FALSE(Form->Visible());
    EXPECT_TRUE(Messages().empty());
    // Even a refused open empties FileName, so the kept name shows that no open was tried.
    EXPECT_EQ(Form->FileName, (Folder / "running.bmp").string());
    EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  running.bmp");
    EXPECT_EQ(Snapshot(Form->PrevImage), before);
  }
}

}  // namespace
}  // namespace GuiTest
