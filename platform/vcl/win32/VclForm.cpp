// Forms on Win32: top-level windows with a menu bar. The area below the bar
// is a scrolled view (VclScrolledView.cpp) that holds the controls at absolute
// positions; a form never grows beyond the work area of its screen, and shows
// pictures larger than that 1:1 with scroll bars.
#include "platform/vcl/win32/VclWin32.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "platform/vcl/win32/VclDispatch.h"
#include "platform/vcl/win32/VclScrolledView.h"

namespace {

constexpr DWORD SizeableStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD DialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;

LRESULT CALLBACK FormProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam);

struct TFormImpl : TControlImpl, VclShared::KFormCore {
  explicit TFormImpl(TForm* Owner) : TControlImpl(Owner), Form(Owner) {
    Handle = CreateWindowExW(0, VclWin32::WindowClass(L"QuorrelForm", FormProcedure), L"", SizeableStyle,
                             CW_USEDEFAULT, CW_USEDEFAULT, 320, 240, nullptr, nullptr, VclWin32::Instance(),
                             nullptr);
    if (Handle == nullptr) {
      throw std::runtime_error("ウィンドウを作成できませんでした。");
    }
    VclWin32::BindWindow(Handle, this);
    if (!View.Create(Handle)) {
      DestroyWindow(Handle);
      throw std::runtime_error("ウィンドウを作成できませんでした。");
    }
  }

  ~TFormImpl() override {
    if (Font != nullptr) {
      DeleteObject(Font);
    }
    if (Icon != nullptr) {
      DestroyIcon(Icon);
    }
  }

  HWND CreateHandle(HWND /*Parent*/) override { return Handle; }
  HWND Container() const override { return View.Handle(); }
  // The pictures scroll; the bars and buttons over them stay in view.
  POINT ChildOrigin(const TControlImpl& Child) const override { return View.ChildOrigin(Child); }
  void ChildrenChanged() override { View.Fit(); }

  void GetBounds(int& Left, int& Top, int& Width, int& Height) const override {
    RECT outer{};
    GetWindowRect(Handle, &outer);
    Left = outer.left;
    Top = outer.top;
    Width = outer.right - outer.left;
    Height = outer.bottom - outer.top;
  }

  // Never larger than the work area, and on the screen.
  void SetBounds(int Left, int Top, int Width, int Height) override {
    const RECT area = VclWin32::MonitorWorkArea(Handle);
    Width = std::clamp(Width, 1, std::max<int>(area.right - area.left, 1));
    Height = std::clamp(Height, 1, std::max<int>(area.bottom - area.top, 1));
    SetWindowPos(Handle, nullptr, Left, Top, Width, Height, SWP_NOZORDER | SWP_NOACTIVATE);
    KeepOnScreen();
  }

  // The zoom and the pan of the form's image work on the scrolled view.
  void GetScroll(int& X, int& Y) const override {
    const POINT at = View.ScrollPosition();
    X = static_cast<int>(at.x);
    Y = static_cast<int>(at.y);
  }
  void SetScroll(int X, int Y) override {
    if (View.Handle() != nullptr) {
      View.ScrollTo(X, Y);
    }
  }
  void GetViewSize(int& Width, int& Height) const override {
    const SIZE size = View.Handle() != nullptr ? View.ClientSize() : SIZE{0, 0};
    Width = static_cast<int>(size.cx);
    Height = static_cast<int>(size.cy);
  }
  // The view covers the area below the menu bar, its scroll bars inside it.
  void GetFullViewSize(int& Width, int& Height) const override {
    const SIZE size = AreaSize();
    Width = static_cast<int>(size.cx);
    Height = static_cast<int>(size.cy);
  }

  // The largest area below the menu bar that the window has within the work
  // area of its screen: the frame and one line of menu bar around it, as the
  // system reckons them for this style.
  SIZE LargestClient() const {
    const RECT area = VclWin32::MonitorWorkArea(Handle);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectEx(&frame, Style(), GetMenu(Handle) != nullptr ? TRUE : FALSE, ExStyle());
    return SIZE{std::max<LONG>(area.right - area.left - (frame.right - frame.left), 1),
                std::max<LONG>(area.bottom - area.top - (frame.bottom - frame.top), 1)};
  }

