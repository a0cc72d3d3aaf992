// Controls on Win32, placed at absolute positions inside a form or a panel:
// the picture control painting the bitmap's rows straight from memory, and the
// system's progress bar, button and static text.
#include "platform/vcl/win32/VclWin32.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <stdexcept>

namespace {

// Each control has an impl that keeps its bounds, visibility and enabled state whether or not a
// window exists. SetParent creates the window at the first parent and applies what was stored;
// later changes go to both. This window property leads back from a window to its impl: BindWindow
// writes it and ControlOf reads it for the window procedures and for button clicks. Changes of
// place or visibility travel up through NotifyParent to the parent. Pictures and panels paint
// themselves, while the progress bar, button and label use system classes.
constexpr wchar_t ControlProperty[] = L"QuorrelControl";

}  // namespace

// ---- TControl --------------------------------------------------------------

TControlImpl::~TControlImpl() {
  // The window may already have gone with its parent.
  if (Handle != nullptr && IsWindow(Handle) && GetPropW(Handle, ControlProperty) == this) {
    // The property goes first, so that messages sent during DestroyWindow find no impl instead of
    // one half destroyed. The test above also spares a window that has since received the same
    // handle value.
    RemovePropW(Handle, ControlProperty);
    DestroyWindow(Handle);
  }
  Handle = nullptr;
}

void TControlImpl::GetBounds(int& Left, int& Top, int& Width, int& Height) const {
  Left = BoundsLeft;
  Top = BoundsTop;
  Width = BoundsWidth;
  Height = BoundsHeight;
}

// Negative sizes become 0. The bounds are kept even without a window, and PlaceIn applies them
// once there is one. The parent hears of the change last, when the window is already in its new
// place.
void TControlImpl::SetBounds(int Left, int Top, int Width, int Height) {
  BoundsLeft = Left;
  BoundsTop = Top;
  BoundsWidth = std::max(Width, 0);
  BoundsHeight = std::max(Height, 0);
  PlaceWindow(true);
  NotifyParent();
}

void TControlImpl::PlaceWindow(bool Repaint) {
  if (Handle == nullptr) {
    return;
  }
  // The stored bounds don't contain the parent's origin; it is added only here. If that origin
  // moves, calling PlaceWindow again is enough and the bounds stay as the program set them.
  const POINT origin = ParentControl != nullptr ? ParentControl->Impl()->ChildOrigin(*this) : POINT{0, 0};
  MoveWindow(Handle, origin.x + BoundsLeft, origin.y + BoundsTop, BoundsWidth, BoundsHeight,
             Repaint ? TRUE : FALSE);
}

void TControlImpl::NotifyParent() {
  if (ParentControl != nullptr) {
    ParentControl->Impl()->ChildrenChanged();
  }
}

void TControlImpl::Repaint() {
  if (Handle != nullptr) {
    // This only marks the area as outdated; the painting follows when WM_PAINT is handled. FALSE
    // asks for no erasing, which would flicker.
    InvalidateRect(Handle, nullptr, FALSE);
  }
}

void TControlImpl::SetVisible(bool Visible) {
  // The wish is kept apart from what the window does: a control without a parent stays hidden, and
  // ApplyVisibility shows it when SetParent gives it one.
  VisibleWanted = Visible;
  ApplyVisibility();
  Restack();
  NotifyParent();
}

void TControlImpl::ApplyVisibility() {
  if (Handle != nullptr) {
    // SW_SHOWNA shows the window without activating it, so the focus stays where it is.
    ShowWindow(Handle, VisibleWanted && ParentControl != nullptr ? SW_SHOWNA : SW_HIDE);
  }
}

// Keeps three layers among sibling windows: pictures at the bottom, windowed controls on top,
// graphic ones between. A graphic control isn't moved itself, as the others go to the two ends
// around it. Among windowed controls, the one restacked last lies on top.
void TControlImpl::Restack() {
  if (Handle == nullptr || ParentControl == nullptr) {
    return;
  }
  constexpr UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  switch (Layer()) {
    case KLayer::Picture:
      SetWindowPos(Handle, HWND_BOTTOM, 0, 0, 0, 0, flags);
      break;
    case KLayer::Windowed:
      SetWindowPos(Handle, HWND_TOP, 0, 0, 0, 0, flags);
      break;
    case KLayer::Graphic:
      break;
  }
}

