// An image showing a graphic in a form: 1:1 and zoomed as blocks, the zoom
// keys and Ctrl + the wheel around the view's centre or the pointer, never
// below the whole graphic in view, dragging to pan, and forms without a
// graphic, whose input goes on as before.
#include <cstdlib>
#include <memory>
#include <ostream>

#include "tests/vcl/BlockGraphic.h"
#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

namespace {

// The client area the form has before its picture comes: 400 x 300, no
// scroll bar.
constexpr int AreaWidth = 400;
constexpr int AreaHeight = 300;

class ZoomTest : public ::testing::Test {
 protected:
  // Shows a graphic of this size at the zoom in an image at the form's
  // top-left that takes the shown size.
  void Open(int Width, int Height, double Zoom = 1.0) {
    Graphic = std::make_unique<KBlockGraphic>(Width, Height);
    Form.SetClientWidth(AreaWidth);
    Form.SetClientHeight(AreaHeight);
    Image = new TImage(&Form);
    Image->SetParent(&Form);
    Image->SetAutoSize(true);
    Image->SetGraphic(Graphic.get());
    Image->SetZoom(Zoom);
    Form.Show();
    Application->ProcessMessages();
  }

  // The graphic's point the client area shows at (X, Y).
  KGraphicPoint ShownAt(int X, int Y) { return KBlockGraphic::PointOf(VclTesting::PixelShown(&Form, X, Y)); }

  // The graphic's point at (X, Y) is Expected, within a pixel of the graphic:
  // a shown side is rounded to whole pixels.
  void ExpectNear(int X, int Y, KGraphicPoint Expected) {
    const KGraphicPoint shown = ShownAt(X, Y);
    EXPECT_LE(std::abs(shown.X - Expected.X), 1) << "at " << X << ", " << Y << ": " << shown.X;
    EXPECT_LE(std::abs(shown.Y - Expected.Y), 1) << "at " << X << ", " << Y << ": " << shown.Y;
  }

  // Before the form, so that it outlives the image.
  std::unique_ptr<KBlockGraphic> Graphic;
  KMenuForm Form;
  TImage* Image = nullptr;
};

}  // namespace

TEST_F(ZoomTest, ShowsTheGraphicOneToOneAndAsBlocksAtZoomTwo) {
  Open(50, 40);
  const unsigned face = VclTesting::FormColour(&Form);
  EXPECT_EQ(Image->Width(), 50);
  EXPECT_EQ(Image->Height(), 40);
  for (const KGraphicPoint point : {KGraphicPoint{0, 0}, {49, 39}, {17, 23}, {49, 0}}) {
    EXPECT_EQ(VclTesting::PixelShown(Image, point.X, point.Y), KBlockGraphic::Colour(point.X, point.Y))
        << point.X << ", " << point.Y;
  }
  EXPECT_EQ(VclTesting::PixelShown(&Form, 60, 10), face);
  EXPECT_EQ(VclTesting::PixelShown(&Form, 10, 45), face);

  Image->SetZoom(2);
  Application->ProcessMessages();
  EXPECT_EQ(Image->Width(), 100);
  EXPECT_EQ(Image->Height(), 80);
  for (const KGraphicPoint point : {KGraphicPoint{0, 0}, {49, 39}, {17, 23}}) {
    for (int dy = 0; dy < 2; ++dy) {
      for (int dx = 0; dx < 2; ++dx) {
        EXPECT_EQ(VclTesting::PixelShown(&Form, 2 * point.X + dx, 2 * point.Y + dy),
                  KBlockGraphic::Colour(point.X, point.Y))
            << point.X << ", " << point.Y << " + " << dx << ", " << dy;
      }
    }
  }
  EXPECT_EQ(VclTesting::PixelShown(&Form, 101, 10), face);
  EXPECT_EQ(VclTesting::PixelShown(&Form, 10, 81), face);
}

