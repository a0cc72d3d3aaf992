// The bitmap's memory layout, the picture control's sizing and what it shows,
// the stacking of controls over it, and what reaches the screen of a moving
// progress bar.
#include <cstdint>
#include <stdexcept>

#ifndef _WIN32
#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#endif

#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

TEST(BitmapLayout, ScanLinesAreTopDownRowsPaddedToFourBytes) {
  struct {
    int Width;
    int Stride;
  } const cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {7, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Width);
    TBitmap bitmap;
    bitmap.SetWidth(c.Width);
    bitmap.SetHeight(3);
    EXPECT_EQ(bitmap.ScanLineBytes(), c.Stride);
    unsigned char* top = bitmap.ScanLine(0);
    for (int y = 0; y < 3; ++y) {
      EXPECT_EQ(bitmap.ScanLine(y), top + y * c.Stride);
      for (int i = 0; i < c.Stride; ++i) {
        EXPECT_EQ(bitmap.ScanLine(y)[i], 0) << "row " << y << " byte " << i;
      }
    }
  }
}

TEST(BitmapLayout, KeepsItsMemoryThroughAnEmptySizeButNothingOfTheOldImage) {
  TBitmap bitmap;
  bitmap.SetWidth(5);
  bitmap.SetHeight(3);
  unsigned char* before = bitmap.ScanLine(0);
  for (int y = 0; y < 3; ++y) {
    for (int i = 0; i < bitmap.ScanLineBytes(); ++i) {
      bitmap.ScanLine(y)[i] = 0xAB;
    }
  }
  bitmap.SetWidth(0);
  bitmap.SetHeight(0);
  bitmap.SetWidth(5);
  bitmap.SetHeight(3);
  EXPECT_EQ(bitmap.ScanLine(0), before);
  for (int y = 0; y < 3; ++y) {
    for (int i = 0; i < bitmap.ScanLineBytes(); ++i) {
      EXPECT_EQ(bitmap.ScanLine(y)[i], 0) << "row " << y << " byte " << i;
    }
  }
}

// Widths whose last pixel ends inside the row's padding and exactly at the
// row's end, where the next row's first byte follows.
TEST(BitmapScreen, HoldsEveryPixelAsTheScanLinesSayAndFollowsLaterWrites) {
  for (const int width : {1, 2, 3, 4, 5, 8}) {
    SCOPED_TRACE(width);
    TBitmap bitmap;
    bitmap.SetWidth(width);
    bitmap.SetHeight(3);
    const auto colour = [width](int x, int y) {
      return 0x0A141Eu * static_cast<unsigned>(1 + x + width * y);
    };
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width; ++x) {
        SetPixel(&bitmap, x, y, colour(x, y));
      }
    }
    bitmap.SetHandleType(bmDDB);
    const uint32_t* screen = bitmap.ScreenPixels();
    ASSERT_NE(screen, nullptr);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width; ++x) {
        EXPECT_EQ(screen[y * width + x], 0xFF000000u | (colour(x, y) & 0xFFFFFFu)) << x << ", " << y;
      }
    }
    // Written through a scan line after it was made: the next ask shows it,
    // and every other pixel is as it was, both ways round.
    SetPixel(&bitmap, width - 1, 2, 0x123456);
    const auto expected = [&](int x, int y) {
      return x == width - 1 && y == 2 ? 0x123456u : colour(x, y) & 0xFFFFFFu;
    };
    for (int y = 0; y < 3; ++y) {
      const unsigned char* line = bitmap.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        EXPECT_EQ(static_cast<unsigned>(line[3 * x] | line[3 * x + 1] << 8 | line[3 * x + 2] << 16),
                  expected(x, y))
            << "scan line " << x << ", " << y;
      }
    }
    screen = bitmap.ScreenPixels();
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width; ++x) {
        EXPECT_EQ(screen[y * width + x], 0xFF000000u | expected(x, y)) << "screen " << x << ", " << y;
      }
    }
  }
  TBitmap empty;
  empty.SetWidth(0);
  empty.SetHeight(4);
  empty.SetHandleType(bmDDB);
  EXPECT_EQ(empty.ScreenPixels(), nullptr);
}

