// Pictures larger than the screen: the window stays within the work area with
// its title bar on screen, and shows the picture 1:1 in a scrolled view.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/vcl/VclTesting.h"

namespace GuiTest {
namespace {

class BigPictureTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Area = VclTesting::WorkArea(Form.get());
    ASSERT_GT(Area.Width, 200);
    ASSERT_GT(Area.Height, 200);
  }

  void ExpectWithinTheWorkArea() const {
    const VclTesting::KArea outer = VclTesting::OuterBounds(Form.get());
    EXPECT_GE(outer.Left, Area.Left);
    EXPECT_GE(outer.Top, Area.Top);
    EXPECT_LE(outer.Left + outer.Width, Area.Left + Area.Width);
    EXPECT_LE(outer.Top + outer.Height, Area.Top + Area.Height);
  }

  // The pixel the view shows at its bottom-right corner.
  unsigned ShownAtFarCorner() const {
    return VclTesting::PixelShown(Form.get(), Form->ClientWidth() - 1, Form->ClientHeight() - 1);
  }

  VclTesting::KArea Area;
};

TEST_F(BigPictureTest, LargerThanTheScreenFitsTheWorkAreaAndScrollsToEveryCorner) {
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height + 200, 71);
  OpenBmp(picture, "wide.bmp");

  ExpectWithinTheWorkArea();
  EXPECT_LT(Form->ClientWidth(), picture.Width);
  EXPECT_LT(Form->ClientHeight(), picture.Height);
  // 1:1, never scaled: the top-left shows first.
  EXPECT_EQ(Form->Image1->Width(), picture.Width);
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), 0, 0), Colour(picture, 0, 0));
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), 17, 9), Colour(picture, 17, 9));

  VclTesting::PressKey(Form.get(), "Ctrl+End");
  EXPECT_EQ(ShownAtFarCorner(), Colour(picture, picture.Width - 1, picture.Height - 1));
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), Form->ClientWidth() - 5, Form->ClientHeight() - 3),
            Colour(picture, picture.Width - 5, picture.Height - 3));

  VclTesting::PressKey(Form.get(), "Ctrl+Home");
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), 0, 0), Colour(picture, 0, 0));
}

TEST_F(BigPictureTest, WheelAndArrowKeysScroll) {
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height + 200, 72);
  OpenBmp(picture, "wheel.bmp");
  const unsigned topLeft = VclTesting::PixelShown(Form.get(), 0, 0);
  ASSERT_EQ(topLeft, Colour(picture, 0, 0));

  for (int notch = 0; notch < 100; ++notch) {
    VclTesting::TurnWheel(Form.get(), 1, 0);
    VclTesting::TurnWheel(Form.get(), 0, 1);
  }
  EXPECT_EQ(ShownAtFarCorner(), Colour(picture, picture.Width - 1, picture.Height - 1));

  for (int press = 0; press < 200; ++press) {
    VclTesting::PressKey(Form.get(), "Up");
    VclTesting::PressKey(Form.get(), "Left");
  }
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), 0, 0), topLeft);
}

// Page keys move by the view's height; Home and End go to the top and the
// bottom; neither moves the view sideways.
struct KPageKeysCase {
  const char* Name;
  std::vector<std::string> Keys;
  enum { Top, OnePageDown, Bottom } Shows;
};

void PrintTo(const KPageKeysCase& c, std::ostream* out) { *out << c.Name; }

class PageKeysTest : public BigPictureTest, public ::testing::WithParamInterface<KPageKeysCase> {};

TEST_P(PageKeysTest, ScrollsAsTheKeysSay) {
  const KPageKeysCase& c = GetParam();
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height * 3, 79);
  OpenBmp(picture, "pages.bmp");
  VclTesting::PressKey(Form.get(), "Right");
  int left = 1;
  while (left < 200 && VclTesting::PixelShown(Form.get(), 0, 0) != Colour(picture, left, 0)) {
    ++left;
  }
  ASSERT_LT(left, 200);

  for (const std::string& key : c.Keys) {
    VclTesting::PressKey(Form.get(), key);
  }

  const int top = c.Shows == KPageKeysCase::Top           ? 0
                  : c.Shows == KPageKeysCase::OnePageDown ? Form->ClientHeight()
                                                          : picture.Height - Form->ClientHeight();
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{Form->ClientWidth() - 1, Form->ClientHeight() - 1}}) {
    EXPECT_EQ(VclTesting::PixelShown(Form.get(), x, y), Colour(picture, left + x, top + y)) << x << ", " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PageKeysTest,
    ::testing::Values(KPageKeysCase{"PageDown", {"PgDown"}, KPageKeysCase::OnePageDown},
                      KPageKeysCase{"PageDownUp", {"PgDown", "PgUp"}, KPageKeysCase::Top},
                      KPageKeysCase{"End", {"End"}, KPageKeysCase::Bottom},
                      KPageKeysCase{"EndHome", {"End", "Home"}, KPageKeysCase::Top}),
    [](const ::testing::TestParamInfo<KPageKeysCase>& instance) { return std::string(instance.param.Name); });

