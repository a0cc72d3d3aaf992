// The picture's way onto the screen: built with the window, so that the
// picture core never needs the component layer.
#include "image/KRgb.h"

#include "image/KInterleave.h"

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
      // Straight into the form the screen takes, which the bitmap turns into
      // scan lines only if one is asked for: a picture shown is joined once.
      JoinPixelValues(B[y], G[y], R[y], bitmap->ScreenLine(y), static_cast<size_t>(w));
    }
  }
  bitmap->SetHandleType(bmDDB);
}
