// Message boxes and the picture file dialogs on Win32, each answered from the
// test script while one runs. The message box is the program's own window, so
// its buttons read "はい(&Y)" and "いいえ(&N)" whatever the language of Windows.
#include "platform/vcl/win32/VclWin32.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

namespace {

// ---- Message boxes ---------------------------------------------------------

using VclShared::ClosedAnswer;
using VclShared::IndexOf;
using VclShared::KBox;
using VclShared::KBoxIcon;

// The system's icon of the box's icon; null for none.
LPCWSTR SystemIcon(KBoxIcon Icon) {
  switch (Icon) {
    case KBoxIcon::Warning:
      return IDI_WARNING;
    case KBoxIcon::Error:
      return IDI_ERROR;
    case KBoxIcon::Information:
      return IDI_INFORMATION;
    case KBoxIcon::Question:
      return IDI_QUESTION;
    case KBoxIcon::None:
      break;
  }
  return nullptr;
}

struct KBoxWindow {
  const KBox* Box;
  TModalResult Answer = mrNone;
  HFONT Font = nullptr;
  // The button with the focus while the box is not the active window.
  HWND Focus = nullptr;
};

LRESULT CALLBACK BoxProcedure(HWND Window, UINT Message, WPARAM WParam, LPARAM LParam) {
  auto* state = reinterpret_cast<KBoxWindow*>(GetWindowLongPtrW(Window, GWLP_USERDATA));
  if (state == nullptr) {
    return DefWindowProcW(Window, Message, WParam, LParam);
  }
  const KBox& box = *state->Box;
  switch (Message) {
    case DM_GETDEFID:
      return MAKELRESULT(box.Buttons[static_cast<size_t>(box.DefaultIndex)].Result, DC_HASDEFID);
    case WM_COMMAND: {
      const int id = LOWORD(WParam);
      if (id == IDCANCEL && IndexOf(box, mrCancel) < 0) {
        // Escape: answered only where a button answers it.
        if (box.EscapeIndex >= 0) {
          state->Answer = ClosedAnswer(box);
        }
      } else if (IndexOf(box, id) >= 0) {
        state->Answer = id;
      }
      return 0;
    }
    case WM_ACTIVATE:
      // As Windows' dialogs do, the box keeps its focused button while another
      // window is active and gives it back on its return: Tab goes on from it,
      // Enter and Space press it.
      if (LOWORD(WParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(Window, focus)) {
          state->Focus = focus;
        }
        return 0;
      }
      if (state->Focus != nullptr && IsChild(Window, state->Focus)) {
        SetFocus(state->Focus);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (box.EscapeIndex >= 0) {
        state->Answer = ClosedAnswer(box);
      }
      return 0;
    default:
      break;
  }
  return DefWindowProcW(Window, Message, WParam, LParam);
}

// Pixels of 96 dots an inch on this screen.
int Scaled(int Pixels) {
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen != nullptr) {
    ReleaseDC(nullptr, screen);
  }
  return MulDiv(Pixels, dpi, 96);
}

TModalResult RunBox(const KBox& Box) {
  KBoxWindow state{&Box};
  state.Font =
      CreateFontW(-Scaled(12), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, L"ＭＳ Ｐゴシック");
  const HWND owner = VclWin32::DialogParent();
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  HWND window = CreateWindowExW(exStyle, VclWin32::WindowClass(L"QuorrelMessageBox", BoxProcedure),
                                VclWin32::Wide(Box.Title).c_str(), style, 0, 0, 100, 100, owner, nullptr,
                                VclWin32::Instance(), nullptr);
  if (window == nullptr) {
    DeleteObject(state.Font);
    return ClosedAnswer(Box);
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state));
  // No icon of the program's in the box's title bar.
  SendMessageW(window, WM_SETICON, ICON_SMALL, 0);
  SendMessageW(window, WM_SETICON, ICON_BIG, 0);