// Creates the window at the first call and moves it to the new parent at later ones. ParentControl
// must already be set, because PlaceWindow asks it for the origin.
void TControlImpl::PlaceIn(HWND Parent) {
  if (Handle == nullptr) {
    Handle = CreateHandle(Parent);
    if (Handle == nullptr) {
      throw std::runtime_error("コントロールを作成できませんでした。");
    }
    // Bound before it is placed, so that messages sent by the move find the impl. Those sent
    // during creation still find none, so the window procedures must cope with null.
    VclWin32::BindWindow(Handle, this);
    PlaceWindow(false);
    EnableWindow(Handle, EnabledWanted ? TRUE : FALSE);
  } else {
    SetParent(Handle, Parent);
    // Coordinates count from the parent window, so the same bounds have to be applied again in the
    // new one.
    PlaceWindow(false);
  }
}

void TControlImpl::FontChanged() {
  if (Handle != nullptr) {
    // Without a form there is no font yet, and the window keeps the one it has.
    if (HFONT font = FormFont()) {
      SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
  }
}

HFONT TControlImpl::FormFont() const {
  TForm* form = VclWin32::FormOf(Control);
  return form != nullptr ? VclWin32::FormFontOf(form) : nullptr;
}

TControl::TControl(TComponent* Owner, std::unique_ptr<TControlImpl> Impl)
    : TComponent(Owner), Pimpl(std::move(Impl)) {}

TControl::~TControl() = default;

void TControl::SetParent(TWinControl* Parent) {
  TWinControl* previous = Pimpl->ParentControl;
  TForm* previousForm = VclWin32::FormOf(this);
  Pimpl->ParentControl = Parent;
  VclShared::ControlMoved(this, previousForm, VclWin32::FormOf(this));
  if (Parent != nullptr) {
    Pimpl->PlaceIn(Parent->Impl()->Container());
    Pimpl->FontChanged();
  } else if (Pimpl->Handle != nullptr) {
    ::SetParent(Pimpl->Handle, VclWin32::ParkingWindow());
  }
  Pimpl->ApplyVisibility();
  Pimpl->Restack();
  if (previous != nullptr && previous != Parent) {
    previous->Impl()->ChildrenChanged();
  }
  Pimpl->NotifyParent();
}

VclShared::KControlCore& VclShared::CoreOf(const TControl& Control) { return *Control.Impl(); }

void TControl::SetEnabled(bool Enabled) {
  Pimpl->EnabledWanted = Enabled;
  if (Pimpl->Handle != nullptr) {
    EnableWindow(Pimpl->Handle, Enabled ? TRUE : FALSE);
  }
}

namespace VclWin32 {

TControlImpl* ControlOf(HWND Window) {
  return Window != nullptr ? static_cast<TControlImpl*>(GetPropW(Window, ControlProperty)) : nullptr;
}

void BindWindow(HWND Window, TControlImpl* Impl) { SetPropW(Window, ControlProperty, Impl); }

// Turns the WM_COMMAND that a button sends to its parent window into a Click. False means that the
// message was something else, such as a menu command, whose LParam holds no control window, and
// the caller must handle it.
bool ControlCommand(WPARAM WParam, LPARAM LParam) {
  TControlImpl* impl = ControlOf(reinterpret_cast<HWND>(LParam));
  auto* button = impl != nullptr ? dynamic_cast<TButton*>(impl->Control) : nullptr;
  if (button == nullptr || HIWORD(WParam) != BN_CLICKED) {
    return false;
  }
  TApplication::Guard([button] { button->Click(); });
  return true;
}

bool BitmapDib(TBitmap* Bitmap, BITMAPINFO& Info, const void*& Bits) {
  const int width = Bitmap->Width();
  const int height = Bitmap->Height();
  // False leaves Info and Bits untouched, so they may be used only after true.
  if (width <= 0 || height <= 0) {
    return false;
  }
  // The pixels in the form the screen takes, one 32-bit value a pixel in
  // rows top-down, as a top-down 32-bit DIB has them (GDI ignores the top
  // byte): painted as they are, never converted on the way.
  Bits = Bitmap->ScreenPixels();
  Info = BITMAPINFO{};
  Info.bmiHeader.biSize = sizeof Info.bmiHeader;
  Info.bmiHeader.biWidth = width;
  // A negative height marks the rows as top-down. A bitmap of 640 by 480 gets -480, and
  // TImageImpl::Paint turns the sign back. Rows of 32-bit pixels need no padding, whatever the
  // width.
  Info.bmiHeader.biHeight = -height;
  Info.bmiHeader.biPlanes = 1;
  Info.bmiHeader.biBitCount = 32;
  Info.bmiHeader.biCompression = BI_RGB;
  return true;
}

}  // namespace VclWin32

// ---- TImage ----------------------------------------------------------------

namespace {

// The paint messages of a control that paints every pixel itself (Impl's
// Paint): nothing is erased first. True with Result when the message is
// handled.
template <class KImpl>
bool PaintMessage(KImpl* Impl, HWND Window, UINT Message, WPARAM WParam, LRESULT& Result) {
  switch (Message) {
    case WM_ERASEBKGND:
      // A nonzero result tells the system that the background is done, so it doesn't clear what
      // Paint is about to cover.
      Result = 1;
      return true;
    case WM_PAINT:
      if (Impl != nullptr) {
        PAINTSTRUCT paint;
        // BeginPaint also marks the area as up to date; without it the system would send WM_PAINT
        // again and again.
        HDC context = BeginPaint(Window, &paint);
        Impl->Paint(context);
        EndPaint(Window, &paint);
        Result = 0;
        return true;
      }
      // With no impl bound, the default procedure has to take the message and validate the area.
      return false;
    case WM_PRINTCLIENT:
      if (Impl != nullptr) {
        // Here the caller supplies the context to draw into, so BeginPaint and EndPaint have no
        // part in it.
        Impl->Paint(reinterpret_cast<HDC>(WParam));
        Result = 0;
        return true;
      }
      return false;
    default:
      return false;
  }
}

// The most rectangles of an update region painted one by one; a region of
// more is painted as the rectangle around it.
constexpr DWORD MostPaintedRects = 8;

// The rectangles of the window's update region: the two strips a diagonal
// scroll uncovers, not the whole view around them. Empty when the region has
// more than a few.
std::vector<RECT> UpdateRects(HWND Window) {
  std::vector<RECT> rects;
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (region == nullptr) {
    return rects;
  }
  if (GetUpdateRgn(Window, region, FALSE) > NULLREGION) {
    const DWORD bytes = GetRegionData(region, 0, nullptr);
    std::vector<char> data(bytes);
    auto* parts = reinterpret_cast<RGNDATA*>(data.data());
    if (bytes > 0 && GetRegionData(region, bytes, parts) == bytes && parts->rdh.nCount <= MostPaintedRects) {
      const auto* rect = reinterpret_cast<const RECT*>(parts->Buffer);
      rects.assign(rect, rect + parts->rdh.nCount);
    }
  }
  DeleteObject(region);
  return rects;
}

// Rows rows of Width pixels from a 32-bit top-down DIB DibWidth pixels wide
// to (Left, Top) of the context.
void PutRows(HDC Context, int Left, int Top, int Width, int Rows, LONG DibWidth, const uint32_t* First) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = DibWidth;
  info.bmiHeader.biHeight = -Rows;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(Context, Left, Top, static_cast<DWORD>(Width), static_cast<DWORD>(Rows), 0, 0, 0,
                    static_cast<UINT>(Rows), First, &info, DIB_RGB_COLORS);
}

// Copies Width x Height values 0xFFRRGGBB, rows Stride values apart, to
// (Left, Top) of the context. GDI is never told of a row longer than the
// pixels there are: the last row is a DIB of its own, Width values long.
void PutPixels(HDC Context, int Left, int Top, int Width, int Height, const uint32_t* Pixels,
               std::ptrdiff_t Stride) {
  if (Stride == Width) {
    PutRows(Context, Left, Top, Width, Height, Width, Pixels);
    return;
  }
  if (Height > 1) {
    PutRows(Context, Left, Top, Width, Height - 1, static_cast<LONG>(Stride), Pixels);
  }
  PutRows(Context, Left, Top + Height - 1, Width, 1, Width,
          Pixels + static_cast<std::ptrdiff_t>(Height - 1) * Stride);
}

void FillFace(HDC Context, LONG Left, LONG Top, LONG Right, LONG Bottom) {
  if (Left < Right && Top < Bottom) {
    const RECT area{Left, Top, Right, Bottom};
    FillRect(Context, &area, GetSysColorBrush(COLOR_BTNFACE));
  }
}

struct TImageImpl : TControlImpl {
  using TControlImpl::TControlImpl;
  KLayer Layer() const override { return KLayer::Picture; }
  HWND CreateHandle(HWND Parent) override;

  void Repaint() override {
    PaintPending = Handle != nullptr;
    TControlImpl::Repaint();
  }
  bool RepaintPending() const override { return PaintPending; }

  TImage* Image() const { return static_cast<TImage*>(Control); }

  // What the context shows of the window: the part in view. A picture of a
  // zoomed graphic may be far larger than its view.
  static RECT Shown(HDC Context) {
    RECT box{};
    return GetClipBox(Context, &box) > NULLREGION ? box : RECT{0, 0, 0, 0};
  }

  void Paint(HDC Context) { Paint(Context, Shown(Context)); }

  void Paint(HDC Context, const RECT& Area) {
    if (Image()->Graphic() != nullptr) {
      PaintGraphic(Context, Area);
    } else {
      PaintBitmap(Context);
    }
  }

  // The graphic's part within Area 1:1 from the canvas, the face colour
  // beyond the shown size, and where memory ran out.
  void PaintGraphic(HDC Context, const RECT& Area) {
    const TImage* image = Image();
    const LONG shownWidth = image->ShownWidth();
    const LONG shownHeight = image->ShownHeight();
    const RECT part{std::max<LONG>(Area.left, 0), std::max<LONG>(Area.top, 0),
                    std::min<LONG>(Area.right, shownWidth), std::min<LONG>(Area.bottom, shownHeight)};
    if (part.left < part.right && part.top < part.bottom) {
      const int width = static_cast<int>(part.right - part.left);
      const int height = static_cast<int>(part.bottom - part.top);
      std::ptrdiff_t stride = 0;
      const uint32_t* pixels =
          Canvas.Part(*image, static_cast<int>(part.left), static_cast<int>(part.top), width, height, stride);
      if (pixels != nullptr) {
        PutPixels(Context, static_cast<int>(part.left), static_cast<int>(part.top), width, height, pixels,
                  stride);
      } else {
        FillFace(Context, part.left, part.top, part.right, part.bottom);
      }
    }
    FillFace(Context, std::max(Area.left, shownWidth), Area.top, Area.right, Area.bottom);
    FillFace(Context, Area.left, std::max(Area.top, shownHeight), std::min(Area.right, shownWidth),
             Area.bottom);
  }

  // The bitmap 1:1 from the top-left corner (or stretched over the control),
  // the face colour where it does not reach.
  void PaintBitmap(HDC Context) {
    RECT client{};
    GetClientRect(Handle, &client);
    TImage* image = Image();
    int shownWidth = 0;
    int shownHeight = 0;
    try {
      BITMAPINFO info{};
      const void* bits = nullptr;
      if (image->Picture()->HasBitmap() && VclWin32::BitmapDib(image->Picture()->Bitmap(), info, bits)) {
        const int width = info.bmiHeader.biWidth;
        const int height = -info.bmiHeader.biHeight;
        if (image->Stretch()) {
          SetStretchBltMode(Context, COLORONCOLOR);
          StretchDIBits(Context, 0, 0, client.right, client.bottom, 0, 0, width, height, bits, &info,
                        DIB_RGB_COLORS, SRCCOPY);
          shownWidth = client.right;
          shownHeight = client.bottom;
        } else {
          // GDI copies only what lies inside the area to repaint.
          SetDIBitsToDevice(Context, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                            static_cast<UINT>(height), bits, &info, DIB_RGB_COLORS);
          shownWidth = width;
          shownHeight = height;
        }
      }
    } catch (const std::bad_alloc&) {
      // No memory for the bitmap's pixels: the face colour stands in.
    }
    FillFace(Context, std::min<LONG>(shownWidth, client.right), 0, client.right, client.bottom);
    FillFace(Context, 0, std::min<LONG>(shownHeight, client.bottom), std::min<LONG>(shownWidth, client.right),
             client.bottom);
  }

  void PaintUpdate() {
    // The region's own rectangles, taken before BeginPaint empties it.
    const std::vector<RECT> rects = UpdateRects(Handle);
    PAINTSTRUCT paint;
    HDC context = BeginPaint(Handle, &paint);
    PaintPending = false;
    // What is to be painted in view; a window far larger than its view may
    // be invalid far beyond it.
    const RECT shown = Shown(context);
    RECT area{};
    if (rects.empty()) {
      if (IntersectRect(&area, &paint.rcPaint, &shown)) {
        Paint(context, area);
      }
    } else {
      for (const RECT& rect : rects) {
        if (IntersectRect(&area, &rect, &shown)) {
          Paint(context, area);
        }
      }
    }
    EndPaint(Handle, &paint);
  }

  // ---- Panning by a drag of the picture ----

  // The form whose zoomed image this is and whose view scrolls, or null.
  TForm* PannedForm() const {
    TForm* form = VclWin32::FormOf(Control);
    if (form == nullptr || VclShared::FormCoreOf(*form).ZoomedImage != Control ||
        Image()->Graphic() == nullptr) {
      return nullptr;
    }
    return VclWin32::ScrollsView(form) ? form : nullptr;
  }

  bool StartPan(POINT At) {
    if (PannedForm() == nullptr) {
      return false;
    }
    Panning = true;
    PanLast = At;
    SetCapture(Handle);
    ShowPanCursor();
    return true;
  }

  void PanTo(POINT At) {
    const int dx = static_cast<int>(At.x - PanLast.x);
    const int dy = static_cast<int>(At.y - PanLast.y);
    PanLast = At;
    ShowPanCursor();
    if (dx == 0 && dy == 0) {
      return;
    }
    if (TForm* form = VclWin32::FormOf(Control)) {
      TApplication::Guard([form, dx, dy] { VclShared::PanBy(*form, dx, dy); });
    }
  }

  // The busy cursor goes before the panning one.
  static void ShowPanCursor() {
    const auto shape = Screen->Cursor() != crDefault ? IDC_WAIT : IDC_SIZEALL;
    ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(shape)));
  }

  VclShared::KGraphicCanvas Canvas;
  // Invalidated whole since the window last painted.
  bool PaintPending = false;
  bool Panning = false;
  // Where the pointer was on the screen at the drag's last step.
  POINT PanLast{};
};

