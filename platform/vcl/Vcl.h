// The component layer the windows are written against: forms, controls, menus,
// dialogs, message boxes and the application object, with the names and the
// behaviour the program relies on. Texts are UTF-8; paths are the file
// system's bytes. The implementation draws with Qt 6 Widgets; nothing of Qt
// shows here.
#ifndef QUORREL_PLATFORM_VCL_VCL_H
#define QUORREL_PLATFORM_VCL_VCL_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/WinMessages.h"

class TObject {
 public:
  virtual ~TObject();
};

// Owns the components created with it as owner and destroys them with itself,
// the last created first.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* Owner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return OwnerComponent; }
  // Destroys the owned components now, the last created first. A form calls it
  // before its window goes, so that no component outlives the window it is in.
  void DestroyComponents();

 private:
  TComponent* OwnerComponent;
  std::vector<TComponent*> OwnedComponents;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

// A key with its modifiers, as menus take it: "Ctrl+O", "F3". 0 is none.
using TShortCut = int;
TShortCut TextToShortCut(const std::string& text);

class TForm;
class TWinControl;
struct TControlImpl;

// Something shown inside a form at an absolute position.
class TControl : public TComponent {
 public:
  ~TControl() override;

  void SetParent(TWinControl* Parent);
  TWinControl* Parent() const;
  void SetBounds(int Left, int Top, int Width, int Height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetWidth(int Width);
  void SetHeight(int Height);
  bool Visible() const;
  void SetVisible(bool Visible);
  bool Enabled() const;
  void SetEnabled(bool Enabled);

  TControlImpl* Impl() const { return Pimpl.get(); }

 protected:
  TControl(TComponent* Owner, std::unique_ptr<TControlImpl> Impl);

 private:
  std::unique_ptr<TControlImpl> Pimpl;
};

// A control that can hold other controls.
class TWinControl : public TControl {
 protected:
  using TControl::TControl;
};

enum TPixelFormat { pfDevice, pf24bit };
enum TBitmapHandleType { bmDIB, bmDDB };

// A picture in memory. At pf24bit every scan line holds 3 bytes a pixel (blue,
// green, red), padded to a multiple of 4 bytes; scan line 0 is the top row.
// Turning the handle type to bmDDB makes the bitmap what the screen shows.
class TBitmap : public TObject {
 public:
  TBitmap();
  ~TBitmap() override;
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const;
  void SetWidth(int Width);
  int Height() const;
  void SetHeight(int Height);
  TPixelFormat PixelFormat() const;
  void SetPixelFormat(TPixelFormat Format);
  TBitmapHandleType HandleType() const;
  void SetHandleType(TBitmapHandleType Type);
  unsigned char* ScanLine(int Row);
  int ScanLineBytes() const;
  // The pixels in the form the screen takes them, one 32-bit value 0xFFRRGGBB
  // a pixel, rows top-down and Width values apart, made from the scan lines in
  // their place. Null when the bitmap has no pixels. Valid until the bitmap
  // changes or a scan line is asked for; scan line pointers taken before this
  // call point at scan lines again only once a scan line is asked for.
  const uint32_t* ScreenPixels();
  // Row Row of ScreenPixels, for a writer that sets every pixel of it: the
  // fast way to fill a bitmap that is to be shown. Rows above it that were
  // never written are black. Valid as ScreenPixels is.
  uint32_t* ScreenLine(int Row);

  // Becomes the XPM picture held as its C strings (the array an .xpm file
  // declares, Count lines), 24 bits per pixel. False, with the bitmap as it
  // was, when the lines are no XPM picture.
  bool LoadFromXpm(const char* const* Lines, std::size_t Count);

  // Called whenever the bitmap becomes something new to show.
  std::function<void()> OnChange;

 private:
  struct Data;
  std::unique_ptr<Data> D;
};

class TPicture : public TObject {
 public:
  TPicture();
  ~TPicture() override;
  // Asking for the bitmap makes the picture a bitmap if it was not one.
  TBitmap* Bitmap();
  bool HasBitmap() const { return static_cast<bool>(BitmapPicture); }

  std::function<void()> OnChange;

