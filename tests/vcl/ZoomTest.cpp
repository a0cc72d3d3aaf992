// An image's graphic, zoomed and panned: what it shows at a zoom, the zoom
// keys, Ctrl + the wheel and a drag of the picture, the arithmetic the back
// ends share, and a form without a graphic, which keeps its keys and wheel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/vcl/VclShared.h"
#include "tests/vcl/BlockGraphic.h"
#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

namespace {

// The arithmetic -------------------------------------------------------------

TEST(ZoomArithmetic, MostZoomKeepsTheShownSideWithinWindowCoordinates) {
  struct {
    int Width;
    int Height;
    double Most;
  } const cases[] = {
      {100, 100, 32}, {1023, 10, 32}, {2000, 1000, 32767.0 / 2000}, {10, 40000, 32767.0 / 40000}, {0, 0, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
    EXPECT_DOUBLE_EQ(VclShared::MostZoom(c.Width, c.Height), c.Most);
  }
}

TEST(ZoomArithmetic, FitZoomShowsTheWholeGraphicNeverAboveOneToOne) {
  struct {
    int Width;
    int Height;
    int AreaWidth;
    int AreaHeight;
    double Fit;
  } const cases[] = {
      {200, 100, 100, 100, 0.5},      // the width decides
      {100, 400, 100, 100, 0.25},     // the height decides
      {50, 50, 100, 100, 1.0},        // smaller than the area: 1:1
      {300, 100, 0, 100, 1.0 / 300},  // an empty area counts as one pixel
      {0, 5, 100, 100, 1.0},          // no graphic
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height << " in " << c.AreaWidth << " x "
                                    << c.AreaHeight);
    EXPECT_DOUBLE_EQ(VclShared::FitZoom(c.Width, c.Height, c.AreaWidth, c.AreaHeight), c.Fit);
  }
}

TEST(ZoomArithmetic, ShownExtentRoundsAndKeepsAtLeastOnePixel) {
  struct {
    int Extent;
    double Zoom;
    int Shown;
  } const cases[] = {{0, 2, 0},     {3, 0.1, 1}, {41, 0.5, 21},    {40, 0.5, 20},
                     {100, 2, 200}, {7, 1, 7},   {40000, 1, 32767}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Extent << " at " << c.Zoom);
    EXPECT_EQ(VclShared::ShownExtent(c.Extent, c.Zoom), c.Shown);
  }
}

TEST(ZoomArithmetic, StepZoomWalksTheLadderWithinItsBounds) {
  struct {
    double Zoom;
    int Steps;
    double Least;
    double Most;
    double Stepped;
  } const cases[] = {
      {1, 1, 0.01, 32, 2},          {1, -1, 0.01, 32, 2.0 / 3},
      {2.0 / 3, -1, 0.01, 32, 0.5}, {1, 3, 0.01, 32, 4},
      {4, -3, 0.01, 32, 1},         {1, 0, 0.01, 32, 1},
      {0.37, 1, 0.01, 32, 0.5},     {0.37, -1, 0.01, 32, 1.0 / 3},  // from between two steps
      {2.5, 1, 0.01, 32, 3},        {2.5, -1, 0.01, 32, 2},
      {32, 1, 0.01, 32, 32},        {1.0 / 64, -1, 0.001, 32, 1.0 / 64},  // the ladder's ends
      {1, -5, 0.3, 32, 0.3},        {1, 5, 0.01, 3, 3},                   // the bounds
      {0.3, -1, 0.3, 32, 0.3},      {1, -1, 5, 2, 2},                     // a least above the most
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Zoom << " by " << c.Steps << " within " << c.Least << " .. "
                                    << c.Most);
    EXPECT_DOUBLE_EQ(VclShared::StepZoom(c.Zoom, c.Steps, c.Least, c.Most), c.Stepped);
  }
}

TEST(ZoomArithmetic, ScrollForZoomKeepsThePointUnderTheAnchor) {
  struct {
    int Scroll;
    int Anchor;
    int OldShown;
    int NewShown;
    int NewScroll;
  } const cases[] = {
      {0, 50, 100, 200, 50},    // twice as large: the point at 50 is shown at 100
      {100, 50, 400, 200, 25},  // half: 150 of 400 becomes 75 of 200
      {30, 20, 300, 300, 30},   // the same size stays
      {0, 150, 100, 200, 50},   // an anchor beyond the picture keeps its far edge
      {0, 0, 0, 200, 0},        // nothing was shown
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Scroll << " + " << c.Anchor << ", " << c.OldShown << " to "
                                    << c.NewShown);
    EXPECT_EQ(VclShared::ScrollForZoom(c.Scroll, c.Anchor, c.OldShown, c.NewShown), c.NewScroll);
  }
}