LRESULT CALLBACK ImageProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  auto* impl = static_cast<TImageImpl*>(VclWin32::ControlOf(Window));
  if (impl != nullptr && Message == WM_PAINT) {
    impl->PaintUpdate();
    return 0;
  }
  LRESULT painted = 0;
  if (PaintMessage(impl, Window, Message, WParam, painted)) {
    return painted;
  }
  switch (Message) {
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      // The view the picture lies in scrolls, wherever the wheel turns.
      return SendMessageW(GetParent(Window), Message, WParam, LParam);
    case WM_LBUTTONDOWN:
      if (impl != nullptr && impl->StartPan(VclWin32::MessagePoint(Window, Message))) {
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (impl != nullptr && impl->Panning) {
        impl->PanTo(VclWin32::MessagePoint(Window, Message));
        return 0;
      }
      break;
    case WM_LBUTTONUP:
      if (impl != nullptr && impl->Panning) {
        impl->PanTo(VclWin32::MessagePoint(Window, Message));
        ReleaseCapture();
        return 0;
      }
      break;
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE:
      if (impl != nullptr && impl->Panning) {
        impl->Panning = false;
        if (GetCapture() == Window) {
          ReleaseCapture();
        }
      }
      break;
    case WM_SETCURSOR:
      if (impl != nullptr && impl->Panning && LOWORD(LParam) == HTCLIENT) {
        TImageImpl::ShowPanCursor();
        return TRUE;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

HWND TImageImpl::CreateHandle(HWND Parent) {
  // Created hidden and with no size, like the other controls here: PlaceIn gives it its bounds,
  // and ApplyVisibility shows it.
  return CreateWindowExW(0, VclWin32::WindowClass(L"QuorrelImage", ImageProcedure), L"",
                         WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, Parent, nullptr, VclWin32::Instance(),
                         nullptr);
}

TImageImpl* ImageImpl(const TImage* Image) { return static_cast<TImageImpl*>(Image->Impl()); }

}  // namespace

TImage::TImage(TComponent* Owner) : TControl(Owner, std::make_unique<TImageImpl>(this)) {
  ImagePicture.OnChange = [this] { PictureChanged(); };
}

TImage::~TImage() { VclShared::ControlMoved(this, VclWin32::FormOf(this), nullptr); }

VclShared::KGraphicCanvas& VclShared::CanvasOf(const TImage& Image) { return ImageImpl(&Image)->Canvas; }

// ---- TProgressBar ----------------------------------------------------------

namespace {

// The system's bar. A long run moves it once a row and pumps the messages in
// between, far faster than a screen shows, and the system's bar repaints on
// every new position (most of a millisecond under Wine). So the bar is told
// only when its filled part changes by a pixel, and at most once a frame;
// the position it rests at always reaches it when the frame's pause ends.
struct TProgressImpl : TControlImpl {
  using TControlImpl::TControlImpl;

  HWND CreateHandle(HWND Parent) override {
    HWND bar = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, Parent,
                               nullptr, VclWin32::Instance(), nullptr);
    // A new window has received nothing yet, so the next Update must send both range and position.
    Pushed = -1;
    PushedWidth = -1;
    return bar;
  }

  void SetBounds(int Left, int Top, int Width, int Height) override {
    TControlImpl::SetBounds(Left, Top, Width, Height);
    // The range follows the width, so a new size needs a new range and position as well.
    Update();
  }

  // The filled width in pixels that the position gives.
  long long Filled() const {
    // An empty or reversed range counts as no progress and would otherwise divide by zero.
    if (Range.Max <= Range.Min) {
      return 0;
    }
    return (static_cast<long long>(Range.Position) - Range.Min) * BoundsWidth /
           (static_cast<long long>(Range.Max) - Range.Min);
  }

  void Update() {
    if (Handle == nullptr) {
      return;
    }
    // The bar's own range is the control's width in pixels, so what it shows
    // is the filled part exactly.
    if (PushedWidth != BoundsWidth) {
      PushedWidth = BoundsWidth;
      // The old position was counted in the old width, so it is forgotten and sent again even if
      // the number is the same.
      Pushed = -1;
      // The upper end is at least 1, so a bar of no width still has a valid range.
      SendMessageW(Handle, PBM_SETRANGE32, 0, std::max(BoundsWidth, 1));
    }
    // While the timer runs, a new position needs no action here: PushLater computes the filled
    // part when it fires and so sends the latest one.
    if (Filled() == Pushed || Waiting) {
      return;
    }
    if (std::chrono::steady_clock::now() - LastPush >= FramePause) {
      Push();
    } else {
      // An update 5 ms after the last push starts the timer instead of sending. If no timer can be
      // had, the position is sent at once, since nothing would deliver it later.
      Waiting = SetTimer(Handle, TimerId, static_cast<UINT>(FramePause.count()), PushLater) != 0;
      if (!Waiting) {
        Push();
      }
    }
  }

  void Push() {
    Pushed = Filled();
    LastPush = std::chrono::steady_clock::now();
    SendMessageW(Handle, PBM_SETPOS, static_cast<WPARAM>(Pushed), 0);
  }

  static void CALLBACK PushLater(HWND Window, UINT, UINT_PTR Id, DWORD) {
    // A Windows timer repeats until it is killed, and one shot is wanted. It arrives through the
    // message queue, so it fires only while messages are being handled.
    KillTimer(Window, Id);
    if (auto* impl = dynamic_cast<TProgressImpl*>(VclWin32::ControlOf(Window))) {
      // Cleared even if there is nothing to send, or Update would wait for ever for a timer that
      // no longer runs.
      impl->Waiting = false;
      // The position may have gone back to the pixel already shown during the pause.
      if (impl->Filled() != impl->Pushed) {
        impl->Push();
      }
    }
  }

  // About one frame of a 60 Hz screen.
  static constexpr std::chrono::milliseconds FramePause{16};
  static constexpr UINT_PTR TimerId = 1;

  VclShared::KProgressRange Range;
  // The filled width last sent, or -1 when the bar has to be told in any case.
  long long Pushed = -1;
  int PushedWidth = -1;
  bool Waiting = false;
  std::chrono::steady_clock::time_point LastPush{};
};

// The cast holds because the TProgressBar constructor passes in a TProgressImpl; the other
// controls' helpers rest on the same pairing.
TProgressImpl* Bar(const TProgressBar* Control) { return static_cast<TProgressImpl*>(Control->Impl()); }

}  // namespace

TProgressBar::TProgressBar(TComponent* Owner) : TWinControl(Owner, std::make_unique<TProgressImpl>(this)) {}

VclShared::KProgressRange& VclShared::RangeOf(const TProgressBar& Control) { return Bar(&Control)->Range; }

void VclShared::RangeChanged(const TProgressBar& Control) { Bar(&Control)->Update(); }

// ---- TButton ---------------------------------------------------------------

namespace {

struct TButtonImpl : TControlImpl {
  using TControlImpl::TControlImpl;

  HWND CreateHandle(HWND Parent) override {
    // Caption and style come from the stored values, so what was set before the first parent takes
    // effect here.
    return CreateWindowExW(0, L"BUTTON", VclWin32::Wide(Caption).c_str(), ButtonStyle(), 0, 0, 0, 0, Parent,
                           nullptr, VclWin32::Instance(), nullptr);
  }

  DWORD ButtonStyle() const {
    return WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS | (IsDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
  }

  std::string Caption;
  bool IsDefault = false;
};

TButtonImpl* ButtonImpl(const TButton* Control) { return static_cast<TButtonImpl*>(Control->Impl()); }

}  // namespace

TButton::TButton(TComponent* Owner) : TWinControl(Owner, std::make_unique<TButtonImpl>(this)) {}

std::string TButton::Caption() const { return ButtonImpl(this)->Caption; }

void TButton::SetCaption(const std::string& Caption) {
  ButtonImpl(this)->Caption = Caption;
  if (HWND window = Impl()->Handle) {
    SetWindowTextW(window, VclWin32::Wide(Caption).c_str());
  }
}

bool TButton::Default() const { return ButtonImpl(this)->IsDefault; }

void TButton::SetDefault(bool Default) {
  TButtonImpl* impl = ButtonImpl(this);
  // Stored as well as sent: EnterButton asks Default() and not the window's style, and a button
  // without a window needs it for its creation.
  impl->IsDefault = Default;
  if (impl->Handle != nullptr) {
    SendMessageW(impl->Handle, BM_SETSTYLE, Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
  }
}

// ---- TPanel ----------------------------------------------------------------

namespace {

struct TPanelImpl : TControlImpl {
  using TControlImpl::TControlImpl;
  HWND CreateHandle(HWND Parent) override;

  // The two bevels as the system draws edges: the outer one, then the inner
  // one inside it.
  UINT EdgeFlags() const {
    // Each bevel adds its own flag. The initial values, raised outside and none inside, give a
    // single raised line; two raised bevels give the thicker edge of a button.
    UINT flags = 0;
    if (Outer == bvRaised) {
      flags |= BDR_RAISEDOUTER;
    } else if (Outer == bvLowered) {
      flags |= BDR_SUNKENOUTER;
    }
    if (Inner == bvRaised) {
      flags |= BDR_RAISEDINNER;
    } else if (Inner == bvLowered) {
      flags |= BDR_SUNKENINNER;
    }
    return flags;
  }

  void Paint(HDC Context) {
    RECT client{};
    GetClientRect(Handle, &client);
    FillRect(Context, &client, GetSysColorBrush(COLOR_BTNFACE));
    // With both bevels off the flags are 0 and no edge is drawn. DrawEdge leaves the rectangle as
    // it is, so the caption is centred in the whole panel, edge included.
    if (const UINT flags = EdgeFlags()) {
      DrawEdge(Context, &client, flags, BF_RECT);
    }
    if (!Caption.empty()) {
      // Without a form font the context's own font is used, and old stays null, so nothing is put
      // back.
      HGDIOBJ old = FormFont() != nullptr ? SelectObject(Context, FormFont()) : nullptr;
      SetBkMode(Context, TRANSPARENT);
      SetTextColor(Context, GetSysColor(COLOR_BTNTEXT));
      std::wstring text = VclWin32::Wide(Caption);
      DrawTextW(Context, text.c_str(), static_cast<int>(text.size()), &client,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      // The font belongs to the form, so it must not stay selected in a context that is about to
      // be released.
      if (old != nullptr) {
        SelectObject(Context, old);
      }
    }
  }

  TPanelBevel Inner = bvNone;
  TPanelBevel Outer = bvRaised;
  std::string Caption;
};

LRESULT CALLBACK PanelProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  auto* impl = static_cast<TPanelImpl*>(VclWin32::ControlOf(Window));
  LRESULT painted = 0;
  if (PaintMessage(impl, Window, Message, WParam, painted)) {
    return painted;
  }
  switch (Message) {
    // A button sends its click only to its direct parent window, and the default procedure doesn't
    // pass it on to the form. Unhandled here, it would be lost.
    case WM_COMMAND:
      // Buttons on the panel report to it.
      if (VclWin32::ControlCommand(WParam, LParam)) {
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

HWND TPanelImpl::CreateHandle(HWND Parent) {
  // WS_EX_CONTROLPARENT lets the system's dialog navigation step into the panel's children.
  // WS_CLIPCHILDREN keeps the fill in Paint from running over them.
  return CreateWindowExW(WS_EX_CONTROLPARENT, VclWin32::WindowClass(L"QuorrelPanel", PanelProcedure), L"",
                         WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, Parent, nullptr,
                         VclWin32::Instance(), nullptr);
}

TPanelImpl* PanelImpl(const TPanel* Control) { return static_cast<TPanelImpl*>(Control->Impl()); }

}  // namespace

TPanel::TPanel(TComponent* Owner) : TWinControl(Owner, std::make_unique<TPanelImpl>(this)) {}

void TPanel::SetBevelInner(TPanelBevel Bevel) {
  PanelImpl(this)->Inner = Bevel;
  Impl()->Repaint();
}

void TPanel::SetBevelOuter(TPanelBevel Bevel) {
  PanelImpl(this)->Outer = Bevel;
  Impl()->Repaint();
}

std::string TPanel::Caption() const { return PanelImpl(this)->Caption; }

void TPanel::SetCaption(const std::string& Caption) {
  PanelImpl(this)->Caption = Caption;
  Impl()->Repaint();
}

// ---- TLabel ----------------------------------------------------------------

namespace {

// Static text that sizes itself to its text in the form's font, also when the
// font arrives later.
struct TLabelImpl : TControlImpl {
  using TControlImpl::TControlImpl;
  KLayer Layer() const override { return KLayer::Graphic; }

  HWND CreateHandle(HWND Parent) override {
    return CreateWindowExW(0, L"STATIC", VclWin32::Wide(Caption).c_str(),
                           WS_CHILD | WS_CLIPSIBLINGS | SS_LEFT | SS_NOPREFIX, 0, 0, 0, 0, Parent, nullptr,
                           VclWin32::Instance(), nullptr);
  }

  void FontChanged() override {
    // The window gets the font before FitText measures with that font and resizes it.
    TControlImpl::FontChanged();
    FitText();
  }

  // Measures on a context of the screen, so it works before the label has a window or a parent.
  void FitText() {
    HFONT font = FormFont();
    HDC context = GetDC(nullptr);
    HGDIOBJ old = SelectObject(context, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
    // An empty caption is measured as a blank to obtain a line's height; its width is then set to
    // 0 below.
    const std::wstring text = VclWin32::Wide(Caption.empty() ? std::string(" ") : Caption);
    SIZE size{};
    GetTextExtentPoint32W(context, text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(context, &metrics);
    SelectObject(context, old);
    ReleaseDC(nullptr, context);
    // Passing through SetBounds moves the window and also tells the parent, whose content may have
    // grown or shrunk.
    SetBounds(BoundsLeft, BoundsTop, Caption.empty() ? 0 : static_cast<int>(size.cx),
              static_cast<int>(std::max(size.cy, metrics.tmHeight)));
  }

  std::string Caption;
};

TLabelImpl* LabelImpl(const TLabel* Control) { return static_cast<TLabelImpl*>(Control->Impl()); }

}  // namespace

TLabel::TLabel(TComponent* Owner) : TControl(Owner, std::make_unique<TLabelImpl>(this)) {
  // No form is known yet, so this first size comes from the system's default font; SetParent calls
  // FontChanged, which measures again.
  LabelImpl(this)->FitText();
}

std::string TLabel::Caption() const { return LabelImpl(this)->Caption; }

void TLabel::SetCaption(const std::string& Caption) {
  TLabelImpl* impl = LabelImpl(this);
  impl->Caption = Caption;
  if (impl->Handle != nullptr) {
    SetWindowTextW(impl->Handle, VclWin32::Wide(Caption).c_str());
  }
  // Also done without a window, so the bounds match the new caption at once for code that places
  // other controls beside it.
  impl->FitText();
}
