// Private to the component layer's Win32 back end: the scrolled view below a
// form's menu bar, as the Qt back end's form has its KClientArea.
#ifndef QUORREL_PLATFORM_VCL_WIN32_VCLSCROLLEDVIEW_H
#define QUORREL_PLATFORM_VCL_WIN32_VCLSCROLLEDVIEW_H

#include "platform/vcl/win32/VclWin32.h"

namespace VclWin32 {

// A child window that holds a form's controls at absolute positions and
// scrolls the pictures among them; the bars and buttons over the pictures stay
// in view. The scroll bars show as the pictures' extent needs. Besides the
// bars, the arrows, pages, Home and End scroll, Ctrl+Home and Ctrl+End go to
// the corners, and the wheel scrolls as the system's settings ask.
class KScrolledView {
 public:
  KScrolledView() = default;
  // The window goes with its parent; from here on it is no longer this view's.
  ~KScrolledView();
  KScrolledView(const KScrolledView&) = delete;
  KScrolledView& operator=(const KScrolledView&) = delete;

  // Makes the view's window over the whole client area of Parent. False when
  // the system refuses it.
  bool Create(HWND Parent);
  // Null before Create, and once the window has gone.
  HWND Handle() const { return View; }

  // Where the view shows the child's (0, 0): the pictures moved by the scroll
  // position.
  POINT ChildOrigin(const TControlImpl& Child) const;
  // The view's client area: what lies inside the scroll bars.
  SIZE ClientSize() const;
  // The scroll bars an area of this size needs for the pictures.
  VclShared::KClientFit FitFor(int AreaWidth, int AreaHeight) const;
  static int BarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }
  static int BarHeight() { return GetSystemMetrics(SM_CYHSCROLL); }

  // Shows the scroll bars the view's size needs, with ranges of the pictures'
  // extent, and keeps the scroll position within them.
  void Fit();
  // Arrows, pages, Home and End scroll as the scroll bars do; Ctrl+Home and
  // Ctrl+End go to the corners. False for other keys.
  bool ScrollKey(WPARAM Key);

  // The point of the pictures shown at the view's top-left.
  POINT ScrollPosition() const { return POINT{ScrollX, ScrollY}; }
  // Scrolls the view so that (X, Y) of the pictures shows at its top-left,
  // within the pictures' extent. What stays in view is moved on the screen;
  // only what comes into view is painted anew. Pictures that are to be
  // painted anew whole anyway (a new zoom) are only put at their places.
  void ScrollTo(int X, int Y);
  // Whether the pictures reach beyond the view on either side.
  bool Scrolls() const;

 private:
  static LRESULT CALLBACK Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

  // How far the pictures in the view reach. Buttons and bars lying over a
  // picture never make the view scroll.
  SIZE ContentSize() const;
  // The scroll bars are drawn anew with the view's next paint: a themed bar
  // takes milliseconds to draw, and a zoom or a pan changes both of them,
  // often more than once.
  void RedrawBars();
  // Whether every picture in view waits to be painted anew whole, so that
  // moving its pixels on the screen would be wasted.
  bool PicturesRepaintWhole() const;
  // Turns of the wheel with Ctrl held, at Where on the screen: the form's
  // zoomed image zooms around that point by whole notches. False when the
  // form has none.
  bool ZoomWheel(int Delta, POINT Where);
  // A scroll bar's request (SB_LINEUP, SB_THUMBTRACK...) on one axis.
  void Scroll(int Bar, int Request);
  // Turns of the wheel, in WHEEL_DELTA units a notch, positive up or right;
  // a fine-grained wheel's turns add up to whole steps.
  void Wheel(bool Horizontal, int Delta);

  HWND View = nullptr;
  int ScrollX = 0;
  int ScrollY = 0;
  // What a fine-grained wheel has turned short of a whole step.
  int WheelRestX = 0;
  int WheelRestY = 0;
  int ZoomWheelRest = 0;
  bool Fitting = false;
};

}  // namespace VclWin32

#endif
