// The edge boost in the window: the busy state, Cancel, closing during the run,
// an exception inside it; and the effects that rebuild the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/vcl/VclTesting.h"

namespace GuiTest {
namespace {

// F3 runs the edge boost while a callback set with DuringRun acts on the window in each pump, and
// the pictures left behind are compared with ones computed apart from the window. The callback
// gets -1 before the first row, then the number of the row just done, counted through red, green
// and blue. Boosted gives the full result and StoppedAfter the part of it a stopped run must
// leave. The later tests follow CurImage and PrevImage through halving, folds, undo and revert.
constexpr int RunWidth = 7;
constexpr int RunHeight = 5;
// 15 rows: 0 to 4 are red, 5 to 9 green, 10 to 14 blue.
constexpr int RunRows = 3 * RunHeight;

// The picture after a run that stopped after row lastRow, counted over the
// planes red, green, blue: the rows up to it carry the effect, the others are
// as before.
KSnapshot StoppedAfter(const KRgb& before, const KRgb& boosted, int lastRow) {
  // A deep copy; the row pointers gathered below must lead into it and not into the caller's
  // picture.
  KRgb expected(before);
  unsigned char** const target[] = {expected.R, expected.G, expected.B};
  unsigned char** const source[] = {boosted.R, boosted.G, boosted.B};
  for (int plane = 0; plane < 3; ++plane) {
    for (int y = 0; y < before.Height; ++y) {
      // With height 5 and lastRow 5, the red rows 0 to 4 and green row 0 are taken over, while
      // green row 1 counts as 6 and stays as it was.
      if (plane * before.Height + y <= lastRow) {
        // Rows of a full run can stand in for those of a stopped one because a finished row does
        // not depend on the rows after it.
        std::copy(source[plane][y], source[plane][y] + before.Width, target[plane][y]);
      }
    }
  }
  return Snapshot(expected);
}

KRgb Boosted(const KRgb& picture) {
  KRgb boosted(picture);
  // With null for both arguments the effect runs to its end without a window. It works on the
  // copy, so the caller's picture stays usable as the original.
  boosted.EdgeBoost(nullptr, nullptr);
  return boosted;
}

class EffectRunTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Original = NoisePicture(RunWidth, RunHeight, 11);
    Full = Boosted(Original);
    OpenBmp(Original, "run.bmp");
  }

  // Halving and undo: CurImage the original, PrevImage the halved picture,
  // so that a change to either shows.
  void N5ThenBack() {
    Form->N5->Click();
    // Taken before the undo, which moves this picture into PrevImage.
    Halved = Snapshot(Form->CurImage);
    VclTesting::PressKey(Form.get(), "Ctrl+Z");
    // A failed ASSERT in a helper returns from the helper, not from the test that called it.
    ASSERT_EQ(Snapshot(Form->CurImage), Snapshot(Original));
  }

  KRgb Original;
  KRgb Full;
  KSnapshot Halved;
};

TEST_F(EffectRunTest, FullRunBoostsTheWholePictureAndKeepsTheOldOne) {
  // The empty callback is there so that the pumps are counted.
  DuringRun([](int) {});
  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_EQ(PumpsSeen(), 1 + RunRows);
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(Full));
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
  ExpectIdle();
  ExpectShown(Form->CurImage);
}

TEST_F(EffectRunTest, WindowIsBusyDuringTheRun) {
  std::vector<int> positions;
  bool menusDisabled = true;
  bool barAndButtonLive = true;
  int barMax = -1;
  int barWidth = -1;
  DuringRun([&](int row) {
    if (row < 0) {
      return;
    }
    positions.push_back(Form->ProgressBar1->Position());
    for (TMenuItem* menu : {Form->File1, Form->Edit1, Form->R1, Form->Help1}) {
      menusDisabled = menusDisabled && !menu->Enabled();
    }
    barAndButtonLive = barAndButtonLive && Form->ProgressBar1->Visible() && Form->Button1->Visible() &&
                       Form->Button1->Enabled();
    barMax = Form->ProgressBar1->Max();
    barWidth = Form->ProgressBar1->Width();
  });

  Form->F31->Click();

  std::vector<int> expected(RunRows);
  for (int row = 0; row < RunRows; ++row) {
    expected[row] = row;
  }
  EXPECT_EQ(positions, expected);
  EXPECT_TRUE(menusDisabled);
  EXPECT_TRUE(barAndButtonLive);
  EXPECT_EQ(barMax, RunRows);
  EXPECT_EQ(barWidth, FittedWidth(RunWidth) - 1);
  ExpectIdle();
}

