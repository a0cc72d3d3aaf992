// What the Win32 back end does for a zoomed graphic: a picture window of
// 32767 pixels a side, scrolled, painted and dragged; a pan paints only what
// comes into view and a zoom step the view once; the image that leaves its
// form is no longer zoomed there.
#include <windows.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "tests/vcl/BlockGraphic.h"
#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

namespace {

class ZoomWin32Test : public ::testing::Test {
 protected:
  void Open(int Width, int Height, double Zoom) {
    Graphic = std::make_unique<KBlockGraphic>(Width, Height);
    Form.SetClientWidth(400);
    Form.SetClientHeight(300);
    Image = new TImage(&Form);
    Image->SetParent(&Form);
    Image->SetAutoSize(true);
    Image->SetGraphic(Graphic.get());
    Image->SetZoom(Zoom);
    Form.Show();
    Application->ProcessMessages();
  }

  // The graphic's point a shown pixel shows: the one its top-left lies in.
  KGraphicPoint PointAt(int ShownX, int ShownY) const {
    return {static_cast<int>(static_cast<long long>(ShownX) * Graphic->Width() / Image->Width()),
            static_cast<int>(static_cast<long long>(ShownY) * Graphic->Height() / Image->Height())};
  }

  void ExpectShows(int X, int Y, KGraphicPoint Expected) {
    const KGraphicPoint shown = KBlockGraphic::PointOf(VclTesting::PixelShown(&Form, X, Y));
    EXPECT_EQ(shown.X, Expected.X) << "at " << X << ", " << Y;
    EXPECT_EQ(shown.Y, Expected.Y) << "at " << X << ", " << Y;
  }

  // The form's scrolled view: the child below the menu bar.
  HWND View() { return GetWindow(Form.Handle(), GW_CHILD); }

  long long ViewPixels() const { return static_cast<long long>(Form.ClientWidth()) * Form.ClientHeight(); }

  std::unique_ptr<KBlockGraphic> Graphic;
  KMenuForm Form;
  TImage* Image = nullptr;
};

}  // namespace

// The most a graphic is zoomed keeps its picture window within 32767 pixels:
// the scroll bars reach its far corner, it paints there, and a drag there
// pans by the pointer's travel.
TEST_F(ZoomWin32Test, PictureOf32767PixelsScrollsPaintsAndPansToItsFarCorner) {
  Open(2000, 1600, 64);
  ASSERT_EQ(Image->Width(), 32767);
  ASSERT_EQ(Image->Height(), 26214);
  const int width = Form.ClientWidth();
  const int height = Form.ClientHeight();

  VclTesting::PressKey(&Form, "Ctrl+End");

  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(View(), SB_HORZ, &info));
  EXPECT_EQ(info.nMax, 32766);
  EXPECT_EQ(info.nPage, static_cast<UINT>(width));
  EXPECT_EQ(info.nPos, 32767 - width);
  ASSERT_TRUE(GetScrollInfo(View(), SB_VERT, &info));
  EXPECT_EQ(info.nPos, 26214 - height);
  ExpectShows(width - 1, height - 1, {1999, 1599});
  ExpectShows(0, 0, PointAt(32767 - width, 26214 - height));

  // Rightwards and down by 90 x 70, the pointer leaving the view.
  VclTesting::DragPicture(&Form, width - 30, height - 20, width + 60, height + 50);
  ExpectShows(0, 0, PointAt(32767 - width - 90, 26214 - height - 70));
  ExpectShows(width - 1, height - 1, PointAt(32767 - 91, 26214 - 71));
}

// A pan moves what is shown: only the strips that come into view are painted
// and drawn.
TEST_F(ZoomWin32Test, PanPaintsAndDrawsOnlyWhatComesIntoView) {
  Open(4000, 3000, 1);
  VclTesting::PaintedPixels(Image);
  Graphic->TakeDrawnPixels();

  VclTesting::DragPicture(&Form, 200, 150, 160, 120);

  const long long strips = 40LL * Form.ClientHeight() + 30LL * Form.ClientWidth();
  const long long painted = VclTesting::PaintedPixels(Image);
  EXPECT_GT(painted, 0);
  EXPECT_LE(painted, strips);
  EXPECT_LE(Graphic->TakeDrawnPixels(), strips);
  ExpectShows(0, 0, {40, 30});
  ExpectShows(Form.ClientWidth() - 1, Form.ClientHeight() - 1,
              {40 + Form.ClientWidth() - 1, 30 + Form.ClientHeight() - 1});
}

// A zoom step paints the view once, and draws it once, whatever the input.
struct KZoomStepCase {
  const char* Name;
  std::function<void(TForm*)> Step;
};

void PrintTo(const KZoomStepCase& c, std::ostream* out) { *out << c.Name; }

class ZoomStepTest : public ZoomWin32Test, public ::testing::WithParamInterface<KZoomStepCase> {};

TEST_P(ZoomStepTest, PaintsAndDrawsTheViewOnce) {
  // A picture far larger than what the image keeps: drawn as painted.
  Open(4000, 3000, 1);
  VclTesting::DragPicture(&Form, 200, 150, 100, 50);
  VclTesting::PaintedPixels(Image);
  Graphic->TakeDrawnPixels();

  GetParam().Step(&Form);

  EXPECT_NE(Image->Zoom(), 1.0);
  EXPECT_EQ(VclTesting::PaintedPixels(Image), ViewPixels());
  EXPECT_EQ(Graphic->TakeDrawnPixels(), ViewPixels());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ZoomStepTest,
    ::testing::Values(KZoomStepCase{"CtrlPlus", [](TForm* Form) { VclTesting::PressKey(Form, "Ctrl++"); }},
                      KZoomStepCase{"CtrlMinus", [](TForm* Form) { VclTesting::PressKey(Form, "Ctrl+-"); }},
                      KZoomStepCase{"WheelIn", [](TForm* Form) { VclTesting::ZoomWheel(Form, 50, 60, -1); }},
                      KZoomStepCase{"WheelOut", [](TForm* Form) { VclTesting::ZoomWheel(Form, 50, 60, 1); }}),
    [](const ::testing::TestParamInfo<KZoomStepCase>& instance) { return std::string(instance.param.Name); });

// The form an image leaves no longer zooms it; the form it comes into does;
// once it has gone, no form does.
TEST_F(ZoomWin32Test, ImageIsZoomedOnlyInTheFormItIsIn) {
  Open(800, 600, 1);
  KMenuForm other;
  other.SetClientWidth(400);
  other.SetClientHeight(300);
  other.Show();

  Image->SetParent(&other);
  VclTesting::PressKey(&Form, "Ctrl+0");
  EXPECT_DOUBLE_EQ(Image->Zoom(), 1.0);
  VclTesting::PressKey(&other, "Ctrl+0");
  EXPECT_DOUBLE_EQ(Image->Zoom(), 0.5);

  delete Image;
  Image = nullptr;
  // Nothing is zoomed: the wheel scrolls and the keys do nothing.
  VclTesting::ZoomWheel(&other, 10, 10, 1);
  VclTesting::PressKey(&other, "Ctrl+1");
  VclTesting::DragPicture(&other, 20, 20, 10, 10);
  EXPECT_EQ(other.ClientWidth(), 400);
}