  bool IsVisible() const override { return IsWindowVisible(Handle) != FALSE; }
  bool ModalRunning() const override { return InModalLoop; }
  void MinimizeWindow() override { ShowWindow(Handle, SW_MINIMIZE); }
  void HideWindow() override { ShowWindow(Handle, SW_HIDE); }

  void SetVisible(bool Visible) override {
    if (Visible) {
      Form->Show();
    } else {
      ShowWindow(Handle, SW_HIDE);
    }
  }

  DWORD Style() const { return static_cast<DWORD>(GetWindowLongPtrW(Handle, GWL_STYLE)); }
  DWORD ExStyle() const { return static_cast<DWORD>(GetWindowLongPtrW(Handle, GWL_EXSTYLE)); }

  // The area below the menu bar, scroll bars included.
  SIZE AreaSize() const {
    RECT client{};
    GetClientRect(Handle, &client);
    return SIZE{client.right, client.bottom};
  }

  // The outer size that gives the area below the menu bar this size. On a
  // narrow window the menu bar wraps into more rows, which only the window's
  // own frame calculation knows: it is asked for the frame at that width.
  SIZE OuterSizeFor(int Width, int Height) const {
    RECT wanted{0, 0, Width, Height};
    AdjustWindowRectEx(&wanted, Style(), FALSE, ExStyle());
    const int outerWidth = wanted.right - wanted.left;
    constexpr LONG Tall = 0x4000;
    RECT probe{0, 0, outerWidth, Tall};
    SendMessageW(Handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&probe));
    return SIZE{outerWidth, Height + static_cast<int>(Tall - (probe.bottom - probe.top))};
  }

  // The narrowest area whose menu bar shows every menu on one line: a
  // narrower one wraps the menus into more rows. 0 for a form without a menu
  // and for a dialog. The bar lays its menus out one after another, each as
  // wide as its caption needs, when the window's frame is calculated: the
  // frame is asked for once on a line wide enough for all, and once more at
  // the window's own width, which the bar then shows again.
  int MenuLineWidth() {
    HMENU bar = GetMenu(Handle);
    if (bar == nullptr || BorderStyle == bsDialog) {
      return 0;
    }
    constexpr LONG Wide = 0x4000;
    RECT probe{0, 0, Wide, Wide};
    SendMessageW(Handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&probe));
    int width = 0;
    const int count = GetMenuItemCount(bar);
    for (int item = 0; item < count; ++item) {
      RECT place{};
      if (GetMenuItemRect(Handle, bar, static_cast<UINT>(item), &place)) {
        width += place.right - place.left;
      }
    }
    RECT outer{};
    GetWindowRect(Handle, &outer);
    RECT own{0, 0, outer.right - outer.left, outer.bottom - outer.top};
    SendMessageW(Handle, WM_NCCALCSIZE, FALSE, reinterpret_cast<LPARAM>(&own));
    MenuFloor = width;
    return width;
  }

  // Gives the area below the menu bar this size, as far as the work area
  // holds the window, and brings the window into the work area. Never so
  // narrow that the menus wrap; what the area has beyond its pictures shows
  // the form's colour.
  void ResizeClient(int Width, int Height) {
    const RECT area = VclWin32::MonitorWorkArea(Handle);
    const int areaWidth = std::max<int>(area.right - area.left, 1);
    const int areaHeight = std::max<int>(area.bottom - area.top, 1);
    Width = std::max(Width, MenuLineWidth());
    Height = std::max(Height, 0);
    SIZE outer = OuterSizeFor(Width, Height);
    if (outer.cx > areaWidth) {
      Width = std::max(Width - static_cast<int>(outer.cx - areaWidth), 0);
      outer = OuterSizeFor(Width, Height);
    }
    if (outer.cy > areaHeight) {
      Height = std::max(Height - static_cast<int>(outer.cy - areaHeight), 0);
      outer = OuterSizeFor(Width, Height);
    }
    int outerWidth = std::min<int>(outer.cx, areaWidth);
    int outerHeight = std::min<int>(outer.cy, areaHeight);
    for (int attempt = 0; attempt < 4; ++attempt) {
      SetWindowPos(Handle, nullptr, 0, 0, outerWidth, outerHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      const SIZE client = AreaSize();
      if (client.cx == Width && client.cy == Height) {
        break;
      }
      outerWidth = std::min(outerWidth + Width - static_cast<int>(client.cx), areaWidth);
      outerHeight = std::min(outerHeight + Height - static_cast<int>(client.cy), areaHeight);
    }
    KeepOnScreen();
  }

  // Moves the window into the work area, its title bar and left edge first.
  void KeepOnScreen() {
    if (IsIconic(Handle) || IsZoomed(Handle)) {
      return;
    }
    const RECT area = VclWin32::MonitorWorkArea(Handle);
    RECT outer{};
    GetWindowRect(Handle, &outer);
    const LONG left = std::max(std::min(outer.left, area.right - (outer.right - outer.left)), area.left);
    const LONG top = std::max(std::min(outer.top, area.bottom - (outer.bottom - outer.top)), area.top);
    if (left != outer.left || top != outer.top) {
      SetWindowPos(Handle, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  void ApplyFont() {
    EnumChildWindows(
        Handle,
        [](HWND Child, LPARAM) -> BOOL {
          if (TControlImpl* control = VclWin32::ControlOf(Child)) {
            control->FontChanged();
          }
          return TRUE;
        },
        0);
  }

  TForm* Form;
  // Below the menu bar: the view that holds the controls and scrolls them.
  VclWin32::KScrolledView View;
  HFONT Font = nullptr;
  HICON Icon = nullptr;
  TFormBorderStyle BorderStyle = bsSizeable;
  // The area's least width, from the last MenuLineWidth: the user's drag
  // stops there too.
  int MenuFloor = 0;
  bool InModalLoop = false;
  std::function<void(const std::vector<std::string>&)> DropHandler;
};

TFormImpl* FormImpl(const TForm* Form) { return static_cast<TFormImpl*>(Form->Impl()); }

}  // namespace

VclShared::KFormCore& VclShared::FormCoreOf(const TForm& Form) { return *FormImpl(&Form); }

namespace {

TFormImpl* FormImplOf(HWND Window) { return dynamic_cast<TFormImpl*>(VclWin32::ControlOf(Window)); }

// The dropped files' paths in UTF-8, in their order.
std::vector<std::string> DroppedPaths(HDROP Drop) {
  std::vector<std::string> paths;
  const UINT count = DragQueryFileW(Drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    std::wstring path(DragQueryFileW(Drop, i, nullptr, 0), L'\0');
    DragQueryFileW(Drop, i, path.data(), static_cast<UINT>(path.size() + 1));
    paths.push_back(VclWin32::Utf8(path));
  }
  return paths;
}

void FileDrop(TFormImpl* Impl, WPARAM WParam, LPARAM LParam) {
  TForm* form = Impl->Form;
  if (Impl->DropHandler) {
    const auto drop = reinterpret_cast<HDROP>(WParam);
    const std::vector<std::string> paths = DroppedPaths(drop);
    DragFinish(drop);
    // A copy: the handler may replace the form's handler while it runs.
    const auto handler = Impl->DropHandler;
    if (!paths.empty()) {
      TApplication::Guard([&handler, &paths] { handler(paths); });
    }
    return;
  }
  // The receiver releases the drop with DragFinish.
  TApplication::Guard([form, WParam, LParam] {
    VclWin32::DispatchToForm(form, VclWin32::DropFilesMessage(), WParam, LParam);
  });
}

LRESULT CALLBACK FormProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  TFormImpl* impl = FormImplOf(Window);
  if (impl == nullptr) {
    return DefWindowProcW(Window, Message, WParam, LParam);
  }
  switch (Message) {
    case WM_CLOSE: {
      TForm* form = impl->Form;
      TApplication::Guard([form] { form->Close(); });
      return 0;
    }
    case WM_COMMAND:
      if (LParam != 0) {
        VclWin32::ControlCommand(WParam, LParam);
      } else {
        TForm* form = impl->Form;
        const UINT id = LOWORD(WParam);
        TApplication::Guard([form, id] { VclWin32::MenuCommand(form, id); });
      }
      return 0;
    case WM_DROPFILES:
      FileDrop(impl, WParam, LParam);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(WParam) != WA_INACTIVE) {
        VclWin32::FormActivated(Window);
      }
      break;
    case WM_SETCURSOR:
      if (VclWin32::ShowScreenCursor(LParam)) {
        return TRUE;
      }
      break;
    case WM_GETMINMAXINFO: {
      // The client area may be as small as a picture of 1 x 1, but never so
      // narrow that the menus wrap.
      auto* limits = reinterpret_cast<MINMAXINFO*>(LParam);
      limits->ptMinTrackSize.x = 1;
      limits->ptMinTrackSize.y = 1;
      if (impl->MenuFloor > 0) {
        RECT floor{0, 0, impl->MenuFloor, 1};
        AdjustWindowRectEx(&floor, impl->Style(), FALSE, impl->ExStyle());
        limits->ptMinTrackSize.x = floor.right - floor.left;
      }
      return 0;
    }
    case WM_SIZE:
      // A minimized window keeps its view as it was.
      if (impl->View.Handle() != nullptr && WParam != SIZE_MINIMIZED) {
        MoveWindow(impl->View.Handle(), 0, 0, LOWORD(LParam), HIWORD(LParam), TRUE);
      }
      return 0;
    case WM_KEYDOWN:
      if (impl->View.ScrollKey(WParam)) {
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
      return SendMessageW(impl->View.Handle(), Message, WParam, LParam);
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

}  // namespace

namespace VclWin32 {

HWND FormHandle(const TForm* Form) { return FormImpl(Form)->Handle; }

TForm* FormOfWindow(HWND Window) {
  TFormImpl* impl = Window != nullptr ? FormImplOf(Window) : nullptr;
  return impl != nullptr ? impl->Form : nullptr;
}

HFONT FormFontOf(const TForm* Form) { return FormImpl(Form)->Font; }

int MenuLineWidth(const TForm* Form) { return FormImpl(Form)->MenuLineWidth(); }

bool ScrollsView(const TForm* Form) { return FormImpl(Form)->View.Scrolls(); }

namespace {

struct KZoomKeyName {
  WPARAM Key;
  VclShared::KZoomKey Zoom;
};

// With Ctrl held: the key of "+" (Ctrl+= on a US keyboard, Ctrl+Shift+; on a
// Japanese one) and the keypad's, "-" and the keypad's, 0 and 1 on either.
constexpr KZoomKeyName ZoomKeys[] = {
    {VK_OEM_PLUS, VclShared::KZoomKey::In},   {VK_ADD, VclShared::KZoomKey::In},
    {VK_OEM_MINUS, VclShared::KZoomKey::Out}, {VK_SUBTRACT, VclShared::KZoomKey::Out},
    {'0', VclShared::KZoomKey::Fit},          {VK_NUMPAD0, VclShared::KZoomKey::Fit},
    {'1', VclShared::KZoomKey::OneToOne},     {VK_NUMPAD1, VclShared::KZoomKey::OneToOne},
};

}  // namespace

bool ZoomKey(TForm* Form, WPARAM Key) {
  // Shift may be held (the "+" of a Japanese keyboard needs it); Alt may not:
  // Ctrl+Alt is AltGr, which types characters.
  if ((GetKeyState(VK_CONTROL) & 0x8000) == 0 || (GetKeyState(VK_MENU) & 0x8000) != 0) {
    return false;
  }
  const auto* found = std::find_if(std::begin(ZoomKeys), std::end(ZoomKeys),
                                   [Key](const KZoomKeyName& Name) { return Name.Key == Key; });
  if (found == std::end(ZoomKeys)) {
    return false;
  }
  bool zoomed = false;
  const VclShared::KZoomKey zoom = found->Zoom;
  TApplication::Guard([&] { zoomed = VclShared::ZoomByKey(*Form, zoom); });
  return zoomed;
}

RECT MonitorWorkArea(HWND Window) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  HMONITOR monitor = MonitorFromWindow(Window, MONITOR_DEFAULTTONEAREST);
  if (monitor != nullptr && GetMonitorInfoW(monitor, &info)) {
    return info.rcWork;
  }
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return area;
}

}  // namespace VclWin32

TForm::TForm(TComponent* Owner) : TWinControl(Owner, std::make_unique<TFormImpl>(this)) {}

TForm::~TForm() {
  TFormImpl* impl = FormImpl(this);
  impl->Result = mrCancel;
  // The components go while the window they sit in still stands.
  DestroyComponents();
  Application->FormDestroyed(this);
}

HWND TForm::Handle() { return FormImpl(this)->Handle; }

void TForm::SetCaption(const std::string& Caption) {
  TFormImpl* impl = FormImpl(this);
  impl->Caption = Caption;
  SetWindowTextW(impl->Handle, VclWin32::Wide(Caption).c_str());
}

int TForm::ClientWidth() const { return static_cast<int>(FormImpl(this)->View.ClientSize().cx); }

// The client area is what lies inside the scroll bars: a bar the pictures
// need at the height the window has adds its width.
void TForm::SetClientWidth(int Width) {
  TFormImpl* impl = FormImpl(this);
  const SIZE area = impl->AreaSize();
  const bool verticalBar = impl->View.FitFor(Width, area.cy).VerticalBar;
  impl->ResizeClient(Width + (verticalBar ? VclWin32::KScrolledView::BarWidth() : 0), area.cy);
}

int TForm::LargestClientWidth() const { return static_cast<int>(FormImpl(this)->LargestClient().cx); }

int TForm::LargestClientHeight() const { return static_cast<int>(FormImpl(this)->LargestClient().cy); }

int TForm::ClientHeight() const { return static_cast<int>(FormImpl(this)->View.ClientSize().cy); }

void TForm::SetClientHeight(int Height) {
  TFormImpl* impl = FormImpl(this);
  const SIZE area = impl->AreaSize();
  const bool horizontalBar = impl->View.FitFor(area.cx, Height).HorizontalBar;
  impl->ResizeClient(area.cx, Height + (horizontalBar ? VclWin32::KScrolledView::BarHeight() : 0));
}

void TForm::SetBorderStyle(TFormBorderStyle Style) {
  TFormImpl* impl = FormImpl(this);
  if (impl->BorderStyle == Style) {
    return;
  }
  const SIZE client = impl->AreaSize();
  impl->BorderStyle = Style;
  const DWORD visible = impl->Style() & WS_VISIBLE;
  SetWindowLongPtrW(impl->Handle, GWL_STYLE,
                    static_cast<LONG_PTR>((Style == bsDialog ? DialogStyle : SizeableStyle) | visible));
  SetWindowLongPtrW(impl->Handle, GWL_EXSTYLE, Style == bsDialog ? WS_EX_DLGMODALFRAME : 0);
  SetWindowPos(impl->Handle, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  impl->ResizeClient(client.cx, client.cy);
}

void TForm::SetMenu(TMainMenu* Menu) {
  TFormImpl* impl = FormImpl(this);
  if (impl->Menu == Menu) {
    return;
  }
  if (impl->Menu != nullptr) {
    VclWin32::SetMenuOwner(impl->Menu, nullptr);
  }
  impl->Menu = Menu;
  // The window keeps its outer size; the client area gives up the bar's room.
  ::SetMenu(impl->Handle, Menu != nullptr ? VclWin32::MenuBarHandle(Menu) : nullptr);
  if (Menu != nullptr) {
    VclWin32::SetMenuOwner(Menu, impl->Handle);
  }
  DrawMenuBar(impl->Handle);
}

void TForm::SetIcon(TBitmap* Icon) {
  TFormImpl* impl = FormImpl(this);
  HICON icon = nullptr;
  BITMAPINFO info{};
  const void* bits = nullptr;
  if (Icon != nullptr && VclWin32::BitmapDib(Icon, info, bits)) {
    const int width = info.bmiHeader.biWidth;
    const int height = -info.bmiHeader.biHeight;
    HDC screen = GetDC(nullptr);
    HBITMAP colour = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, bits, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // An AND mask of zeros: every pixel opaque.
    std::vector<unsigned char> zeros(static_cast<size_t>((width + 15) / 16 * 2 * height), 0);
    HBITMAP mask = CreateBitmap(width, height, 1, 1, zeros.data());
    ICONINFO parts{TRUE, 0, 0, mask, colour};
    icon = CreateIconIndirect(&parts);
    DeleteObject(colour);
    DeleteObject(mask);
  }
  SendMessageW(impl->Handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(impl->Handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  if (impl->Icon != nullptr) {
    DestroyIcon(impl->Icon);
  }
  impl->Icon = icon;
}

void TForm::SetFont(const std::string& Name, int PixelHeight) {
  TFormImpl* impl = FormImpl(this);
  // Pixels of the designed 96 dots an inch, so the text grows with the
  // screen's scale as the menus and captions do.
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) {
    ReleaseDC(nullptr, screen);
  }
  HFONT font = CreateFontW(-MulDiv(std::max(PixelHeight, 1), dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                           FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_SWISS, VclWin32::Wide(Name).c_str());
  if (font == nullptr) {
    return;
  }
  HFONT old = impl->Font;
  impl->Font = font;
  SendMessageW(impl->Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  impl->ApplyFont();
  if (old != nullptr) {
    DeleteObject(old);
  }
}

void TForm::Show() {
  TFormImpl* impl = FormImpl(this);
  if (!IsWindowVisible(impl->Handle)) {
    // OnShow runs before the window appears.
    if (OnShow) {
      TApplication::Guard([this] { OnShow(this); });
    }
    if (impl->Placement == poScreenCenter) {
      VclWin32::CentreOnScreen(impl->Handle);
    }
    ShowWindow(impl->Handle, SW_SHOW);
    UpdateWindow(impl->Handle);
  } else {
    // Already up: brought to the front, as a new window comes.
    BringWindowToTop(impl->Handle);
  }
  SetForegroundWindow(impl->Handle);
  SetActiveWindow(impl->Handle);
}

TModalResult TForm::ShowModal() {
  TFormImpl* impl = FormImpl(this);
  if (impl->InModalLoop || IsWindowVisible(impl->Handle)) {
    return mrCancel;
  }
  TForm* mainForm = Application->MainForm();
  if (mainForm != nullptr && mainForm != this) {
    // Owned by the main window: always above it, and gone with it.
    SetWindowLongPtrW(impl->Handle, GWLP_HWNDPARENT,
                      reinterpret_cast<LONG_PTR>(VclWin32::FormHandle(mainForm)));
  }
  impl->Result = mrNone;
  impl->InModalLoop = true;
  const TCursorScope normalCursor(crDefault);
  auto& modal = VclWin32::ModalWindows();
  {
    VclWin32::KDisabledWindows others(impl->Handle);
    modal.push_back(impl->Handle);
    Show();
    MSG message;
    while (true) {
      if (VclShared::ModalDone(this)) {
        break;
      }
      if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        PostQuitMessage(0);
        impl->Result = mrCancel;
        break;
      }
      VclWin32::HandleMessage(message);
    }
    modal.erase(std::remove(modal.begin(), modal.end(), impl->Handle), modal.end());
    impl->InModalLoop = false;
  }
  ShowWindow(impl->Handle, SW_HIDE);
  return impl->Result;
}

void TForm::SetModalResult(TModalResult Result) {
  TFormImpl* impl = FormImpl(this);
  impl->Result = Result;
  if (impl->InModalLoop && Result != mrNone) {
    // Wakes the modal loop if it waits for a message.
    PostMessageW(impl->Handle, WM_NULL, 0, 0);
  }
}

void TForm::SetFileDropHandler(std::function<void(const std::vector<std::string>& Paths)> Handler) {
  TFormImpl* impl = FormImpl(this);
  impl->DropHandler = std::move(Handler);
  DragAcceptFiles(impl->Handle, impl->DropHandler ? TRUE : FALSE);
}
