// Forms: top-level windows with a menu bar and a client area below it, in which
// the controls sit at absolute positions.
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QMargins>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <optional>

#include "platform/vcl/qt/VclImpl.h"
#include "platform/vcl/qt/VclQt.h"
#include "platform/win/ShellApi.h"
#include "platform/win/WinMessages.h"

using VclInternal::ToQString;

namespace {

class KFormWindow;

class KClientArea;

using VclShared::KClientFit;

struct TFormImpl : TControlImpl, VclShared::KFormCore {
  TFormImpl(KFormWindow* Window, TForm* Owner);

  QWidget* Container() const override { return Client; }
  QWidget* ContainerFor(const TControlImpl& Child) const override;
  void GetBounds(int& Left, int& Top, int& Width, int& Height) const override;
  void SetBounds(int Left, int Top, int Width, int Height) override;
  bool IsVisible() const override { return Widget != nullptr && Widget->isVisible(); }
  void SetVisible(bool Visible) override;
  bool ModalRunning() const override { return ModalLoop != nullptr; }
  void MinimizeWindow() override { Widget->showMinimized(); }
  void HideWindow() override { Widget->hide(); }
  void GetScroll(int& X, int& Y) const override;
  void SetScroll(int X, int Y) override;
  void GetViewSize(int& Width, int& Height) const override;
  void GetFullViewSize(int& Width, int& Height) const override;

  int MenuBarHeight() const;
  // The narrowest window whose menu bar shows every menu on one line: a
  // narrower one would fold the menus behind the bar's "»" button. 0 for a
  // form without a menu and for a dialog.
  int MenuLineWidth() const;
  // Puts the menu bar on top and the client area below it.
  void Relayout();
  // Gives the window (menu bar and client area) this size, within the work
  // area, and brings its title bar back onto the screen; a dialog keeps it
  // fixed against the user.
  void ResizeWindow(int Width, int Height);
  // Moves the window, frame included, to the middle of the work area, unless
  // it is there already.
  void CentreOnScreen();
  // The screen's area for windows (without panels and task bars).
  QRect WorkArea() const;
  // What the window system draws around the window, as the window itself
  // knows it: none until the frame is known. (The widget's own copy is
  // brought up to date only when the window moves, and a window manager may
  // put its frame on without moving it.)
  QMargins FrameMargins() const;
  // The outer size minus the window's own.
  QSize FrameExtra() const;
  // The frame as far as it is known: the window's own, else the one of its
  // last showing, else the main window's, drawn by the same window manager;
  // none before any window was framed.
  QMargins LikelyFrame() const;
  // The window with its frame.
  QRect OuterGeometry() const;
  // Puts the window inside the frame at the place: its own frame, once known,
  // or the one given.
  void MoveOuterTo(const QPoint& Place, const QMargins& Frame);
  void MoveOuterTo(const QPoint& Place) { MoveOuterTo(Place, FrameMargins()); }
  // The largest window (without frame) that fits into the work area.
  QSize LargestWindow() const;
  // The extent of the controls in the client area.
  QSize ContentSize() const;
  int ScrollBarExtent() const;
  // The scroll bars a window of this size needs for its controls.
  KClientFit FitFor(int WindowWidth, int WindowHeight) const;
  // Moves the window so that it lies inside the work area, its title bar
  // first.
  void KeepOnScreen();
  // The frame has become known or changed: the designed outer size is put
  // right, and the window is kept within the work area.
  void FrameChanged();

  TForm* Form;
  // Below the menu bar: a scrolled view onto the client, which holds the
  // controls and is as large as they reach (at least as large as the view).
  KClientArea* Scroller;
  QWidget* Client;
  QMenuBar* Bar = nullptr;
  QSize LastFrameExtra;
  // The frame the window had when it was last framed: a window manager takes
  // the frame off while the window is hidden.
  QMargins LastFrame;
  // From Show until the window manager has had time to settle the window
  // (see Show).
  bool Settling = false;
  unsigned Showings = 0;
  // The outer size set while the frame was not yet known.
  std::optional<QSize> DesignedOuterSize;
  TFormBorderStyle BorderStyle = bsSizeable;
  QEventLoop* ModalLoop = nullptr;
  std::function<void(const std::vector<std::string>&)> DropHandler;
};

TFormImpl* FormImpl(const TForm* Form) { return static_cast<TFormImpl*>(Form->Impl()); }

}  // namespace

VclShared::KFormCore& VclShared::FormCoreOf(const TForm& Form) { return *FormImpl(&Form); }

