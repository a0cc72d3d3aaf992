// The application object on Win32: the program's arguments from the wide
// command line, the message loop and its shortcuts, modal windows, and the
// run-time functions.
#include "platform/vcl/win32/VclWin32.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace {

struct KWin32State {
  std::vector<std::string> Arguments;
  bool Initialized = false;
  bool MainClosed = false;
  std::vector<HWND> Modal;
  HWND LastActiveForm = nullptr;
  VclWin32::KScript Script;
} State;

// Defined after State, so State is constructed before these objects and destroyed after them.
TApplication TheApplication;
TScreen TheScreen;

// The arguments as the wide command line spells them, in UTF-8. A caller that
// has taken some for itself passes fewer: the last ones are kept, behind the
// first.
std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide != nullptr && count >= argc && argc > 0) {
    // With five words on the command line and argc 3, two are skipped: words 0, 3 and 4 are kept.
    const int skipped = count - argc;
    arguments.push_back(VclWin32::Utf8(wide[0]));
    for (int i = 1 + skipped; i < count; ++i) {
      arguments.push_back(VclWin32::Utf8(wide[i]));
    }
  } else {
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
      arguments.emplace_back(argv[i]);
    }
  }
  // CommandLineToArgvW returns one block for all strings, which the caller has to release with
  // LocalFree.
  if (wide != nullptr) {
    LocalFree(wide);
  }
  // The list is never left empty, so the first argument can be read without a check.
  if (arguments.empty()) {
    arguments.emplace_back("quorrel");
  }
  return arguments;
}