// A form showing a graphic ------------------------------------------------------

struct KPoint {
  int X;
  int Y;
};

// A form with a menu (Ctrl+O opens, F3 helps) and an image that takes its
// graphic's shown size, shown.
class ZoomTest : public ::testing::Test {
 protected:
  void Open(int Width, int Height, int ClientWidth, int ClientHeight) {
    Graphic = std::make_unique<KBlockGraphic>(Width, Height);
    Image = new TImage(&Form);
    Image->SetParent(&Form);
    Image->SetAutoSize(true);
    Image->SetGraphic(Graphic.get());
    Form.SetClientWidth(ClientWidth);
    Form.SetClientHeight(ClientHeight);
    Form.Show();
    Application->ProcessMessages();
  }

  // The graphic's pixel shown at the client area's point.
  KPoint ShownAt(int X, int Y) const {
    const unsigned colour = VclTesting::PixelShown(const_cast<KMenuForm*>(&Form), X, Y);
    return {static_cast<int>(colour >> 12 & 0xFFF), static_cast<int>(colour & 0xFFF)};
  }
  KPoint ShownAtCentre() const { return ShownAt(Form.ClientWidth() / 2, Form.ClientHeight() / 2); }

  // The graphic point under Before, shown at ZoomBefore, is under After
  // too: within one shown pixel at either zoom and the rounding of the place.
  void ExpectSamePoint(const KPoint& Before, double ZoomBefore, const KPoint& After) const {
    const int slack = static_cast<int>(std::ceil(1 / std::min(ZoomBefore, Image->Zoom()))) + 1;
    EXPECT_LE(std::abs(After.X - Before.X), slack) << Before.X << " became " << After.X;
    EXPECT_LE(std::abs(After.Y - Before.Y), slack) << Before.Y << " became " << After.Y;
  }

  // The view shows the graphic 1:1 from this point of it.
  void ExpectOneToOneFrom(int Left, int Top) const {
    const KPoint corner{std::min(Form.ClientWidth(), Image->Width()) - 1,
                        std::min(Form.ClientHeight(), Image->Height()) - 1};
    for (const KPoint at : {KPoint{0, 0}, KPoint{7, 3}, corner}) {
      const KPoint shown = ShownAt(at.X, at.Y);
      EXPECT_EQ(shown.X, Left + at.X) << "at " << at.X << ", " << at.Y;
      EXPECT_EQ(shown.Y, Top + at.Y) << "at " << at.X << ", " << at.Y;
    }
  }

  // Declared before the form: it goes after the image.
  std::unique_ptr<KBlockGraphic> Graphic;
  KMenuForm Form;
  TImage* Image = nullptr;
};

// The first two blocks and the last one of each side, and the face colour
// beyond.
TEST_F(ZoomTest, ShowsTheGraphicOneToOneAndAsSharpBlocksAboveIt) {
  Open(23, 17, 160, 120);
  const unsigned face = VclTesting::PixelShown(&Form, Form.ClientWidth() - 1, Form.ClientHeight() - 1);
  const auto places = [](int Extent) {
    std::vector<int> at;
    for (int i = 0; i <= 2 * Extent / 10; ++i) {
      at.push_back(i);
    }
    for (int i = Extent - Extent / 10 - 1; i < Extent + 2; ++i) {
      at.push_back(i);
    }
    return at;
  };
  for (const int zoom : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << "zoom " << zoom);
    Image->SetZoom(zoom);
    ASSERT_EQ(Image->Width(), 23 * zoom);
    ASSERT_EQ(Image->Height(), 17 * zoom);
    for (const int y : places(17 * zoom)) {
      for (const int x : places(23 * zoom)) {
        const bool inside = x < 23 * zoom && y < 17 * zoom;
        const unsigned expected = inside ? KBlockGraphic::Colour(x / zoom, y / zoom) : face;
        EXPECT_EQ(VclTesting::PixelShown(&Form, x, y), expected) << x << ", " << y;
      }
    }
  }
}