// Rows written whole in the screen's form, mixed with a scan line written
// before, in a bitmap that held another picture of the same block: the
// rows never written are black in either form, nothing of the old picture
// survives, and the scan lines read back what the screen lines were given.
TEST(BitmapScreen, ScreenLinesAreWhatTheScanLinesReadAndUnwrittenRowsAreBlack) {
  constexpr int width = 5;
  constexpr int height = 4;
  TBitmap bitmap;
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);
  for (int y = 0; y < height; ++y) {
    for (int i = 0; i < bitmap.ScanLineBytes(); ++i) {
      bitmap.ScanLine(y)[i] = 0xAB;
    }
  }
  bitmap.SetWidth(0);
  bitmap.SetHeight(0);
  bitmap.SetWidth(width);
  bitmap.SetHeight(height);

  SetPixel(&bitmap, 1, 0, 0x102030);
  const auto written = [](int x, int y) { return 0x010203u * static_cast<unsigned>(10 + x + 7 * y); };
  for (const int y : {2, 1}) {
    uint32_t* line = bitmap.ScreenLine(y);
    for (int x = 0; x < width; ++x) {
      line[x] = 0xFF000000u | written(x, y);
    }
  }
  const auto expected = [&](int x, int y) {
    if (y == 1 || y == 2) {
      return written(x, y);
    }
    return y == 0 && x == 1 ? 0x102030u : 0u;
  };

  const uint32_t* screen = bitmap.ScreenPixels();
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      EXPECT_EQ(screen[y * width + x], 0xFF000000u | expected(x, y)) << "screen " << x << ", " << y;
    }
  }
  for (int y = height - 1; y >= 0; --y) {
    const unsigned char* line = bitmap.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      EXPECT_EQ(static_cast<unsigned>(line[3 * x] | line[3 * x + 1] << 8 | line[3 * x + 2] << 16),
                expected(x, y))
          << "scan line " << x << ", " << y;
    }
    for (int i = 3 * width; i < bitmap.ScanLineBytes(); ++i) {
      EXPECT_EQ(line[i], 0) << "padding of row " << y;
    }
  }
  EXPECT_THROW(bitmap.ScreenLine(height), std::out_of_range);
  EXPECT_THROW(bitmap.ScreenLine(-1), std::out_of_range);
}

TEST(BitmapLayout, ScanLineOutsideTheBitmapIsRefused) {
  TBitmap bitmap;
  bitmap.SetWidth(2);
  bitmap.SetHeight(2);
  EXPECT_THROW(bitmap.ScanLine(2), std::out_of_range);
  EXPECT_THROW(bitmap.ScanLine(-1), std::out_of_range);
  // A bitmap 0 wide still has its rows, of no bytes.
  bitmap.SetWidth(0);
  EXPECT_EQ(bitmap.ScanLineBytes(), 0);
  EXPECT_NE(bitmap.ScanLine(1), nullptr);
}

TEST(BitmapChange, SizeChangesAndTurningToDdbAreAnnounced) {
  TBitmap bitmap;
  int changes = 0;
  bitmap.OnChange = [&] { ++changes; };
  bitmap.SetWidth(2);
  bitmap.SetHeight(2);
  EXPECT_EQ(changes, 2);
  bitmap.SetHeight(2);
  bitmap.SetPixelFormat(pf24bit);
  bitmap.SetHandleType(bmDIB);
  EXPECT_EQ(changes, 2);
  bitmap.SetHandleType(bmDDB);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(bitmap.HandleType(), bmDDB);
  EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
}