LRESULT CALLBACK UtilityProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  if (Message == VclWin32::RunLaterMessage) {
    // The message carries ownership of a function allocated with new. The unique_ptr deletes it
    // after the run, so the sender must not, and the same pointer must not be posted twice.
    std::unique_ptr<std::function<void()>> action(reinterpret_cast<std::function<void()>*>(LParam));
    TApplication::Guard(*action);
    return 0;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

// A visible, enabled button of the form.
TButton* UsableButton(HWND Window) {
  TControlImpl* impl = VclWin32::ControlOf(Window);
  if (impl == nullptr || impl->Handle == nullptr || !IsWindowVisible(impl->Handle) ||
      !IsWindowEnabled(impl->Handle)) {
    return nullptr;
  }
  // The cast gives null for a control of another kind, so callers can pass in whatever window they
  // meet.
  return dynamic_cast<TButton*>(impl->Control);
}

// The first usable button of the form that Wanted picks, or null.
TButton* FindButton(HWND Root, bool (*Wanted)(const TButton*)) {
  // The callback is a plain function pointer and can't capture, so the condition and the result
  // travel through LPARAM in this struct. It lives on the stack, which is enough because
  // EnumChildWindows returns only after the walk.
  struct KSearch {
    bool (*Wanted)(const TButton*);
    TButton* Found;
  } search{Wanted, nullptr};
  EnumChildWindows(
      Root,
      [](HWND Child, LPARAM Data) -> BOOL {
        auto* found = reinterpret_cast<KSearch*>(Data);
        TButton* button = UsableButton(Child);
        if (button != nullptr && found->Wanted(button)) {
          found->Found = button;
          // FALSE ends the walk at the first match. The walk also enters nested windows, so
          // buttons on panels are found.
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The button Enter presses in the form: the focused one, else the default one.
TButton* EnterButton(HWND Root) {
  HWND focus = GetFocus();
  // The focus may lie in another top-level window of the thread. Its button must not answer for
  // this form.
  if (focus != nullptr && GetAncestor(focus, GA_ROOT) == Root) {
    if (TButton* button = UsableButton(focus)) {
      return button;
    }
  }
  return FindButton(Root, [](const TButton* Button) { return Button->Default(); });
}

bool HasModifiers() {
  // The high bit of GetKeyState says that the key is down as of the message being handled, not at
  // the moment of the call.
  return (GetKeyState(VK_CONTROL) & 0x8000) != 0 || (GetKeyState(VK_MENU) & 0x8000) != 0 ||
         (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

}  // namespace

TApplication* Application = &TheApplication;
TScreen* Screen = &TheScreen;

VclShared::KScript& VclShared::Script() { return State.Script; }

void VclShared::MainFormClosed() {
  // The flag is set before the message is posted: Run tests it only after GetMessageW has
  // returned, so the wake-up must find it already true.
  State.MainClosed = true;
  // Wakes the main loop if it waits for a message.
  PostMessageW(VclWin32::UtilityWindow(), WM_NULL, 0, 0);
}

std::vector<std::string>& VclShared::Arguments() { return State.Arguments; }

namespace VclWin32 {

std::vector<HWND>& ModalWindows() { return State.Modal; }

std::wstring Wide(const std::string& Utf8Text) {
  std::wstring wide;
  ToWide(Utf8Text, wide);
  return wide;
}

// Returns whether the text was valid UTF-8. WideText is filled in either case, so a caller that
// only shows text may ignore the result, as Wide does, while FileExists must not.
bool ToWide(const std::string& Utf8Text, std::wstring& WideText) {
  WideText.clear();
  if (Utf8Text.empty()) {
    return true;
  }
  const int size = static_cast<int>(Utf8Text.size());
  // The first call only measures and the second one fills. The size is passed explicitly, so
  // embedded zero characters are converted too and no terminator is counted.
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8Text.data(), size, nullptr, 0);
  if (length <= 0) {
    // Not UTF-8: shown as well as it goes, but no file has this name.
    const int lax = MultiByteToWideChar(CP_UTF8, 0, Utf8Text.data(), size, nullptr, 0);
    WideText.resize(static_cast<size_t>(std::max(lax, 0)));
    if (lax > 0) {
      MultiByteToWideChar(CP_UTF8, 0, Utf8Text.data(), size, WideText.data(), lax);
    }
    return false;
  }
  WideText.resize(static_cast<size_t>(length));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, Utf8Text.data(), size, WideText.data(), length);
  return true;
}

// A negative Length means that Text ends with a zero character and is measured here; otherwise
// exactly Length characters are read. Null text gives an empty string.
std::string Utf8(const wchar_t* Text, int Length) {
  if (Text == nullptr || Length == 0) {
    return std::string();
  }
  if (Length < 0) {
    Length = static_cast<int>(wcslen(Text));
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, Text, Length, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(std::max(size, 0)), '\0');
  if (size > 0) {
    WideCharToMultiByte(CP_UTF8, 0, Text, Length, text.data(), size, nullptr, nullptr);
  }
  return text;
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

// Registers the class on first use and returns the name, so it can stand directly in a
// CreateWindowExW call. Once a name is registered, later calls ignore Procedure and Style, so each
// procedure needs a name of its own.
const wchar_t* WindowClass(const wchar_t* Name, WNDPROC Procedure, UINT Style) {
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  if (GetClassInfoExW(Instance(), Name, &known)) {
    return Name;
  }
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = Style;
  windowClass.lpfnWndProc = Procedure;
  windowClass.hInstance = Instance();
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  // A system colour used as a class brush is given as its index plus one, so that index 0 differs
  // from no brush.
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  // The program's icon from its resources, where it has one.
  windowClass.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
  windowClass.lpszClassName = Name;
  if (RegisterClassExW(&windowClass) == 0) {
    throw std::runtime_error("ウィンドウクラスを登録できませんでした。");
  }
  return Name;
}

// A message-only window, made once and then kept: it can't be seen and isn't among the top-level
// windows that KDisabledWindows walks through. It serves as a target for messages that belong to
// no form.
HWND UtilityWindow() {
  static HWND window = nullptr;
  if (window == nullptr) {
    window = CreateWindowExW(0, WindowClass(L"QuorrelUtility", UtilityProcedure), L"", 0, 0, 0, 0, 0,
                             HWND_MESSAGE, nullptr, Instance(), nullptr);
  }
  return window;
}

// Holds the windows of controls that have no parent at the moment, since a child window must lie
// in some window. It is created without WS_VISIBLE.
HWND ParkingWindow() {
  static HWND window = nullptr;
  if (window == nullptr) {
    window = CreateWindowExW(0, WindowClass(L"QuorrelParking", DefWindowProcW), L"", WS_POPUP, 0, 0, 1, 1,
                             nullptr, nullptr, Instance(), nullptr);
  }
  return window;
}

namespace {

// The message HandleMessage is dispatching, innermost; null outside.
const MSG* Dispatching = nullptr;

}  // namespace

POINT MessagePoint(HWND Window, UINT Message) {
  if (Dispatching != nullptr && Dispatching->hwnd == Window && Dispatching->message == Message) {
    return Dispatching->pt;
  }
  // A message that came another way: the place of the last message taken
  // from the queue, 16 bits a side, signed, which the screen's coordinates
  // keep to.
  const DWORD place = GetMessagePos();
  return POINT{static_cast<short>(LOWORD(place)), static_cast<short>(HIWORD(place))};
}

void HandleMessage(MSG& Message) {
  const MSG* outer = Dispatching;
  Dispatching = &Message;
  struct KRestore {
    const MSG* Outer;
    ~KRestore() { Dispatching = Outer; }
  } restore{outer};
  const HWND root = Message.hwnd != nullptr ? GetAncestor(Message.hwnd, GA_ROOT) : nullptr;
  if ((Message.message == WM_KEYDOWN || Message.message == WM_SYSKEYDOWN) && root != nullptr &&
      IsWindowEnabled(root)) {
    if (TForm* form = FormOfWindow(root)) {
      bool handled = false;
      const TShortCut shortCut = KeyShortCut(Message.wParam);
      TApplication::Guard([&] { handled = MenuShortCut(form, shortCut); });
      if (handled || (Message.message == WM_KEYDOWN && ZoomKey(form, Message.wParam))) {
        return;
      }
      // Enter presses the focused or the default button, Escape the cancel
      // button.
      TButton* button = nullptr;
      if (Message.wParam == VK_RETURN && !HasModifiers()) {
        button = EnterButton(root);
      } else if (Message.wParam == VK_ESCAPE && !HasModifiers()) {
        button = FindButton(root, [](const TButton* Candidate) { return Candidate->Cancel(); });
      }
      if (button != nullptr) {
        TApplication::Guard([button] { button->Click(); });
        return;
      }
    }
  }
  // The message boxes are dialogs: Tab, Enter, Escape and the marked letters.
  if (root != nullptr && std::find(State.Modal.begin(), State.Modal.end(), root) != State.Modal.end() &&
      FormOfWindow(root) == nullptr && IsDialogMessageW(root, &Message)) {
    return;
  }
  TranslateMessage(&Message);
  DispatchMessageW(&Message);
}

// Handles what is waiting and returns without blocking; false means that the program is to quit.
bool PumpWaiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // PeekMessageW has removed the quit message, so it is posted again. Without that, the loop
      // in Run around this nested one would never see it.
      PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    HandleMessage(message);
  }
  return true;
}

HWND ActiveWindow() {
  if (HWND active = GetActiveWindow()) {
    return active;
  }
  HWND last = State.LastActiveForm;
  return last != nullptr && IsWindow(last) && IsWindowVisible(last) && FormOfWindow(last) != nullptr
             ? last
             : nullptr;
}

void FormActivated(HWND Form) { State.LastActiveForm = Form; }

KDisabledWindows::KDisabledWindows(HWND Keep) : Active(ActiveWindow()) {
  struct KWalk {
    HWND Keep;
    std::vector<HWND>* Disabled;
  } walk{Keep, &Disabled};
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND Window, LPARAM Data) -> BOOL {
        auto* w = reinterpret_cast<KWalk*>(Data);
        if (Window != w->Keep && IsWindowVisible(Window) && IsWindowEnabled(Window)) {
          w->Disabled->push_back(Window);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&walk));
  for (HWND window : Disabled) {
    EnableWindow(window, FALSE);
  }
}

// The windows are enabled before the old one is activated, because a disabled window can't take
// the input. Each handle is checked first, as a window may have been destroyed in the meantime.
KDisabledWindows::~KDisabledWindows() {
  for (HWND window : Disabled) {
    if (IsWindow(window)) {
      EnableWindow(window, TRUE);
    }
  }
  if (Active != nullptr && IsWindow(Active) && IsWindowVisible(Active)) {
    SetActiveWindow(Active);
  }
}

HWND DialogParent() {
  if (!State.Modal.empty()) {
    return State.Modal.back();
  }
  HWND active = ActiveWindow();
  if (active != nullptr && FormOfWindow(active) != nullptr && IsWindowVisible(active)) {
    return active;
  }
  TForm* mainForm = Application->MainForm();
  if (mainForm != nullptr && IsWindowVisible(FormHandle(mainForm))) {
    return FormHandle(mainForm);
  }
  return nullptr;
}

bool ShowScreenCursor(LPARAM HitTestAndMessage) {
  // The low word is the hit-test code. Outside the client area the system keeps its own cursors,
  // such as the sizing arrows on a border; false leaves the choice to the caller.
  if (Screen->Cursor() == crDefault || LOWORD(HitTestAndMessage) != HTCLIENT) {
    return false;
  }
  ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)));
  return true;
}