  const int margin = Scaled(12);
  const int iconSize = GetSystemMetrics(SM_CXICON);
  const int buttonWidth = Scaled(75);
  const int buttonHeight = Scaled(25);
  const int gap = Scaled(8);

  // The text's size in the box's font.
  const std::wstring text = VclWin32::Wide(Box.Text);
  RECT textRect{0, 0, Scaled(400), 0};
  HDC context = GetDC(window);
  HGDIOBJ old = SelectObject(context, state.Font);
  DrawTextW(context, text.c_str(), static_cast<int>(text.size()), &textRect,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(context, old);
  ReleaseDC(window, context);

  const int textLeft = margin + (Box.Icon != KBoxIcon::None ? iconSize + margin : 0);
  const int top = margin;
  const int upperHeight = std::max<int>(Box.Icon != KBoxIcon::None ? iconSize : 0, textRect.bottom);
  const int buttonsWidth =
      static_cast<int>(Box.Buttons.size()) * buttonWidth + (static_cast<int>(Box.Buttons.size()) - 1) * gap;
  const int clientWidth = std::max<int>(textLeft + textRect.right + margin, buttonsWidth + 2 * margin);
  const int buttonsTop = top + upperHeight + margin;
  const int clientHeight = buttonsTop + buttonHeight + margin;

  if (Box.Icon != KBoxIcon::None) {
    HWND icon = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_ICON, margin, top, iconSize,
                                iconSize, window, nullptr, VclWin32::Instance(), nullptr);
    SendMessageW(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, SystemIcon(Box.Icon))), 0);
  }
  HWND label =
      CreateWindowExW(0, L"STATIC", text.c_str(), WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textLeft,
                      top + std::max<int>(0, (upperHeight - textRect.bottom) / 2), textRect.right,
                      textRect.bottom, window, nullptr, VclWin32::Instance(), nullptr);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(state.Font), FALSE);
  HWND defaultButton = nullptr;
  int left = (clientWidth - buttonsWidth) / 2;
  for (size_t i = 0; i < Box.Buttons.size(); ++i) {
    const bool isDefault = static_cast<int>(i) == Box.DefaultIndex;
    HWND button = CreateWindowExW(
        0, L"BUTTON", VclWin32::Wide(Box.Buttons[i].Caption).c_str(),
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), left, buttonsTop,
        buttonWidth, buttonHeight, window,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Box.Buttons[i].Result)), VclWin32::Instance(), nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(state.Font), FALSE);
    if (isDefault) {
      defaultButton = button;
      state.Focus = button;
    }
    left += buttonWidth + gap;
  }

  RECT outer{0, 0, clientWidth, clientHeight};
  AdjustWindowRectEx(&outer, style, FALSE, exStyle);
  SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  VclWin32::CentreOnScreen(window);

  auto& modal = VclWin32::ModalWindows();
  {
    const TCursorScope normalCursor(crDefault);
    VclWin32::KDisabledWindows others(window);
    modal.push_back(window);
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(defaultButton);
    MSG message;
    while (state.Answer == mrNone) {
      if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
        PostQuitMessage(0);
        state.Answer = ClosedAnswer(Box);
        break;
      }
      VclWin32::HandleMessage(message);
    }
    modal.erase(std::remove(modal.begin(), modal.end(), window), modal.end());
  }
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  DeleteObject(state.Font);
  return state.Answer;
}

TModalResult ShowBox(const KBox& Box, TMsgDlgType Type) {
  if (const auto answer = VclShared::ScriptedBox(Box, Type)) {
    return *answer;
  }
  return RunBox(Box);
}

// ---- Picture file dialogs --------------------------------------------------

// "description|pattern;pattern|description|pattern" as the common dialogs take
// it: pairs of zero-terminated strings, and one more zero at the end.
std::wstring DialogFilter(const std::string& Filter) {
  std::wstring filter = VclWin32::Wide(Filter);
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter.push_back(L'\0');
  filter.push_back(L'\0');
  return filter;
}

