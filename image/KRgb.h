// The picture type of Quorrelフィルタ and everything that reads or writes it.
// Other programs include this header: keep its name and its declarations.
#ifndef QUORREL_IMAGE_KRGB_H
#define QUORREL_IMAGE_KRGB_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "image/KSystemError.h"

class TBitmap;
class TForm1;

// Travels with one run of an effect that reports progress row by row.
struct KCallback {
  KCallback();

  int Pos;       // row just finished, counted from 0 over all planes; -1 before the first
  int Max;       // rows the run reports in all; 0 until the effect sets it
  TForm1* Form;  // window to report to; null reports nowhere and never cancels
};

// Called after every finished row; a nonzero result stops the effect.
typedef int (*KProgressFunction)(KCallback* record);

// The two BMP header records, with the field names of the published format.
// Each field is read and written byte by byte, so their layout in memory does
// not matter.
struct BITMAPFILEHEADER {
  uint16_t bfType;
  uint32_t bfSize;
  uint16_t bfReserved1;
  uint16_t bfReserved2;
  uint32_t bfOffBits;
};

struct BITMAPINFOHEADER {
  uint32_t biSize;
  int32_t biWidth;
  int32_t biHeight;
  uint16_t biPlanes;
  uint16_t biBitCount;
  uint32_t biCompression;
  uint32_t biSizeImage;
  int32_t biXPelsPerMeter;
  int32_t biYPelsPerMeter;
  uint32_t biClrUsed;
  uint32_t biClrImportant;
};

// A palette as read from a BMP file: Count entries of blue, green, red,
// reserved, one for every index the file's depth can give (2 to the power
// bits); entries the file's palette does not have are black.
struct KBmpPalette {
  const unsigned char* Entries;
  uint32_t Count;
};

// Why Load gave 0.
enum class KLoadFailure {
  None,            // the file was read
  Unreadable,      // it cannot be opened or read (the problem's SystemError says why)
  NotAPicture,     // it does not begin with "BM", "P6" or "P5"
  UnsupportedBmp,  // a BMP header, depth or compression that is not read
  TooLarge,        // the picture is larger than any picture may be (PictureSizeAllowed)
  OutOfMemory,     // its planes could not be allocated
  Truncated,       // the file ends before the reader has what it needs
  Damaged,         // what the file holds contradicts its format
  Unsupported,     // a kind of PNG or JPEG (say) that is not read
};

// Why Load gave 0, for the user: the kind of failure, which callers may test,
// and the reader's own words, which they only show ("BMP depth of 2 bits per
// pixel is not read"). English, one sentence without a final full stop.
struct KLoadProblem {
  KLoadFailure Failure = KLoadFailure::None;
  std::string Reason;  // empty after a success
  // Why the system refused to open or read the file (Unreadable), where it
  // did; None otherwise. image/KProblemTexts.h puts it in words.
  KSystemError SystemError;
};

// Why Save gave 0.
enum class KSaveFailure {
  None,         // the file was written
  Unwritable,   // the file cannot be made or written (the problem's SystemError says why)
  NotWritable,  // the format cannot hold this picture (too large, no pixels)
  OutOfMemory,  // the writer's buffers could not be allocated
};

// Why Save gave 0, for the user, in the same form.
struct KSaveProblem {
  KSaveFailure Failure = KSaveFailure::None;
  std::string Reason;        // empty after a success
  KSystemError SystemError;  // as in KLoadProblem, for a file that cannot be written
};

// A picture's width and height as Load gives them, beside a preview's
// smaller picture.
struct KPictureSize {
  int Width = 0;
  int Height = 0;
};

// Three 8-bit planes of rows: the sample at column x, row y (0 = top) is
// R[y][x], G[y][x], B[y][x]. Either all planes are null, or each holds Height
// rows of Width bytes, obtained and released only through AllocPlane,
// FreePlane and the picture's own routines (a row is a block of its own, or
// all rows of the plane lie in one block).
class KRgb {
 public:
  KRgb();
  KRgb(const KRgb& source);
  KRgb& operator=(const KRgb& source);
  ~KRgb();

  int Width;
  int Height;
  int Depth;  // bits per pixel of the source the picture came from
  unsigned char** R;
  unsigned char** G;
  unsigned char** B;

  // Exchanges the two pictures' sizes, depths and planes: no sample is copied
  // and nothing is allocated, so it cannot fail.
  void Swap(KRgb& other) noexcept;

  // Discards the pixels and gives width x height zero samples, Depth 24.
  // Throws std::bad_alloc, leaving the picture empty, when memory runs out.
  void Allocate(int width, int height);
  // Gives the picture source's size and depth, with rows left as they are
  // when the size is already source's and otherwise not cleared, for a copy
  // of source that overwrites every sample at once and so cannot fail.
  // Throws std::bad_alloc, leaving the picture empty, when memory runs out.
  void AllocateToCopy(const KRgb& source);
  int GetWidth() const { return Width; }
  int GetHeight() const { return Height; }