// Cancel clicked in the pump after the given row. Before the first row the
// click is undone when the run starts counting; on the last row the run is
// complete anyway.
struct KCancelCase {
  const char* Name;
  // The number handed to the callback, so -1 is the pump before the first row.
  int ClickAfterRow;
  // Equals ClickAfterRow except in the case of -1, where the run goes on to row 14.
  int LastBoostedRow;
};

// The parameter comes through WithParamInterface because the fixture already has gtest's Test as a
// base, and TestWithParam would bring in a second one.
class CancelTest : public EffectRunTest, public ::testing::WithParamInterface<KCancelCase> {};

TEST_P(CancelTest, StopsAfterTheRowWhereCancelWasClicked) {
  const KCancelCase& c = GetParam();
  DuringRun([&](int row) {
    if (row == c.ClickAfterRow) {
      Form->Button1->Click();
    }
  });

  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_EQ(Snapshot(Form->CurImage), StoppedAfter(Original, Full, c.LastBoostedRow));
  // A stopped run counts as an effect like a full one: the picture from before it is kept for
  // undo.
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
  // One pump before the rows, then one for each row from 0 on: stopping after row 5 gives 1 + 5 +
  // 1 = 7.
  EXPECT_EQ(PumpsSeen(), 1 + c.LastBoostedRow + 1);
  ExpectIdle();
  ExpectShown(Form->CurImage);
}

// The rows lie at the planes' borders and inside them: 5 is the first green row, 11 the second
// blue one, 14 the last of all.
INSTANTIATE_TEST_SUITE_P(Rows, CancelTest,
                         ::testing::Values(KCancelCase{"BeforeTheFirstRow", -1, RunRows - 1},
                                           KCancelCase{"FirstRedRow", 0, 0}, KCancelCase{"MiddleOfRed", 2, 2},
                                           KCancelCase{"FirstGreenRow", RunHeight, RunHeight},
                                           KCancelCase{"InBlue", 2 * RunHeight + 1, 2 * RunHeight + 1},
                                           KCancelCase{"LastRow", RunRows - 1, RunRows - 1}),
                         [](const ::testing::TestParamInfo<KCancelCase>& instance) {
                           return instance.param.Name;
                         });

TEST_F(EffectRunTest, EscapeStopsTheRunAsCancelDoes) {
  DuringRun([&](int row) {
    if (row == 2) {
      VclTesting::PressKey(Form.get(), "Escape");
    }
  });

  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_EQ(Snapshot(Form->CurImage), StoppedAfter(Original, Full, 2));
  // The pump before the rows and those after rows 0, 1 and 2.
  EXPECT_EQ(PumpsSeen(), 1 + 2 + 1);
  ExpectIdle();
  // Idle, Escape does nothing.
  VclTesting::PressKey(Form.get(), "Escape");
  EXPECT_EQ(Snapshot(Form->CurImage), StoppedAfter(Original, Full, 2));
}

TEST_F(EffectRunTest, CommandsAndShortcutsDoNothingDuringTheRun) {
  // Kept because one of the keys is Ctrl+S, which would overwrite the file with a half-done
  // picture.
  const Bytes fileBefore = ReadFile(Form->FileName);
  DuringRun([&](int row) {
    // One pump in the middle of the run is enough; by then the menus are disabled.
    if (row != 1) {
      return;
    }
    for (const char* key : {"F3", "Ctrl+Z", "Ctrl+U", "Ctrl+R", "Ctrl+O", "Ctrl+S"}) {
      VclTesting::PressKey(Form.get(), key);
    }
    for (TMenuItem* item : {Form->F31, Form->N5, Form->N6, Form->Repeat1, Form->SaveAs1, Form->About1}) {
      item->Click();
    }
  });

  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_EQ(PumpsSeen(), 1 + RunRows);  // no second run inside the first
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(Full));
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
  // Ctrl+O and the Save As item would each have added a dialog.
  EXPECT_EQ(VclTesting::ShownDialogs().size(), 1u);  // the open before the run
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ReadFile(Form->FileName), fileBefore);
  ExpectIdle();
}

TEST_F(EffectRunTest, ClosingTheWindowStopsTheRunAfterTheCurrentRow) {
  DuringRun([&](int row) {
    if (row == 3) {
      Form->Close();
    }
  });

  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_FALSE(Form->Visible());
  // The flag stays set after the run has returned; closing stops the rows in the same way as
  // Cancel.
  EXPECT_TRUE(Form->Cancel);
  // Close hides the form but does not destroy it, so its pictures can still be read.
  EXPECT_EQ(Snapshot(Form->CurImage), StoppedAfter(Original, Full, 3));
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
  ExpectIdle();
}

