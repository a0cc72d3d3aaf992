// The scrolled view below a form's menu bar on Win32: a window of its own
// class, which takes the scroll bars', the wheel's and the keys' messages.
#include "platform/vcl/win32/VclScrolledView.h"

#include <algorithm>
#include <limits>

namespace VclWin32 {

namespace {

constexpr DWORD ViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
// What an arrow key or a scroll bar's arrow scrolls, in pixels.
constexpr int LineStep = 20;
// The property of the view's window that holds its KScrolledView.
constexpr wchar_t ViewProperty[] = L"QuorrelScrolledView";

// The point a wheel message gives: on the screen, 16 bits a side, signed
// (left of or above the primary screen is negative).
POINT ScreenPoint(LPARAM LParam) {
  return POINT{static_cast<short>(LOWORD(LParam)), static_cast<short>(HIWORD(LParam))};
}

}  // namespace

KScrolledView::~KScrolledView() {
  if (View != nullptr) {
    RemovePropW(View, ViewProperty);
  }
}

bool KScrolledView::Create(HWND Parent) {
  RECT area{};
  GetClientRect(Parent, &area);
  View = CreateWindowExW(WS_EX_CONTROLPARENT, WindowClass(L"QuorrelView", Procedure), L"", ViewStyle, 0, 0,
                         area.right, area.bottom, Parent, nullptr, Instance(), nullptr);
  if (View == nullptr) {
    return false;
  }
  SetPropW(View, ViewProperty, this);
  return true;
}

POINT KScrolledView::ChildOrigin(const TControlImpl& Child) const {
  return Child.Layer() == TControlImpl::KLayer::Picture ? POINT{-ScrollX, -ScrollY} : POINT{0, 0};
}

SIZE KScrolledView::ClientSize() const {
  RECT client{};
  GetClientRect(View, &client);
  return SIZE{client.right, client.bottom};
}

SIZE KScrolledView::ContentSize() const {
  SIZE content{0, 0};
  for (HWND child = GetWindow(View, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const TControlImpl* control = ControlOf(child);
    if (control != nullptr && control->VisibleWanted && control->Layer() == TControlImpl::KLayer::Picture) {
      content.cx = std::max<LONG>(content.cx, control->BoundsLeft + control->BoundsWidth);
      content.cy = std::max<LONG>(content.cy, control->BoundsTop + control->BoundsHeight);
    }
  }
  return content;
}

VclShared::KClientFit KScrolledView::FitFor(int AreaWidth, int AreaHeight) const {
  const SIZE content = ContentSize();
  return VclShared::FitView(static_cast<int>(content.cx), static_cast<int>(content.cy), AreaWidth, AreaHeight,
                            BarWidth(), BarHeight());
}

void KScrolledView::Fit() {
  if (View == nullptr || Fitting) {
    return;
  }
  // Showing a bar resizes the view's client area, which brings us back.
  Fitting = true;
  RECT outer{};
  GetWindowRect(View, &outer);
  const VclShared::KClientFit fit = FitFor(outer.right - outer.left, outer.bottom - outer.top);
  // Only a bar that comes or goes changes the frame.
  const auto style = GetWindowLongPtrW(View, GWL_STYLE);
  if (((style & WS_HSCROLL) != 0) != fit.HorizontalBar) {
    ShowScrollBar(View, SB_HORZ, fit.HorizontalBar ? TRUE : FALSE);
  }
  if (((style & WS_VSCROLL) != 0) != fit.VerticalBar) {
    ShowScrollBar(View, SB_VERT, fit.VerticalBar ? TRUE : FALSE);
  }
  const SIZE content = ContentSize();
  auto range = [this](int Bar, bool Shown, LONG Extent, int Page) {
    if (!Shown) {
      return;
    }
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_RANGE | SIF_PAGE;
    info.nMin = 0;
    info.nMax = std::max<LONG>(Extent, 1) - 1;
    info.nPage = static_cast<UINT>(Page);
    SetScrollInfo(View, Bar, &info, FALSE);
  };
  range(SB_HORZ, fit.HorizontalBar, content.cx, fit.Width);
  range(SB_VERT, fit.VerticalBar, content.cy, fit.Height);
  Fitting = false;
  ScrollTo(fit.HorizontalBar ? ScrollX : 0, fit.VerticalBar ? ScrollY : 0);
  RedrawBars();
}

void KScrolledView::ScrollTo(int X, int Y) {
  const SIZE content = ContentSize();
  const SIZE page = ClientSize();
  X = std::clamp(X, 0, std::max<int>(content.cx - page.cx, 0));
  Y = std::clamp(Y, 0, std::max<int>(content.cy - page.cy, 0));
  const int dx = ScrollX - X;
  const int dy = ScrollY - Y;
  ScrollX = X;
  ScrollY = Y;
  if (dx == 0 && dy == 0) {
    return;
  }
  const auto style = GetWindowLongPtrW(View, GWL_STYLE);
  if ((style & WS_HSCROLL) != 0) {
    SetScrollPos(View, SB_HORZ, X, FALSE);
  }
  if ((style & WS_VSCROLL) != 0) {
    SetScrollPos(View, SB_VERT, Y, FALSE);
  }
  // Once everything is in place: a move that erases at once would paint the
  // bars at once too.
  struct KBarsLast {
    KScrolledView* View;
    ~KBarsLast() { View->RedrawBars(); }
  } barsLast{this};
  if (PicturesRepaintWhole()) {
    // A new zoom: what the screen shows now is of no use at any place. The
    // pictures go to their places without their pixels; what they leave of
    // the view is painted anew.
    for (HWND child = GetWindow(View, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      const TControlImpl* control = ControlOf(child);
      if (control != nullptr && control->Layer() == TControlImpl::KLayer::Picture) {
        const POINT origin = ChildOrigin(*control);
        SetWindowPos(child, nullptr, origin.x + control->BoundsLeft, origin.y + control->BoundsTop, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_DEFERERASE);
      }
    }
    return;
  }
  // Nothing is erased at once: the view paints its own colour where no
  // picture lies, with the pictures, once the input is handled.
  ScrollWindowEx(View, dx, dy, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN | SW_INVALIDATE);
  // The system moves every child that lay in view: the pictures that did
  // not are put at their places here, and the controls that stay in view
  // go back to theirs (the pictures under them paint what they leave).
  for (HWND child = GetWindow(View, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    TControlImpl* control = ControlOf(child);
    if (control == nullptr) {
      continue;
    }
    RECT bounds{};
    GetWindowRect(child, &bounds);
    MapWindowPoints(nullptr, View, reinterpret_cast<POINT*>(&bounds), 2);
    const POINT origin = ChildOrigin(*control);
    if (bounds.left != origin.x + control->BoundsLeft || bounds.top != origin.y + control->BoundsTop) {
      control->PlaceWindow(true);
    }
  }
}

void KScrolledView::RedrawBars() {
  // The frame outside the client area: the bars and the box between them.
  RECT outer{};
  GetWindowRect(View, &outer);
  MapWindowPoints(nullptr, View, reinterpret_cast<POINT*>(&outer), 2);
  const SIZE client = ClientSize();
  HRGN frame = CreateRectRgnIndirect(&outer);
  HRGN inside = CreateRectRgn(0, 0, client.cx, client.cy);
  if (frame != nullptr && inside != nullptr && CombineRgn(frame, frame, inside, RGN_DIFF) > NULLREGION) {
    RedrawWindow(View, nullptr, frame, RDW_INVALIDATE | RDW_FRAME | RDW_NOCHILDREN);
  }
  for (HRGN region : {frame, inside}) {
    if (region != nullptr) {
      DeleteObject(region);
    }
  }
}

bool KScrolledView::Scrolls() const {
  if (View == nullptr) {
    return false;
  }
  const SIZE content = ContentSize();
  const SIZE page = ClientSize();
  return content.cx > page.cx || content.cy > page.cy;
}

bool KScrolledView::PicturesRepaintWhole() const {
  bool any = false;
  for (HWND child = GetWindow(View, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    const TControlImpl* control = ControlOf(child);
    if (control != nullptr && control->Layer() == TControlImpl::KLayer::Picture &&
        (GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) != 0) {
      if (!control->RepaintPending()) {
        return false;
      }
      any = true;
    }
  }
  return any;
}

bool KScrolledView::ZoomWheel(int Delta, POINT Where) {
  TForm* form = FormOfWindow(GetParent(View));
  if (form == nullptr) {
    return false;
  }
  // A fine-grained wheel's turns add up to whole notches; a notch away from
  // the user zooms in.
  const int rest = ZoomWheelRest + Delta;
  const int notchesUp = rest / WHEEL_DELTA;
  ScreenToClient(View, &Where);
  bool zoomed = false;
  TApplication::Guard([&] {
    zoomed = VclShared::ZoomByWheel(*form, -notchesUp, static_cast<int>(Where.x), static_cast<int>(Where.y));
  });
  ZoomWheelRest = zoomed ? rest - notchesUp * WHEEL_DELTA : 0;
  return zoomed;
}

void KScrolledView::Scroll(int Bar, int Request) {
  const bool horizontal = Bar == SB_HORZ;
  const SIZE page = ClientSize();
  const int pageStep = std::max<int>(horizontal ? page.cx : page.cy, 1);
  const int now = horizontal ? ScrollX : ScrollY;
  int wanted = now;
  switch (Request) {
    case SB_LINEUP:
      wanted = now - LineStep;
      break;
    case SB_LINEDOWN:
      wanted = now + LineStep;
      break;
    case SB_PAGEUP:
      wanted = now - pageStep;
      break;
    case SB_PAGEDOWN:
      wanted = now + pageStep;
      break;
    case SB_TOP:
      wanted = 0;
      break;
    case SB_BOTTOM:
      wanted = std::numeric_limits<int>::max();
      break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
      // The 32-bit position: the message's own has 16 bits.
      SCROLLINFO info{};
      info.cbSize = sizeof info;
      info.fMask = SIF_TRACKPOS;
      if (GetScrollInfo(View, Bar, &info)) {
        wanted = info.nTrackPos;
      }
      break;
    }
    default:
      return;
  }
  if (horizontal) {
    ScrollTo(wanted, ScrollY);
  } else {
    ScrollTo(ScrollX, wanted);
  }
}

void KScrolledView::Wheel(bool Horizontal, int Delta) {
  int& rest = Horizontal ? WheelRestX : WheelRestY;
  rest += Delta;
  UINT lines = 3;
  SystemParametersInfoW(Horizontal ? SPI_GETWHEELSCROLLCHARS : SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  // The user has turned wheel scrolling off.
  if (lines == 0) {
    rest = 0;
    return;
  }
  const SIZE page = ClientSize();
  const int notchStep = lines == WHEEL_PAGESCROLL ? std::max<int>(Horizontal ? page.cx : page.cy, 1)
                                                  : LineStep * static_cast<int>(lines);
  const int pixels = static_cast<int>(static_cast<long long>(rest) * notchStep / WHEEL_DELTA);
  if (pixels == 0) {
    return;
  }
  rest -= static_cast<int>(static_cast<long long>(pixels) * WHEEL_DELTA / notchStep);
  if (Horizontal) {
    ScrollTo(ScrollX + pixels, ScrollY);
  } else {
    ScrollTo(ScrollX, ScrollY - pixels);
  }
}

bool KScrolledView::ScrollKey(WPARAM Key) {
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  switch (Key) {
    case VK_UP:
      Scroll(SB_VERT, SB_LINEUP);
      return true;
    case VK_DOWN:
      Scroll(SB_VERT, SB_LINEDOWN);
      return true;
    case VK_LEFT:
      Scroll(SB_HORZ, SB_LINEUP);
      return true;
    case VK_RIGHT:
      Scroll(SB_HORZ, SB_LINEDOWN);
      return true;
    case VK_PRIOR:
      Scroll(SB_VERT, SB_PAGEUP);
      return true;
    case VK_NEXT:
      Scroll(SB_VERT, SB_PAGEDOWN);
      return true;
    case VK_HOME:
    case VK_END: {
      const int request = Key == VK_HOME ? SB_TOP : SB_BOTTOM;
      if (control) {
        Scroll(SB_HORZ, request);
      }
      Scroll(SB_VERT, request);
      return true;
    }
    default:
      return false;
  }
}

LRESULT CALLBACK KScrolledView::Procedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  auto* view = static_cast<KScrolledView*>(GetPropW(Window, ViewProperty));
  if (view == nullptr) {
    return DefWindowProcW(Window, Message, WParam, LParam);
  }
  switch (Message) {
    case WM_SIZE:
      view->Fit();
      return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
      view->Scroll(Message == WM_HSCROLL ? SB_HORZ : SB_VERT, LOWORD(WParam));
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel's message has the pointer's place on the screen.
      if ((GET_KEYSTATE_WPARAM(WParam) & MK_CONTROL) != 0 &&
          view->ZoomWheel(GET_WHEEL_DELTA_WPARAM(WParam), ScreenPoint(LParam))) {
        return 0;
      }
      view->Wheel(false, GET_WHEEL_DELTA_WPARAM(WParam));
      return 0;
    case WM_MOUSEHWHEEL:
      view->Wheel(Message == WM_MOUSEHWHEEL, GET_WHEEL_DELTA_WPARAM(WParam));
      return 0;
    case WM_KEYDOWN:
      if (view->ScrollKey(WParam)) {
        return 0;
      }
      break;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      // The form's colour where no picture lies; the pictures paint
      // themselves.
      PAINTSTRUCT paint;
      HDC context = BeginPaint(Window, &paint);
      FillRect(context, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
      EndPaint(Window, &paint);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client{};
      GetClientRect(Window, &client);
      FillRect(reinterpret_cast<HDC>(WParam), &client, GetSysColorBrush(COLOR_BTNFACE));
      return 0;
    }
    case WM_COMMAND:
      // Buttons in the view report to it.
      if (ControlCommand(WParam, LParam)) {
        return 0;
      }
      break;
    case WM_NCDESTROY:
      RemovePropW(Window, ViewProperty);
      view->View = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

}  // namespace VclWin32
