// Private to the component layer's .cpp files: what both back ends share that
// needs no toolkit. Never include a toolkit here, nor this from a header
// outside platform/vcl/. Each component's part is defined in its own file,
// named after the back ends' files of that component: VclSharedForm.cpp beside
// qt/VclForm.cpp and win32/VclForm.cpp, and so on for Application, Controls
// (the controls' bookkeeping and the progress bars), Dialogs (the message
// boxes too) and Menus.
#ifndef QUORREL_PLATFORM_VCL_VCLSHARED_H
#define QUORREL_PLATFORM_VCL_VCLSHARED_H

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclTesting.h"

namespace VclShared {

// What the shared methods of the controls ask of each back end's control: its
// TControlImpl derives from this.
struct KControlCore {
  KControlCore() = default;
  virtual ~KControlCore() = default;
  KControlCore(const KControlCore&) = delete;
  KControlCore& operator=(const KControlCore&) = delete;

  virtual void GetBounds(int& Left, int& Top, int& Width, int& Height) const = 0;
  virtual void SetBounds(int Left, int Top, int Width, int Height) = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetVisible(bool Visible) = 0;
  // Paints the control again: what it shows has changed.
  virtual void Repaint() = 0;

  TWinControl* ParentControl = nullptr;
  bool VisibleWanted = true;
  bool EnabledWanted = true;
};
// Each back end's: the control's TControlImpl.
KControlCore& CoreOf(const TControl& Control);
// The form the control sits in, however deep, or null.
TForm* FormOf(const TControl* Control);

// ---- Progress bars -----------------------------------------------------------

// A progress bar's range and position, kept by each back end's bar.
struct KProgressRange {
  // A maximum below the minimum is taken as the minimum; the position stays
  // within the range. True when the range changed.
  bool SetRange(int Minimum, int Maximum);
  // A position outside the range rests at the nearer end. True when it
  // changed.
  bool SetPosition(int Value);

  int Min = 0;
  int Max = 100;
  int Position = 0;
};
// Each back end's: the bar's range, and showing the bar anew after a change.
KProgressRange& RangeOf(const TProgressBar& Bar);
void RangeChanged(const TProgressBar& Bar);

// ---- Forms -------------------------------------------------------------------

// Which scroll bars a form's view shows, and the room they leave.
struct KClientFit {
  bool HorizontalBar = false;
  bool VerticalBar = false;
  int Width = 0;  // inside the scroll bars
  int Height = 0;
};
// The fit of a view of Area's size onto content of Content's size: a bar
// where the content does not fit beside the other bar. A vertical bar is
// BarWidth wide, a horizontal one BarHeight high.
KClientFit FitView(int ContentWidth, int ContentHeight, int AreaWidth, int AreaHeight, int BarWidth,
                   int BarHeight);
// Runs the form's OnClose, Action starting at caHide; false when it answered
// caNone.
bool CloseQuery(TForm* Form, TCloseAction& Action);
// ShowModal's question each time round its loop: true when the form has a
// modal result and OnClose lets it close; a form whose OnClose answers caNone
// forgets its result and stays.
bool ModalDone(TForm* Form);

// What the shared zoom and pan ask of each back end's form view: its
// KFormCore derives from this.
struct KZoomView {
  KZoomView() = default;
  virtual ~KZoomView() = default;
  KZoomView(const KZoomView&) = delete;
  KZoomView& operator=(const KZoomView&) = delete;

  // The scroll position of the form's view: the point of the pictures shown
  // at the client area's top-left.
  virtual void GetScroll(int& X, int& Y) const = 0;
  // Scrolls the view there, kept within the pictures' extent.
  virtual void SetScroll(int X, int Y) = 0;
  // The client area: what lies inside the scroll bars.
  virtual void GetViewSize(int& Width, int& Height) const = 0;
  // The client area the window has without scroll bars: what a graphic is
  // fitted to, so that once fitted it needs none, and a second fit keeps it.
  // A back end whose view does not know it yet gives the view's size.
  virtual void GetFullViewSize(int& Width, int& Height) const { GetViewSize(Width, Height); }

  // The image with a graphic in the form, which the keys, the wheel and
  // drags zoom and pan; null for none.
  TImage* ZoomedImage = nullptr;
};

// What the shared methods of TForm ask of each back end's form: its TFormImpl
// derives from this besides its control.
struct KFormCore : KZoomView {
  KFormCore() = default;
  virtual ~KFormCore() = default;
  KFormCore(const KFormCore&) = delete;
  KFormCore& operator=(const KFormCore&) = delete;

  // Whether ShowModal's loop runs for the form.
  virtual bool ModalRunning() const = 0;
  virtual void MinimizeWindow() = 0;
  virtual void HideWindow() = 0;