void CentreOnScreen(HWND Window) {
  const RECT area = MonitorWorkArea(Window);
  RECT outer{};
  GetWindowRect(Window, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  // In a work area of 1920 by 1040 at 0, 0, a window of 800 by 600 goes to 560, 220. Adding the
  // area's own left and top matters on a second monitor or beside a task bar.
  SetWindowPos(Window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

COLORREF FaceColour() { return GetSysColor(COLOR_BTNFACE); }

}  // namespace VclWin32

// The Win32 back end starts no thread: the window, its painting (GDI, straight
// from the bitmap's rows) and its dialogs all run on the thread that calls
// Initialize. Keep it so. A thread started later can fail to start when memory
// runs out, and whoever waits for it must then go on without it (the Qt back
// end starts its painting threads at Initialize for that reason).
void TApplication::Initialize(int argc, char** argv) {
  // A second call changes nothing, so the arguments of the first one stay.
  if (State.Initialized) {
    return;
  }
  State.Initialized = true;
  State.Arguments = CommandLineArguments(argc, argv);
  // The progress bar's class, in the version the manifest asks for.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  // Created here and not at its first use, so that it belongs to this thread: a window's messages
  // go to the thread that made it.
  VclWin32::UtilityWindow();
}

void TApplication::Run() {
  TForm* mainForm = MainForm();
  if (mainForm == nullptr) {
    return;
  }
  // Cleared before Show, not after it: if the form closes while it is being shown, the loop must
  // not start.
  State.MainClosed = false;
  mainForm->Show();
  MSG message;
  while (!State.MainClosed) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    // GetMessageW gives 0 for the quit message and -1 for an error, so a plain truth test would
    // take an error for a message.
    if (got <= 0) {
      break;
    }
    VclWin32::HandleMessage(message);
  }
}

void TApplication::ProcessMessages() {
  // The result can be ignored, because a quit message has been posted again for Run to find.
  VclWin32::PumpWaiting();
  // The hook is copied before the call, so it may replace or remove itself while it runs.
  if (const auto hook = State.Script.ProcessMessagesHook) {
    hook();
  }
}

// Only regular files on a disk: no folder, no device such as NUL or COM1.
bool FileExists(const std::string& FileName) {
  std::wstring path;
  // A zero character inside the name would end the path early at c_str(), and another file would
  // be tested. Text that isn't UTF-8 can't name a file here.
  if (FileName.empty() || FileName.find('\0') != std::string::npos || !VclWin32::ToWide(FileName, path)) {
    return false;
  }
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
    return false;
  }
  // Asking only for attributes and sharing everything lets the check succeed on most files that
  // another program holds open.
  const HANDLE file =
      CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  // The handle's type decides, because attributes alone don't reveal every device: NUL opens as a
  // character device, not as a disk file.
  const bool onDisk = GetFileType(file) == FILE_TYPE_DISK;
  CloseHandle(file);
  return onDisk;
}

