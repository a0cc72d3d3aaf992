// The picture the window shows, as the image draws it: part by part at the
// size the view shows it, straight from the picture's planes, so that no copy
// of a photo is made for the screen.
#ifndef QUORREL_APP_KSHOWNPICTURE_H
#define QUORREL_APP_KSHOWNPICTURE_H

#include "image/KRgb.h"
#include "platform/vcl/Vcl.h"

class KShownPicture : public TGraphic {
 public:
  // From now on shows Picture (it must outlive its showing), and gives up a
  // picture held by Hold.
  void Show(const KRgb* Picture);
  // Takes Picture over (an exchange, no copy) and goes on showing it while
  // Picture itself is emptied and read anew: what was shown stays on the
  // screen until the next picture is shown.
  void Hold(KRgb& Picture);

  int Width() const override;
  int Height() const override;
  void Draw(int ShownWidth, int ShownHeight, int Left, int Top, int Width, int Height, uint32_t* Target,
            std::ptrdiff_t Stride) const override;

 private:
  const KRgb* Shown = nullptr;
  KRgb Held;
};

#endif