// The run's result is put in place only when it returns: an exception leaves
// both pictures as they were.
TEST_F(EffectRunTest, ExceptionInsideTheRunRestoresTheWindowAndKeepsThePictures) {
  // Right after opening, both pictures are equal, and one put in the other's place would go
  // unseen.
  N5ThenBack();
  DuringRun([&](int row) {
    if (row == 2) {
      // Thrown from inside the pump, with rows 0 to 2 already computed; none of them may reach
      // CurImage.
      throw std::bad_alloc();
    }
  });

  VclTesting::PressKey(Form.get(), "F3");

  ExpectIdle();
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(Original));
  // Still the halved picture: a failed run does not use up the undo step that was there before it.
  EXPECT_EQ(Snapshot(Form->PrevImage), Halved);
  ExpectShown(Form->CurImage);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text, "メモリが足りません。");

  // The window works on as before.
  VclTesting::SetProcessMessagesHook(nullptr);
  VclTesting::PressKey(Form.get(), "Ctrl+Z");
  EXPECT_EQ(Snapshot(Form->CurImage), Halved);
}

// A picture of more rows than the bar has pixels: with the clock standing
// still the bar moves and the window answers once a pixel, every pixel in
// turn; with a clock that runs fast, on every row. Cancel stops the run after
// the row it was clicked in, as ever.
class PacedRunTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Original = NoisePicture(2, 400, 17);
    OpenBmp(Original, "tall.bmp");
    Rows = 3 * Original.Height;
  }

  // The bar's positions at each pump of a run, Cancel clicked at the pump
  // given (none for -1).
  std::vector<int> RunSeeing(int CancelAtPump) {
    std::vector<int> positions;
    DuringRun([&](int row) {
      if (row < 0) {
        return;
      }
      positions.push_back(Form->ProgressBar1->Position());
      if (static_cast<int>(positions.size()) == CancelAtPump + 1) {
        Form->Button1->Click();
      }
    });
    VclTesting::PressKey(Form.get(), "F3");
    return positions;
  }

  KRgb Original;
  int Rows = 0;
};

TEST_F(PacedRunTest, StillClockPumpsOncePerPixelOfTheBar) {
  VclTesting::SetClock([] { return 0LL; });
  const int barWidth = FittedWidth(2) - 1;
  ASSERT_LT(barWidth, Rows);

  const std::vector<int> positions = RunSeeing(-1);

  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.front(), 0);
  EXPECT_EQ(positions.back(), Rows - 1);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  std::vector<int> pixels;
  for (const int position : positions) {
    pixels.push_back(static_cast<int>(static_cast<long long>(position) * barWidth / Rows));
  }
  // Each pixel once, in order; the last row may share its pixel.
  if (pixels.size() > 1 && pixels[pixels.size() - 1] == pixels[pixels.size() - 2]) {
    pixels.pop_back();
  }
  std::vector<int> everyPixel(static_cast<size_t>(pixels.back()) + 1);
  for (size_t i = 0; i < everyPixel.size(); ++i) {
    everyPixel[i] = static_cast<int>(i);
  }
  EXPECT_EQ(pixels, everyPixel);
  EXPECT_EQ(pixels.back(), (Rows - 1) * barWidth / Rows);
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(Boosted(Original)));
  ExpectIdle();
}

TEST_F(PacedRunTest, RunningClockPumpsOnEveryRow) {
  long long now = 0;
  VclTesting::SetClock([&now] { return now += 1000; });

  const std::vector<int> positions = RunSeeing(-1);

  std::vector<int> everyRow(static_cast<size_t>(Rows));
  for (int row = 0; row < Rows; ++row) {
    everyRow[static_cast<size_t>(row)] = row;
  }
  EXPECT_EQ(positions, everyRow);
}

TEST_F(PacedRunTest, CancelStopsAfterTheRowOfItsPump) {
  VclTesting::SetClock([] { return 0LL; });

  const std::vector<int> positions = RunSeeing(100);

  ASSERT_EQ(positions.size(), 101u);
  const KRgb full = Boosted(Original);
  EXPECT_EQ(Snapshot(Form->CurImage), StoppedAfter(Original, full, positions.back()));
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
  ExpectIdle();
}

using EmptyWindowTest = WindowTest;

// No file has been opened, so both pictures have height 0. The pump before the rows still comes,
// and 1 + 3 * 0 leaves it the only one.
TEST_F(EmptyWindowTest, PictureOfNoRowsRunsWithoutReports) {
  DuringRun([](int) {});

  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_EQ(PumpsSeen(), 1);
  EXPECT_EQ(Form->CurImage.Height, 0);
  EXPECT_EQ(Form->PrevImage.Height, 0);
  ExpectIdle();
}