// The cursor changes at once, not at the mouse's next move: a busy command
// runs no messages until it is done. The window under the mouse is asked as
// the system asks it when the mouse moves; elsewhere the cursor is set
// directly.
void TScreen::SetCursor(TCursor Cursor) {
  // Setting the same cursor again sends nothing and doesn't call the hook.
  if (Cursor == ScreenCursor) {
    return;
  }
  // Stored before the window is asked, so that a handler reading the cursor meanwhile finds the
  // new one.
  ScreenCursor = Cursor;
  POINT at{};
  HWND under = GetCursorPos(&at) ? WindowFromPoint(at) : nullptr;
  // Only a window of this thread is asked: SendMessageW to another thread would wait until that
  // one answers.
  if (under != nullptr && GetWindowThreadProcessId(under, nullptr) == GetCurrentThreadId()) {
    const LRESULT hit = SendMessageW(under, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y));
    // The low word carries the hit-test result, which ShowScreenCursor reads, and the high word
    // the mouse message that is said to have caused the request.
    SendMessageW(under, WM_SETCURSOR, reinterpret_cast<WPARAM>(under),
                 MAKELPARAM(static_cast<WORD>(hit), WM_MOUSEMOVE));
  } else {
    ::SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(Cursor == crDefault ? IDC_ARROW : IDC_WAIT)));
  }
  if (const auto hook = State.Script.CursorHook) {
    hook();
  }
}