TEST_F(ZoomTest, AutoSizeTakesTheShownSize) {
  Open(41, 31, 200, 150);
  struct {
    double Zoom;
    int Width;
    int Height;
  } const cases[] = {{1, 41, 31}, {0.5, 21, 16}, {2, 82, 62}, {0.01, 1, 1}, {1.0 / 3, 14, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Zoom);
    Image->SetZoom(c.Zoom);
    EXPECT_EQ(Image->ShownWidth(), c.Width);
    EXPECT_EQ(Image->ShownHeight(), c.Height);
    EXPECT_EQ(Image->Width(), c.Width);
    EXPECT_EQ(Image->Height(), c.Height);
  }
}

// Keys step along the ladder around the view's centre; the menu keeps its
// shortcuts.
TEST_F(ZoomTest, PlusAndMinusStepAroundTheViewsCentre) {
  Open(900, 700, 240, 180);
  VclTesting::DragPicture(&Form, 200, 150, 20, 30);  // into the middle
  const struct {
    const char* Key;
    double Zoom;
  } steps[] = {{"Ctrl++", 2}, {"Ctrl++", 3},       {"Ctrl+-", 2},
               {"Ctrl+-", 1}, {"Ctrl+-", 2.0 / 3}, {"Ctrl+-", 0.5}};
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.Key << " to " << step.Zoom);
    const KPoint before = ShownAtCentre();
    const double zoom = Image->Zoom();
    VclTesting::PressKey(&Form, step.Key);
    EXPECT_DOUBLE_EQ(Image->Zoom(), step.Zoom);
    EXPECT_EQ(Image->Width(), VclShared::ShownExtent(900, step.Zoom));
    ExpectSamePoint(before, zoom, ShownAtCentre());
  }
  VclTesting::PressKey(&Form, "Ctrl+O");
  VclTesting::PressKey(&Form, "F3");
  EXPECT_EQ(Form.Opened, 1);
  EXPECT_EQ(Form.Helped, 1);
  EXPECT_DOUBLE_EQ(Image->Zoom(), 0.5);
}

TEST_F(ZoomTest, CtrlWheelZoomsAroundThePointer) {
  Open(900, 700, 240, 180);
  VclTesting::DragPicture(&Form, 200, 150, 20, 30);
  const struct {
    KPoint At;
    int NotchesDown;
    double Zoom;
  } turns[] = {
      {{30, 40}, -1, 2}, {{200, 20}, -2, 4}, {{10, 150}, 1, 3}, {{120, 90}, 2, 1}, {{60, 120}, 1, 2.0 / 3}};
  for (const auto& turn : turns) {
    SCOPED_TRACE(testing::Message() << turn.NotchesDown << " at " << turn.At.X << ", " << turn.At.Y);
    const KPoint before = ShownAt(turn.At.X, turn.At.Y);
    const double zoom = Image->Zoom();
    VclTesting::ZoomWheel(&Form, turn.At.X, turn.At.Y, turn.NotchesDown);
    EXPECT_DOUBLE_EQ(Image->Zoom(), turn.Zoom);
    ExpectSamePoint(before, zoom, ShownAt(turn.At.X, turn.At.Y));
  }
}

TEST_F(ZoomTest, CtrlZeroFitsTheWholeGraphicAndCtrlOneGivesOneToOne) {
  Open(900, 700, 240, 180);
  VclTesting::DragPicture(&Form, 200, 150, 20, 30);
  VclTesting::PressKey(&Form, "Ctrl+0");
  const double fit = Image->Zoom();
  EXPECT_LT(fit, 1);
  EXPECT_LE(Image->Width(), Form.ClientWidth());
  EXPECT_LE(Image->Height(), Form.ClientHeight());
  EXPECT_TRUE(Image->Width() == Form.ClientWidth() || Image->Height() == Form.ClientHeight())
      << Image->Width() << " x " << Image->Height() << " in " << Form.ClientWidth() << " x "
      << Form.ClientHeight();
  // The whole graphic, from its first pixel to its last.
  EXPECT_EQ(ShownAt(0, 0).X, 0);
  EXPECT_EQ(ShownAt(0, 0).Y, 0);
  const KPoint last = ShownAt(Image->Width() - 1, Image->Height() - 1);
  const int block = static_cast<int>(std::ceil(1 / fit));
  EXPECT_GE(last.X, 899 - block);
  EXPECT_GE(last.Y, 699 - block);
  // Fitted already: the same again.
  VclTesting::PressKey(&Form, "Ctrl+0");
  EXPECT_DOUBLE_EQ(Image->Zoom(), fit);

  const KPoint centre = ShownAtCentre();
  VclTesting::PressKey(&Form, "Ctrl+1");
  EXPECT_DOUBLE_EQ(Image->Zoom(), 1);
  EXPECT_EQ(Image->Width(), 900);
  ExpectSamePoint(centre, fit, ShownAtCentre());
  const KPoint origin = ShownAt(0, 0);
  ExpectOneToOneFrom(origin.X, origin.Y);
}

