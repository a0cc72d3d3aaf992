// What the back ends' controls share that needs no toolkit: the bookkeeping
// each back end's control keeps in its KControlCore, a progress bar's range,
// an image's size taken from its picture, a button's modal result.
#include "platform/vcl/VclShared.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>

namespace VclShared {

// The search starts at the control's parent, so a form passed in is not its own answer. A null
// control, or one with no form above it, gives null.
TForm* FormOf(const TControl* Control) {
  for (TWinControl* parent = Control != nullptr ? Control->Parent() : nullptr; parent != nullptr;
       parent = parent->Parent()) {
    if (auto* form = dynamic_cast<TForm*>(parent)) {
      return form;
    }
  }
  return nullptr;
}

// A Maximum below Minimum is raised to it, so Min <= Max holds and the clamps here and in
// SetPosition stay valid. Going from 0..100 at position 80 to 0..50 leaves the position at 50.
// False means the ends are as they were, so the caller need not redraw.
bool KProgressRange::SetRange(int Minimum, int Maximum) {
  const int maximum = std::max(Minimum, Maximum);
  if (Minimum == Min && maximum == Max) {
    return false;
  }
  Min = Minimum;
  Max = maximum;
  Position = std::clamp(Position, Min, Max);
  return true;
}

bool KProgressRange::SetPosition(int Value) {
  // Clamping comes before the comparison: setting 150 twice on a range of 0..100 reports a change
  // at most the first time.
  const int position = std::clamp(Value, Min, Max);
  if (position == Position) {
    return false;
  }
  Position = position;
  return true;
}

// ---- Zooming and panning ----------------------------------------------------

namespace {

// The zoom ladder: steps of about 1.4 below 1, whole numbers above it.
constexpr double ZoomLadder[] = {1.0 / 64, 1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 16, 1.0 / 12, 1.0 / 8, 1.0 / 6,
                                 1.0 / 4,  1.0 / 3,  1.0 / 2,  2.0 / 3,  1.0,      2.0,      3.0,     4.0,
                                 6.0,      8.0,      12.0,     16.0,     24.0,     32.0};
// Two zooms this close are one step of the ladder.
constexpr double SameZoom = 1e-9;
// The most a shown side may be: window coordinates have 16 bits.
constexpr double MostShownSide = 32767;
constexpr double MostZoomAtAll = 32;

}  // namespace

// Holds the longer side to 32767 shown pixels: a side of 1000 may go to 32, one of 4096 only to
// just under 8. The 1 in the list keeps a graphic without size from dividing by zero.
double MostZoom(int Width, int Height) {
  const int side = std::max({Width, Height, 1});
  return std::min(MostZoomAtAll, MostShownSide / side);
}

// The tighter side decides, and nothing is enlarged: 2000 x 1000 in an area of 800 x 600 gives
// min(0.4, 0.6) = 0.4. An area side below 1 counts as 1, so the result stays above 0.
double FitZoom(int Width, int Height, int AreaWidth, int AreaHeight) {
  if (Width <= 0 || Height <= 0) {
    return 1.0;
  }
  const double zoom = std::min(static_cast<double>(std::max(AreaWidth, 1)) / Width,
                               static_cast<double>(std::max(AreaHeight, 1)) / Height);
  return std::min(zoom, 1.0);
}

int ShownExtent(int Extent, double Zoom) {
  if (Extent <= 0) {
    return 0;
  }
  // A side that exists never vanishes: 3 pixels at 1/64 round to 0 and are shown as 1.
  const double shown = std::round(Extent * Zoom);
  return shown < 1 ? 1 : shown > MostShownSide ? static_cast<int>(MostShownSide) : static_cast<int>(shown);
}

// Positive steps zoom in, negative ones out. A zoom between two rungs goes to the nearest one in
// that direction: from 0.4 up to 1/2 or down to 1/3. Past either end of the ladder it stays put.
double StepZoom(double Zoom, int Steps, double Least, double Most) {
  double zoom = Zoom;
  for (; Steps > 0; --Steps) {
    const double* next = std::find_if(std::begin(ZoomLadder), std::end(ZoomLadder),
                                      [zoom](double step) { return step > zoom * (1 + SameZoom); });
    zoom = next != std::end(ZoomLadder) ? *next : zoom;
  }
  for (; Steps < 0; ++Steps) {
    const auto below = std::find_if(std::rbegin(ZoomLadder), std::rend(ZoomLadder),
                                    [zoom](double step) { return step < zoom * (1 - SameZoom); });
    zoom = below != std::rend(ZoomLadder) ? *below : zoom;
  }
  // The limits need not be rungs: with a least zoom of 0.4, a step out from 1/2 finds 1/3 and ends
  // at 0.4. The inner min is there because std::clamp needs its lower bound not above its upper
  // one.
  return std::clamp(zoom, std::min(Least, Most), Most);
}

// Keeps the same picture point under the anchor. With scroll 100, anchor 50 and a side growing
// from 300 to 600, the share is 150 / 300 = 0.5 and the new scroll 300 - 50 = 250. The result is
// not limited and can be negative.
int ScrollForZoom(int Scroll, int Anchor, int OldShown, int NewShown) {
  if (OldShown <= 0) {
    return 0;
  }
  // The picture point under the anchor, as a share of the shown side.
  const double share = std::clamp((static_cast<double>(Scroll) + Anchor) / OldShown, 0.0, 1.0);
  return static_cast<int>(std::lround(share * NewShown - Anchor));
}

void ZoomAround(TForm& Form, TImage& Image, double Zoom, int AnchorX, int AnchorY) {
  KFormCore& view = FormCoreOf(Form);
  int scrollX = 0;
  int scrollY = 0;
  view.GetScroll(scrollX, scrollY);
  // Scroll and shown size must be read before SetZoom, which may resize the control. The new size
  // is then asked of the image, since SetZoom may have capped the zoom.
  const int oldWidth = Image.ShownWidth();
  const int oldHeight = Image.ShownHeight();
  Image.SetZoom(Zoom);
  view.SetScroll(ScrollForZoom(scrollX, AnchorX - Image.Left(), oldWidth, Image.ShownWidth()) + Image.Left(),
                 ScrollForZoom(scrollY, AnchorY - Image.Top(), oldHeight, Image.ShownHeight()) + Image.Top());
}

namespace {

// The one test that keys, wheel and panning share: a hidden image or one without a graphic counts
// as none, and the callers then return false and change nothing.
TImage* ZoomedImage(TForm& Form) {
  TImage* image = FormCoreOf(Form).ZoomedImage;
  return image != nullptr && image->Visible() && image->Graphic() != nullptr ? image : nullptr;
}

// The least zoom the user goes to: the whole graphic in the client area.
double LeastZoom(TForm& Form, const TImage& Image) {
  int width = 0;
  int height = 0;
  FormCoreOf(Form).GetFullViewSize(width, height);
  // FitZoom stops at 1, so a graphic smaller than the area cannot be stepped below its own size.
  return FitZoom(Image.Graphic()->Width(), Image.Graphic()->Height(), width, height);
}

double Stepped(TForm& Form, const TImage& Image, int Steps) {
  const TGraphic& graphic = *Image.Graphic();
  return StepZoom(Image.Zoom(), Steps, LeastZoom(Form, Image), MostZoom(graphic.Width(), graphic.Height()));
}

}  // namespace

bool ZoomByKey(TForm& Form, KZoomKey Key) {
  TImage* image = ZoomedImage(Form);
  if (image == nullptr) {
    return false;
  }
  int width = 0;
  int height = 0;
  // Taken before zooming, as both the anchor and the later comparison need the old view.
  FormCoreOf(Form).GetViewSize(width, height);
  double zoom = image->Zoom();
  switch (Key) {
    case KZoomKey::In:
      zoom = Stepped(Form, *image, 1);
      break;
    case KZoomKey::Out:
      zoom = Stepped(Form, *image, -1);
      break;
    case KZoomKey::Fit:
      zoom = LeastZoom(Form, *image);
      break;
    case KZoomKey::OneToOne:
      // No limit is needed here: SetZoom caps it, so a side of 40000 ends at about 0.82.
      zoom = 1.0;
      break;
  }
  ZoomAround(Form, *image, zoom, width / 2, height / 2);
  // Scroll bars that came or went moved the view's centre: the point stays
  // at the centre of the view as it is now.
  int newWidth = 0;
  int newHeight = 0;
  KFormCore& view = FormCoreOf(Form);
  view.GetViewSize(newWidth, newHeight);
  if (newWidth != width || newHeight != height) {
    int x = 0;
    int y = 0;
    view.GetScroll(x, y);
    // A view that narrows from 800 to 784 moves x by 400 - 392 = 8.
    view.SetScroll(x + width / 2 - newWidth / 2, y + height / 2 - newHeight / 2);
  }
  return true;
}

bool ZoomByWheel(TForm& Form, int NotchesDown, int X, int Y) {
  TImage* image = ZoomedImage(Form);
  if (image == nullptr) {
    return false;
  }
  // Zero notches change nothing but still return true, as there is an image to zoom. Notches down
  // are negative steps, so they zoom out.
  if (NotchesDown != 0) {
    ZoomAround(Form, *image, Stepped(Form, *image, -NotchesDown), X, Y);
  }
  return true;
}

bool PanBy(TForm& Form, int DX, int DY) {
  if (ZoomedImage(Form) == nullptr) {
    return false;
  }
  KFormCore& view = FormCoreOf(Form);
  int x = 0;
  int y = 0;
  view.GetScroll(x, y);
  // Subtracting makes the picture follow the movement: a DX of 10 lowers the scroll by 10 and
  // shifts the picture right.
  view.SetScroll(x - DX, y - DY);
  return true;
}

// A shown picture of up to KeptPixels is drawn whole once and later parts point into it; a larger
// one has just the wanted part drawn into Scratch. Stride counts pixels, not bytes. The memory
// stays the canvas's, so use the pointer before the next call of Part or Release. Null means no
// graphic, a part not wholly inside the shown picture, or too little memory.
const uint32_t* KGraphicCanvas::Part(const TImage& Image, int Left, int Top, int Width, int Height,
                                     std::ptrdiff_t& Stride) {
  const TGraphic* graphic = Image.Graphic();
  const int shownWidth = Image.ShownWidth();
  const int shownHeight = Image.ShownHeight();
  if (graphic == nullptr || shownWidth <= 0 || shownHeight <= 0 || Width <= 0 || Height <= 0 || Left < 0 ||
      Top < 0 || Left + Width > shownWidth || Top + Height > shownHeight) {
    return nullptr;
  }
  try {
    const size_t pixels = static_cast<size_t>(shownWidth) * static_cast<size_t>(shownHeight);
    if (static_cast<long long>(pixels) <= KeptPixels) {
      // Only the size is compared, so a new graphic of the same size relies on the Forget call in
      // TImage::GraphicChanged.
      if (!KeptDrawn || KeptWidth != shownWidth || KeptHeight != shownHeight) {
        // Cleared before allocating and drawing, so that an exception on the way cannot leave a
        // half-drawn picture marked as good.
        KeptDrawn = false;
        // A much smaller picture gives the rest back.
        if (pixels > KeptCapacity || pixels < KeptCapacity / 2) {
          // The old block goes first, so the two never take up memory together.
          Kept.reset();
          Kept.reset(new uint32_t[pixels]);
          KeptCapacity = pixels;
        }
        graphic->Draw(shownWidth, shownHeight, 0, 0, shownWidth, shownHeight, Kept.get(), shownWidth);
        KeptWidth = shownWidth;
        KeptHeight = shownHeight;
        KeptDrawn = true;
      }
      Stride = shownWidth;
      return Kept.get() + static_cast<std::ptrdiff_t>(Top) * shownWidth + Left;
    }
    Kept.reset();
    KeptCapacity = 0;
    KeptDrawn = false;
    Scratch.resize(static_cast<size_t>(Width) * static_cast<size_t>(Height));
    graphic->Draw(shownWidth, shownHeight, Left, Top, Width, Height, Scratch.data(), Width);
    Stride = Width;
    return Scratch.data();
  } catch (const std::bad_alloc&) {
    Release();
    return nullptr;
  }
}

// Keeps each form's ZoomedImage in step when an image changes forms: the old form must not go on
// pointing at it, and the new one takes it only if it already has a graphic.
void ControlMoved(TControl* Control, TForm* From, TForm* To) {
  auto* image = dynamic_cast<TImage*>(Control);
  if (image == nullptr || From == To) {
    return;
  }
  if (From != nullptr && FormCoreOf(*From).ZoomedImage == image) {
    FormCoreOf(*From).ZoomedImage = nullptr;
  }
  if (To != nullptr && image->Graphic() != nullptr) {
    FormCoreOf(*To).ZoomedImage = image;
  }
}

void KGraphicCanvas::Release() {
  Kept.reset();
  KeptCapacity = 0;
  KeptDrawn = false;
  // Assigning a new vector gives the memory back, which clear() would not have to do.
  Scratch = std::vector<uint32_t>();
}
}  // namespace VclShared

