// The seam for tests. Keys go through Qt Test's window-system path (shortcuts,
// focus, modality as for a user's keys); drops are the drag events Qt sends
// for a real drop.
#include "platform/vcl/VclTesting.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QByteArray>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMenuBar>
#include <QMimeData>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <map>
#include <stdexcept>

#include "platform/vcl/qt/VclQt.h"

using VclInternal::ToQString;

namespace VclTesting {

TCursor CursorShown(TControl* Control) {
  auto* form = dynamic_cast<TForm*>(Control);
  QWidget* widget = form != nullptr ? VclInternal::FormClientView(form) : VclInternal::ControlWidget(Control);
  // The program's override cursor stands over every widget's own.
  const QCursor* override = QGuiApplication::overrideCursor();
  const Qt::CursorShape shape = override != nullptr ? override->shape() : widget->cursor().shape();
  return shape == Qt::WaitCursor ? crHourGlass : crDefault;
}

void RunLater(std::function<void()> Action) {
  QTimer::singleShot(0, QCoreApplication::instance(), [Action] { TApplication::Guard(Action); });
}

void PressKey(TForm* Form, const std::string& Key) {
  const QKeySequence sequence = QKeySequence::fromString(ToQString(Key), QKeySequence::PortableText);
  if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) {
    throw std::invalid_argument("PressKey: unknown key " + Key);
  }
  QWidget* window = VclInternal::FormWindow(Form);
  // Nobody types into a hidden window.
  if (!window->isVisible() || window->windowHandle() == nullptr) {
    return;
  }
  // The user types into the window in front; a modal window keeps that place
  // for itself.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || modal == window) {
    window->activateWindow();
    // A window the platform will not activate still gets the key itself.
    static_cast<void>(QTest::qWaitForWindowActive(window, 1000));
  }
  QTest::keyClick(window->windowHandle(), sequence[0].key(), sequence[0].keyboardModifiers());
}

void DropUrls(TForm* Form, const std::vector<std::string>& Urls) {
  QList<QUrl> urls;
  for (const std::string& url : Urls) {
    urls << QUrl::fromEncoded(QByteArray::fromStdString(url));
  }
  QMimeData data;
  data.setUrls(urls);
  // Onto the middle of the client area, to whatever lies there; the events
  // travel up to the widget that takes drops, as in a real drop.
  QWidget* client = VclInternal::FormClient(Form);
  const QPoint middle = client->rect().center();
  QWidget* target = client->childAt(middle) != nullptr ? client->childAt(middle) : client;
  const QPoint at = target->mapFrom(client, middle);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) {
    return;
  }
  QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
}

void DropFiles(TForm* Form, const std::vector<std::string>& Paths) {
  std::vector<std::string> urls;
  for (const std::string& path : Paths) {
    // Percent-encoded bytes: a name that is no UTF-8 arrives unchanged.
    urls.push_back("file://" + QByteArray::fromStdString(path).toPercentEncoding("/").toStdString());
  }
  DropUrls(Form, urls);
}

void ResizeByUser(TForm* Form, int ClientWidth, int ClientHeight) {
  QWidget* window = VclInternal::FormWindow(Form);
  // The client area starts below the menu bar.
  window->resize(ClientWidth, ClientHeight + VclInternal::FormClientView(Form)->y());
  QCoreApplication::processEvents();
}

KArea WorkArea(TForm* Form) {
  QWidget* window = VclInternal::FormWindow(Form);
  QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen != nullptr ? screen->availableGeometry() : QRect();
  return {area.left(), area.top(), area.width(), area.height()};
}

KArea OuterBounds(TForm* Form) {
  // As the window knows its frame: the widget learns of a frame only when
  // the window moves.
  const QWidget* window = VclInternal::FormWindow(Form);
  const QRect frame =
      window->windowHandle() != nullptr ? window->windowHandle()->frameGeometry() : window->frameGeometry();
  return {frame.left(), frame.top(), frame.width(), frame.height()};
}