namespace {

// The paths of the local files among the dropped URLs, in their order, as the
// file system's bytes. A file URL naming another host is no local file.
std::vector<std::string> LocalPaths(const QMimeData* Data) {
  std::vector<std::string> paths;
  if (Data == nullptr || !Data->hasUrls()) {
    return paths;
  }
  for (const QUrl& url : Data->urls()) {
    if (!url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost"))) {
      continue;
    }
    // Straight from the percent-encoded form: bytes that are no UTF-8 come
    // through unchanged.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.isEmpty()) {
      paths.push_back(path.toStdString());
    }
  }
  return paths;
}

// The zoom key the user pressed, if any: Ctrl++ (also Ctrl+=, and "+" as
// each layout makes it, with Shift), Ctrl+- (and the keypad's + and -),
// Ctrl+0 for the whole graphic and Ctrl+1 for 1:1. None of them is a menu
// shortcut.
std::optional<VclShared::KZoomKey> ZoomKeyOf(const QKeyEvent& Event) {
  const Qt::KeyboardModifiers modifiers = Event.modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = modifiers == Qt::ControlModifier;
  const bool ctrlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
  switch (Event.key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      if (ctrl || ctrlShift) {
        return VclShared::KZoomKey::In;
      }
      break;
    case Qt::Key_Minus:
      if (ctrl) {
        return VclShared::KZoomKey::Out;
      }
      break;
    case Qt::Key_0:
      if (ctrl) {
        return VclShared::KZoomKey::Fit;
      }
      break;
    case Qt::Key_1:
      if (ctrl) {
        return VclShared::KZoomKey::OneToOne;
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Whether the key zoomed the form's graphic: a form without one lets the key
// go on as before.
bool ZoomByKeyEvent(TForm* Form, QKeyEvent* Event) {
  const std::optional<VclShared::KZoomKey> key = ZoomKeyOf(*Event);
  if (Form == nullptr || !key || !VclShared::ZoomByKey(*Form, *key)) {
    return false;
  }
  Event->accept();
  return true;
}

// Whole notches of the wheel out of the angles it reports, a fine-grained
// wheel or a touchpad's many small ones included: the rest of a notch waits
// for the next turn the same way.
class KWheelNotches {
 public:
  // The notches away from the user in this turn.
  int Add(int Angle) {
    if ((Angle > 0 && Pending < 0) || (Angle < 0 && Pending > 0)) {
      Pending = 0;
    }
    Pending += Angle;
    const int notches = Pending / Notch;
    Pending -= notches * Notch;
    return notches;
  }
  void Forget() { Pending = 0; }

 private:
  static constexpr int Notch = 120;
  int Pending = 0;
};

// The scrolled view below the menu bar. The client grows with the controls it
// holds; the bars show as the form decides (TFormImpl::FitFor). Besides
// Qt's arrows and pages, Home and End go to the top and the bottom, Ctrl+Home
// and Ctrl+End to the corners. With a graphic in the form, the zoom keys,
// Ctrl + the wheel and a drag of the picture zoom and pan it.
class KClientArea : public QScrollArea {
 public:
  explicit KClientArea(QWidget* Parent) : QScrollArea(Parent) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(true);
    viewport()->setBackgroundRole(QPalette::Window);
    auto* client = new QWidget();
    client->setAutoFillBackground(true);
    client->setBackgroundRole(QPalette::Window);
    client->installEventFilter(this);
    setWidget(client);
  }

  // Whether the pictures reach beyond the view: it scrolls.
  bool Scrolls() const {
    return widget()->width() > viewport()->width() || widget()->height() > viewport()->height();
  }

  // Scrolls to the point, kept within the pictures' extent. The bars' range
  // is made right first: the view takes it from the client's size only once
  // the resize event of a hidden window has come.
  void ScrollTo(int X, int Y) {
    FitClient();
    const QSize room = widget()->size() - viewport()->size();
    QScrollBar* const bars[] = {horizontalScrollBar(), verticalScrollBar()};
    const int most[] = {std::max(room.width(), 0), std::max(room.height(), 0)};
    const int place[] = {X, Y};
    for (int side = 0; side < 2; ++side) {
      if (bars[side]->minimum() != 0 || bars[side]->maximum() != most[side]) {
        bars[side]->setRange(0, most[side]);
      }
      bars[side]->setValue(std::clamp(place[side], 0, most[side]));
    }
  }

  // The open hand over the picture while a drag would pan it, the closed one
  // while it does. The busy cursor, an override, shows over either.
  void UpdateHand() {
    QWidget* picture = Panning ? Hand.data() : PannablePicture();
    const Qt::CursorShape shape = Panning ? Qt::ClosedHandCursor : Qt::OpenHandCursor;
    if (Hand != nullptr && Hand != picture) {
      Hand->unsetCursor();
    }
    if (picture != nullptr && (Hand != picture || HandShape != shape)) {
      picture->setCursor(shape);
    }
    Hand = picture;
    HandShape = shape;
  }

  std::function<void()> OnContentChanged;
  TForm* Form = nullptr;

  // How far the pictures in the client reach. Buttons and bars lying over a
  // picture never make the view scroll.
  QSize ContentSize() const {
    QRect pictures;
    for (QObject* child : widget()->children()) {
      auto* control = qobject_cast<QWidget*>(child);
      if (control != nullptr && !control->isHidden() &&
          control->property(VclInternal::ScrollsTheView).toBool()) {
        pictures |= control->geometry();
      }
    }
    return QSize(std::max(pictures.right() + 1, 0), std::max(pictures.bottom() + 1, 0));
  }

  // Gives the client the size its pictures reach, at least the view's.
  void FitClient() {
    const QSize size = ContentSize().expandedTo(viewport()->size());
    if (widget()->size() != size) {
      widget()->resize(size);
    }
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched != widget() && PanEvent(Watched, Event)) {
      return true;
    }
    switch (Event->type()) {
      case QEvent::ChildAdded:
        if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(Event)->child())) {
          child->installEventFilter(this);
        }
        ContentChanged();
        break;
      case QEvent::ChildRemoved:
        ContentChanged();
        break;
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        if (Watched != widget()) {
          ContentChanged();
        }
        break;
      default:
        break;
    }
    return QScrollArea::eventFilter(Watched, Event);
  }

  void resizeEvent(QResizeEvent* Event) override {
    QScrollArea::resizeEvent(Event);
    FitClient();
  }

  // Ctrl + the wheel zooms around the pointer, the wheel alone scrolls.
  void wheelEvent(QWheelEvent* Event) override {
    if (Form != nullptr && (Event->modifiers() & Qt::ControlModifier) != 0) {
      const QPoint angle = !Event->angleDelta().isNull() ? Event->angleDelta() : Event->pixelDelta();
      const int notchesAway = Notches.Add(angle.y());
      const QPoint at = Event->position().toPoint();
      if (VclShared::ZoomByWheel(*Form, -notchesAway, at.x(), at.y())) {
        Event->accept();
        return;
      }
      Notches.Forget();
    }
    QScrollArea::wheelEvent(Event);
  }

  void keyPressEvent(QKeyEvent* Event) override {
    if (ZoomByKeyEvent(Form, Event)) {
      return;
    }
    if ((Event->modifiers() == Qt::ControlModifier || Event->modifiers() == Qt::NoModifier) &&
        (Event->key() == Qt::Key_Home || Event->key() == Qt::Key_End)) {
      const bool end = Event->key() == Qt::Key_End;
      for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        if (bar == verticalScrollBar() || Event->modifiers() == Qt::ControlModifier) {
          bar->setValue(end ? bar->maximum() : bar->minimum());
        }
      }
      return;
    }
    QScrollArea::keyPressEvent(Event);
  }

 private:
  void ContentChanged() {
    if (OnContentChanged) {
      OnContentChanged();
    }
  }

  // The form's zoomed picture while the view scrolls, else null.
  QWidget* PannablePicture() const {
    TImage* image = Form != nullptr ? VclShared::FormCoreOf(*Form).ZoomedImage : nullptr;
    if (image == nullptr || image->Graphic() == nullptr || !image->Visible() || !Scrolls()) {
      return nullptr;
    }
    return VclInternal::ControlWidget(image);
  }

  // A left-button drag on the picture pans it: the view follows the pointer
  // on the screen (the picture moves under it as the view scrolls). True
  // for the events the drag takes.
  bool PanEvent(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        if (Panning || mouse->button() != Qt::LeftButton || Watched != PannablePicture()) {
          return false;
        }
        Panning = true;
        Hand = static_cast<QWidget*>(Watched);
        PanFrom = mouse->globalPosition().toPoint();
        UpdateHand();
        return true;
      }
      case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(Event);
        if (!Panning || Watched != Hand) {
          return false;
        }
        if ((mouse->buttons() & Qt::LeftButton) == 0) {
          EndPan();
          return true;
        }
        const QPoint at = mouse->globalPosition().toPoint();
        const QPoint by = at - PanFrom;
        PanFrom = at;
        if (!VclShared::PanBy(*Form, by.x(), by.y())) {
          EndPan();
        }
        return true;
      }
      case QEvent::MouseButtonRelease:
        if (!Panning || static_cast<QMouseEvent*>(Event)->button() != Qt::LeftButton) {
          return false;
        }
        EndPan();
        return true;
      case QEvent::Enter:
        UpdateHand();
        return false;
      default:
        return false;
    }
  }

  void EndPan() {
    Panning = false;
    UpdateHand();
  }

  KWheelNotches Notches;
  bool Panning = false;
  QPoint PanFrom;
  // The picture that shows a hand now, and which.
  QPointer<QWidget> Hand;
  Qt::CursorShape HandShape = Qt::OpenHandCursor;
};

