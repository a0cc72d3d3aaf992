// The seam for tests on Win32. Keys go to the window in front with the
// thread's key state set as the user's fingers would, through the same message
// handling as a user's; drops are the shell's own drop structure, posted as
// WM_DROPFILES; pixels come from the controls painting into memory.
#include "platform/vcl/win32/VclWin32.h"

// After Windows' headers, whose types it needs.
#include <shlobj.h>

#include "platform/vcl/VclTesting.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr TShortCut ShiftBit = 0x2000;
constexpr TShortCut CtrlBit = 0x4000;
constexpr TShortCut AltBit = 0x8000;

// Holds the modifier keys down for as long as it lives.
class KHeldKeys {
 public:
  explicit KHeldKeys(TShortCut ShortCut) {
    GetKeyboardState(Saved);
    BYTE state[256];
    std::copy(std::begin(Saved), std::end(Saved), std::begin(state));
    auto hold = [&state](bool Down, std::initializer_list<int> Keys) {
      for (int key : Keys) {
        state[key] = Down ? 0x80 : 0;
      }
    };
    hold((ShortCut & CtrlBit) != 0, {VK_CONTROL, VK_LCONTROL});
    hold((ShortCut & ShiftBit) != 0, {VK_SHIFT, VK_LSHIFT});
    hold((ShortCut & AltBit) != 0, {VK_MENU, VK_LMENU});
    SetKeyboardState(state);
  }
  ~KHeldKeys() { SetKeyboardState(Saved); }
  KHeldKeys(const KHeldKeys&) = delete;
  KHeldKeys& operator=(const KHeldKeys&) = delete;

 private:
  BYTE Saved[256];
};

// Paints the window and its visible children, the lowest first, into the
// canvas with the window's client area at Origin, inside Clip. The layer's
// own windows paint straight into the canvas, clipped to Clip: a picture may
// be 32767 pixels a side, and a look at one pixel paints one. The system's
// controls paint nothing into a context whose origin has been moved: each
// paints whole at its own origin into a bitmap of its own.
void PrintWindowTree(HWND Window, HDC Canvas, POINT Origin, RECT Clip) {
  RECT client{};
  GetClientRect(Window, &client);
  RECT shown{Origin.x, Origin.y, Origin.x + client.right, Origin.y + client.bottom};
  if (!IntersectRect(&shown, &shown, &Clip)) {
    return;
  }
  wchar_t name[16] = {};
  GetClassNameW(Window, name, 16);
  const std::wstring className = name;
  if (className.rfind(L"Quorrel", 0) == 0) {
    const int saved = SaveDC(Canvas);
    SetViewportOrgEx(Canvas, Origin.x, Origin.y, nullptr);
    IntersectClipRect(Canvas, shown.left - Origin.x, shown.top - Origin.y, shown.right - Origin.x,
                      shown.bottom - Origin.y);
    // Straight to the window's procedure: a sent message asks the server for
    // hooks each time, which makes a look at every pixel of a photo take
    // minutes under Wine. A picture paints every pixel itself and erases
    // nothing.
    const bool picture = className == L"QuorrelImage";
    const auto procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(Window, GWLP_WNDPROC));
    if (!picture) {
      CallWindowProcW(procedure, Window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(Canvas), 0);
    }
    CallWindowProcW(procedure, Window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(Canvas), PRF_CLIENT);
    RestoreDC(Canvas, saved);
    // Nor does it hold any windows.
    if (picture) {
      return;
    }
  } else {
    HDC context = CreateCompatibleDC(Canvas);
    HBITMAP pixels = CreateCompatibleBitmap(Canvas, client.right, client.bottom);
    HGDIOBJ old = SelectObject(context, pixels);
    SendMessageW(Window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(context), 0);
    SendMessageW(Window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(context), PRF_CLIENT);
    BitBlt(Canvas, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, context,
           shown.left - Origin.x, shown.top - Origin.y, SRCCOPY);
    SelectObject(context, old);
    DeleteObject(pixels);
    DeleteDC(context);
  }
  for (HWND child = GetWindow(GetWindow(Window, GW_CHILD), GW_HWNDLAST); child != nullptr;
       child = GetWindow(child, GW_HWNDPREV)) {
    if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE) == 0) {
      continue;
    }
    RECT bounds{};
    GetWindowRect(child, &bounds);
    MapWindowPoints(nullptr, Window, reinterpret_cast<POINT*>(&bounds), 2);
    PrintWindowTree(child, Canvas, POINT{Origin.x + bounds.left, Origin.y + bounds.top}, shown);
  }
}

// A form shows what its scrolled view shows.
HWND WindowOf(TControl* Control) { return Control->Impl()->Container(); }

