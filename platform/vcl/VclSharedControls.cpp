// What the back ends' controls share that needs no toolkit: the bookkeeping
// each back end's control keeps in its KControlCore, a progress bar's range,
// an image's size taken from its picture, a button's modal result.
#include "platform/vcl/VclShared.h"

#include <algorithm>

namespace VclShared {

TForm* FormOf(const TControl* Control) {
  for (TWinControl* parent = Control != nullptr ? Control->Parent() : nullptr; parent != nullptr;
       parent = parent->Parent()) {
    if (auto* form = dynamic_cast<TForm*>(parent)) {
      return form;
    }
  }
  return nullptr;
}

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
  const int position = std::clamp(Value, Min, Max);
  if (position == Position) {
    return false;
  }
  Position = position;
  return true;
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

void TImage::PictureChanged() {
  if (AutoSizing && ImagePicture.HasBitmap()) {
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
