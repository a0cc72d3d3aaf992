// Controls placed at absolute positions inside a form or a panel.
#include <QFrame>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/vcl/qt/VclImpl.h"
#include "platform/vcl/qt/VclQt.h"

using VclInternal::ToQString;
using VclInternal::ToStdString;

// ---- TControl --------------------------------------------------------------

TControlImpl::TControlImpl(QWidget* ControlWidget) : Widget(ControlWidget) {
  // A widget also goes when Qt destroys its parent; the control must not
  // delete it a second time.
  QObject::connect(Widget, &QObject::destroyed, [this] { Widget = nullptr; });
}

TControlImpl::~TControlImpl() {
  if (Widget != nullptr) {
    QWidget* widget = Widget;
    Widget = nullptr;
    QObject::disconnect(widget, &QObject::destroyed, nullptr, nullptr);
    delete widget;
  }
}

QWidget* TControlImpl::Container() const { return Widget; }

void TControlImpl::GetBounds(int& Left, int& Top, int& Width, int& Height) const {
  const QRect bounds = Widget != nullptr ? Widget->geometry() : QRect();
  Left = bounds.left();
  Top = bounds.top();
  Width = bounds.width();
  Height = bounds.height();
}

void TControlImpl::SetBounds(int Left, int Top, int Width, int Height) {
  if (Widget != nullptr) {
    Widget->setGeometry(Left, Top, std::max(Width, 0), std::max(Height, 0));
  }
}

bool TControlImpl::IsVisible() const { return VisibleWanted; }

void TControlImpl::Repaint() {
  if (Widget != nullptr) {
    Widget->update();
  }
}

void TControlImpl::SetVisible(bool Visible) {
  VisibleWanted = Visible;
  ApplyVisibility();
  Restack();
}

void TControlImpl::ApplyVisibility() {
  if (Widget != nullptr) {
    Widget->setVisible(VisibleWanted && ParentControl != nullptr);
  }
}

void TControlImpl::Restack() {
  if (Widget == nullptr || ParentControl == nullptr) {
    return;
  }
  switch (Layer()) {
    case KLayer::Picture:
      Widget->lower();
      break;
    case KLayer::Windowed:
      Widget->raise();
      break;
    case KLayer::Graphic:
      break;
  }
}

TControl::TControl(TComponent* Owner, std::unique_ptr<TControlImpl> Impl)
    : TComponent(Owner), Pimpl(std::move(Impl)) {}

TControl::~TControl() = default;

void TControl::SetParent(TWinControl* Parent) {
  TForm* previousForm = VclShared::FormOf(this);
  Pimpl->ParentControl = Parent;
  VclShared::ControlMoved(this, previousForm, VclShared::FormOf(this));
  QWidget* container = Parent != nullptr ? Parent->Impl()->ContainerFor(*Pimpl) : nullptr;
  if (Pimpl->Widget != nullptr) {
    // Re-parenting keeps the position relative to the new parent and hides
    // the widget; ApplyVisibility shows it again when wanted.
    Pimpl->Widget->setParent(container);
  }
  Pimpl->ApplyVisibility();
  Pimpl->Restack();
}

VclShared::KControlCore& VclShared::CoreOf(const TControl& Control) { return *Control.Impl(); }

void TControl::SetEnabled(bool Enabled) {
  Pimpl->EnabledWanted = Enabled;
  if (Pimpl->Widget != nullptr) {
    Pimpl->Widget->setEnabled(Enabled);
  }
}