// A second run's bar starts empty, not full from the first run.
TEST_F(EffectRunTest, BarStartsEmptyOnEveryRun) {
  for (int run = 0; run < 2; ++run) {
    // Stays -1 if the pump before the first row does not come, which then fails the check for 0.
    int firstShown = -1;
    DuringRun([&](int row) {
      if (row < 0) {
        firstShown = Form->ProgressBar1->Position();
      }
    });
    VclTesting::PressKey(Form.get(), "F3");
    EXPECT_EQ(firstShown, 0) << "run " << run;
    // The bar keeps its last position, 14, after a run. The next run must therefore set it back
    // before its first pump.
    EXPECT_EQ(Form->ProgressBar1->Position(), RunRows - 1);
  }
}

TEST_F(EffectRunTest, PictureOfOneRowReportsThreeRows) {
  // Replaces the picture from SetUp: one row in three planes makes three reports, at positions 0,
  // 1 and 2.
  OpenBmp(NoisePicture(4, 1, 12), "row.bmp");
  std::vector<int> positions;
  DuringRun([&](int row) {
    if (row >= 0) {
      positions.push_back(Form->ProgressBar1->Position());
      EXPECT_EQ(Form->ProgressBar1->Max(), 3);
    }
  });

  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_EQ(positions, (std::vector<int>{0, 1, 2}));
}

using HistoryTest = EffectRunTest;

TEST_F(HistoryTest, UndoTwiceRestoresBothPictures) {
  Form->N5->Click();
  const KSnapshot halved = Snapshot(Form->CurImage);
  ASSERT_EQ(halved.Width, RunWidth / 2);
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(RunWidth / 2));
  unsigned char* const halvedRow = Form->CurImage.G[1];

  VclTesting::PressKey(Form.get(), "Ctrl+Z");
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(Original));
  EXPECT_EQ(Snapshot(Form->PrevImage), halved);
  EXPECT_EQ(Form->PrevImage.G[1], halvedRow) << "the pictures are exchanged, not copied";
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(RunWidth));

  VclTesting::PressKey(Form.get(), "Ctrl+Z");
  EXPECT_EQ(Snapshot(Form->CurImage), halved);
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(RunWidth / 2));
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  run.bmp");
}

// A failed open empties CurImage but first leaves the old picture in PrevImage, where undo finds
// it. A second undo exchanges them again and brings the empty picture back.
TEST_F(HistoryTest, UndoAfterAFailedOpenBringsTheOldPictureBack) {
  OpenThroughDialog(Folder / "missing.bmp");
  ASSERT_EQ(Form->CurImage.Width, 0);

  VclTesting::PressKey(Form.get(), "Ctrl+Z");
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(Original));
  EXPECT_EQ(Form->PrevImage.Width, 0);

  VclTesting::PressKey(Form.get(), "Ctrl+Z");
  EXPECT_EQ(Form->CurImage.Width, 0);
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
}

TEST_F(HistoryTest, RevertAfterTwoEffectsReturnsToTheFile) {
  VclTesting::PressKey(Form.get(), "F3");
  Form->N5->Click();
  ASSERT_NE(Snapshot(Form->CurImage), Snapshot(Original));

  VclTesting::PressKey(Form.get(), "Ctrl+U");
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(Original));
  EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(Original));
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(RunWidth));

  VclTesting::PressKey(Form.get(), "Ctrl+Z");
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(Original));
  EXPECT_TRUE(Messages().empty());
}

// A 20 x 1 row without black pixels folds into 20 x 2 (P = 2): forward, the
// columns with shift 0 stay in row 0 and those with shift 1 move to row 1;
// reverse the other way round. The third row is blank and cut away.
TEST_F(HistoryTest, FoldsMoveTheColumnsAndTrimTheBlankRows) {
  KRgb row = NoisePicture(20, 1, 13);
  for (int x = 0; x < 20; ++x) {
    row.R[0][x] |= 1;  // no black pixel
  }
  OpenBmp(row, "note.bmp");
  const int forwardShift[20] = {0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};

  for (bool forward : {true, false}) {
    (forward ? Form->N6 : Form->N7)->Click();

    KRgb expected;
    expected.Allocate(20, 2);
    for (int x = 0; x < 20; ++x) {
      const int shift = forward ? forwardShift[x] : 1 - forwardShift[x];
      expected.R[shift][x] = row.R[0][x];
      expected.G[shift][x] = row.G[0][x];
      expected.B[shift][x] = row.B[0][x];
    }
    EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(expected)) << (forward ? "forward" : "reverse");
    EXPECT_EQ(Snapshot(Form->PrevImage), Snapshot(row));
    EXPECT_EQ(Form->ClientWidth(), FittedWidth(20));
    EXPECT_EQ(Form->ClientHeight(), 2);
    VclTesting::PressKey(Form.get(), "Ctrl+Z");
    ASSERT_EQ(Snapshot(Form->CurImage), Snapshot(row));
  }
}

}  // namespace
}  // namespace GuiTest