TEST_F(ZoomTest, CtrlPlusAndMinusStepAroundTheViewsCentre) {
  Open(800, 600);
  const int x = Form.ClientWidth() / 2;
  const int y = Form.ClientHeight() / 2;
  const KGraphicPoint centre = ShownAt(x, y);

  VclTesting::PressKey(&Form, "Ctrl++");
  EXPECT_DOUBLE_EQ(Image->Zoom(), 2.0);
  EXPECT_EQ(Image->Width(), 1600);
  ExpectNear(x, y, centre);

  VclTesting::PressKey(&Form, "Ctrl+-");
  EXPECT_DOUBLE_EQ(Image->Zoom(), 1.0);
  ExpectNear(x, y, centre);

  VclTesting::PressKey(&Form, "Ctrl+-");
  EXPECT_LT(Image->Zoom(), 1.0);
  EXPECT_LT(Image->Width(), 800);
}

TEST_F(ZoomTest, CtrlZeroShowsTheWholeGraphicAndCtrlOneShowsItOneToOne) {
  Open(800, 600);
  VclTesting::PressKey(&Form, "Ctrl++");

  // From any zoom the same fit: the whole area, no scroll bar left.
  for (int press = 0; press < 2; ++press) {
    VclTesting::PressKey(&Form, "Ctrl+0");
    EXPECT_DOUBLE_EQ(Image->Zoom(), 0.5);
    EXPECT_EQ(Image->Width(), AreaWidth);
    EXPECT_EQ(Image->Height(), AreaHeight);
    EXPECT_EQ(Form.ClientWidth(), AreaWidth);
    EXPECT_EQ(Form.ClientHeight(), AreaHeight);
    ExpectNear(0, 0, {0, 0});
    ExpectNear(AreaWidth - 1, AreaHeight - 1, {798, 598});
  }

  // Around the centre of the view as it was: the scroll bars that come take
  // their room at the right and the bottom.
  VclTesting::PressKey(&Form, "Ctrl+1");
  EXPECT_DOUBLE_EQ(Image->Zoom(), 1.0);
  EXPECT_EQ(Image->Width(), 800);
  ExpectNear(AreaWidth / 2, AreaHeight / 2, {400, 300});
}

TEST_F(ZoomTest, CtrlZeroNeverShowsASmallGraphicAboveOneToOne) {
  Open(100, 80, 4.0);
  ASSERT_EQ(Image->Width(), 400);

  VclTesting::PressKey(&Form, "Ctrl+0");

  EXPECT_DOUBLE_EQ(Image->Zoom(), 1.0);
  EXPECT_EQ(Image->Width(), 100);
  EXPECT_EQ(Image->Height(), 80);
}

TEST_F(ZoomTest, NeverZoomsOutBeyondTheWholeGraphicInView) {
  Open(800, 600);
  VclTesting::PressKey(&Form, "Ctrl++");
  for (int press = 0; press < 12; ++press) {
    VclTesting::PressKey(&Form, "Ctrl+-");
  }
  EXPECT_DOUBLE_EQ(Image->Zoom(), 0.5);

  VclTesting::ZoomWheel(&Form, 100, 100, 5);

  EXPECT_DOUBLE_EQ(Image->Zoom(), 0.5);
  EXPECT_EQ(Image->Width(), AreaWidth);
  EXPECT_EQ(Image->Height(), AreaHeight);
}

// A notch away from the user zooms in, one towards the user out, and the
// graphic's point under the pointer stays under it.
TEST_F(ZoomTest, WheelWithCtrlZoomsAroundThePointer) {
  for (const KGraphicPoint pointer : {KGraphicPoint{100, 80}, {300, 200}, {0, 0}}) {
    SCOPED_TRACE(testing::Message() << "pointer at " << pointer.X << ", " << pointer.Y);
    delete Image;
    Open(800, 600);
    // Scrolled a little first, so that the view's place matters too.
    VclTesting::PressKey(&Form, "Down");
    const KGraphicPoint under = ShownAt(pointer.X, pointer.Y);

    VclTesting::ZoomWheel(&Form, pointer.X, pointer.Y, -1);
    EXPECT_DOUBLE_EQ(Image->Zoom(), 2.0);
    ExpectNear(pointer.X, pointer.Y, under);

    VclTesting::ZoomWheel(&Form, pointer.X, pointer.Y, 1);
    EXPECT_DOUBLE_EQ(Image->Zoom(), 1.0);
    ExpectNear(pointer.X, pointer.Y, under);
  }
}