class KFormWindow : public QWidget {
 public:
  KFormWindow() = default;
  TFormImpl* Impl = nullptr;

 protected:
  void moveEvent(QMoveEvent* Event) override {
    QWidget::moveEvent(Event);
    if (Impl != nullptr) {
      Impl->FrameChanged();
    }
  }

  void closeEvent(QCloseEvent* Event) override {
    // The form decides: OnClose may keep it open, and a modal form answers
    // mrCancel.
    Event->ignore();
    if (Impl != nullptr) {
      TForm* form = Impl->Form;
      TApplication::Guard([form] { form->Close(); });
    }
  }

  void resizeEvent(QResizeEvent* Event) override {
    QWidget::resizeEvent(Event);
    if (Impl != nullptr) {
      Impl->Relayout();
      Impl->FrameChanged();
    }
  }

  void changeEvent(QEvent* Event) override {
    QWidget::changeEvent(Event);
    if (Impl != nullptr && Event->type() == QEvent::FontChange) {
      Impl->Relayout();
    }
  }

  // Enter presses the focused button, else the default one; Escape the
  // cancel button.
  void keyPressEvent(QKeyEvent* Event) override {
    // With no focus in the view, the zoom keys come here.
    if (Impl != nullptr && ZoomByKeyEvent(Impl->Form, Event)) {
      return;
    }
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
      if (TButton* button = CancelButton()) {
        TApplication::Guard([button] { button->Click(); });
        return;
      }
    }
    if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
        (Event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (QPushButton* button = EnterButton()) {
        button->click();
        return;
      }
    }
    QWidget::keyPressEvent(Event);
  }

  void dragEnterEvent(QDragEnterEvent* Event) override {
    if (Impl != nullptr && Impl->DropHandler && !LocalPaths(Event->mimeData()).empty()) {
      Event->acceptProposedAction();
    } else {
      Event->ignore();
    }
  }

  void dragMoveEvent(QDragMoveEvent* Event) override {
    if (Impl != nullptr && Impl->DropHandler && !LocalPaths(Event->mimeData()).empty()) {
      Event->acceptProposedAction();
    } else {
      Event->ignore();
    }
  }

  void dropEvent(QDropEvent* Event) override {
    const std::vector<std::string> paths = LocalPaths(Event->mimeData());
    if (Impl == nullptr || !Impl->DropHandler || paths.empty()) {
      Event->ignore();
      return;
    }
    Event->acceptProposedAction();
    // A copy: the handler may replace the form's handler while it runs.
    const auto handler = Impl->DropHandler;
    TApplication::Guard([&handler, &paths] { handler(paths); });
  }

 private:
  TButton* CancelButton() const {
    for (QPushButton* push : findChildren<QPushButton*>()) {
      auto* button = static_cast<TButton*>(push->property(VclInternal::ButtonControl).value<void*>());
      if (button != nullptr && push->isVisible() && push->isEnabled() && push->window() == this &&
          button->Cancel()) {
        return button;
      }
    }
    return nullptr;
  }

  QPushButton* EnterButton() const {
    auto usable = [](QPushButton* button) {
      return button != nullptr && button->isVisible() && button->isEnabled();
    };
    auto* focused = qobject_cast<QPushButton*>(focusWidget());
    if (usable(focused) && focused->window() == this) {
      return focused;
    }
    const auto buttons = findChildren<QPushButton*>();
    const auto found = std::find_if(buttons.begin(), buttons.end(),
                                    [&](QPushButton* b) { return usable(b) && b->isDefault(); });
    return found != buttons.end() ? *found : nullptr;
  }
};