bool TBitmap::LoadFromXpm(const char* const* Lines, std::size_t Count) {
  // Qt reads the lines as XPM source text, in which every line is bounded:
  // an array whose lines do not match its values line is refused, never
  // read past its end.
  QByteArray text("/* XPM */\nstatic const char* const picture[] = {\n");
  for (std::size_t i = 0; i < Count; ++i) {
    if (Lines[i] == nullptr || std::strpbrk(Lines[i], "\"\\") != nullptr) {
      return false;
    }
    text += '"';
    text += Lines[i];
    text += "\",\n";
  }
  text += "};\n";
  QImage image;
  if (Count == 0 || !image.loadFromData(text, "XPM")) {
    return false;
  }
  image = image.convertToFormat(QImage::Format_BGR888);
  const int width = image.width();
  const int height = image.height();
  SetWidth(0);
  SetHeight(0);
  SetWidth(width);
  SetHeight(height);
  SetPixelFormat(pf24bit);
  for (int y = 0; y < height; ++y) {
    std::memcpy(ScanLine(y), image.constScanLine(y), static_cast<std::size_t>(width) * 3);
  }
  return true;
}

namespace VclInternal {

QWidget* ControlWidget(const TControl* Control) { return Control->Impl()->Widget; }

QImage BitmapImage(TBitmap* Bitmap) {
  const uint32_t* pixels = Bitmap->ScreenPixels();
  if (pixels == nullptr) {
    return QImage();
  }
  const int width = Bitmap->Width();
  return QImage(reinterpret_cast<const uchar*>(pixels), width, Bitmap->Height(),
                static_cast<qsizetype>(width) * 4, QImage::Format_RGB32);
}

}  // namespace VclInternal

// ---- TImage ----------------------------------------------------------------

namespace {

class KImageWidget : public QWidget {
 public:
  // Every pixel of the control is painted by it, picture or face colour:
  // nothing is painted beneath it first.
  explicit KImageWidget(TImage* Owner) : Image(Owner) { setAttribute(Qt::WA_OpaquePaintEvent); }
  TImage* Image;

 protected:
  void paintEvent(QPaintEvent* Event) override {
    QPainter painter(this);
    QRegion face = Event->region();
    if (Image != nullptr && Image->Graphic() != nullptr) {
      PaintGraphic(painter, Event->region(), face);
    } else if (Image != nullptr) {
      PaintBitmap(painter, Event->rect(), face);
    }
    const QColor faceColour = palette().color(QPalette::Window);
    for (const QRect& part : face) {
      painter.fillRect(part, faceColour);
    }
  }

 private:
  // The bitmap's pixels are already in the screen's form: the part to
  // repaint is only copied.
  void PaintBitmap(QPainter& Painter, const QRect& Painted, QRegion& Face) {
    try {
      const QImage picture =
          Image->Picture()->HasBitmap() ? VclInternal::BitmapImage(Image->Picture()->Bitmap()) : QImage();
      if (picture.isNull()) {
        return;
      }
      if (Image->Stretch()) {
        Painter.drawImage(rect(), picture);
        Face = QRegion();
      } else {
        const QRect shown = Painted & picture.rect();
        Painter.drawImage(shown.topLeft(), picture, shown);
        Face -= shown;
      }
    } catch (const std::bad_alloc&) {
      // No memory for the bitmap's pixels: the face colour stands in.
    }
  }

  // The canvas holds the graphic as shown, in the screen's form: each painted
  // rectangle is copied 1:1, so that a scroll draws only the strip it
  // exposes. A part the canvas has no memory for shows the face colour.
  void PaintGraphic(QPainter& Painter, const QRegion& Painted, QRegion& Face) {
    const QRect shown(0, 0, Image->ShownWidth(), Image->ShownHeight());
    VclShared::KGraphicCanvas& canvas = VclShared::CanvasOf(*Image);
    for (const QRect& part : Painted) {
      const QRect drawn = part & shown;
      if (drawn.isEmpty()) {
        continue;
      }
      std::ptrdiff_t stride = 0;
      const uint32_t* pixels =
          canvas.Part(*Image, drawn.x(), drawn.y(), drawn.width(), drawn.height(), stride);
      if (pixels == nullptr) {
        continue;
      }
      const QImage picture(reinterpret_cast<const uchar*>(pixels), drawn.width(), drawn.height(),
                           static_cast<qsizetype>(stride) * 4, QImage::Format_RGB32);
      Painter.drawImage(drawn.topLeft(), picture);
      Face -= drawn;
    }
  }
};

struct TImageImpl : TControlImpl {
  using TControlImpl::TControlImpl;
  KLayer Layer() const override { return KLayer::Picture; }
  VclShared::KGraphicCanvas Canvas;
};

}  // namespace