 private:
  std::unique_ptr<TBitmap> BitmapPicture;
};

// A picture that an image draws part by part, at the size it shows it, each
// time it paints: for a picture too large to be copied whole for the screen.
class TGraphic : public TObject {
 public:
  // The picture's own size; 0 x 0 for none.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // Draws the part (Left, Top, Width x Height) of the picture shown at
  // ShownWidth x ShownHeight into Target: one value 0xFFRRGGBB a pixel, rows
  // Stride values apart. The part lies within the shown size, and both shown
  // sides are above 0. May throw std::bad_alloc.
  virtual void Draw(int ShownWidth, int ShownHeight, int Left, int Top, int Width, int Height,
                    uint32_t* Target, std::ptrdiff_t Stride) const = 0;
};

// Paints its picture's bitmap 1:1 at its top-left (or stretched to its size)
// and the form's face colour where there is none. Given a graphic, it shows
// the graphic instead, scaled by its zoom, and the user may zoom and pan it
// (see SetGraphic).
class TImage : public TControl {
 public:
  explicit TImage(TComponent* Owner);
  ~TImage() override;
  TPicture* Picture();
  // With AutoSize the control takes its bitmap's size, but only when both sides
  // are above 0; with a graphic, the graphic's shown size.
  void SetAutoSize(bool AutoSize);
  bool AutoSize() const;
  void SetStretch(bool Stretch);
  bool Stretch() const;

  // Shows Graphic at the image's zoom in place of the bitmap; null shows the
  // bitmap again. Not owned: it must outlive the image or be taken back. In a
  // form, the user zooms the image with Ctrl + the wheel (around the pointer),
  // Ctrl++ and Ctrl+- (around the view's centre), Ctrl+0 (the whole graphic
  // in the client area, never above 1:1) and Ctrl+1 (1:1), and pans it by
  // dragging it while the view scrolls.
  void SetGraphic(TGraphic* Graphic);
  TGraphic* Graphic() const { return ImageGraphic; }
  // Shown pixels per pixel of the graphic, within ZoomRange. The graphic is
  // shown at ShownWidth x ShownHeight: its size times the zoom, rounded, each
  // side at least 1 (0 without a graphic or for an empty one).
  double Zoom() const { return ImageZoom; }
  void SetZoom(double Zoom);
  int ShownWidth() const;
  int ShownHeight() const;
  // The graphic's pixels or size have changed: shown anew.
  void GraphicChanged();
  // Zooms as Ctrl+0 does: the whole graphic in its form's client area without
  // scroll bars, never above 1:1.
  void ZoomToFit();

 private:
  TPicture ImagePicture;
  bool AutoSizing = false;
  bool Stretching = false;
  TGraphic* ImageGraphic = nullptr;
  double ImageZoom = 1.0;
  void PictureChanged();
};

class TProgressBar : public TWinControl {
 public:
  explicit TProgressBar(TComponent* Owner);
  int Min() const;
  void SetMin(int Min);
  int Max() const;
  void SetMax(int Max);
  int Position() const;
  void SetPosition(int Position);
};

class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* Owner);
  std::string Caption() const;
  void SetCaption(const std::string& Caption);
  bool Default() const;
  void SetDefault(bool Default);
  TModalResult ModalResult() const;
  void SetModalResult(TModalResult Result);
  // Escape in the button's form clicks it, while it is visible and enabled
  // (each back end's key handling asks).
  bool Cancel() const { return IsCancel; }
  void SetCancel(bool Cancel) { IsCancel = Cancel; }
  // Does what a user's click does: OnClick, then the modal result to the form.
  void Click();
  TNotifyEvent OnClick;

 private:
  TModalResult ButtonModalResult = mrNone;
  bool IsCancel = false;
};

enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
 public:
  explicit TPanel(TComponent* Owner);
  void SetBevelInner(TPanelBevel Bevel);
  void SetBevelOuter(TPanelBevel Bevel);
  std::string Caption() const;
  void SetCaption(const std::string& Caption);
};

// Sizes itself to its text.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* Owner);
  std::string Caption() const;
  void SetCaption(const std::string& Caption);
};