// ---- TControl --------------------------------------------------------------

namespace {

struct KBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

KBounds BoundsOf(const TControl& Control) {
  KBounds bounds;
  VclShared::CoreOf(Control).GetBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  return bounds;
}

}  // namespace

TWinControl* TControl::Parent() const { return VclShared::CoreOf(*this).ParentControl; }

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  VclShared::CoreOf(*this).SetBounds(Left, Top, Width, Height);
}

int TControl::Left() const { return BoundsOf(*this).Left; }

int TControl::Top() const { return BoundsOf(*this).Top; }

int TControl::Width() const { return BoundsOf(*this).Width; }

int TControl::Height() const { return BoundsOf(*this).Height; }

void TControl::SetWidth(int Width) { SetBounds(Left(), Top(), Width, Height()); }

void TControl::SetHeight(int Height) { SetBounds(Left(), Top(), Width(), Height); }

bool TControl::Visible() const { return VclShared::CoreOf(*this).IsVisible(); }

void TControl::SetVisible(bool Visible) { VclShared::CoreOf(*this).SetVisible(Visible); }

bool TControl::Enabled() const { return VclShared::CoreOf(*this).EnabledWanted; }

// ---- TImage ----------------------------------------------------------------

TPicture* TImage::Picture() { return &ImagePicture; }