struct KFileDialog {
  std::wstring Filter;
  std::vector<wchar_t> Name;
  std::wstring Title;
  std::wstring DefaultExt;
  OPENFILENAMEW Settings{};

  KFileDialog(const std::string& FilterText, const std::string& Initial, const wchar_t* DialogTitle)
      : Filter(DialogFilter(FilterText)), Name(32768, L'\0'), Title(DialogTitle) {
    const std::wstring initial = VclWin32::Wide(Initial);
    std::copy_n(initial.begin(), std::min(initial.size(), Name.size() - 1), Name.begin());
    Settings.lStructSize = sizeof Settings;
    Settings.hwndOwner = VclWin32::DialogParent();
    Settings.lpstrFilter = Filter.c_str();
    Settings.nFilterIndex = 1;
    Settings.lpstrFile = Name.data();
    Settings.nMaxFile = static_cast<DWORD>(Name.size());
    Settings.lpstrTitle = Title.c_str();
    Settings.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_ENABLESIZING;
  }

  std::string Chosen() const { return VclWin32::Utf8(Name.data()); }
};

// ---- The open dialog's preview -----------------------------------------

// A picture of the selected file beside the dialog's own controls, drawn by
// the dialog's preview hook (the program previews with its own reader, so
// that every format it opens also previews, and a large photo at a reduced
// size), with the picture's own size below it.
class KPreviewPane {
 public:
  explicit KPreviewPane(const TOpenPictureDialog::KPreviewHook& Hook) : Draw(Hook) {}

  void ShowFile(HWND Dialog) {
    Picture.reset();
    std::vector<wchar_t> path(32768, L'\0');
    const LRESULT length = SendMessageW(GetParent(Dialog), CDM_GETFILEPATH, static_cast<WPARAM>(path.size()),
                                        reinterpret_cast<LPARAM>(path.data()));
    const std::string file = length > 0 ? VclWin32::Utf8(path.data()) : std::string();
    RECT box{};
    HWND control = GetDlgItem(Dialog, Id);
    // Only regular files: reading a pipe or a device could block forever.
    if (Draw && !file.empty() && FileExists(file) && GetClientRect(control, &box)) {
      try {
        auto bitmap = std::make_unique<TBitmap>();
        TOpenPictureDialog::KPreview preview;
        const RECT inner = InnerBox(box);
        preview.BoxWidth = std::max<int>(1, inner.right - inner.left);
        preview.BoxHeight = std::max<int>(1, inner.bottom - inner.top);
        preview.Picture = bitmap.get();
        if (Draw(file, preview) && bitmap->Width() > 0 && bitmap->Height() > 0) {
          Picture = std::move(bitmap);
          PictureWidth = preview.Width;
          PictureHeight = preview.Height;
        }
      } catch (const std::bad_alloc&) {
        // Too large to read here: no preview, the dialog goes on.
      }
    }
    InvalidateRect(control, nullptr, TRUE);
  }