// The area of every paint a window receives, since the last look.
std::map<HWND, long long>& PaintCounts() {
  static std::map<HWND, long long> counts;
  return counts;
}

LRESULT CALLBACK CountPaints(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam, UINT_PTR /*Id*/,
                             DWORD_PTR /*Data*/) {
  if (Message == WM_PAINT) {
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // What is painted is what is invalid in view: a picture may be far
    // larger than its view, and invalid beyond it.
    RECT visible{};
    HDC context = GetDC(Window);
    if (context == nullptr || GetClipBox(context, &visible) <= NULLREGION) {
      visible = RECT{0, 0, 0, 0};
    }
    if (context != nullptr) {
      ReleaseDC(Window, context);
    }
    HRGN inView = CreateRectRgnIndirect(&visible);
    if (region != nullptr && inView != nullptr && GetUpdateRgn(Window, region, FALSE) > NULLREGION &&
        CombineRgn(region, region, inView, RGN_AND) > NULLREGION) {
      const DWORD bytes = GetRegionData(region, 0, nullptr);
      std::vector<char> data(bytes);
      auto* parts = reinterpret_cast<RGNDATA*>(data.data());
      if (bytes > 0 && GetRegionData(region, bytes, parts) == bytes) {
        const auto* rects = reinterpret_cast<const RECT*>(parts->Buffer);
        for (DWORD i = 0; i < parts->rdh.nCount; ++i) {
          PaintCounts()[Window] +=
              static_cast<long long>(rects[i].right - rects[i].left) * (rects[i].bottom - rects[i].top);
        }
      }
    }
    if (region != nullptr) {
      DeleteObject(region);
    }
    if (inView != nullptr) {
      DeleteObject(inView);
    }
  } else if (Message == WM_NCDESTROY) {
    PaintCounts().erase(Window);
    RemoveWindowSubclass(Window, CountPaints, 0);
  }
  return DefSubclassProc(Window, Message, WParam, LParam);
}

// "file:///C:/a%20b.bmp" as C:\a b.bmp; null for what no local file is.
std::optional<std::string> LocalPath(const std::string& Url) {
  std::string rest;
  if (Url.compare(0, 8, "file:///") == 0) {
    rest = Url.substr(8);
  } else if (Url.compare(0, 17, "file://localhost/") == 0) {
    rest = Url.substr(17);
  } else {
    return std::nullopt;
  }
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size()) {
      path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      path += rest[i] == '/' ? '\\' : rest[i];
    }
  }
  return path;
}

}  // namespace

namespace VclTesting {

TCursor CursorShown(TControl* Control) {
  HWND window = WindowOf(Control);
  // What the system asks the window when the mouse moves over its client
  // area; the window sets the cursor it shows there.
  SendMessageW(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  return GetCursor() == LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)) ? crHourGlass : crDefault;
}

void RunLater(std::function<void()> Action) {
  auto action = std::make_unique<std::function<void()>>(std::move(Action));
  if (PostMessageW(VclWin32::UtilityWindow(), VclWin32::RunLaterMessage, 0,
                   reinterpret_cast<LPARAM>(action.get()))) {
    action.release();
  }
}

void PressKey(TForm* Form, const std::string& Key) {
  const TShortCut shortCut = TextToShortCut(Key);
  if (shortCut == 0) {
    throw std::invalid_argument("PressKey: unknown key " + Key);
  }
  HWND window = VclWin32::FormHandle(Form);
  // Nobody types into a hidden window.
  if (!IsWindowVisible(window)) {
    return;
  }
  // The key comes after what is already waiting, as the user's would.
  if (!VclWin32::PumpWaiting()) {
    return;
  }
  // The user types into the program's window in front, a modal window when
  // one is up, after bringing it back to the front if another program has
  // taken that place: on Wine's shared desktop every test program takes it
  // whenever it shows a window. Coming back, the window has its focus again.
  const auto& modal = VclWin32::ModalWindows();
  HWND root = !modal.empty() ? modal.back() : window;
  SetActiveWindow(root);
  HWND focus = GetFocus();
  HWND target = focus != nullptr && GetAncestor(focus, GA_ROOT) == root ? focus : root;

  const auto key = static_cast<WPARAM>(shortCut & 0xFF);
  const bool alt = (shortCut & AltBit) != 0;
  const bool system = alt || key == VK_F10;
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  const LPARAM down = 1 | static_cast<LPARAM>(scan) << 16 | (alt ? LPARAM{1} << 29 : 0);
  const LPARAM up = down | LPARAM{1} << 30 | LPARAM{1} << 31;
  KHeldKeys held(shortCut);
  // Handled at once rather than posted: the window loses the front when
  // another program takes it, which reaches this program as a message handled
  // before any posted one, and a key handled after it would find no focus
  // (Tab would start again from the first control, Enter miss the focused
  // button). What the key posts in turn, its character, follows from the queue.
  POINT at{};
  GetCursorPos(&at);
  MSG message{target, static_cast<UINT>(system ? WM_SYSKEYDOWN : WM_KEYDOWN), key, down, GetTickCount(), at};
  VclWin32::HandleMessage(message);
  if (IsWindow(target)) {
    message.message = static_cast<UINT>(system ? WM_SYSKEYUP : WM_KEYUP);
    message.lParam = up;
    VclWin32::HandleMessage(message);
  }
  VclWin32::PumpWaiting();
}