class TMenuItem : public TComponent {
 public:
  explicit TMenuItem(TComponent* Owner);
  ~TMenuItem() override;
  std::string Caption() const;
  void SetCaption(const std::string& Caption);  // "&" marks the mnemonic
  TShortCut ShortCut() const;
  void SetShortCut(TShortCut ShortCut);
  // A disabled top-level item disables the shortcuts of all its items too.
  bool Enabled() const;
  void SetEnabled(bool Enabled);
  void Add(TMenuItem* Item);
  int Count() const;
  TMenuItem* Items(int Index) const;
  // Does what choosing the item does: OnClick, if the item and every menu
  // above it are enabled.
  void Click();
  TNotifyEvent OnClick;

  struct Impl;
  Impl* MenuImpl() const { return Pimpl.get(); }

 private:
  std::unique_ptr<Impl> Pimpl;
};

class TMainMenu : public TComponent {
 public:
  explicit TMainMenu(TComponent* Owner);
  ~TMainMenu() override;
  void Add(TMenuItem* Item);
  int Count() const;
  TMenuItem* Items(int Index) const;

  struct Impl;
  Impl* MenuImpl() const { return Pimpl.get(); }

 private:
  std::unique_ptr<Impl> Pimpl;
};

enum TFormBorderStyle { bsSizeable, bsDialog };
enum TPosition { poDesigned, poScreenCenter };

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* Owner);
  ~TForm() override;

  std::string Caption() const;
  void SetCaption(const std::string& Caption);  // the window's title, exactly
  // The area below the menu bar.
  int ClientWidth() const;
  void SetClientWidth(int Width);
  int ClientHeight() const;
  void SetClientHeight(int Height);
  void SetBorderStyle(TFormBorderStyle Style);
  void SetPosition(TPosition Position);
  void SetMenu(TMainMenu* Menu);
  TMainMenu* Menu() const;
  void SetIcon(TBitmap* Icon);
  // The font the form's controls ask for; the Japanese fonts of the desktop
  // stand in when it is not installed.
  void SetFont(const std::string& Name, int PixelHeight);
  // The largest client area the form's window can have within the work area
  // of its screen, with its frame, its menu bar on one line and no scroll bar.
  int LargestClientWidth() const;
  int LargestClientHeight() const;

  void Show();
  // Closes like the window's close button: OnClose first.
  void Close();
  // Shows the form modally; returns when its modal result is set or it is
  // closed.
  TModalResult ShowModal();
  TModalResult ModalResult() const;
  void SetModalResult(TModalResult Result);

  // Fires OnCreate: a form calls it at the end of its constructor.
  void DoCreate();

  // The form's messages arrive here; a form overrides it to handle its own and
  // hands the rest on to this one.
  virtual void Dispatch(void* Message);

  // The form as the shell knows it: what DragAcceptFiles is given.
  HWND Handle();

  // Files dropped onto the form from a file manager, local paths in their
  // order. Set by DragAcceptFiles.
  void SetFileDropHandler(std::function<void(const std::vector<std::string>& Paths)> Handler);

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TCloseEvent OnClose;
  // The window has a new size: the program's own, the user's drag or what
  // the window manager allows. Not while the window is minimized.
  TNotifyEvent OnResize;
};

class TApplication {
 public:
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Takes the program's arguments; ParamStr gives them back untouched.
  void Initialize(int argc, char** argv);
  std::string Title() const;
  void SetTitle(const std::string& Title);
  // Creates a form owned by the application; the first one created is the main
  // window.
  template <class T>
  void CreateForm(T*& Reference) {
    Reference = new T(nullptr);
    AddForm(Reference);
  }
  TForm* MainForm() const;
  // Shows the main window and returns when it has closed.
  void Run();
  void ProcessMessages();
  // A steady clock in milliseconds, to pace work against what the screen can
  // show; the tests' seam may drive it (VclTesting::SetClock).
  static long long Milliseconds();
  // Shows an error box with ExceptionText.
  void ShowException(const std::exception& Error);
  // What the error box says, in the program's language: "メモリが足りません。"
  // when memory ran out, else "エラーが発生しました。" and the exception's own
  // text on the line below. Shared by every back end.
  static std::string ExceptionText(const std::exception& Error);
  // Destroys the forms; called by Run's caller's end of life, or at exit.
  void DestroyForms();

  // Calls an event handler; an exception that leaves it is shown with
  // ShowException and goes no further.
  static void Guard(const std::function<void()>& Handler);

