// The picture's way onto the screen: built with the window, so that the
// picture core never needs the component layer.
#include "image/KRgb.h"

#include "platform/vcl/Vcl.h"

void KRgb::ToBitmap(TBitmap* bitmap) const {
  const int w = GetWidth();
  const int h = GetHeight();
  // Through 0 x 0 first, so that nothing of the previous image survives.
  bitmap->SetWidth(0);
  bitmap->SetHeight(0);
  bitmap->SetWidth(w);
  bitmap->SetHeight(h);
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetHandleType(bmDIB);
  // A picture 0 wide has rows of no pixels: the bitmap stays 0 wide and shows
  // nothing.
  if (w > 0) {
    for (int y = 0; y < h; ++y) {
      unsigned char* line = bitmap->ScanLine(y);
      const unsigned char* red = R[y];
      const unsigned char* green = G[y];
      const unsigned char* blue = B[y];
      for (int x = 0; x < w; ++x) {
        line[3 * x] = blue[x];
        line[3 * x + 1] = green[x];
        line[3 * x + 2] = red[x];
      }
    }
  }
  bitmap->SetHandleType(bmDDB);
}