TEST_F(ZoomTest, CtrlZeroNeverZoomsASmallGraphicAboveOneToOne) {
  Open(40, 30, 200, 150);
  Image->SetZoom(3);
  VclTesting::PressKey(&Form, "Ctrl+0");
  EXPECT_DOUBLE_EQ(Image->Zoom(), 1);
  EXPECT_EQ(Image->Width(), 40);
  ExpectOneToOneFrom(0, 0);
}

TEST_F(ZoomTest, ZoomingOutStopsAtTheFit) {
  Open(900, 700, 240, 180);
  VclTesting::PressKey(&Form, "Ctrl+0");
  const double fit = Image->Zoom();
  VclTesting::PressKey(&Form, "Ctrl+1");
  for (int press = 0; press < 12; ++press) {
    VclTesting::PressKey(&Form, "Ctrl+-");
  }
  EXPECT_DOUBLE_EQ(Image->Zoom(), fit);
  VclTesting::PressKey(&Form, "Ctrl+1");
  VclTesting::ZoomWheel(&Form, 50, 50, 20);
  EXPECT_DOUBLE_EQ(Image->Zoom(), fit);
}

TEST_F(ZoomTest, DragPansByTheDraggedDistanceAndStopsAtTheEnds) {
  Open(900, 700, 240, 180);
  ExpectOneToOneFrom(0, 0);
  VclTesting::DragPicture(&Form, 100, 100, 60, 70);
  ExpectOneToOneFrom(40, 30);
  VclTesting::DragPicture(&Form, 60, 70, 80, 75);
  ExpectOneToOneFrom(20, 25);
  // Far beyond the top-left end, then beyond the bottom-right one.
  VclTesting::DragPicture(&Form, 10, 10, 200, 150);
  ExpectOneToOneFrom(0, 0);
  for (int drag = 0; drag < 6; ++drag) {
    VclTesting::DragPicture(&Form, 200, 150, 10, 10);
  }
  const int right = 900 - Form.ClientWidth();
  const int bottom = 700 - Form.ClientHeight();
  ExpectOneToOneFrom(right, bottom);
  // Zoomed in, by the same distance on the screen.
  VclTesting::PressKey(&Form, "Ctrl++");
  const KPoint before = ShownAt(0, 0);
  VclTesting::DragPicture(&Form, 100, 100, 120, 140);
  const KPoint after = ShownAt(0, 0);
  EXPECT_EQ(after.X, before.X - 10);
  EXPECT_EQ(after.Y, before.Y - 20);
}

// A scroll moves what is shown and paints only the strip that comes into
// view; a zoom step paints the view once.
TEST_F(ZoomTest, PanPaintsOnlyTheExposedStripAndAZoomStepTheViewOnce) {
  Open(900, 700, 240, 180);
  VclTesting::DragPicture(&Form, 200, 150, 100, 100);
  Application->ProcessMessages();
  const long long view = static_cast<long long>(Form.ClientWidth()) * Form.ClientHeight();
  VclTesting::PaintedPixels(Image);

  VclTesting::DragPicture(&Form, 100, 100, 96, 100);
  Application->ProcessMessages();
  const long long panned = VclTesting::PaintedPixels(Image);
  EXPECT_GT(panned, 0);
  EXPECT_LT(panned, view / 4) << "a view of " << view << " pixels";

  VclTesting::PressKey(&Form, "Ctrl++");
  Application->ProcessMessages();
  EXPECT_EQ(VclTesting::PaintedPixels(Image), view);
}