void DropFiles(TForm* Form, const std::vector<std::string>& Paths) {
  HWND window = VclWin32::FormHandle(Form);
  // The shell drops only onto windows that accept files.
  if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) == 0 || Paths.empty()) {
    return;
  }
  std::wstring list;
  for (const std::string& path : Paths) {
    list += VclWin32::Wide(path);
    list.push_back(L'\0');
  }
  list.push_back(L'\0');
  const size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GHND | GMEM_SHARE, bytes);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  RECT client{};
  GetClientRect(window, &client);
  drop->pt = POINT{client.right / 2, client.bottom / 2};
  drop->fNC = FALSE;
  drop->fWide = TRUE;
  std::copy(list.begin(), list.end(),
            reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES)));
  GlobalUnlock(memory);
  if (!PostMessageW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0)) {
    GlobalFree(memory);
    return;
  }
  VclWin32::PumpWaiting();
}

void DropUrls(TForm* Form, const std::vector<std::string>& Urls) {
  std::vector<std::string> paths;
  for (const std::string& url : Urls) {
    if (const auto path = LocalPath(url)) {
      paths.push_back(*path);
    }
  }
  DropFiles(Form, paths);
}

void ResizeByUser(TForm* Form, int ClientWidth, int ClientHeight) {
  HWND window = VclWin32::FormHandle(Form);
  // Only a sizeable border can be dragged; the user drags until the area has
  // the size (the menu bar's rows change with the width).
  if ((GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) != 0) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      RECT outer{};
      GetWindowRect(window, &outer);
      RECT client{};
      GetClientRect(window, &client);
      if (client.right == ClientWidth && client.bottom == ClientHeight) {
        break;
      }
      SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + ClientWidth - client.right,
                   outer.bottom - outer.top + ClientHeight - client.bottom, SWP_NOMOVE | SWP_NOZORDER);
    }
  }
  VclWin32::PumpWaiting();
}

KArea WorkArea() {
  RECT area{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

KArea WorkArea(TForm* Form) {
  const RECT area = VclWin32::MonitorWorkArea(VclWin32::FormHandle(Form));
  return {area.left, area.top, area.right - area.left, area.bottom - area.top};
}

KArea OuterBounds(TForm* Form) {
  RECT outer{};
  GetWindowRect(VclWin32::FormHandle(Form), &outer);
  return {outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top};
}

void TurnWheel(TForm* Form, int NotchesDown, int NotchesRight) {
  // Over the middle of the view, to whatever lies there: the picture passes
  // the wheel on to its view, as the system's controls do.
  HWND view = Form->Impl()->Container();
  RECT client{};
  GetClientRect(view, &client);
  POINT middle{client.right / 2, client.bottom / 2};
  HWND target = ChildWindowFromPointEx(view, middle, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
  if (target == nullptr) {
    target = view;
  }
  ClientToScreen(view, &middle);
  const LPARAM at = MAKELPARAM(middle.x, middle.y);
  // One notch is WHEEL_DELTA, positive upwards (away from the user) and to
  // the right.
  if (NotchesDown != 0) {
    PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA * NotchesDown), at);
  }
  if (NotchesRight != 0) {
    PostMessageW(target, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA * NotchesRight), at);
  }
  VclWin32::PumpWaiting();
}

namespace {

// The window of the view's client area that lies under its point At: a
// picture or control there, else the view itself.
HWND WindowAt(HWND View, POINT At) {
  HWND target = ChildWindowFromPointEx(View, At, CWP_SKIPINVISIBLE | CWP_SKIPDISABLED);
  return target != nullptr ? target : View;
}

// A mouse message to Window for the pointer at the view's point At, handled
// as the message loop handles the user's: the screen's place in the
// message, the window's own in its coordinates.
void SendMouse(HWND View, HWND Window, UINT Message, WPARAM Keys, POINT At) {
  POINT screen = At;
  ClientToScreen(View, &screen);
  POINT client = screen;
  ScreenToClient(Window, &client);
  MSG message{Window, Message, Keys, MAKELPARAM(client.x, client.y), GetTickCount(), screen};
  VclWin32::HandleMessage(message);
}

}  // namespace