// PictureChanged applies the setting at once; switching it off leaves the present size alone.
void TImage::SetAutoSize(bool AutoSize) {
  AutoSizing = AutoSize;
  PictureChanged();
}

bool TImage::AutoSize() const { return AutoSizing; }

void TImage::SetStretch(bool Stretch) {
  Stretching = Stretch;
  PictureChanged();
}

bool TImage::Stretch() const { return Stretching; }

// The last image given a graphic becomes the one its form zooms. An image not yet on a form is
// entered by ControlMoved instead. Taking the graphic away clears the entry only if it is this
// image's.
void TImage::SetGraphic(TGraphic* Graphic) {
  if (TForm* form = VclShared::FormOf(this)) {
    VclShared::KFormCore& core = VclShared::FormCoreOf(*form);
    if (Graphic != nullptr) {
      core.ZoomedImage = this;
    } else if (core.ZoomedImage == this) {
      core.ZoomedImage = nullptr;
    }
  }
  ImageGraphic = Graphic;
  GraphicChanged();
}

void TImage::SetZoom(double Zoom) {
  const double most =
      ImageGraphic != nullptr ? VclShared::MostZoom(ImageGraphic->Width(), ImageGraphic->Height()) : 32.0;
  // A zoom that is no number, or none above 0, leaves the zoom as it was.
  if (!(Zoom > 0)) {
    return;
  }
  ImageZoom = std::min(Zoom, most);
  GraphicChanged();
}