// The largest client area holds a picture of its size whole, with no scroll
// bar, and the window stays within the work area; a pixel more scrolls.
TEST_F(ZoomTest, LargestClientAreaHoldsItsSizeWithinTheWorkArea) {
  Open(40, 30, 200, 150);
  const int width = Form.LargestClientWidth();
  const int height = Form.LargestClientHeight();
  const VclTesting::KArea area = VclTesting::WorkArea(&Form);
  ASSERT_GT(width, 100);
  ASSERT_GT(height, 100);
  EXPECT_LE(width, area.Width);
  EXPECT_LT(height, area.Height);
  for (const KPoint more : {KPoint{0, 0}, KPoint{1, 0}, KPoint{0, 1}}) {
    SCOPED_TRACE(testing::Message() << "+" << more.X << ", +" << more.Y);
    Image->SetGraphic(nullptr);
    Graphic = std::make_unique<KBlockGraphic>(width + more.X, height + more.Y);
    Image->SetGraphic(Graphic.get());
    Form.SetClientWidth(width + more.X);
    Form.SetClientHeight(height + more.Y);
    const VclTesting::KArea outer = VclTesting::OuterBounds(&Form);
    EXPECT_GE(outer.Left, area.Left);
    EXPECT_GE(outer.Top, area.Top);
    EXPECT_LE(outer.Left + outer.Width, area.Left + area.Width);
    EXPECT_LE(outer.Top + outer.Height, area.Top + area.Height);
    if (more.X == 0 && more.Y == 0) {
      EXPECT_EQ(Form.ClientWidth(), width);
      EXPECT_EQ(Form.ClientHeight(), height);
      ExpectOneToOneFrom(0, 0);
    } else {
      EXPECT_TRUE(Form.ClientWidth() < Image->Width() || Form.ClientHeight() < Image->Height());
    }
  }
}

// The busy cursor shows over a picture that a drag would pan.
TEST_F(ZoomTest, BusyCursorShowsOverThePannablePicture) {
  Open(900, 700, 240, 180);
  VclTesting::DragPicture(&Form, 100, 100, 90, 90);
  EXPECT_EQ(VclTesting::CursorShown(&Form), crDefault);
  Screen->SetCursor(crHourGlass);
  EXPECT_EQ(VclTesting::CursorShown(&Form), crHourGlass);
  EXPECT_EQ(VclTesting::CursorShown(Image), crHourGlass);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(VclTesting::CursorShown(&Form), crDefault);
}

// Without a graphic the keys and drags change nothing, and the wheel
// scrolls as before; an image that has gone takes no more keys.
TEST_F(ZoomTest, FormWithoutAGraphicKeepsItsViewAndItsWheel) {
  Open(900, 700, 240, 180);
  Image->SetGraphic(nullptr);
  TBitmap* bitmap = Image->Picture()->Bitmap();
  bitmap->SetWidth(900);
  bitmap->SetHeight(700);
  for (int y = 0; y < 700; ++y) {
    for (int x = 0; x < 900; ++x) {
      SetPixel(bitmap, x, y, KBlockGraphic::Colour(x, y));
    }
  }
  bitmap->SetHandleType(bmDDB);
  ASSERT_EQ(Image->Width(), 900);
  ExpectOneToOneFrom(0, 0);

  for (const char* key : {"Ctrl++", "Ctrl+-", "Ctrl+0", "Ctrl+1"}) {
    VclTesting::PressKey(&Form, key);
  }
  VclTesting::DragPicture(&Form, 100, 100, 50, 50);
  EXPECT_EQ(Image->Width(), 900);
  EXPECT_EQ(Image->Height(), 700);
  ExpectOneToOneFrom(0, 0);

  VclTesting::TurnWheel(&Form, 1);
  EXPECT_GT(ShownAt(0, 0).Y, 0);
  EXPECT_EQ(ShownAt(0, 0).X, 0);
}

TEST_F(ZoomTest, GoneImageTakesNoMoreKeys) {
  Open(900, 700, 240, 180);
  delete Image;
  Image = nullptr;
  for (const char* key : {"Ctrl++", "Ctrl+-", "Ctrl+0", "Ctrl+1"}) {
    VclTesting::PressKey(&Form, key);
  }
  VclTesting::ZoomWheel(&Form, 50, 50, -1);
  VclTesting::DragPicture(&Form, 100, 100, 50, 50);
  VclTesting::PressKey(&Form, "Ctrl+O");
  EXPECT_EQ(Form.Opened, 1);
}

}  // namespace