TImage::TImage(TComponent* Owner) : TControl(Owner, std::make_unique<TImageImpl>(new KImageWidget(this))) {
  ImagePicture.OnChange = [this] { PictureChanged(); };
  Impl()->Widget->setProperty(VclInternal::ScrollsTheView, true);
}

VclShared::KGraphicCanvas& VclShared::CanvasOf(const TImage& Image) {
  return static_cast<TImageImpl*>(Image.Impl())->Canvas;
}

TImage::~TImage() {
  // The form's keys, wheel and drags must not reach an image that has gone.
  VclShared::ControlMoved(this, VclShared::FormOf(this), nullptr);
  if (auto* widget = static_cast<KImageWidget*>(Impl()->Widget)) {
    widget->Image = nullptr;
  }
}

// ---- TProgressBar ----------------------------------------------------------

namespace {

// A bar drawn by the style, as Qt's own progress bar is, that costs next to
// nothing per position change: a long run moves it once a row and pumps the
// messages between rows. A change only marks the bar for repainting, and it
// repaints at most once a frame; the last position of a burst is always
// painted when the frame's pause ends.
class KProgressWidget : public QWidget {
 public:
  KProgressWidget() {
    RepaintPause.setSingleShot(true);
    RepaintPause.setInterval(FramePause);
    QObject::connect(&RepaintPause, &QTimer::timeout, this, [this] {
      if (Stale) {
        RepaintNow();
      }
    });
  }

  void Changed() {
    if (RepaintPause.isActive()) {
      Stale = true;
    } else {
      RepaintNow();
    }
  }

  VclShared::KProgressRange Range;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStyleOptionProgressBar option;
    option.initFrom(this);
    option.state |= QStyle::State_Horizontal;
    option.textVisible = false;
    // An empty range is an empty bar, not the style's busy animation.
    if (Range.Min < Range.Max) {
      option.minimum = Range.Min;
      option.maximum = Range.Max;
      option.progress = Range.Position;
    } else {
      option.minimum = 0;
      option.maximum = 1;
      option.progress = 0;
    }
    QPainter painter(this);
    style()->drawControl(QStyle::CE_ProgressBar, &option, &painter, this);
  }

 private:
  // About one frame of a 60 Hz screen.
  static constexpr int FramePause = 16;

  // update() only asks: the paint comes with the next pass of the event loop.
  void RepaintNow() {
    Stale = false;
    update();
    RepaintPause.start();
  }

  QTimer RepaintPause;
  bool Stale = false;
};

KProgressWidget* Bar(const TProgressBar* Control) {
  return static_cast<KProgressWidget*>(Control->Impl()->Widget);
}

}  // namespace

TProgressBar::TProgressBar(TComponent* Owner)
    : TWinControl(Owner, std::make_unique<TControlImpl>(new KProgressWidget())) {}

VclShared::KProgressRange& VclShared::RangeOf(const TProgressBar& Control) { return Bar(&Control)->Range; }

void VclShared::RangeChanged(const TProgressBar& Control) { Bar(&Control)->Changed(); }

// ---- TButton ---------------------------------------------------------------

namespace {

QPushButton* PushButton(const TButton* Control) { return static_cast<QPushButton*>(Control->Impl()->Widget); }

}  // namespace

TButton::TButton(TComponent* Owner) : TWinControl(Owner, std::make_unique<TControlImpl>(new QPushButton())) {
  PushButton(this)->setProperty(VclInternal::ButtonControl, QVariant::fromValue(static_cast<void*>(this)));
  QObject::connect(PushButton(this), &QPushButton::clicked,
                   [this] { TApplication::Guard([this] { Click(); }); });
}