 private:
  friend class TForm;
  void AddForm(TForm* Form);
  // A form that goes leaves the list of forms.
  void FormDestroyed(TForm* Form);
  std::vector<TForm*> Forms;
  std::string ApplicationTitle;
};

extern TApplication* Application;

// The mouse cursor's shapes. crDefault is each window's own.
using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crHourGlass = -11;

// The screen as the program sees it. Its cursor, when not crDefault, shows
// over the client area of every window of the program, at once and until
// crDefault comes back: the busy cursor of a command that works for a while.
// A modal box, form or file dialog waits for the user, so it shows the normal
// cursor while it is up and gives the screen's cursor back when it closes.
class TScreen : public TObject {
 public:
  TCursor Cursor() const { return ScreenCursor; }
  void SetCursor(TCursor Cursor);

 private:
  TCursor ScreenCursor = crDefault;
};

extern TScreen* Screen;

// Sets the screen's cursor for as long as it lives and gives back the cursor
// it found on every way out, failures and exceptions included: the busy
// cursor of a command, the normal cursor of a modal box over a busy command.
class TCursorScope {
 public:
  explicit TCursorScope(TCursor Cursor) : Saved(Screen->Cursor()) { Screen->SetCursor(Cursor); }
  ~TCursorScope() { Screen->SetCursor(Saved); }
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;

 private:
  TCursor Saved;
};

int ParamCount();
std::string ParamStr(int Index);
bool FileExists(const std::string& FileName);

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;

// A modal message box. Warning: title "警告" and the warning icon;
// confirmation: title "確認" and the question icon. Buttons "はい(&Y)" and
// "いいえ(&N)"; Yes is the default, Escape answers No (a box with Yes alone
// answers Yes). Returns the modal result of the button.
int MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons);

// Picture file dialogs. Filter: "description|pattern|description|pattern",
// patterns separated by ";".
class TOpenPictureDialog : public TComponent {
 public:
  explicit TOpenPictureDialog(TComponent* Owner);
  void SetFilter(const std::string& Filter);
  std::string Filter() const;
  std::string FileName() const;
  void SetFileName(const std::string& FileName);
  // True when the user chose a file.
  bool Execute();

  // What the dialog asks of its preview hook, and what the hook gives.
  struct KPreview {
    // The box the picture is shown in, in pixels; a larger picture is shown
    // scaled down to fit it.
    int BoxWidth = 0;
    int BoxHeight = 0;
    // Drawn by the hook: the picture, at its full size or reduced, as long
    // as it still covers the box (at least as wide and as high as it, where
    // the picture is).
    TBitmap* Picture = nullptr;
    // The picture's own size, shown under it; set by the hook.
    int Width = 0;
    int Height = 0;
  };
  // Draws the picture of the file at Path into Preview; false when the file
  // shows no picture. May throw std::bad_alloc. The dialog shows the picture
  // beside the file list, with its own size; without a hook it previews
  // nothing.
  using KPreviewHook = std::function<bool(const std::string& Path, KPreview& Preview)>;
  KPreviewHook OnPreview;

 private:
  std::string DialogFilter;
  std::string ChosenFileName;
};

// Does not ask before replacing a file (the program asks). A name typed
// without an extension gets one, as Windows' save dialog gives it: the chosen
// filter entry's (its first pattern's, "*.png" gives ".png"), or DefaultExt's
// ("*.bmp" gives ".bmp") when that pattern names none ("*"); with no
// DefaultExt it gets none. An extension typed is kept whatever the entry.
class TSavePictureDialog : public TComponent {
 public:
  explicit TSavePictureDialog(TComponent* Owner);
  void SetFilter(const std::string& Filter);
  std::string Filter() const;
  void SetDefaultExt(const std::string& Extension);
  std::string DefaultExt() const;
  // The filter entry the dialog comes up with, 1 for the first (one out of
  // range shows the first); after Execute, the entry the user chose.
  void SetFilterIndex(int Index);
  int FilterIndex() const;
  std::string FileName() const;
  void SetFileName(const std::string& FileName);
  bool Execute();

 private:
  std::string DialogFilter;
  std::string DialogDefaultExt;
  int DialogFilterIndex = 1;
  std::string ChosenFileName;
};

#endif