TEST(ImageAutoSize, TakesTheBitmapSizeOnlyWhenBothSidesAreAboveZero) {
  struct {
    int Width;
    int Height;
    int ExpectedWidth;
    int ExpectedHeight;
  } const cases[] = {{3, 2, 3, 2}, {0, 0, 105, 105}, {0, 7, 105, 105}, {5, 0, 105, 105}, {1, 1, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
    TForm form(nullptr);
    auto* image = new TImage(&form);
    image->SetParent(&form);
    image->SetBounds(0, 0, 105, 105);
    image->SetAutoSize(true);
    TBitmap* bitmap = image->Picture()->Bitmap();
    // As the picture is put onto the bitmap: through 0 x 0 to its size.
    bitmap->SetWidth(0);
    bitmap->SetHeight(0);
    bitmap->SetWidth(c.Width);
    bitmap->SetHeight(c.Height);
    bitmap->SetHandleType(bmDDB);
    EXPECT_EQ(image->Width(), c.ExpectedWidth);
    EXPECT_EQ(image->Height(), c.ExpectedHeight);
  }
}

namespace {

// A form with a picture control at 2, 3 of 5 x 4 pixels and nothing at the
// form's far corner, which shows the face colour.
class ImagePaintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Form.SetClientWidth(200);
    Form.SetClientHeight(150);
    Image = new TImage(&Form);
    Image->SetParent(&Form);
    Image->SetBounds(2, 3, 5, 4);
    Face = VclTesting::PixelShown(&Form, 199, 149);
  }

  // A 3 x 3 bitmap whose every pixel has its own colour.
  void DrawThreeByThree() {
    TBitmap* bitmap = Image->Picture()->Bitmap();
    bitmap->SetWidth(3);
    bitmap->SetHeight(3);
    bitmap->SetPixelFormat(pf24bit);
    bitmap->SetHandleType(bmDIB);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 3; ++x) {
        SetPixel(bitmap, x, y, Colour(x, y));
      }
    }
    bitmap->SetHandleType(bmDDB);
  }

  static unsigned Colour(int x, int y) {
    return 0x102030u + static_cast<unsigned>(x) * 0x400000u + static_cast<unsigned>(y) * 0x0040u;
  }

  TForm Form{nullptr};
  TImage* Image = nullptr;
  unsigned Face = 0;
};

}  // namespace

TEST_F(ImagePaintTest, ShowsTheBitmapOneToOneAndTheFaceColourBeyondIt) {
  DrawThreeByThree();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const unsigned expected = x < 3 && y < 3 ? Colour(x, y) : Face;
      EXPECT_EQ(VclTesting::PixelShown(Image, x, y), expected) << x << ", " << y;
    }
  }
  // Placed where the form put it.
  EXPECT_EQ(VclTesting::PixelShown(&Form, 2, 3), Colour(0, 0));
}

TEST_F(ImagePaintTest, TallAndWideBitmapShowsEveryRowInPlace) {
  TBitmap* bitmap = Image->Picture()->Bitmap();
  bitmap->SetWidth(201);
  bitmap->SetHeight(131);
  for (int y = 0; y < 131; ++y) {
    for (int x = 0; x < 201; ++x) {
      SetPixel(bitmap, x, y, static_cast<unsigned>(y) << 16 | static_cast<unsigned>(x));
    }
  }
  bitmap->SetHandleType(bmDDB);
  Image->SetBounds(0, 0, 201, 131);
  for (const int y : {0, 1, 63, 64, 65, 127, 128, 130}) {
    for (const int x : {0, 1, 100, 200}) {
      EXPECT_EQ(VclTesting::PixelShown(Image, x, y),
                static_cast<unsigned>(y) << 16 | static_cast<unsigned>(x))
          << x << ", " << y;
    }
  }
}

TEST_F(ImagePaintTest, StretchSpreadsTheBitmapOverTheControl) {
  TBitmap* bitmap = Image->Picture()->Bitmap();
  bitmap->SetWidth(2);
  bitmap->SetHeight(1);
  SetPixel(bitmap, 0, 0, 0xFF0000);
  SetPixel(bitmap, 1, 0, 0x0000FF);
  bitmap->SetHandleType(bmDDB);
  Image->SetBounds(2, 3, 4, 2);
  Image->SetStretch(true);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(VclTesting::PixelShown(Image, x, y), x < 2 ? 0xFF0000u : 0x0000FFu) << x << ", " << y;
    }
  }
}

TEST_F(ImagePaintTest, EmptyBitmapShowsOnlyTheFaceColour) {
  DrawThreeByThree();
  TBitmap* bitmap = Image->Picture()->Bitmap();
  bitmap->SetWidth(0);
  bitmap->SetHandleType(bmDDB);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(VclTesting::PixelShown(Image, x, y), Face) << x << ", " << y;
    }
  }
}

