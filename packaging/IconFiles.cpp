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

unsigned LittleEndian(const QByteArray& bytes, int at, int size) {
  unsigned value = 0;
  for (int k = 0; k < size; ++k) {
    value |= static_cast<unsigned>(static_cast<unsigned char>(bytes[at + k])) << (8 * k);
  }
  return value;
}

void PutLittleEndian(QByteArray& bytes, int at, int size, unsigned value) {
  for (int k = 0; k < size; ++k) {
    bytes[at + k] = static_cast<char>(value >> (8 * k));
  }
}

// One icon file holding every image. Qt's icon writer puts one image in a
// file: each is written alone (a 6-byte header, one 16-byte directory entry,
// the image), and the entries are put together with their offsets moved.
QByteArray IconFile(const QList<QImage>& images) {
  constexpr int HeaderBytes = 6;
  constexpr int EntryBytes = 16;
  QByteArray header(HeaderBytes, '\0');
  PutLittleEndian(header, 2, 2, 1);  // an icon, not a cursor
  PutLittleEndian(header, 4, 2, static_cast<unsigned>(images.size()));
  QByteArray entries;
  QByteArray data;
  const int dataStart = HeaderBytes + EntryBytes * static_cast<int>(images.size());
  for (const QImage& image : images) {
    const QByteArray single = Encoded(image, "ico");
    if (single.size() < HeaderBytes + EntryBytes || LittleEndian(single, 4, 2) != 1) {
      return QByteArray();
    }
    QByteArray entry = single.mid(HeaderBytes, EntryBytes);
    const unsigned size = LittleEndian(entry, 8, 4);
    const unsigned offset = LittleEndian(entry, 12, 4);
    if (offset + static_cast<qint64>(size) > single.size()) {
      return QByteArray();
    }
    PutLittleEndian(entry, 12, 4, static_cast<unsigned>(dataStart + data.size()));
    entries += entry;
    data += single.mid(static_cast<int>(offset), static_cast<int>(size));
  }
  return header + entries + data;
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
