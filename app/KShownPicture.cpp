/*
 * Answers size and draw requests through one pointer, which leads either to the caller's picture
 * or to the one held here.
 */
#include "app/KShownPicture.h"

#include "image/KScaledView.h"

void KShownPicture::Show(const KRgb* Picture) {
  Shown = Picture;
  // Showing Held itself must not empty it.
  if (Picture != &Held) {
    KRgb().Swap(Held);
  }
}

void KShownPicture::Hold(KRgb& Picture) {
  // Emptied first, so that the exchange leaves Picture empty instead of returning what was held
  // before.
  KRgb().Swap(Held);
  Held.Swap(Picture);
  Shown = &Held;
}

int KShownPicture::Width() const { return Shown != nullptr ? Shown->Width : 0; }

int KShownPicture::Height() const { return Shown != nullptr ? Shown->Height : 0; }

void KShownPicture::Draw(int ShownWidth, int ShownHeight, int Left, int Top, int Width, int Height,
                         uint32_t* Target, std::ptrdiff_t Stride) const {
  // With nothing shown, Target keeps its pixels.
  if (Shown == nullptr) {
    return;
  }
  KShownPart part;
  part.ShownWidth = ShownWidth;
  part.ShownHeight = ShownHeight;
  part.Left = Left;
  part.Top = Top;
  part.Width = Width;
  part.Height = Height;
  KScaledView::DrawPart(*Shown, part, Target, Stride);
}
