// Pictures larger than the screen: the window stays within the work area with
// its title bar on screen and opens with the whole picture in view, scaled
// down; at 1:1 (Ctrl+1) it shows the picture in a scrolled view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "GuiTestSupport.h"
#include "platform/vcl/VclTesting.h"

namespace GuiTest {
namespace {

// One sample of the picture's area average over the shown pixel (x, y) of a
// picture shown at shownWidth x shownHeight, worked out plainly.
double AverageOver(const KRgb& picture, unsigned char** plane, int shownWidth, int shownHeight, int x,
                   int y) {
  const double left = static_cast<double>(x) * picture.Width / shownWidth;
  const double right = static_cast<double>(x + 1) * picture.Width / shownWidth;
  const double top = static_cast<double>(y) * picture.Height / shownHeight;
  const double bottom = static_cast<double>(y + 1) * picture.Height / shownHeight;
  double sum = 0;
  for (int row = static_cast<int>(top); row < bottom && row < picture.Height; ++row) {
    const double rows = std::min<double>(row + 1, bottom) - std::max<double>(row, top);
    for (int column = static_cast<int>(left); column < right && column < picture.Width; ++column) {
      const double columns = std::min<double>(column + 1, right) - std::max<double>(column, left);
      sum += plane[row][column] * rows * columns;
    }
  }
  return sum / ((right - left) * (bottom - top));
}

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

  // Opens the picture and shows it 1:1 from its top-left corner.
  void OpenOneToOne(const KRgb& picture, const std::string& name) {
    OpenBmp(picture, name);
    VclTesting::PressKey(Form.get(), "Ctrl+1");
    VclTesting::PressKey(Form.get(), "Ctrl+Home");
    ASSERT_EQ(Form->Image1->Width(), picture.Width);
  }

  // The window shows the whole picture, scaled to the client area as the
  // largest size within the work area that keeps its proportions.
  void ExpectOpenedFitted(const KRgb& picture) const {
    ExpectWithinTheWorkArea();
    const int width = Form->Image1->Width();
    const int height = Form->Image1->Height();
    EXPECT_TRUE(width == Form->LargestClientWidth() || height == Form->LargestClientHeight())
        << width << " x " << height;
    EXPECT_LE(width, Form->LargestClientWidth());
    EXPECT_LE(height, Form->LargestClientHeight());
    // The proportions, within the rounding of a side.
    EXPECT_NEAR(static_cast<double>(width) / picture.Width, static_cast<double>(height) / picture.Height,
                1.0 / std::min(width, height));
    EXPECT_EQ(Form->ClientWidth(), FittedWidth(width));
    EXPECT_EQ(Form->ClientHeight(), height);
  }

  // The pixel the view shows at its bottom-right corner.
  unsigned ShownAtFarCorner() const {
    return VclTesting::PixelShown(Form.get(), Form->ClientWidth() - 1, Form->ClientHeight() - 1);
  }

  VclTesting::KArea Area;
};

TEST_F(BigPictureTest, LargerThanTheScreenOpensWholeScaledByItsAreaAverage) {
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height + 200, 70);
  OpenBmp(picture, "whole.bmp");

  ExpectOpenedFitted(picture);
  const int width = Form->Image1->Width();
  const int height = Form->Image1->Height();
  for (auto [x, y] :
       {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {width / 2, height / 3}}) {
    const unsigned shown = VclTesting::PixelShown(Form.get(), x, y);
    const double expected[] = {AverageOver(picture, picture.R, width, height, x, y),
                               AverageOver(picture, picture.G, width, height, x, y),
                               AverageOver(picture, picture.B, width, height, x, y)};
    for (int channel = 0; channel < 3; ++channel) {
      const int sample = static_cast<int>((shown >> (16 - 8 * channel)) & 0xFF);
      EXPECT_NEAR(sample, expected[channel], 0.51) << x << ", " << y << " channel " << channel;
    }
  }
  // The pictures themselves are whole, at their own size.
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(picture));
}

TEST_F(BigPictureTest, AtOneToOneScrollsToEveryCorner) {
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height + 200, 71);
  OpenOneToOne(picture, "wide.bmp");

  ExpectWithinTheWorkArea();
  EXPECT_LT(Form->ClientWidth(), picture.Width);
  EXPECT_LT(Form->ClientHeight(), picture.Height);
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), 0, 0), Colour(picture, 0, 0));
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), 17, 9), Colour(picture, 17, 9));

  VclTesting::PressKey(Form.get(), "Ctrl+End");
  EXPECT_EQ(ShownAtFarCorner(), Colour(picture, picture.Width - 1, picture.Height - 1));
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), Form->ClientWidth() - 5, Form->ClientHeight() - 3),
            Colour(picture, picture.Width - 5, picture.Height - 3));

  VclTesting::PressKey(Form.get(), "Ctrl+Home");
  EXPECT_EQ(VclTesting::PixelShown(Form.get(), 0, 0), Colour(picture, 0, 0));
}