// The pictures scroll; the bars and buttons over them stay in view.
QWidget* TFormImpl::ContainerFor(const TControlImpl& Child) const {
  return Child.Layer() == KLayer::Picture ? Client : Scroller->viewport();
}

TFormImpl::TFormImpl(KFormWindow* Window, TForm* Owner) : TControlImpl(Window), Form(Owner) {
  Window->Impl = this;
  Scroller = new KClientArea(Window);
  Scroller->Form = Owner;
  Client = Scroller->widget();
  Scroller->OnContentChanged = [this] { Relayout(); };
}

int TFormImpl::MenuBarHeight() const {
  if (Bar == nullptr || Widget == nullptr) {
    return 0;
  }
  const int height = Bar->heightForWidth(Widget->width());
  return height > 0 ? height : Bar->sizeHint().height();
}

int TFormImpl::MenuLineWidth() const {
  if (Bar == nullptr || BorderStyle == bsDialog) {
    return 0;
  }
  // The bar places its menus one after another from its left edge, whatever
  // its width; those that end beyond it are folded away.
  int right = 0;
  for (QAction* action : Bar->actions()) {
    if (action->isVisible()) {
      right = std::max(right, Bar->actionGeometry(action).right() + 1);
    }
  }
  if (right == 0) {
    return 0;
  }
  const QStyle* style = Bar->style();
  return right + style->pixelMetric(QStyle::PM_MenuBarItemSpacing, nullptr, Bar) +
         style->pixelMetric(QStyle::PM_MenuBarHMargin, nullptr, Bar) +
         style->pixelMetric(QStyle::PM_MenuBarPanelWidth, nullptr, Bar);
}

