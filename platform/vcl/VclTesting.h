// A seam for tests: scripted answers for dialogs and message boxes, a record of
// what was shown, and ways to act as the user would. Without a script the real
// dialogs are shown.
#ifndef QUORREL_PLATFORM_VCL_VCLTESTING_H
#define QUORREL_PLATFORM_VCL_VCLTESTING_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Vcl.h"

namespace VclTesting {

struct ShownMessage {
  TMsgDlgType Type;
  std::string Title;
  std::string Text;
  std::vector<std::string> Buttons;  // captions, in order
};

struct ShownDialog {
  std::string Kind;  // "open" or "save"
  std::string Filter;
  // The form the dialog belongs to, shown over it and modal to it (the
  // active form, else the main form when it is shown); null for none.
  TForm* Owner;
  // The filter entry it came up with, 1 for the first.
  int FilterIndex;
};

// From now on dialogs and message boxes are not shown but answered from the
// queues below; every box and dialog is recorded. A box or dialog asked with an
// empty queue is recorded and answered as if closed (No / cancel).
void BeginScript();
void EndScript();
void QueueMessageAnswer(TModalResult Answer);
// A file name to choose, or nullopt to cancel, and the filter entry chosen
// with it (1 for the first; 0 leaves the one the dialog came up with). The
// save dialog treats the name as typed: the entry's extension or its default
// one applies.
void QueueDialogAnswer(std::optional<std::string> FileName, int FilterIndex = 0);
const std::vector<ShownMessage>& ShownMessages();
const std::vector<ShownDialog>& ShownDialogs();
void ClearShown();

// Called inside every Application->ProcessMessages, after the pending messages
// have run: lets a test act in the middle of a long run. Empty to remove.
void SetProcessMessagesHook(std::function<void()> Hook);

// From now on TApplication::Milliseconds reads this clock instead of the
// system's steady clock. Empty to give the system's back.
void SetClock(std::function<long long()> Clock);

// The cursor the user sees with the mouse over the control now (over the
// client area of a form): crHourGlass while the program shows itself busy
// there, else crDefault.
TCursor CursorShown(TControl* Control);
// Called whenever Screen's cursor has changed, once the windows show the new
// one: lets a test look during a command that runs no messages. Empty to
// remove.
void SetCursorHook(std::function<void()> Hook);

// Runs the action from the event loop as soon as it is idle, for example while
// a modal form is up.
void RunLater(std::function<void()> Action);

// Sends a key press to the form as the user would type it: "Return", "Escape",
// "F3", "Ctrl+Z", "Ctrl++", "Ctrl+-", "Ctrl+0"...
void PressKey(TForm* Form, const std::string& Key);

// Drops local files onto the form as a file manager would.
void DropFiles(TForm* Form, const std::vector<std::string>& Paths);
// Drops a list of URLs (text/uri-list entries, percent-encoded) onto the form,
// for drops that hold more than local files.
void DropUrls(TForm* Form, const std::vector<std::string>& Urls);

// Resizes the form's client area as the user would by dragging its border.
void ResizeByUser(TForm* Form, int ClientWidth, int ClientHeight);

// The part of the primary screen that windows are placed in (without task
// bars or panels), as left, top, width, height.
struct KArea {
  int Left;
  int Top;
  int Width;
  int Height;
};
KArea WorkArea();
// The same for the screen the form is on, and the form's outer bounds with
// the window system's frame.
KArea WorkArea(TForm* Form);
KArea OuterBounds(TForm* Form);

// Turns the mouse wheel over the form's client area by whole notches
// (positive: down or right).
void TurnWheel(TForm* Form, int NotchesDown, int NotchesRight = 0);

// Turns the wheel with Ctrl held over the point (X, Y) of the form's client
// area by whole notches (positive: towards the user, which zooms out).
void ZoomWheel(TForm* Form, int X, int Y, int NotchesDown);
// Drags with the left button from (FromX, FromY) to (ToX, ToY) of the form's
// client area: pressed, moved, released.
void DragPicture(TForm* Form, int FromX, int FromY, int ToX, int ToY);

// From now on counts the pixels the control paints (each paint's region);
// returns the count since the last call for the same control.
long long PaintedPixels(TControl* Control);

// The title the window system shows for the form.
std::string WindowTitle(TForm* Form);

// The colour of the pixel the control shows at x, y, as 0xRRGGBB.
unsigned PixelShown(TControl* Control, int X, int Y);

// Whether the form's menu bar shows every menu on one line: none wrapped onto
// a second line, none folded away behind a "»" button. True without a menu.
bool MenuBarOnOneLine(TForm* Form);
// The narrowest client area whose menu bar shows every menu on one line, as
// the form keeps it at the least; 0 without a menu.
int MenuBarLineWidth(TForm* Form);
// The colour the form's client area shows where no control lies, as 0xRRGGBB.
unsigned FormColour(TForm* Form);

}  // namespace VclTesting

#endif