TEST_F(ZoomTest, DraggingThePicturePansItWithinItsExtent) {
  Open(800, 600);
  ASSERT_EQ(ShownAt(0, 0).X, 0);

  VclTesting::DragPicture(&Form, 300, 200, 250, 170);
  EXPECT_EQ(ShownAt(0, 0).X, 50);
  EXPECT_EQ(ShownAt(0, 0).Y, 30);

  VclTesting::DragPicture(&Form, 100, 100, 120, 100);
  EXPECT_EQ(ShownAt(0, 0).X, 30);
  EXPECT_EQ(ShownAt(0, 0).Y, 30);

  // Far beyond the view: the picture's corner stops at the view's.
  VclTesting::DragPicture(&Form, 300, 200, -2000, -2000);
  EXPECT_EQ(ShownAt(Form.ClientWidth() - 1, Form.ClientHeight() - 1).X, 799);
  EXPECT_EQ(ShownAt(Form.ClientWidth() - 1, Form.ClientHeight() - 1).Y, 599);
}

// The menu's shortcuts stay what they are beside the zoom keys.
TEST_F(ZoomTest, MenuShortcutsStillRunBesideTheZoomKeys) {
  Open(800, 600);
  VclTesting::PressKey(&Form, "Ctrl+O");
  VclTesting::PressKey(&Form, "F3");
  EXPECT_EQ(Form.Opened, 1);
  EXPECT_EQ(Form.Helped, 1);
  EXPECT_DOUBLE_EQ(Image->Zoom(), 1.0);
}

// A form whose image shows a bitmap: the zoom keys, Ctrl + the wheel and a
// drag do what they did before (the wheel scrolls; nothing zooms or pans).
TEST(ZoomWithoutGraphic, InputGoesOnAsBefore) {
  KMenuForm form;
  form.SetClientWidth(AreaWidth);
  form.SetClientHeight(AreaHeight);
  auto* image = new TImage(&form);
  image->SetParent(&form);
  image->SetAutoSize(true);
  TBitmap* bitmap = image->Picture()->Bitmap();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetWidth(800);
  bitmap->SetHeight(1200);
  for (int y = 0; y < 1200; ++y) {
    SetPixel(bitmap, 0, y, static_cast<unsigned>(y));
  }
  bitmap->SetHandleType(bmDDB);
  form.Show();
  ASSERT_EQ(VclTesting::PixelShown(&form, 0, 0), 0u);

  for (const char* key : {"Ctrl++", "Ctrl+-", "Ctrl+0", "Ctrl+1"}) {
    VclTesting::PressKey(&form, key);
  }
  VclTesting::DragPicture(&form, 200, 200, 100, 100);
  EXPECT_EQ(image->Width(), 800);
  EXPECT_EQ(image->Height(), 1200);
  EXPECT_EQ(VclTesting::PixelShown(&form, 0, 0), 0u);

  VclTesting::ZoomWheel(&form, 100, 100, 1);
  EXPECT_EQ(image->Width(), 800);
  EXPECT_GT(VclTesting::PixelShown(&form, 0, 0), 0u) << "the wheel scrolls down";
}

// The largest client area is one the form can have: exactly, within the
// work area, with the menu bar on one line.
TEST(LargestClientArea, IsOneTheFormHasWithinTheWorkArea) {
  KMenuForm form;
  form.Show();
  const int width = form.LargestClientWidth();
  const int height = form.LargestClientHeight();
  const VclTesting::KArea area = VclTesting::WorkArea(&form);
  ASSERT_GT(width, 100);
  ASSERT_GT(height, 100);
  EXPECT_LT(width, area.Width + 1);
  EXPECT_LT(height, area.Height);

  form.SetClientWidth(width);
  form.SetClientHeight(height);

  EXPECT_EQ(form.ClientWidth(), width);
  EXPECT_EQ(form.ClientHeight(), height);
  EXPECT_TRUE(VclTesting::MenuBarOnOneLine(&form));
  const VclTesting::KArea outer = VclTesting::OuterBounds(&form);
  EXPECT_GE(outer.Left, area.Left);
  EXPECT_GE(outer.Top, area.Top);
  EXPECT_LE(outer.Left + outer.Width, area.Left + area.Width);
  EXPECT_LE(outer.Top + outer.Height, area.Top + area.Height);

  // A larger one is not to be had.
  form.SetClientWidth(width + 50);
  form.SetClientHeight(height + 50);
  EXPECT_LE(form.ClientWidth(), width);
  EXPECT_LE(form.ClientHeight(), height);
}