// Ctrl+R and an effect that changes the size give the opening view; an
// effect that keeps the size keeps the user's zoom and place.
TEST_F(BigPictureTest, OpeningViewComesBackWithCtrlRAndANewSize) {
  const KRgb picture = NoisePicture(Form->LargestClientWidth() * 2 - 20, Area.Height / 10, 80);
  OpenOneToOne(picture, "band.bmp");
  VclTesting::PressKey(Form.get(), "Ctrl+End");
  const unsigned corner = ShownAtFarCorner();
  ASSERT_EQ(corner, Colour(picture, picture.Width - 1, picture.Height - 1));

  VclTesting::PressKey(Form.get(), "Ctrl+Z");  // the same picture, the same size
  EXPECT_EQ(Form->Image1->Width(), picture.Width);
  EXPECT_EQ(ShownAtFarCorner(), corner);

  VclTesting::PressKey(Form.get(), "Ctrl+R");
  ExpectOpenedFitted(picture);

  VclTesting::PressKey(Form.get(), "Ctrl+1");
  Form->N5->Click();  // halved: it fits now, and shows 1:1 with the area fitted to it
  ASSERT_EQ(Form->CurImage.Width, picture.Width / 2);
  ASSERT_LE(Form->CurImage.Width, Form->LargestClientWidth());
  EXPECT_EQ(Form->Image1->Width(), Form->CurImage.Width);
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(Form->CurImage.Width));
  EXPECT_EQ(Form->ClientHeight(), Form->CurImage.Height);
  ExpectShown(Form->CurImage);
}

TEST_F(BigPictureTest, WheelAndArrowKeysScroll) {
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height + 200, 72);
  OpenOneToOne(picture, "wheel.bmp");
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
  OpenOneToOne(picture, "pages.bmp");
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

// A smaller window, whoever makes it so (the user, or a window manager with a
// larger frame than the system said), keeps a fitted picture whole, fitted
// again; a larger one, or a picture the user zoomed, is left as it is.
TEST_F(BigPictureTest, SmallerWindowKeepsTheFittedPictureWhole) {
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height + 200, 81);
  OpenBmp(picture, "shrink.bmp");
  const int fittedWidth = Form->Image1->Width();

  VclTesting::ResizeByUser(Form.get(), Form->ClientWidth(), Form->ClientHeight() / 2);

  EXPECT_LT(Form->Image1->Width(), fittedWidth);
  EXPECT_EQ(Form->ClientWidth(), FittedWidth(Form->Image1->Width()));
  EXPECT_EQ(Form->ClientHeight(), Form->Image1->Height());
  EXPECT_LE(Form->Image1->Height(), Form->LargestClientHeight() / 2 + 1);
  const int refitted = Form->Image1->Width();

  VclTesting::PressKey(Form.get(), "Ctrl+1");
  VclTesting::ResizeByUser(Form.get(), 300, 200);
  EXPECT_EQ(Form->Image1->Width(), picture.Width);
  EXPECT_EQ(Form->Image1->Zoom(), 1.0);

  VclTesting::PressKey(Form.get(), "Ctrl+R");
  VclTesting::ResizeByUser(Form.get(), Form->ClientWidth() + 50, Form->ClientHeight() + 50);
  EXPECT_EQ(Form->Image1->Width(), fittedWidth);
  EXPECT_GT(fittedWidth, refitted);
}

// A tall, narrow picture opens whole too, as a narrow window: no scroll bar.
TEST_F(BigPictureTest, TallPictureOpensWholeAsANarrowWindow) {
  const KRgb picture = NoisePicture(300, Area.Height * 3, 73);
  OpenBmp(picture, "tall.bmp");

  ExpectOpenedFitted(picture);
  EXPECT_EQ(Form->Image1->Height(), Form->LargestClientHeight());
  EXPECT_LT(Form->Image1->Width(), 300);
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
  ExpectOpenedFitted(picture);
  const int fittedWidth = Form->ClientWidth();
  const int fittedHeight = Form->ClientHeight();
  VclTesting::ResizeByUser(Form.get(), 200, 100);

  VclTesting::PressKey(Form.get(), "Ctrl+R");

  ExpectOpenedFitted(picture);
  EXPECT_EQ(Form->ClientWidth(), fittedWidth);
  EXPECT_EQ(Form->ClientHeight(), fittedHeight);
}

// The bar and the Cancel button of an edge-boost run lie over the part of the
// picture in view, wherever it is scrolled to; the picture shows there again
// once the run is over.
TEST_F(BigPictureTest, RunBarAndCancelStayInViewWhileScrolled) {
  const KRgb picture = NoisePicture(Area.Width + 300, Area.Height + 200, 78);
  OpenOneToOne(picture, "run.bmp");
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
  OpenOneToOne(picture, "photo.bmp");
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