// A tall, narrow picture needs only the vertical bar: the whole width shows.
TEST_F(BigPictureTest, TallPictureShowsItsWholeWidthBesideTheBar) {
  const KRgb picture = NoisePicture(300, Area.Height * 3, 73);
  OpenBmp(picture, "tall.bmp");

  ExpectWithinTheWorkArea();
  EXPECT_EQ(Form->ClientWidth(), 300);
  EXPECT_LT(Form->ClientHeight(), picture.Height);
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), 299, 0), Colour(picture, 299, 0));
}

TEST_F(BigPictureTest, SmallPictureAfterABigOneFitsExactlyAndStaysOnScreen) {
  OpenBmp(NoisePicture(Area.Width * 2, Area.Height * 2, 74), "big.bmp");
  const KRgb small = NoisePicture(40, 30, 75);
  OpenBmp(small, "small.bmp");

  ExpectWithinTheWorkArea();
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(40));
  EXPECT_EQ(Form->ClientHeight(), 30);
  ExpectShown(small);
}

TEST_F(BigPictureTest, ResizeFitsWithinTheSameLimits) {
  const KRgb picture = NoisePicture(Area.Width + 100, 120, 76);
  OpenBmp(picture, "resize.bmp");
  const int fittedWidth = Form->ClientWidth();
  const int fittedHeight = Form->ClientHeight();
  VclTesting::ResizeByUser(Form.get(), 200, 100);

  VclTesting::PressKey(Form.get(), "Ctrl+R");

  ExpectWithinTheWorkArea();
  EXPECT_EQ(Form->ClientWidth(), fittedWidth);
  EXPECT_EQ(Form->ClientHeight(), fittedHeight);
  EXPECT_EQ(fittedHeight, 120);  // the horizontal bar comes on top
}

// The bar and the Cancel button of an edge-boost run lie over the part of the
// picture in view, wherever it is scrolled to; the picture shows there again
// once the run is over.
TEST_F(BigPictureTest, RunBarAndCancelStayInViewWhileScrolled) {
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height + 200, 78);
  OpenBmp(picture, "run.bmp");
  VclTesting::PressKey(Form.get(), "Ctrl+End");
  const int offsetX = picture.Width - Form->ClientWidth();
  const int offsetY = picture.Height - Form->ClientHeight();
  ASSERT_EQ(ShownAtFarCorner(), Colour(picture, picture.Width - 1, picture.Height - 1));
  // Inside the bar (top-left, 15 high) and inside the button below it.
  const int barX = 3, barY = 5, buttonX = 30, buttonY = 30;
  ASSERT_EQ(VclTesting::PixelShown(Form.get(), barX, barY), Colour(picture, offsetX + barX, offsetY + barY));

  bool barShown = false;
  bool buttonShown = false;
  DuringRun([&](int row) {
    if (row != 0) {
      return;
    }
    barShown =
        VclTesting::PixelShown(Form.get(), barX, barY) != Colour(picture, offsetX + barX, offsetY + barY);
    buttonShown = VclTesting::PixelShown(Form.get(), buttonX, buttonY) !=
                  Colour(picture, offsetX + buttonX, offsetY + buttonY);
    Form->Button1->Click();
  });
  VclTesting::PressKey(Form.get(), "F3");

  EXPECT_TRUE(barShown);
  EXPECT_TRUE(buttonShown);
  ExpectIdle();
  // Only the first row was boosted: what the bar and the button covered is
  // the picture again.
  Application->ProcessMessages();
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), barX, barY), Colour(picture, offsetX + barX, offsetY + barY));
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), buttonX, buttonY),
            Colour(picture, offsetX + buttonX, offsetY + buttonY));
}

// Scrolling moves what is already painted: only the strip that comes into
// view is painted anew.
TEST_F(BigPictureTest, ScrollingPaintsOnlyWhatComesIntoView) {
  const KRgb picture = NoisePicture(4000, 3000, 77);
  OpenBmp(picture, "photo.bmp");
  Application->ProcessMessages();
  VclTesting::PaintedPixels(Form->Image1);

  VclTesting::PressKey(Form.get(), "Down");
  Application->ProcessMessages();

  const long long view = static_cast<long long>(Form->ClientWidth()) * Form->ClientHeight();
  const long long painted = VclTesting::PaintedPixels(Form->Image1);
  EXPECT_GT(painted, 0);
  EXPECT_LT(painted, view / 4) << "a view of " << view << " pixels";
  // And what it shows is the picture, moved by one step: the rows that came
  // into view at the bottom too.
  int step = 1;
  while (step < 200 && (VclTesting::PixelShown(Form.get(), 0, 0) != Colour(picture, 0, step) ||
                        VclTesting::PixelShown(Form.get(), 1, 0) != Colour(picture, 1, step))) {
    ++step;
  }
  ASSERT_LT(step, 200);
  const int bottom = Form->ClientHeight() - 1;
  for (int x : {0, 7, Form->ClientWidth() - 1}) {
    EXPECT_EQ(VclTesting::PixelShown(Form.get(), x, bottom), Colour(picture, x, step + bottom)) << x;
  }
}

}  // namespace
}  // namespace GuiTest
