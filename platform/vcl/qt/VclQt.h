// Private to the component layer's Qt back end: what its .cpp files share.
// Never include this from a header or from outside platform/vcl/qt/.
#ifndef QUORREL_PLATFORM_VCL_QT_VCLQT_H
#define QUORREL_PLATFORM_VCL_QT_VCLQT_H

#include <QImage>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclShared.h"
#include "platform/vcl/VclTesting.h"

class QWidget;
class QFont;
class QMenuBar;

namespace VclInternal {

inline QString ToQString(const std::string& Text) {
  return QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size()));
}

inline std::string ToStdString(const QString& Text) { return Text.toUtf8().toStdString(); }

// The bitmap's pixels as Qt sees them, without copying: valid until the
// bitmap changes. Null when the bitmap has no pixels.
QImage BitmapImage(TBitmap* Bitmap);

QWidget* ControlWidget(const TControl* Control);
// The form's top-level window and the area below its menu bar.
QWidget* FormWindow(const TForm* Form);
QWidget* FormClient(const TForm* Form);
// The form whose top-level window this is, or null.
TForm* FormOfWindow(const QWidget* Window);
// The property that marks a control whose extent the form's client area
// scrolls to show (the pictures).
constexpr char ScrollsTheView[] = "quorrelScrollsTheView";
// The property of a button's widget that holds its TButton.
constexpr char ButtonControl[] = "quorrelButtonControl";
// The scrolled view onto the client area, below the menu bar: what the user
// sees of it.
QWidget* FormClientView(const TForm* Form);
// The form's menu bar, or null without a menu.
QMenuBar* FormMenuBar(const TForm* Form);
// The width the form's menu bar needs to show every menu on one line, with
// none folded away behind its "»" button; 0 without a menu.
int MenuLineWidth(const TForm* Form);

// The font the forms ask for, with the Japanese fonts of a Debian desktop
// behind it.
QFont JapaneseFont(const std::string& Name, int PixelHeight);

// Puts the main menu's top-level items into the form's menu bar, or takes them
// out again.
void AttachMainMenu(TMainMenu* Menu, QMenuBar* Bar);
void DetachMainMenu(TMainMenu* Menu);

// A modal error box with one OK button, as the application shows exceptions.
void ShowErrorBox(const std::string& Title, const std::string& Text);

// The window a dialog or message box belongs to: the active one, else the
// main form's.
QWidget* DialogParent();

// What the tests have scripted, and what was shown while the script ran.
using VclShared::KScript;
using VclShared::Script;

}  // namespace VclInternal

#endif