int TImage::ShownWidth() const {
  return ImageGraphic != nullptr ? VclShared::ShownExtent(ImageGraphic->Width(), ImageZoom) : 0;
}

int TImage::ShownHeight() const {
  return ImageGraphic != nullptr ? VclShared::ShownExtent(ImageGraphic->Height(), ImageZoom) : 0;
}

void TImage::ZoomToFit() {
  TForm* form = VclShared::FormOf(this);
  // Without this check ZoomByKey would fit whichever other image the form zooms.
  if (form != nullptr && VclShared::FormCoreOf(*form).ZoomedImage == this) {
    VclShared::ZoomByKey(*form, VclShared::KZoomKey::Fit);
  }
}

void TImage::GraphicChanged() {
  // The kept drawing must go before PictureChanged asks for a repaint, or the old pixels could be
  // shown again.
  VclShared::CanvasOf(*this).Forget();
  PictureChanged();
}

// A graphic takes precedence over the picture's bitmap for the size. The repaint is asked for in
// every case, even when the bounds stay the same.
void TImage::PictureChanged() {
  if (AutoSizing && ImageGraphic != nullptr) {
    const int width = ShownWidth();
    const int height = ShownHeight();
    if (width > 0 && height > 0) {
      SetBounds(Left(), Top(), width, height);
    }
  } else if (AutoSizing && ImagePicture.HasBitmap()) {
    TBitmap* bitmap = ImagePicture.Bitmap();
    // An empty bitmap (either side 0) leaves the control as it is.
    if (bitmap->Width() > 0 && bitmap->Height() > 0) {
      SetBounds(Left(), Top(), bitmap->Width(), bitmap->Height());
    }
  }
  VclShared::CoreOf(*this).Repaint();
}

