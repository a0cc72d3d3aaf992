// Private to the component layer's Win32 back end: what its source files
// share. Only the back end's own .cpp files include it; Windows' headers come
// in here and nowhere else in the layer.
#ifndef QUORREL_PLATFORM_VCL_WIN32_VCLWIN32_H
#define QUORREL_PLATFORM_VCL_WIN32_VCLWIN32_H

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// After windows.h, whose types they need.
#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclShared.h"
#include "platform/vcl/VclTesting.h"

// What the layer knows about a control: its designed bounds and state, and its
// window once it has a parent to live in.
struct TControlImpl : VclShared::KControlCore {
  explicit TControlImpl(TControl* Owner) : Control(Owner) {}
  ~TControlImpl() override;

  // Where the control's children are placed.
  virtual HWND Container() const { return Handle; }
  void GetBounds(int& Left, int& Top, int& Width, int& Height) const override;
  void SetBounds(int Left, int Top, int Width, int Height) override;
  bool IsVisible() const override { return VisibleWanted; }
  void SetVisible(bool Visible) override;
  void Repaint() override;
  // Windowed controls always lie above the pictures of their parent; labels
  // keep their place.
  enum class KLayer { Picture, Graphic, Windowed };
  virtual KLayer Layer() const { return KLayer::Windowed; }
  // Creates the control's window inside Parent; called when the control first
  // gets a parent.
  virtual HWND CreateHandle(HWND Parent) = 0;
  // The form's font has changed, or the control has just come into a form.
  virtual void FontChanged();
  // Where the container shows the child's (0, 0): a scrolled view shows its
  // pictures moved by its scroll position.
  virtual POINT ChildOrigin(const TControlImpl& /*Child*/) const { return POINT{0, 0}; }
  // A child of the container was placed, moved, resized, shown or hidden.
  virtual void ChildrenChanged() {}
  // Whether the whole window waits to be painted anew (what it shows has
  // changed since it last painted).
  virtual bool RepaintPending() const { return false; }

  // Puts the window into its parent's container, creating it on first need.
  void PlaceIn(HWND Parent);
  // Moves the window to its bounds, as its parent's container shows them.
  void PlaceWindow(bool Repaint);
  // Tells the parent that the control has changed place or visibility.
  void NotifyParent();
  // Shows the window when Visible asks and it has a parent.
  void ApplyVisibility();
  void Restack();
  // The font of the form the control sits in, or null.
  HFONT FormFont() const;

  TControl* Control;
  HWND Handle = nullptr;
  int BoundsLeft = 0;
  int BoundsTop = 0;
  int BoundsWidth = 0;
  int BoundsHeight = 0;
};

namespace VclWin32 {

std::wstring Wide(const std::string& Utf8);
// False when the text is no valid UTF-8 (a path that cannot name a file).
bool ToWide(const std::string& Utf8, std::wstring& Wide);
std::string Utf8(const wchar_t* Text, int Length = -1);
inline std::string Utf8(const std::wstring& Text) {
  return Utf8(Text.c_str(), static_cast<int>(Text.size()));
}

HINSTANCE Instance();
// Registers a window class of the layer once and gives its name.
const wchar_t* WindowClass(const wchar_t* Name, WNDPROC Procedure, UINT Style = 0);
// A hidden window that holds controls while they have no parent.
HWND ParkingWindow();

// The control a window belongs to, or null.
TControlImpl* ControlOf(HWND Window);
void BindWindow(HWND Window, TControlImpl* Impl);

// The form a control sits in, and the form of a window.
using VclShared::FormOf;
TForm* FormOfWindow(HWND Window);
HWND FormHandle(const TForm* Form);
// The font the form's controls take, or null before SetFont.
HFONT FormFontOf(const TForm* Form);
// The width the form's menu bar needs to show every menu on one line; 0
// without a menu.
int MenuLineWidth(const TForm* Form);
// Whether the form's pictures reach beyond its client area, so that the view
// scrolls.
bool ScrollsView(const TForm* Form);

// Routes WM_COMMAND from a child control (a button's click) to its control.
bool ControlCommand(WPARAM WParam, LPARAM LParam);

// One message through the layer: shortcuts of the form's menu and Enter for
// the default button first, then the window's own handling.
void HandleMessage(MSG& Message);
// Runs every message that is waiting; false once WM_QUIT has come.
bool PumpWaiting();

// The modal windows that are up, the innermost last: forms and message boxes.
std::vector<HWND>& ModalWindows();

// Disables every enabled top-level window of the program but Keep, and gives
// them back afterwards, as a modal window needs.
class KDisabledWindows {
 public:
  explicit KDisabledWindows(HWND Keep);
  ~KDisabledWindows();
  KDisabledWindows(const KDisabledWindows&) = delete;
  KDisabledWindows& operator=(const KDisabledWindows&) = delete;

 private:
  std::vector<HWND> Disabled;
  HWND Active;
};

// The program's window in front: the active one, or while another program has
// the front (on Wine's desktop every program that shows a window takes it),
// the form that was active last, if it is still shown. Forms report their
// activation with FormActivated.
HWND ActiveWindow();
void FormActivated(HWND Form);

// The window a dialog or message box belongs to: the innermost modal window,
// else the program's active form, else the main form when it is shown.
HWND DialogParent();
// Answers a window's WM_SETCURSOR while Screen's cursor is not crDefault:
// the busy cursor over the client area (its controls' included). False when
// the window's own cursor is to show.
bool ShowScreenCursor(LPARAM HitTestAndMessage);

// Shows the window centred on the screen's work area.
void CentreOnScreen(HWND Window);
// The work area (without task bars) of the screen the window is on, or of the
// screen nearest to it.
RECT MonitorWorkArea(HWND Window);

// Menu commands arrive as WM_COMMAND with the item's number.
bool MenuCommand(TForm* Form, UINT Id);
// Runs the shortcut's item in the form's menu if it has one; true when the
// key was a shortcut of the menu.
bool MenuShortCut(TForm* Form, TShortCut ShortCut);
// Zooms the form's image for Ctrl++, Ctrl+-, Ctrl+0 and Ctrl+1 (with the
// modifiers held down now); false for other keys and for a form without a
// zoomed image.
bool ZoomKey(TForm* Form, WPARAM Key);
// The pointer's place on the screen when the mouse message that Window is
// handling was made: the message's own, 32 bits a side. A window may be
// wider than the 16 bits of a mouse message's client coordinates reach from
// where the pointer is.
POINT MessagePoint(HWND Window, UINT Message);
HMENU MenuBarHandle(TMainMenu* Menu);
// The form shows this menu bar; menus tell it when to redraw.
void SetMenuOwner(TMainMenu* Menu, HWND Form);

// The shortcut of a key message with the modifiers held down now.
TShortCut KeyShortCut(WPARAM VirtualKey);
// "Ctrl+O" for the menu's right column.
std::wstring ShortCutText(TShortCut ShortCut);

// The pixels of the bitmap as a 32-bit top-down DIB, ready for GDI: false when
// the bitmap has none.
bool BitmapDib(TBitmap* Bitmap, BITMAPINFO& Info, const void*& Bits);

// The face colour of forms and panels.
COLORREF FaceColour();

// What the tests have scripted, and what was shown while the script ran.
using VclShared::KScript;
using VclShared::Script;

// Private messages of the layer.
constexpr UINT RunLaterMessage = WM_APP + 1;
// The hidden window that takes the layer's own posted messages.
HWND UtilityWindow();

}  // namespace VclWin32

#endif