  std::string Caption;
  TMainMenu* Menu = nullptr;
  TPosition Placement = poDesigned;
  TModalResult Result = mrNone;
};
// Each back end's: the form's TFormImpl.
KFormCore& FormCoreOf(const TForm& Form);

// ---- Zooming and panning an image's graphic ----------------------------------

// The most a graphic of this size is zoomed: 32, and no more than keeps its
// shown picture within 32767 pixels a side (the most a window can be across
// and still be given the pointer's place in its messages).
double MostZoom(int Width, int Height);
// The zoom that shows the whole graphic within the area, never above 1.
double FitZoom(int Width, int Height, int AreaWidth, int AreaHeight);
// A shown side: Extent x Zoom rounded to the nearest, at least 1; 0 for an
// empty extent.
int ShownExtent(int Extent, double Zoom);
// The next zoom Steps steps (positive: in, larger) along the zoom ladder,
// kept within Least and Most: from a zoom between two steps the first step is
// to the ladder's next one. Above 1 the ladder has only whole numbers, so that
// every picture pixel is a square.
double StepZoom(double Zoom, int Steps, double Least, double Most);
// The scroll position along one side that keeps the picture point under
// Anchor of the view (from the view's start) under it when the shown side
// goes from OldShown to NewShown; an anchor beyond the picture keeps its
// nearer edge.
int ScrollForZoom(int Scroll, int Anchor, int OldShown, int NewShown);

enum class KZoomKey { In, Out, Fit, OneToOne };
// What the back ends call for the user's input. Each returns false when the
// form has no image to zoom or pan (the input goes on as it would without).
// Keys zoom around the view's centre; a turn of the wheel with Ctrl held,
// NotchesDown whole notches towards the user (zoom out), around the point
// (X, Y) of the client area; a drag of the picture by DX, DY on the screen
// scrolls the view the other way.
bool ZoomByKey(TForm& Form, KZoomKey Key);
bool ZoomByWheel(TForm& Form, int NotchesDown, int X, int Y);
bool PanBy(TForm& Form, int DX, int DY);
// Sets the image's zoom so that the point (AnchorX, AnchorY) of the client
// area shows the same point of the graphic as before.
void ZoomAround(TForm& Form, TImage& Image, double Zoom, int AnchorX, int AnchorY);

// Where an image's graphic is drawn for the screen: the whole shown picture
// when it has no more than KeptPixels, kept until it changes, so that paints
// and scrolls only copy; a larger one part by part as it is painted.
class KGraphicCanvas {
 public:
  static constexpr long long KeptPixels = 2560LL * 1600;
  // The pixels of the part of Image's shown graphic, Stride values apart,
  // valid until the next call or Forget. Null when memory ran out or the
  // image shows no graphic. The part must lie within the shown size.
  const uint32_t* Part(const TImage& Image, int Left, int Top, int Width, int Height, std::ptrdiff_t& Stride);
  // The graphic, its size or the zoom has changed. The memory stays for the
  // next drawing: after an effect or an undo the same size comes back.
  void Forget() { KeptDrawn = false; }

 private:
  // Gives the memory back: none is left, or the graphic is drawn in parts.
  void Release();

  // Not a vector: every value is drawn, none needs clearing first.
  std::unique_ptr<uint32_t[]> Kept;
  size_t KeptCapacity = 0;
  int KeptWidth = 0;
  int KeptHeight = 0;
  bool KeptDrawn = false;
  std::vector<uint32_t> Scratch;
};
// Each back end's: the image's canvas.
KGraphicCanvas& CanvasOf(const TImage& Image);
// A control that moves from one form to another, or out of every form (To
// null, as when it goes): an image with a graphic is the zoomed image of the
// form it is in now, and of no other. Each back end's SetParent and ~TImage
// call it.
void ControlMoved(TControl* Control, TForm* From, TForm* To);
// Each back end's: the main form has closed; Run returns once its handler is
// done.
void MainFormClosed();

// ---- Menus -------------------------------------------------------------------

// The menu tree as both back ends keep it: each back end's TMenuItem::Impl and
// TMainMenu::Impl derive from these and show the tree in their own way.
struct KMenuHolder {
  KMenuHolder() = default;
  virtual ~KMenuHolder() = default;
  KMenuHolder(const KMenuHolder&) = delete;
  KMenuHolder& operator=(const KMenuHolder&) = delete;

  // Child has just become the last of the items held.
  virtual void Adopted(TMenuItem* Child) = 0;
  // One of the items held has left.
  virtual void ItemLeft() {}
};

struct KMenuItemCore : KMenuHolder {
  bool EnabledWithMenusAbove() const;