std::string TButton::Caption() const { return ToStdString(PushButton(this)->text()); }

void TButton::SetCaption(const std::string& Caption) { PushButton(this)->setText(ToQString(Caption)); }

bool TButton::Default() const { return PushButton(this)->isDefault(); }

void TButton::SetDefault(bool Default) { PushButton(this)->setDefault(Default); }

// ---- TPanel ----------------------------------------------------------------

namespace {

class KPanelWidget : public QFrame {
 public:
  QString Caption;
  TPanelBevel Inner = bvNone;
  TPanelBevel Outer = bvRaised;

  // The two bevels as one Qt frame: a lowered outer and a raised inner bevel
  // make an etched groove, the reverse a ridge, one alone a panel.
  void ApplyBevels() {
    setLineWidth(1);
    setMidLineWidth(0);
    if (Outer == bvLowered && Inner == bvRaised) {
      setFrameStyle(QFrame::Box | QFrame::Sunken);
    } else if (Outer == bvRaised && Inner == bvLowered) {
      setFrameStyle(QFrame::Box | QFrame::Raised);
    } else if (Outer != bvNone || Inner != bvNone) {
      const TPanelBevel bevel = Outer != bvNone ? Outer : Inner;
      setFrameStyle(QFrame::Panel | (bevel == bvLowered ? QFrame::Sunken : QFrame::Raised));
      setLineWidth(Outer != bvNone && Inner != bvNone ? 2 : 1);
    } else {
      setFrameStyle(QFrame::NoFrame);
    }
    update();
  }

 protected:
  void paintEvent(QPaintEvent* Event) override {
    QFrame::paintEvent(Event);
    if (!Caption.isEmpty()) {
      QPainter painter(this);
      painter.drawText(contentsRect(), Qt::AlignCenter, Caption);
    }
  }
};

KPanelWidget* NewPanel() {
  auto* panel = new KPanelWidget();
  panel->ApplyBevels();
  return panel;
}

KPanelWidget* PanelWidget(const TPanel* Control) {
  return static_cast<KPanelWidget*>(Control->Impl()->Widget);
}

}  // namespace

TPanel::TPanel(TComponent* Owner) : TWinControl(Owner, std::make_unique<TControlImpl>(NewPanel())) {}

void TPanel::SetBevelInner(TPanelBevel Bevel) {
  PanelWidget(this)->Inner = Bevel;
  PanelWidget(this)->ApplyBevels();
}

void TPanel::SetBevelOuter(TPanelBevel Bevel) {
  PanelWidget(this)->Outer = Bevel;
  PanelWidget(this)->ApplyBevels();
}

std::string TPanel::Caption() const { return ToStdString(PanelWidget(this)->Caption); }

void TPanel::SetCaption(const std::string& Caption) {
  PanelWidget(this)->Caption = ToQString(Caption);
  PanelWidget(this)->update();
}

// ---- TLabel ----------------------------------------------------------------

namespace {

// Sizes itself to its text, also when the form's font arrives later.
class KLabelWidget : public QLabel {
 public:
  KLabelWidget() { setTextFormat(Qt::PlainText); }

 protected:
  void changeEvent(QEvent* Event) override {
    QLabel::changeEvent(Event);
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange) {
      adjustSize();
    }
  }
};

struct TLabelImpl : TControlImpl {
  using TControlImpl::TControlImpl;
  KLayer Layer() const override { return KLayer::Graphic; }
};

QLabel* LabelWidget(const TLabel* Control) { return static_cast<QLabel*>(Control->Impl()->Widget); }

}  // namespace

TLabel::TLabel(TComponent* Owner) : TControl(Owner, std::make_unique<TLabelImpl>(new KLabelWidget())) {
  LabelWidget(this)->adjustSize();
}

std::string TLabel::Caption() const { return ToStdString(LabelWidget(this)->text()); }

void TLabel::SetCaption(const std::string& Caption) {
  LabelWidget(this)->setText(ToQString(Caption));
  LabelWidget(this)->adjustSize();
}