void ZoomWheel(TForm* Form, int X, int Y, int NotchesDown) {
  HWND view = Form->Impl()->Container();
  POINT at{X, Y};
  HWND target = WindowAt(view, at);
  ClientToScreen(view, &at);
  const KHeldKeys held(CtrlBit);
  // A notch a message, as a wheel sends them: WHEEL_DELTA each, positive
  // upwards (away from the user), Ctrl among the keys held.
  const int delta = NotchesDown > 0 ? -WHEEL_DELTA : WHEEL_DELTA;
  for (int notch = 0; notch < std::abs(NotchesDown); ++notch) {
    PostMessageW(target, WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, delta), MAKELPARAM(at.x, at.y));
  }
  VclWin32::PumpWaiting();
}

void DragPicture(TForm* Form, int FromX, int FromY, int ToX, int ToY) {
  HWND view = Form->Impl()->Container();
  if (!VclWin32::PumpWaiting()) {
    return;
  }
  const POINT from{FromX, FromY};
  SendMouse(view, WindowAt(view, from), WM_LBUTTONDOWN, MK_LBUTTON, from);
  // The pointer moves in a few steps, each shown before the next, as a hand
  // moves it; the window that holds the mouse takes them.
  constexpr int Steps = 4;
  POINT at = from;
  for (int step = 1; step <= Steps; ++step) {
    at = POINT{FromX + (ToX - FromX) * step / Steps, FromY + (ToY - FromY) * step / Steps};
    HWND captured = GetCapture();
    SendMouse(view, captured != nullptr ? captured : WindowAt(view, at), WM_MOUSEMOVE, MK_LBUTTON, at);
    VclWin32::PumpWaiting();
  }
  HWND captured = GetCapture();
  SendMouse(view, captured != nullptr ? captured : WindowAt(view, at), WM_LBUTTONUP, 0, at);
  VclWin32::PumpWaiting();
}

long long PaintedPixels(TControl* Control) {
  HWND window = Control->Impl()->Handle;
  if (window == nullptr) {
    return 0;
  }
  auto& counts = PaintCounts();
  if (counts.find(window) == counts.end()) {
    counts[window] = 0;
    SetWindowSubclass(window, CountPaints, 0, 0);
  }
  const long long pixels = counts[window];
  counts[window] = 0;
  return pixels;
}

std::string WindowTitle(TForm* Form) {
  HWND window = VclWin32::FormHandle(Form);
  std::wstring title(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  const int length = GetWindowTextW(window, title.data(), static_cast<int>(title.size()));
  return VclWin32::Utf8(title.c_str(), length);
}

unsigned PixelShown(TControl* Control, int X, int Y) {
  HWND window = WindowOf(Control);
  RECT client{};
  if (window == nullptr || !GetClientRect(window, &client) || X < 0 || Y < 0 || X >= client.right ||
      Y >= client.bottom) {
    return 0;
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 1;
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC context = CreateCompatibleDC(nullptr);
  HBITMAP canvas = CreateDIBSection(context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (canvas == nullptr) {
    DeleteDC(context);
    return 0;
  }
  HGDIOBJ old = SelectObject(context, canvas);
  // The windows there paint as they do when they appear.
  PrintWindowTree(window, context, POINT{-X, -Y}, RECT{0, 0, 1, 1});
  GdiFlush();
  const unsigned pixel = *static_cast<const unsigned*>(bits) & 0xFFFFFFu;
  SelectObject(context, old);
  DeleteObject(canvas);
  DeleteDC(context);
  return pixel;
}

bool MenuBarOnOneLine(TForm* Form) {
  HWND window = VclWin32::FormHandle(Form);
  HMENU bar = GetMenu(window);
  if (bar == nullptr) {
    return true;
  }
  // Every menu in the bar's first row, none cut short at the window's edge.
  RECT client{};
  GetClientRect(window, &client);
  POINT right{client.right, 0};
  ClientToScreen(window, &right);
  const int count = GetMenuItemCount(bar);
  RECT first{};
  for (int item = 0; item < count; ++item) {
    RECT place{};
    if (!GetMenuItemRect(window, bar, static_cast<UINT>(item), &place)) {
      return false;
    }
    if (item == 0) {
      first = place;
    }
    if (place.top != first.top || place.right > right.x) {
      return false;
    }
  }
  return true;
}

int MenuBarLineWidth(TForm* Form) { return VclWin32::MenuLineWidth(Form); }

unsigned FormColour(TForm* /*Form*/) {
  const COLORREF face = VclWin32::FaceColour();
  return static_cast<unsigned>(GetRValue(face)) << 16 | static_cast<unsigned>(GetGValue(face)) << 8 |
         GetBValue(face);
}

}  // namespace VclTesting