  // Nearest samples, never enlarged, centred above the size.
  void Paint(HDC Context, RECT Box) const {
    FillRect(Context, &Box, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(Context, &Box, EDGE_SUNKEN, BF_RECT);
    BITMAPINFO info{};
    const void* bits = nullptr;
    if (!Picture || !VclWin32::BitmapDib(Picture.get(), info, bits)) {
      return;
    }
    const int width = info.bmiHeader.biWidth;
    const int height = -info.bmiHeader.biHeight;
    const RECT inner = InnerBox(Box);
    const int innerWidth = inner.right - inner.left;
    const int innerHeight = inner.bottom - inner.top;
    const double scale =
        std::min({1.0, static_cast<double>(innerWidth) / width, static_cast<double>(innerHeight) / height});
    const int shownWidth = std::max(1, static_cast<int>(width * scale));
    const int shownHeight = std::max(1, static_cast<int>(height * scale));
    SetStretchBltMode(Context, COLORONCOLOR);
    StretchDIBits(Context, inner.left + (innerWidth - shownWidth) / 2,
                  inner.top + (innerHeight - shownHeight) / 2, shownWidth, shownHeight, 0, 0, width, height,
                  bits, &info, DIB_RGB_COLORS, SRCCOPY);
    const std::wstring size = std::to_wstring(PictureWidth) + L" × " + std::to_wstring(PictureHeight);
    RECT text{Box.left, Box.bottom - 4 - SizeLine, Box.right, Box.bottom - 4};
    SetBkMode(Context, TRANSPARENT);
    DrawTextW(Context, size.c_str(), static_cast<int>(size.size()), &text,
              DT_CENTER | DT_SINGLELINE | DT_VCENTER);
  }

  static constexpr WORD Id = 1000;

 private:
  // The line of the size, below the picture.
  static constexpr int SizeLine = 18;

  // Where the picture is shown: inside the edge, above the size.
  static RECT InnerBox(RECT Box) {
    return RECT{Box.left + 4, Box.top + 4, Box.right - 4, Box.bottom - 4 - SizeLine};
  }

  TOpenPictureDialog::KPreviewHook Draw;
  std::unique_ptr<TBitmap> Picture;
  int PictureWidth = 0;
  int PictureHeight = 0;
};

// The dialog's own controls go where the placeholder stc32 is; the preview,
// to its right, is moved to the right of them.
std::vector<WORD> PreviewTemplate() {
  std::vector<WORD> words;
  auto put32 = [&words](DWORD Value) {
    words.push_back(LOWORD(Value));
    words.push_back(HIWORD(Value));
  };
  auto item = [&](DWORD Style, short X, short Y, short Width, short Height, WORD Id) {
    if (words.size() % 2 != 0) {
      words.push_back(0);  // items start on a DWORD boundary
    }
    put32(Style);
    put32(0);
    for (short value : {X, Y, Width, Height}) {
      words.push_back(static_cast<WORD>(value));
    }
    words.push_back(Id);
    words.push_back(0xFFFF);  // class: static
    words.push_back(0x0082);
    words.push_back(0);  // no text
    words.push_back(0);  // no creation data
  };
  put32(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL);
  put32(0);
  words.push_back(2);  // items
  for (WORD value : {WORD{0}, WORD{0}, WORD{120}, WORD{130}}) {
    words.push_back(static_cast<WORD>(value));
  }
  words.push_back(0);  // no menu
  words.push_back(0);  // the dialog class
  words.push_back(0);  // no title
  item(WS_CHILD, 0, 0, 1, 130, 0x045f);
  item(WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 5, 5, 110, 120, KPreviewPane::Id);
  return words;
}

// Puts the dialog in the middle of the window it belongs to, inside the work
// area of that window's screen, as a dialog of the toolkit comes up over its
// parent. The system would put it near the owner's top-left corner.
void CentreOverOwner(HWND Dialog) {
  HWND owner = GetWindow(Dialog, GW_OWNER);
  RECT outer{};
  RECT dialog{};
  MONITORINFO screen{};
  screen.cbSize = sizeof screen;
  if (owner == nullptr || !GetWindowRect(owner, &outer) || !GetWindowRect(Dialog, &dialog) ||
      !GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &screen)) {
    return;
  }
  const RECT& area = screen.rcWork;
  const int width = dialog.right - dialog.left;
  const int height = dialog.bottom - dialog.top;
  // Left and top last: a dialog larger than the area shows its title bar.
  const int left = std::max<int>(
      std::min<int>(outer.left + (outer.right - outer.left - width) / 2, area.right - width), area.left);
  const int top = std::max<int>(
      std::min<int>(outer.top + (outer.bottom - outer.top - height) / 2, area.bottom - height), area.top);
  SetWindowPos(Dialog, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The open dialog's hook: places the dialog once it is made, and draws the
// preview (its KPreviewPane comes with the dialog's settings). The save dialog
// has no hook, which keeps the system's own dialog of newer Windows, placed
// over its owner by the system.
UINT_PTR CALLBACK DialogHook(HWND Dialog, UINT Message, WPARAM /*WParam*/, LPARAM LParam) {
  switch (Message) {
    case WM_INITDIALOG:
      SetWindowLongPtrW(Dialog, DWLP_USER, reinterpret_cast<const OPENFILENAMEW*>(LParam)->lCustData);
      return TRUE;
    case WM_NOTIFY: {
      auto* preview = reinterpret_cast<KPreviewPane*>(GetWindowLongPtrW(Dialog, DWLP_USER));
      const UINT code = reinterpret_cast<const NMHDR*>(LParam)->code;
      if (code == CDN_INITDONE) {
        // The hook's window is a child of the dialog.
        CentreOverOwner(GetParent(Dialog));
      } else if (preview != nullptr && code == CDN_SELCHANGE) {
        TApplication::Guard([preview, Dialog] { preview->ShowFile(Dialog); });
      }
      return 0;
    }
    case WM_DRAWITEM: {
      auto* preview = reinterpret_cast<KPreviewPane*>(GetWindowLongPtrW(Dialog, DWLP_USER));
      const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(LParam);
      if (preview != nullptr && draw->CtlID == KPreviewPane::Id) {
        preview->Paint(draw->hDC, draw->rcItem);
        return TRUE;
      }
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace

void VclShared::ShowErrorBox(const std::string& Title, const std::string& Text) {
  RunBox(VclShared::ErrorBox(Title, Text));
}

int MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return ShowBox(VclShared::MessageBoxFor(Text, Type, Buttons), Type);
}

TForm* VclShared::DialogOwner() { return VclWin32::FormOfWindow(VclWin32::DialogParent()); }

std::optional<std::string> VclShared::RunOpenDialog(const TOpenPictureDialog& Settings) {
  std::optional<std::string> chosen;
  KFileDialog dialog(Settings.Filter(), Settings.FileName(), L"開く");
  dialog.Settings.Flags |= OFN_FILEMUSTEXIST;
  // The preview's template lives in fixed memory, whose handle is its
  // address, as the dialog takes it.
  KPreviewPane preview(Settings.OnPreview);
  const std::vector<WORD> layout = PreviewTemplate();
  HGLOBAL memory = Settings.OnPreview ? GlobalAlloc(GMEM_FIXED, layout.size() * sizeof(WORD)) : nullptr;
  if (memory != nullptr) {
    std::copy(layout.begin(), layout.end(), static_cast<WORD*>(memory));
    dialog.Settings.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
    dialog.Settings.hInstance = static_cast<HINSTANCE>(memory);
    dialog.Settings.lpfnHook = DialogHook;
    dialog.Settings.lCustData = reinterpret_cast<LPARAM>(&preview);
  }
  const TCursorScope normalCursor(crDefault);
  if (GetOpenFileNameW(&dialog.Settings)) {
    chosen = dialog.Chosen();
  }
  if (memory != nullptr) {
    GlobalFree(memory);
  }
  return chosen;
}

std::optional<VclShared::KChosenFile> VclShared::RunSaveDialog(const TSavePictureDialog& Settings) {
  KFileDialog dialog(Settings.Filter(), Settings.FileName(), L"名前を付けて保存");
  // No OFN_OVERWRITEPROMPT: the program asks before replacing a file.
  dialog.Settings.nFilterIndex =
      static_cast<DWORD>(ShownFilterIndex(Settings.Filter(), Settings.FilterIndex()));
  // With a default extension the system gives a name typed without one the
  // chosen entry's extension, or the default one for an entry like "*".
  dialog.DefaultExt = VclWin32::Wide(VclShared::BareExtension(Settings.DefaultExt()));
  dialog.Settings.lpstrDefExt = dialog.DefaultExt.empty() ? nullptr : dialog.DefaultExt.c_str();
  const TCursorScope normalCursor(crDefault);
  if (GetSaveFileNameW(&dialog.Settings)) {
    return KChosenFile{dialog.Chosen(), static_cast<int>(dialog.Settings.nFilterIndex)};
  }
  return std::nullopt;
}