void TFormImpl::Relayout() {
  if (Widget == nullptr) {
    return;
  }
  if (BorderStyle != bsDialog) {
    // The user's drag stops where the menus would fold, as the program's own
    // sizes do (ResizeWindow).
    const int floor = std::min(MenuLineWidth(), LargestWindow().width());
    if (Widget->minimumWidth() != floor) {
      Widget->setMinimumWidth(floor);
    }
  }
  const int width = Widget->width();
  const int barHeight = MenuBarHeight();
  if (Bar != nullptr) {
    Bar->setGeometry(0, 0, width, barHeight);
  }
  const int height = Widget->height();
  const KClientFit fit = FitFor(width, height);
  Scroller->setHorizontalScrollBarPolicy(fit.HorizontalBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  Scroller->setVerticalScrollBarPolicy(fit.VerticalBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  Scroller->setGeometry(0, barHeight, width, std::max(height - barHeight, 0));
  // A hidden window lays out its view only when shown; the client must be
  // right at once.
  Scroller->viewport()->resize(fit.Width, fit.Height);
  Scroller->FitClient();
  Scroller->UpdateHand();
}

void TFormImpl::GetScroll(int& X, int& Y) const {
  X = Scroller->horizontalScrollBar()->value();
  Y = Scroller->verticalScrollBar()->value();
}

void TFormImpl::SetScroll(int X, int Y) {
  // A hidden window hears of its pictures' new size only when shown.
  if (!Widget->isVisible()) {
    Relayout();
  }
  Scroller->ScrollTo(X, Y);
}

void TFormImpl::GetViewSize(int& Width, int& Height) const {
  const KClientFit fit = FitFor(Widget->width(), Widget->height());
  Width = fit.Width;
  Height = fit.Height;
}

void TFormImpl::GetFullViewSize(int& Width, int& Height) const {
  Width = Widget->width();
  Height = std::max(Widget->height() - MenuBarHeight(), 0);
}

QRect TFormImpl::WorkArea() const {
  QScreen* screen = Widget->screen() != nullptr ? Widget->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

QMargins TFormImpl::FrameMargins() const {
  const QWindow* window = Widget->windowHandle();
  return window != nullptr ? window->frameMargins() : QMargins();
}

QSize TFormImpl::FrameExtra() const {
  const QMargins frame = FrameMargins();
  return QSize(std::max(frame.left() + frame.right(), 0), std::max(frame.top() + frame.bottom(), 0));
}

QMargins TFormImpl::LikelyFrame() const {
  QMargins frame = FrameMargins();
  if (frame.isNull()) {
    frame = LastFrame;
  }
  TForm* mainForm = Application->MainForm();
  if (frame.isNull() && mainForm != nullptr && mainForm != Form && mainForm->Visible()) {
    frame = FormImpl(mainForm)->FrameMargins();
  }
  return frame;
}

QRect TFormImpl::OuterGeometry() const { return Widget->geometry().marginsAdded(FrameMargins()); }

void TFormImpl::MoveOuterTo(const QPoint& Place, const QMargins& Frame) {
  const QRect inner(Place + QPoint(Frame.left(), Frame.top()), Widget->size());
  if (Widget->windowHandle() == nullptr) {
    Widget->move(inner.topLeft());
    return;
  }
  if (Widget->geometry() != inner) {
    Widget->setGeometry(inner);
  }
}

QSize TFormImpl::LargestWindow() const {
  const QRect area = WorkArea();
  if (area.isEmpty()) {
    return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  return (area.size() - FrameExtra()).expandedTo(QSize(1, 1));
}

QSize TFormImpl::ContentSize() const { return Scroller->ContentSize(); }

int TFormImpl::ScrollBarExtent() const {
  return Scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Scroller);
}

KClientFit TFormImpl::FitFor(int WindowWidth, int WindowHeight) const {
  const QSize content = ContentSize();
  const int bar = ScrollBarExtent();
  return VclShared::FitView(content.width(), content.height(), WindowWidth,
                            std::max(WindowHeight - MenuBarHeight(), 0), bar, bar);
}

void TFormImpl::KeepOnScreen() {
  const QRect area = WorkArea();
  if (area.isEmpty() || !Widget->isWindow()) {
    return;
  }
  const QRect frame = OuterGeometry();
  // Left and top last, so that a window larger than the area shows its title
  // bar and its left edge.
  const int left = std::max(std::min(frame.left(), area.right() + 1 - frame.width()), area.left());
  const int top = std::max(std::min(frame.top(), area.bottom() + 1 - frame.height()), area.top());
  if (left != frame.left() || top != frame.top()) {
    MoveOuterTo(QPoint(left, top));
  }
}

void TFormImpl::FrameChanged() {
  const QSize extra = FrameExtra();
  const bool frameChanged = extra != LastFrameExtra;
  LastFrameExtra = extra;
  if (!FrameMargins().isNull()) {
    LastFrame = FrameMargins();
  }
  // Centred with the frame it has: the same place at every showing, the
  // first one too. While the window settles, a window manager may still
  // report a place from before the frame came, after the window was centred
  // with it: the place is looked at again at every move until then.
  if (Placement == poScreenCenter && Widget->isVisible() && (frameChanged || Settling)) {
    CentreOnScreen();
  }
  if (!frameChanged) {
    return;
  }
  if (DesignedOuterSize && !extra.isEmpty()) {
    // The size as designed includes the frame, which is known only now.
    const QSize outer = *DesignedOuterSize;
    DesignedOuterSize.reset();
    ResizeWindow(outer.width() - extra.width(), outer.height() - extra.height());
    return;
  }
  const QSize largest = LargestWindow();
  if (Widget->width() > largest.width() || Widget->height() > largest.height()) {
    ResizeWindow(Widget->width(), Widget->height());
  } else {
    KeepOnScreen();
  }
}

void TFormImpl::ResizeWindow(int Width, int Height) {
  if (Widget == nullptr) {
    return;
  }
  const QSize largest = LargestWindow();
  // Never so narrow that the menus fold away; what the client area has
  // beyond its pictures shows the form's colour.
  Width = std::clamp(std::max(Width, MenuLineWidth()), 1, largest.width());
  Height = std::clamp(Height, 1, largest.height());
  if (BorderStyle == bsDialog) {
    Widget->setFixedSize(Width, Height);
  } else {
    Widget->resize(Width, Height);
  }
  // A hidden window gets its resize event only when shown; the client area
  // must be right at once.
  Relayout();
  KeepOnScreen();
}

void TFormImpl::GetBounds(int& Left, int& Top, int& Width, int& Height) const {
  const QRect frame = Widget != nullptr ? OuterGeometry() : QRect();
  Left = frame.left();
  Top = frame.top();
  Width = frame.width();
  Height = frame.height();
}

// The outer size includes what the window system draws around the window,
// once it is known.
void TFormImpl::SetBounds(int Left, int Top, int Width, int Height) {
  if (Widget == nullptr) {
    return;
  }
  const QSize frame = FrameExtra();
  MoveOuterTo(QPoint(Left, Top));
  // Until the frame is known the size is taken for the window's own, and
  // made the outer size once the frame comes.
  if (frame.isEmpty() && !Widget->isVisible()) {
    DesignedOuterSize = QSize(Width, Height);
  } else {
    DesignedOuterSize.reset();
  }
  ResizeWindow(Width - frame.width(), Height - frame.height());
}

void TFormImpl::SetVisible(bool Visible) {
  if (Visible) {
    Form->Show();
  } else if (Widget != nullptr) {
    Widget->hide();
  }
}

void TFormImpl::CentreOnScreen() {
  QScreen* screen = Widget->screen() != nullptr ? Widget->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    return;
  }
  const QRect area = screen->availableGeometry();
  // Until the window manager has framed the window (at every showing) its
  // frame is unknown: the likely one stands in for it. So the window comes
  // up at its place at once, and the real frame puts it right if it differs
  // (FrameChanged).
  const QMargins frame = LikelyFrame();
  const QRect outer = Widget->geometry().marginsAdded(frame);
  MoveOuterTo(QPoint(area.left() + (area.width() - outer.width()) / 2,
                     area.top() + (area.height() - outer.height()) / 2),
              frame);
}

}  // namespace

namespace VclInternal {

QWidget* FormWindow(const TForm* Form) { return FormImpl(Form)->Widget; }

QWidget* FormClient(const TForm* Form) { return FormImpl(Form)->Client; }

TForm* FormOfWindow(const QWidget* Window) {
  const auto* window = dynamic_cast<const KFormWindow*>(Window);
  return window != nullptr && window->Impl != nullptr ? window->Impl->Form : nullptr;
}

QWidget* FormClientView(const TForm* Form) { return FormImpl(Form)->Scroller; }

QMenuBar* FormMenuBar(const TForm* Form) { return FormImpl(Form)->Bar; }

int MenuLineWidth(const TForm* Form) { return FormImpl(Form)->MenuLineWidth(); }

QFont JapaneseFont(const std::string& Name, int PixelHeight) {
  QFont font;
  // The asked-for face first; then the Japanese faces a Debian desktop has
  // (fonts-noto-cjk first), then whatever fontconfig offers for sans-serif.
  font.setFamilies({ToQString(Name), QStringLiteral("Noto Sans CJK JP"), QStringLiteral("Noto Sans JP"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                    QStringLiteral("TakaoPGothic"), QStringLiteral("VL PGothic"),
                    QStringLiteral("Droid Sans Japanese"), QStringLiteral("sans-serif")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(PixelHeight, 1));
  return font;
}

}  // namespace VclInternal

TForm::TForm(TComponent* Owner) : TWinControl(Owner, std::make_unique<TFormImpl>(new KFormWindow(), this)) {}

TForm::~TForm() {
  TFormImpl* impl = FormImpl(this);
  if (impl->ModalLoop != nullptr) {
    impl->ModalLoop->quit();
  }
  // The components go while the window they sit in still stands.
  DestroyComponents();
  if (auto* window = static_cast<KFormWindow*>(impl->Widget)) {
    window->Impl = nullptr;
  }
  Application->FormDestroyed(this);
}

void TForm::SetCaption(const std::string& Caption) {
  TFormImpl* impl = FormImpl(this);
  impl->Caption = Caption;
  // Qt reads "[*]" as the place of a modified-mark; doubled, it stays text.
  QString title = ToQString(Caption);
  title.replace(QLatin1String("[*]"), QLatin1String("[*][*]"));
  impl->Widget->setWindowTitle(title);
}

int TForm::ClientWidth() const {
  const TFormImpl* impl = FormImpl(this);
  return impl->FitFor(impl->Widget->width(), impl->Widget->height()).Width;
}

// The client area is what lies inside the scroll bars: a bar the controls
// need at the height the window can have adds its width.
void TForm::SetClientWidth(int Width) {
  TFormImpl* impl = FormImpl(this);
  impl->DesignedOuterSize.reset();
  const int height = std::min(impl->Widget->height(), impl->LargestWindow().height());
  const bool verticalBar = impl->FitFor(Width, height).VerticalBar;
  impl->ResizeWindow(Width + (verticalBar ? impl->ScrollBarExtent() : 0), impl->Widget->height());
}

int TForm::ClientHeight() const {
  const TFormImpl* impl = FormImpl(this);
  return impl->FitFor(impl->Widget->width(), impl->Widget->height()).Height;
}

void TForm::SetClientHeight(int Height) {
  TFormImpl* impl = FormImpl(this);
  impl->DesignedOuterSize.reset();
  const int barHeight = impl->MenuBarHeight();
  const int width = impl->Widget->width();
  const bool horizontalBar = impl->FitFor(width, Height + barHeight).HorizontalBar;
  impl->ResizeWindow(width, Height + barHeight + (horizontalBar ? impl->ScrollBarExtent() : 0));
}

// Within the work area, less the frame as far as it is known; Qt's menu bar
// is always one line high, its menus folding away behind "»" where they do
// not fit.
int TForm::LargestClientWidth() const {
  const TFormImpl* impl = FormImpl(this);
  const QRect area = impl->WorkArea();
  if (area.isEmpty()) {
    return impl->LargestWindow().width();
  }
  const QMargins frame = impl->LikelyFrame();
  return std::max(area.width() - frame.left() - frame.right(), 1);
}

int TForm::LargestClientHeight() const {
  const TFormImpl* impl = FormImpl(this);
  const QRect area = impl->WorkArea();
  const QMargins frame = impl->LikelyFrame();
  const int window =
      area.isEmpty() ? impl->LargestWindow().height() : area.height() - frame.top() - frame.bottom();
  return std::max(window - impl->MenuBarHeight(), 1);
}

void TForm::SetBorderStyle(TFormBorderStyle Style) {
  TFormImpl* impl = FormImpl(this);
  impl->BorderStyle = Style;
  QWidget* window = impl->Widget;
  const QSize size = window->size();
  const bool visible = window->isVisible();
  if (Style == bsDialog) {
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  } else {
    window->setWindowFlags(Qt::Window);
    window->setMinimumSize(0, 0);
    window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  impl->ResizeWindow(size.width(), size.height());
  // Changing the flags hides a window.
  if (visible) {
    window->show();
  }
}

void TForm::SetMenu(TMainMenu* Menu) {
  TFormImpl* impl = FormImpl(this);
  if (impl->Menu == Menu) {
    return;
  }
  if (impl->Menu != nullptr) {
    VclInternal::DetachMainMenu(impl->Menu);
  }
  delete impl->Bar;
  impl->Bar = nullptr;
  impl->Menu = Menu;
  if (Menu != nullptr) {
    impl->Bar = new QMenuBar(impl->Widget);
    // The menu stays in the window: the client area is what lies below it.
    impl->Bar->setNativeMenuBar(false);
    VclInternal::AttachMainMenu(Menu, impl->Bar);
    impl->Bar->show();
  }
  // The window keeps its outer size; the client area gives up the bar's room.
  impl->Relayout();
}

void TForm::SetIcon(TBitmap* Icon) {
  QImage image = Icon != nullptr ? VclInternal::BitmapImage(Icon) : QImage();
  // A copy: the icon must not change with the bitmap.
  const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.copy()));
  FormImpl(this)->Widget->setWindowIcon(icon);
  if (QApplication::windowIcon().isNull()) {
    QApplication::setWindowIcon(icon);
  }
}

void TForm::SetFont(const std::string& Name, int PixelHeight) {
  FormImpl(this)->Widget->setFont(VclInternal::JapaneseFont(Name, PixelHeight));
}

void TForm::Show() {
  TFormImpl* impl = FormImpl(this);
  QWidget* window = impl->Widget;
  if (!window->isVisible()) {
    // OnShow runs before the window appears, as it does on Windows.
    if (OnShow) {
      TApplication::Guard([this] { OnShow(this); });
    }
    if (impl->Placement == poScreenCenter) {
      impl->CentreOnScreen();
    }
    window->show();
    // The window system's frame is known only now; centre again if it
    // changed the outer size.
    if (impl->Placement == poScreenCenter) {
      impl->CentreOnScreen();
    }
    // A window manager may put its frame on later without moving the window,
    // which then gets no event: look again while the window settles, for a
    // second after this showing.
    impl->Settling = true;
    const unsigned showing = ++impl->Showings;
    for (const int pause : {50, 200, 500, 1000}) {
      QTimer::singleShot(pause, window, [window, showing, last = pause == 1000] {
        auto* form = static_cast<KFormWindow*>(window);
        if (form->Impl == nullptr) {
          return;
        }
        form->Impl->FrameChanged();
        if (last && form->Impl->Showings == showing) {
          form->Impl->Settling = false;
        }
      });
    }
  } else {
    // Already up: brought to the front, as a new window comes.
    window->raise();
  }
  window->activateWindow();
}

TModalResult TForm::ShowModal() {
  TFormImpl* impl = FormImpl(this);
  QWidget* window = impl->Widget;
  if (impl->ModalLoop != nullptr || window->isVisible()) {
    return mrCancel;
  }
  TForm* mainForm = Application->MainForm();
  if (mainForm != nullptr && mainForm != this) {
    window->winId();
    VclInternal::FormWindow(mainForm)->winId();
    window->windowHandle()->setTransientParent(VclInternal::FormWindow(mainForm)->windowHandle());
  }
  impl->Result = mrNone;
  const TCursorScope normalCursor(crDefault);
  window->setWindowModality(Qt::ApplicationModal);
  Show();
  while (true) {
    if (VclShared::ModalDone(this)) {
      break;
    }
    QEventLoop loop;
    impl->ModalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    impl->ModalLoop = nullptr;
  }
  window->hide();
  window->setWindowModality(Qt::NonModal);
  return impl->Result;
}

void TForm::SetModalResult(TModalResult Result) {
  TFormImpl* impl = FormImpl(this);
  impl->Result = Result;
  if (impl->ModalLoop != nullptr && Result != mrNone) {
    impl->ModalLoop->quit();
  }
}

void TForm::Dispatch(void* Message) {
  if (Message != nullptr) {
    static_cast<TMessage*>(Message)->Result = 0;
  }
}

void TForm::SetFileDropHandler(std::function<void(const std::vector<std::string>& Paths)> Handler) {
  TFormImpl* impl = FormImpl(this);
  impl->DropHandler = std::move(Handler);
  impl->Widget->setAcceptDrops(static_cast<bool>(impl->DropHandler));
}

// On this back end a window's handle is its form.
HWND TForm::Handle() { return reinterpret_cast<HWND>(this); }

// The shell's drop on top of the form's file drops: each drop becomes a drop
// handle and a WM_DROPFILES message through the form's Dispatch.
void DragAcceptFiles(HWND Window, BOOL Accept) {
  auto* form = reinterpret_cast<TForm*>(Window);
  if (form == nullptr) {
    return;
  }
  if (!Accept) {
    form->SetFileDropHandler(nullptr);
    return;
  }
  form->SetFileDropHandler([form](const std::vector<std::string>& Paths) {
    TMessage message{WM_DROPFILES, reinterpret_cast<WPARAM>(NewDropHandle(Paths)), 0, 0};
    form->Dispatch(&message);
  });
}