  // One zero-filled plane, or null (with nothing left allocated) when memory
  // runs out.
  static unsigned char** AllocPlane(int width, int height);
  static void FreePlane(unsigned char** rows, int count);

  // Writes the picture into the bitmap as 24 bits per pixel. Defined on the
  // window's side, so that this library never needs the component layer.
  void ToBitmap(TBitmap* bitmap) const;

  // Reading. Load recognises the format by the file's first bytes, never by
  // its name (image/formats/KPictureFormats.cpp lists them), and returns 0
  // (failure, picture empty), 101 (PGM), 102 (PPM), 200 plus the bits per
  // pixel (BMP), 300 plus the bits per pixel (PNG: bit depth x channels, 301
  // to 364) or 400 plus 8 for each component (JPEG: 408 grey, 424 colour,
  // 432 CMYK). The hundreds say the format, the rest what the file held;
  // callers test only for 0.
  int Load(const char* path);
  int LoadPpm(FILE* file);
  int LoadPgm(FILE* file);
  static void SkipComments(FILE* file);
  int LoadBmp(FILE* file);
  // The same, and on failure why (None after a success).
  int Load(const char* path, KLoadFailure& failure);
  int LoadPpm(FILE* file, KLoadFailure& failure);
  int LoadPgm(FILE* file, KLoadFailure& failure);
  int LoadBmp(FILE* file, KLoadFailure& failure);
  // The same, and on failure why, in words too.
  int Load(const char* path, KLoadProblem& problem);
  // For a preview in a box of boxWidth x boxHeight pixels: as Load, but a
  // format that can decode at a reduced size does, at the smallest that still
  // covers the box (at least as wide and as high as it, where the picture is),
  // so that a large photo previews at once: JPEG, at M/8 of its size. Other
  // formats are read whole. size is the picture's own size, as Load gives it
  // (0 x 0 after a failure).
  int LoadPreview(const char* path, int boxWidth, int boxHeight, KPictureSize& size, KLoadProblem& problem);

  // The pixel decoders, one per depth and encoding, as LoadBmp uses them
  // with checked headers: each gives the picture its size, depth and planes
  // and fills them from the stream, or returns 0 with the picture empty.
  int DecodeBmp1(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                 const KBmpPalette& palette, const uint32_t masks[3], FILE* file);
  int DecodeBmp4(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                 const KBmpPalette& palette, const uint32_t masks[3], FILE* file);
  int DecodeBmp8(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                 const KBmpPalette& palette, const uint32_t masks[3], FILE* file);
  int DecodeBmp16(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                  const KBmpPalette& palette, const uint32_t masks[3], FILE* file);
  int DecodeBmp24(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                  const KBmpPalette& palette, const uint32_t masks[3], FILE* file);
  int DecodeBmp32(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                  const KBmpPalette& palette, const uint32_t masks[3], FILE* file);
  int DecodeBmpRle4(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                    const KBmpPalette& palette, const uint32_t masks[3], FILE* file);
  int DecodeBmpRle8(const BITMAPFILEHEADER& fileHeader, const BITMAPINFOHEADER& infoHeader,
                    const KBmpPalette& palette, const uint32_t masks[3], FILE* file);

  // Writing. SaveBmp returns 1 when the whole file was written and has
  // replaced the target, 0 otherwise (the old file, if any, is untouched).
  int SaveBmp(const char* path) const;
  // The same in the format that the target name's extension chooses, in any
  // case (".png" PNG, ".jpg", ".jpeg" and ".jpe" JPEG, ".bmp" and ".dib" BMP;
  // image/formats/KPictureFormats.cpp lists them); a name with no extension
  // or another one is written as SaveBmp writes it.
  int Save(const char* path) const;
  int Save(const char* path, KSaveProblem& problem) const;
  int WriteBmpHeader(FILE* file, int bits, int colours) const;

  // Adds the Sobel gradient magnitude of each plane, scaled by 1/sqrt(32), to
  // the plane itself. Reports every finished row through progress, which may
  // stop the run.
  void EdgeBoost(KProgressFunction progress, KCallback* record);

 private:
  void CopyFrom(const KRgb& source);
};

int ReadLong(FILE* file);
void WriteLong(int value, FILE* file);

int CountBits(uint32_t value);
int LowestBit(uint32_t value);
int HighestBit(uint32_t value);
int IsContiguousMask(uint32_t mask);

// Found by "using std::swap; swap(a, b)": generic code exchanges pictures
// without copies too.
inline void swap(KRgb& a, KRgb& b) noexcept { a.Swap(b); }

// The index that stands for index when it lies outside 0 .. extent - 1.
int MirrorIndex(int index, int extent);

#endif
