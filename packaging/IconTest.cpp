// The icons the build writes, against Qt's own reading of the XPM that the
// window shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <vector>

namespace {

#include "app/ProgramIcon.xpm"

void ExpectSamePixels(const QImage& written, const QImage& xpm) {
  ASSERT_EQ(written.size(), xpm.size());
  for (int y = 0; y < xpm.height(); ++y)
    for (int x = 0; x < xpm.width(); ++x) ASSERT_EQ(written.pixel(x, y), xpm.pixel(x, y)) << x << "," << y;
}

TEST(ProgramIcon, InstalledPngShowsTheWindowsPicture) {
  QImage png(QStringLiteral(QUORREL_ICON_PNG));
  ASSERT_FALSE(png.isNull()) << QUORREL_ICON_PNG;
  const QImage xpm(ProgramIcon_xpm);
  ASSERT_FALSE(xpm.isNull());
  ASSERT_EQ(png.width(), 32);
  ASSERT_EQ(png.height(), 32);
  ExpectSamePixels(png, xpm);
  EXPECT_LE(png.colorCount(), 16);
}

// The Windows icon file holds the picture at 32 pixels and scaled to 16.
TEST(ProgramIcon, WindowsIconHoldsThePictureAtBothSizes) {
  QImageReader reader(QStringLiteral(QUORREL_ICON_ICO), "ico");
  ASSERT_TRUE(reader.canRead()) << QUORREL_ICON_ICO << ": " << reader.errorString().toStdString();
  ASSERT_EQ(reader.imageCount(), 2);
  std::vector<QImage> images;
  for (int k = 0; k < reader.imageCount(); ++k) {
    ASSERT_TRUE(reader.jumpToImage(k));
    images.push_back(reader.read());
    ASSERT_FALSE(images.back().isNull()) << k;
  }
  const QImage xpm = QImage(ProgramIcon_xpm).convertToFormat(QImage::Format_ARGB32);
  ExpectSamePixels(images[1].convertToFormat(QImage::Format_ARGB32), xpm);
  ExpectSamePixels(images[0].convertToFormat(QImage::Format_ARGB32),
                   xpm.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace
