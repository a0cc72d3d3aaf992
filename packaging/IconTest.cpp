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

std::vector<QImage> IconImages(const char* path) {
  QImageReader reader(QString::fromUtf8(path), "ico");
  std::vector<QImage> images;
  const int count = reader.canRead() ? reader.imageCount() : 0;
  for (int k = 0; k < count; ++k) {
    if (reader.jumpToImage(k)) {
      images.push_back(reader.read().convertToFormat(QImage::Format_ARGB32));
    }
  }
  return images;
}

// The Windows icon file holds the picture at 32 pixels and scaled to 16.
TEST(ProgramIcon, WindowsIconHoldsThePictureAtBothSizes) {
  const std::vector<QImage> images = IconImages(QUORREL_ICON_ICO);
  ASSERT_EQ(images.size(), 2u) << QUORREL_ICON_ICO;
  const QImage xpm = QImage(ProgramIcon_xpm).convertToFormat(QImage::Format_ARGB32);
  ExpectSamePixels(images[1], xpm);
  ExpectSamePixels(images[0], xpm.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// packaging/quorrel.ico, which the Windows build (without Qt) takes as the
// program's icon, shows what the build writes; after a change of the
// picture copy build/release/packaging/quorrel.ico over it.
TEST(ProgramIcon, CommittedWindowsIconIsTheBuiltOne) {
  const std::vector<QImage> committed = IconImages(QUORREL_ICON_COMMITTED);
  const std::vector<QImage> built = IconImages(QUORREL_ICON_ICO);
  ASSERT_EQ(committed.size(), built.size()) << QUORREL_ICON_COMMITTED;
  for (size_t k = 0; k < built.size(); ++k) {
    SCOPED_TRACE(k);
    ExpectSamePixels(committed[k], built[k]);
  }
}

}  // namespace