  TMenuItem* ParentItem = nullptr;
  TMainMenu* MainMenu = nullptr;
  std::vector<TMenuItem*> Children;
  std::string Caption;
  TShortCut ShortCut = 0;
  bool Enabled = true;
};

struct KMainMenuCore : KMenuHolder {
  std::vector<TMenuItem*> Items;
};

// Each back end's: the item's or menu's Impl.
KMenuItemCore& CoreOf(const TMenuItem& Item);
KMainMenuCore& CoreOf(const TMainMenu& Menu);
// Takes a menu item that goes out of the tree: its items lose their parent,
// its parent item and its main menu lose it.
void LeaveTree(TMenuItem& Item);
// The items of a main menu that goes lose their main menu.
void LeaveTree(TMainMenu& Menu);

// ---- Message boxes and the picture dialogs ---------------------------------

// The icon a box shows; each back end draws it in its own way.
enum class KBoxIcon { None, Warning, Error, Information, Question };

struct KBoxButton {
  const char* Caption;
  TModalResult Result;
};

struct KBox {
  std::string Title;
  KBoxIcon Icon;
  std::string Text;
  std::vector<KBoxButton> Buttons;
  int DefaultIndex;
  int EscapeIndex;  // -1: Escape and the close button do nothing
};

// The box MessageDlg shows: title, icon, buttons, default and Escape.
KBox MessageBoxFor(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons);
// The box the application shows an exception in: one OK button.
KBox ErrorBox(const std::string& Title, const std::string& Text);
// The index of the button that answers Result, or -1.
int IndexOf(const KBox& Box, TModalResult Result);
// The answer of a box closed without a button.
TModalResult ClosedAnswer(const KBox& Box);

// While the tests' script runs: records the box and gives the script's answer
// (as if closed when none is queued). Nothing when no script runs.
std::optional<TModalResult> ScriptedBox(const KBox& Box, TMsgDlgType Type);
// Each back end's: the form a dialog shown now belongs to, or null.
TForm* DialogOwner();
// A file chosen in a dialog, and the filter entry shown when it was chosen
// (1 for the first).
struct KChosenFile {
  std::string Path;
  int FilterIndex = 1;
};
// Each back end's: shows its own open or save dialog with the settings of
// Dialog; the file chosen, or nothing when cancelled. The open dialog comes
// up with the first filter entry.
std::optional<std::string> RunOpenDialog(const TOpenPictureDialog& Dialog);
std::optional<KChosenFile> RunSaveDialog(const TSavePictureDialog& Dialog);

// A dialog's filter ("description|pattern;pattern|description|pattern") entry
// by entry: patterns trimmed, empty ones left out.
struct KFilterEntry {
  std::string Description;
  std::vector<std::string> Patterns;
};
std::vector<KFilterEntry> FilterEntries(const std::string& Filter);
// The entry a dialog comes up with for FilterIndex: itself when the filter
// has that entry, else the first (1).
int ShownFilterIndex(const std::string& Filter, int FilterIndex);

// The extension of DefaultExt ("*.bmp" gives "bmp").
std::string BareExtension(const std::string& DefaultExt);
// What a name typed without an extension gets in the save dialog, as Windows'
// own dialog gives it: the first pattern's extension of the chosen entry
// ("*.jpg;*.jpeg" gives "jpg"), or DefaultExt's when that pattern names none
// ("*", "*.*"); nothing without a DefaultExt.
std::string ExtensionToAdd(const std::string& Filter, int FilterIndex, const std::string& DefaultExt);
// A name typed without an extension gets the extension (bare or "*.ext");
// the extension is looked for in the last part of the path only.
std::string WithDefaultExt(const std::string& Path, const std::string& DefaultExt);

// What the tests have scripted, and what was shown while the script ran.
struct KScript {
  bool Active = false;
  std::deque<TModalResult> MessageAnswers;
  struct KDialogAnswer {
    std::optional<std::string> FileName;
    int FilterIndex;  // 0: the entry shown
  };
  std::deque<KDialogAnswer> DialogAnswers;
  std::vector<VclTesting::ShownMessage> Messages;
  std::vector<VclTesting::ShownDialog> Dialogs;
  std::function<void()> ProcessMessagesHook;
  std::function<void()> CursorHook;
  std::function<long long()> Clock;
};
// Kept by each back end's application object.
KScript& Script();

// ---- The application -------------------------------------------------------

// The program's arguments as Initialize took them, the program first; kept
// by each back end's application object.
std::vector<std::string>& Arguments();
// Each back end's: a modal error box with one OK button, as the application
// shows exceptions.
void ShowErrorBox(const std::string& Title, const std::string& Text);

}  // namespace VclShared

#endif