// ---- TProgressBar ----------------------------------------------------------

// A new end beyond the other one takes the other one along, as Qt's bars do.
int TProgressBar::Min() const { return VclShared::RangeOf(*this).Min; }

void TProgressBar::SetMin(int Min) {
  VclShared::KProgressRange& range = VclShared::RangeOf(*this);
  // On a range of 0..100, a Min of 150 gives 150..150 and pulls the position to 150.
  if (range.SetRange(Min, std::max(Min, range.Max))) {
    VclShared::RangeChanged(*this);
  }
}

int TProgressBar::Max() const { return VclShared::RangeOf(*this).Max; }

void TProgressBar::SetMax(int Max) {
  VclShared::KProgressRange& range = VclShared::RangeOf(*this);
  if (range.SetRange(std::min(range.Min, Max), Max)) {
    VclShared::RangeChanged(*this);
  }
}

int TProgressBar::Position() const { return VclShared::RangeOf(*this).Position; }

void TProgressBar::SetPosition(int Position) {
  if (VclShared::RangeOf(*this).SetPosition(Position)) {
    VclShared::RangeChanged(*this);
  }
}

// ---- TButton ---------------------------------------------------------------

TModalResult TButton::ModalResult() const { return ButtonModalResult; }

void TButton::SetModalResult(TModalResult Result) { ButtonModalResult = Result; }

// The handler runs first, so a modal result it sets on the button still counts for this click. It
// must not delete the button, whose members are read afterwards.
void TButton::Click() {
  if (OnClick) {
    OnClick(this);
  }
  if (ButtonModalResult != mrNone) {
    if (TForm* form = VclShared::FormOf(this)) {
      form->SetModalResult(ButtonModalResult);
    }
  }
}
