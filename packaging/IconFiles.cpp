// Build tool: writes the program's icon, kept as XPM source in app/, as the PNG
// that the desktop's icon theme installs and as the Windows icon file (16 and
// 32 pixels), so that the window, the desktop and Windows show one picture.
//   quorrel_icon_files OUTPUT.png OUTPUT.ico
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QSaveFile>
#include <cstdio>

namespace {

#include "app/ProgramIcon.xpm"

// The icon is installed as the theme's 32 x 32 size.
constexpr int IconSide = 32;

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  return writer.write(image) ? bytes : QByteArray();
}

void PutLittleEndian(QByteArray& bytes, unsigned value, int size) {
  for (int k = 0; k < size; ++k) {
    bytes += static_cast<char>(value >> (8 * k));
  }
}

// One icon file holding every image, each stored as PNG (as Windows reads
// icons since Vista): a 6-byte header, a 16-byte directory entry an image,
// then the images. Qt's own icon writer puts one image in a file and leaves
// bytes of its masks unset, so that no two builds would give the same file.
QByteArray IconFile(const QList<QImage>& images) {
  constexpr int HeaderBytes = 6;
  constexpr int EntryBytes = 16;
  QByteArray file;
  PutLittleEndian(file, 0, 2);  // reserved
  PutLittleEndian(file, 1, 2);  // an icon, not a cursor
  PutLittleEndian(file, static_cast<unsigned>(images.size()), 2);
  QByteArray data;
  for (const QImage& image : images) {
    const QByteArray png = Encoded(image, "png");
    if (png.isEmpty() || image.width() > 256 || image.height() > 256) {
      return QByteArray();
    }
    file += static_cast<char>(image.width() % 256);  // 0 stands for 256
    file += static_cast<char>(image.height() % 256);
    file += '\0';                  // no palette
    file += '\0';                  // reserved
    PutLittleEndian(file, 1, 2);   // colour planes
    PutLittleEndian(file, 32, 2);  // bits per pixel
    PutLittleEndian(file, static_cast<unsigned>(png.size()), 4);
    PutLittleEndian(file, static_cast<unsigned>(HeaderBytes + EntryBytes * images.size() + data.size()), 4);
    data += png;
  }
  return file + data;
}

// Written beside the target and renamed, so that a failed run never leaves a
// half-written file under the target's name.
bool WriteFile(const char* path, const QByteArray& bytes) {
  QSaveFile file(QString::fromLocal8Bit(path));
  return !bytes.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() &&
         file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.png OUTPUT.ico\n", argc > 0 ? argv[0] : "quorrel_icon_files");
    return 2;
  }
  const QImage icon(ProgramIcon_xpm);
  if (icon.isNull()) {
    std::fprintf(stderr, "app/ProgramIcon.xpm is not an XPM picture\n");
    return 1;
  }
  if (icon.width() != IconSide || icon.height() != IconSide) {
    std::fprintf(stderr, "app/ProgramIcon.xpm is %d x %d; the installed icon must be %d x %d\n", icon.width(),
                 icon.height(), IconSide, IconSide);
    return 1;
  }
  const QImage small = icon.convertToFormat(QImage::Format_ARGB32)
                           .scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const QList<QImage> sizes{small, icon.convertToFormat(QImage::Format_ARGB32)};
  const char* const paths[] = {argv[1], argv[2]};
  const QByteArray files[] = {Encoded(icon, "png"), IconFile(sizes)};
  for (int k = 0; k < 2; ++k) {
    if (!WriteFile(paths[k], files[k])) {
      std::fprintf(stderr, "cannot write %s\n", paths[k]);
      return 1;
    }
  }
  return 0;
}
