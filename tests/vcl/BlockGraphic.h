// A graphic for the zoom tests: every pixel its own colour, which tells the
// pixel back, drawn at any shown size as sharp blocks; it counts what it draws.
#ifndef QUORREL_TESTS_VCL_BLOCKGRAPHIC_H
#define QUORREL_TESTS_VCL_BLOCKGRAPHIC_H

#include <cstddef>
#include <cstdint>

#include "platform/vcl/Vcl.h"

namespace VclTest {

// A point of the graphic, as a shown colour names it.
struct KGraphicPoint {
  int X;
  int Y;
};

class KBlockGraphic : public TGraphic {
 public:
  // Each side below 4096, so that a colour names one pixel.
  KBlockGraphic(int Width, int Height) : GraphicWidth(Width), GraphicHeight(Height) {}

  int Width() const override { return GraphicWidth; }
  int Height() const override { return GraphicHeight; }

  // A shown pixel is the graphic pixel its top-left corner lies in.
  void Draw(int ShownWidth, int ShownHeight, int Left, int Top, int Width, int Height, uint32_t* Target,
            std::ptrdiff_t Stride) const override {
    for (int y = 0; y < Height; ++y) {
      const int row = static_cast<int>(static_cast<long long>(Top + y) * GraphicHeight / ShownHeight);
      for (int x = 0; x < Width; ++x) {
        const int column = static_cast<int>(static_cast<long long>(Left + x) * GraphicWidth / ShownWidth);
        Target[y * Stride + x] = 0xFF000000u | Colour(column, row);
      }
    }
    DrawnPixels += static_cast<long long>(Width) * Height;
  }

  static unsigned Colour(int X, int Y) { return static_cast<unsigned>(X) << 12 | static_cast<unsigned>(Y); }
  static KGraphicPoint PointOf(unsigned Colour) {
    return {static_cast<int>(Colour >> 12 & 0xFFF), static_cast<int>(Colour & 0xFFF)};
  }

  // The pixels drawn since the last look.
  long long TakeDrawnPixels() const {
    const long long drawn = DrawnPixels;
    DrawnPixels = 0;
    return drawn;
  }

 private:
  int GraphicWidth;
  int GraphicHeight;
  mutable long long DrawnPixels = 0;
};

}  // namespace VclTest

#endif