TEST(Stacking, ButtonsAndProgressBarsStayAboveThePicture) {
  TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  auto* bar = new TProgressBar(&form);
  bar->SetParent(&form);
  bar->SetBounds(0, 0, 153, 15);
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetBounds(5, 19, 75, 25);
  // Created last, so on top unless the layer puts it below.
  auto* image = new TImage(&form);
  image->SetParent(&form);
  image->SetAutoSize(true);
  TBitmap* bitmap = image->Picture()->Bitmap();
  bitmap->SetWidth(100);
  bitmap->SetHeight(60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 100; ++x) {
      SetPixel(bitmap, x, y, 0xFF00FF);
    }
  }
  bitmap->SetHandleType(bmDDB);
  EXPECT_EQ(VclTesting::PixelShown(&form, 90, 50), 0xFF00FFu);
  EXPECT_NE(VclTesting::PixelShown(&form, 40, 30), 0xFF00FFu);
  EXPECT_NE(VclTesting::PixelShown(&form, 40, 7), 0xFF00FFu);
  // Shown again later, still above.
  button->SetVisible(false);
  button->SetVisible(true);
  EXPECT_NE(VclTesting::PixelShown(&form, 40, 30), 0xFF00FFu);
}

TEST(ProgressBar, PositionStaysWithinItsRange) {
  TProgressBar bar(nullptr);
  bar.SetMin(0);
  bar.SetMax(3);
  bar.SetPosition(2);
  EXPECT_EQ(bar.Position(), 2);
  bar.SetPosition(7);
  EXPECT_EQ(bar.Position(), 3);
  bar.SetMax(300);
  bar.SetPosition(299);
  EXPECT_EQ(bar.Position(), 299);
}

// What reaches the screen is read from Qt's window system; the Win32 bar is
// told only of whole pixels (see its back end).
#ifndef _WIN32
namespace {

// The row through the middle of the bar as the window system was last given
// it (not a fresh paint): what the user sees.
class KBarOnScreen {
 public:
  KBarOnScreen(TForm& Form, TProgressBar& Bar) : BarControl(Bar) {
    const QSize size(Bar.Width(), Bar.Height());
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->windowTitle() != QString::fromUtf8(Form.Caption().c_str())) {
        continue;
      }
      for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->size() == size) {
          Window = window;
          At = child->mapTo(window, QPoint(0, 0));
        }
      }
    }
  }

  bool Found() const { return Window != nullptr; }

  // Whether the pixel at this fraction of the width differs from the bar's
  // far end, which the tests never fill. False while the window is not on the
  // screen yet.
  bool FilledAt(double Fraction) const {
    const QImage row = Row();
    const int column = Column(Fraction);
    const int farEnd = Column(0.95);
    return row.valid(column, 0) && row.valid(farEnd, 0) && row.pixel(column, 0) != row.pixel(farEnd, 0);
  }

 private:
  int Column(double Fraction) const { return static_cast<int>(Fraction * BarControl.Width()); }
  QImage Row() const {
    return Window->screen()
        ->grabWindow(Window->winId(), At.x(), At.y() + BarControl.Height() / 2, BarControl.Width(), 1)
        .toImage();
  }

  TProgressBar& BarControl;
  QWidget* Window = nullptr;
  QPoint At;
};

}  // namespace

// A run moves the bar once a row and pumps the messages in between, far
// faster than a screen shows; whatever the bar skips, the position it rests
// at reaches the screen.
TEST(ProgressBar, ShowsThePositionItRestsAtOnceTheMessagesRun) {
  TForm form(nullptr);
  form.SetCaption("progress shown");
  form.SetClientWidth(320);
  form.SetClientHeight(40);
  auto* bar = new TProgressBar(&form);
  bar->SetParent(&form);
  bar->SetBounds(10, 10, 301, 15);
  bar->SetMax(1000);
  form.Show();
  const KBarOnScreen screen(form, *bar);
  ASSERT_TRUE(screen.Found());

  for (int row = 1; row <= 750; ++row) {
    bar->SetPosition(row);
    Application->ProcessMessages();
  }
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return screen.FilledAt(0.6) && screen.FilledAt(0.7) && !screen.FilledAt(0.8); }));

  bar->SetPosition(100);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return screen.FilledAt(0.07) && !screen.FilledAt(0.15) && !screen.FilledAt(0.6); }));
}

#endif

TEST(Label, SizesItselfToItsText) {
  TForm form(nullptr);
  form.SetFont("ＭＳ Ｐゴシック", 12);
  auto* label = new TLabel(&form);
  label->SetParent(&form);
  label->SetBounds(88, 16, 1, 1);
  label->SetCaption("Quorrelフィルタ");
  const int width = label->Width();
  EXPECT_GT(width, 40);
  EXPECT_GE(label->Height(), 12);
  label->SetCaption("Quorrelフィルタ Quorrelフィルタ");
  EXPECT_GT(label->Width(), width);
  EXPECT_EQ(label->Left(), 88);
}