void TurnWheel(TForm* Form, int NotchesDown, int NotchesRight) {
  // The view takes the wheel wherever it is turned over it, the picture
  // included.
  auto* view = static_cast<QAbstractScrollArea*>(VclInternal::FormClientView(Form));
  QWidget* target = view->viewport();
  const QPointF at = QPointF(target->rect().center());
  // One notch is 120 units, negative downwards and rightwards.
  const QPoint angle(-120 * NotchesRight, -120 * NotchesDown);
  QWheelEvent wheel(at, QPointF(target->mapToGlobal(at.toPoint())), QPoint(), angle, Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
  QCoreApplication::processEvents();
}

void ZoomWheel(TForm* Form, int X, int Y, int NotchesDown) {
  // To the view, wherever over it the wheel is turned: Qt hands a wheel event
  // on to the parents only when it comes from the window system.
  QWidget* target = static_cast<QAbstractScrollArea*>(VclInternal::FormClientView(Form))->viewport();
  const QPointF at(X, Y);
  QWheelEvent wheel(at, QPointF(target->mapToGlobal(at.toPoint())), QPoint(), QPoint(0, -120 * NotchesDown),
                    Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &wheel);
  QCoreApplication::processEvents();
}

namespace {

// A mouse event through the window system's path, as Qt Test sends it (the
// widget under the pointer, the grab of a pressed button), at any point of
// the window: Qt Test's own calls take the window's top-left for its middle.
void SendMouse(QWindow* Window, const QPoint& At, QEvent::Type Type, Qt::MouseButton Button) {
  using QTest::lastMouseTimestamp;
  using QTestPrivate::qtestMouseButtons;
  if (Type == QEvent::MouseButtonPress) {
    qtestMouseButtons.setFlag(Button, true);
  } else if (Type == QEvent::MouseButtonRelease) {
    qtestMouseButtons.setFlag(Button, false);
  }
  // Apart enough from any earlier click not to make a double click.
  lastMouseTimestamp += Type == QEvent::MouseButtonPress ? QTest::mouseDoubleClickInterval + 1 : 1;
  qt_handleMouseEvent(Window, QPointF(At), Window->mapToGlobal(QPointF(At)), qtestMouseButtons,
                      Type == QEvent::MouseMove ? Qt::NoButton : Button, Type, Qt::NoModifier,
                      lastMouseTimestamp);
  QCoreApplication::processEvents();
}

}  // namespace

void DragPicture(TForm* Form, int FromX, int FromY, int ToX, int ToY) {
  QWidget* window = VclInternal::FormWindow(Form);
  if (!window->isVisible() || window->windowHandle() == nullptr) {
    return;
  }
  QWidget* view = static_cast<QAbstractScrollArea*>(VclInternal::FormClientView(Form))->viewport();
  QWindow* handle = window->windowHandle();
  const QPoint from = view->mapTo(window, QPoint(FromX, FromY));
  const QPoint to = view->mapTo(window, QPoint(ToX, ToY));
  SendMouse(handle, from, QEvent::MouseMove, Qt::NoButton);
  SendMouse(handle, from, QEvent::MouseButtonPress, Qt::LeftButton);
  SendMouse(handle, to, QEvent::MouseMove, Qt::NoButton);
  SendMouse(handle, to, QEvent::MouseButtonRelease, Qt::LeftButton);
}

namespace {

// Sums the area of every paint a widget receives.
class KPaintCounter : public QObject {
 public:
  long long Pixels = 0;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) {
      for (const QRect& part : static_cast<QPaintEvent*>(Event)->region()) {
        Pixels += static_cast<long long>(part.width()) * part.height();
      }
    }
    return QObject::eventFilter(Watched, Event);
  }
};

}  // namespace

long long PaintedPixels(TControl* Control) {
  QWidget* widget = VclInternal::ControlWidget(Control);
  auto* counter = widget->findChild<KPaintCounter*>(QString(), Qt::FindDirectChildrenOnly);
  if (counter == nullptr) {
    counter = new KPaintCounter();
    counter->setParent(widget);
    widget->installEventFilter(counter);
  }
  const long long pixels = counter->Pixels;
  counter->Pixels = 0;
  return pixels;
}

KArea WorkArea() {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  return {area.left(), area.top(), area.width(), area.height()};
}

std::string WindowTitle(TForm* Form) {
  QWidget* window = VclInternal::FormWindow(Form);
  window->winId();
  QString title = window->windowHandle()->title();
  // What the window system gets: Qt appends a display name that was set.
  const QString displayName = QGuiApplication::applicationDisplayName();
  if (displayName != QCoreApplication::applicationName() && !title.endsWith(displayName)) {
    title += QStringLiteral(" — ") + displayName;
  }
  return VclInternal::ToStdString(title);
}

unsigned PixelShown(TControl* Control, int X, int Y) {
  auto* form = dynamic_cast<TForm*>(Control);
  // A form shows what its scrolled view shows.
  QWidget* widget = form != nullptr ? VclInternal::FormClientView(form) : VclInternal::ControlWidget(Control);
  // The whole control is painted, as it is when it appears.
  const QImage image = widget->grab().toImage();
  if (!image.rect().contains(X, Y)) {
    return 0;
  }
  return static_cast<unsigned>(image.pixel(X, Y)) & 0xFFFFFFu;
}

bool MenuBarOnOneLine(TForm* Form) {
  QMenuBar* bar = VclInternal::FormMenuBar(Form);
  if (bar == nullptr) {
    return true;
  }
  // Laid out at the bar's width now; the menus that do not fit are behind
  // the "»" button, which shows only then (a hidden bar has not placed it).
  for (QAction* action : bar->actions()) {
    if (action->isVisible() && bar->actionGeometry(action).right() >= bar->width()) {
      return false;
    }
  }
  const auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
  return more == nullptr || !bar->isVisible() || more->isHidden();
}

int MenuBarLineWidth(TForm* Form) { return VclInternal::MenuLineWidth(Form); }

unsigned FormColour(TForm* Form) {
  const QWidget* client = VclInternal::FormClient(Form);
  return static_cast<unsigned>(client->palette().color(client->backgroundRole()).rgb()) & 0xFFFFFFu;
}

}  // namespace VclTesting
