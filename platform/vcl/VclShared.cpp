// What the back ends share that needs no toolkit: the controls' bookkeeping,
// which each back end's control keeps in its KControlCore; the message boxes'
// buttons, default and Escape; the test script's answers for boxes and
// dialogs; the save dialog's default extension.
#include "platform/vcl/VclShared.h"

#include <algorithm>
#include <stdexcept>

namespace VclShared {

// Holds the rules of the component classes that need no toolkit. The public methods read and
// change plain state in core objects, reached through functions such as CoreOf, FormCoreOf and
// RangeOf, and then tell the back end through calls such as Adopted, ItemLeft, Repaint or
// RangeChanged, which therefore come after the state is complete. Message boxes are first worked
// out as plain data. While the test script is active, boxes and picture dialogs are recorded and
// not shown, and questions are answered from the script's queues. OnCreate and OnClose run under
// Guard, which turns an exception into an error message.
TForm* FormOf(const TControl* Control) {
  for (TWinControl* parent = Control != nullptr ? Control->Parent() : nullptr; parent != nullptr;
       parent = parent->Parent()) {
    if (auto* form = dynamic_cast<TForm*>(parent)) {
      return form;
    }
  }
  return nullptr;
}

// A maximum below the minimum is raised to it, so Min <= Max holds, as std::clamp requires.
// SetRange(5, 3) gives 5 to 5, and a position of 0 becomes 5. The result says whether the range
// changed, so that callers can skip needless updates.
bool KProgressRange::SetRange(int Minimum, int Maximum) {
  const int maximum = std::max(Minimum, Maximum);
  if (Minimum == Min && maximum == Max) {
    return false;
  }
  Min = Minimum;
  Max = maximum;
  Position = std::clamp(Position, Min, Max);
  return true;
}

bool KProgressRange::SetPosition(int Value) {
  const int position = std::clamp(Value, Min, Max);
  // Compared after clamping: in a range of 0 to 100 a value of 150 becomes 100, and a second 150
  // reports no change.
  if (position == Position) {
    return false;
  }
  Position = position;
  return true;
}

// Decides which scroll bars a view needs and how much room they leave. Each bar takes space from
// the other direction, so one bar can make the other necessary.
KClientFit FitView(int ContentWidth, int ContentHeight, int AreaWidth, int AreaHeight, int BarWidth,
                   int BarHeight) {
  KClientFit fit;
  fit.VerticalBar = ContentHeight > AreaHeight;
  fit.HorizontalBar = ContentWidth > AreaWidth - (fit.VerticalBar ? BarWidth : 0);
  // The vertical bar was judged without a horizontal one, so it is judged again. Content of 105 x
  // 95 in an area of 100 x 100 with bars of 10 needs a horizontal bar; that leaves a height of 90,
  // less than 95, so both bars show and the view is 90 x 90.
  if (fit.HorizontalBar && !fit.VerticalBar) {
    fit.VerticalBar = ContentHeight > AreaHeight - BarHeight;
  }
  // An area smaller than the bar gives 0, not a negative size.
  fit.Width = std::max(AreaWidth - (fit.VerticalBar ? BarWidth : 0), 0);
  fit.Height = std::max(AreaHeight - (fit.HorizontalBar ? BarHeight : 0), 0);
  return fit;
}

bool CloseQuery(TForm* Form, TCloseAction& Action) {
  // Set beforehand, so a form without a handler closes by hiding, and so does one whose handler
  // throws before it has chosen an action. Only caNone refuses; the caller must still tell
  // caMinimize from the rest.
  Action = caHide;
  if (Form->OnClose) {
    TApplication::Guard([Form, &Action] { Form->OnClose(Form, Action); });
  }
  return Action != caNone;
}

// Tells whether a modal form may end: it needs a result, and OnClose must not refuse.
bool ModalDone(TForm* Form) {
  KFormCore& core = FormCoreOf(*Form);
  if (core.Result == mrNone) {
    return false;
  }
  TCloseAction action = caHide;
  if (CloseQuery(Form, action)) {
    return true;
  }
  // The refused result is dropped so that the form stays open. If it remained, the next call would
  // ask OnClose again without any new request to close.
  core.Result = mrNone;
  return false;
}

namespace {

void Erase(std::vector<TMenuItem*>& Items, TMenuItem* Item) {
  Items.erase(std::remove(Items.begin(), Items.end(), Item), Items.end());
}

// The item at Index, or null outside the list.
TMenuItem* ItemAt(const std::vector<TMenuItem*>& Items, int Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Items.size()) {
    return nullptr;
  }
  return Items[static_cast<size_t>(Index)];
}

}  // namespace

// Walks from the item to the top of its tree. A disabled item disables everything below it in
// effect, though the flags of the items below are not touched.
bool KMenuItemCore::EnabledWithMenusAbove() const {
  for (const KMenuItemCore* item = this; item != nullptr;
       item = item->ParentItem != nullptr ? &CoreOf(*item->ParentItem) : nullptr) {
    if (!item->Enabled) {
      return false;
    }
  }
  return true;
}

// Cuts the item's links in both directions, so that neither its children nor the menus above keep
// a pointer to it. The children become items without a parent; they are not deleted.
void LeaveTree(TMenuItem& Item) {
  KMenuItemCore& core = CoreOf(Item);
  for (TMenuItem* child : core.Children) {
    CoreOf(*child).ParentItem = nullptr;
  }
  if (core.ParentItem != nullptr) {
    KMenuItemCore& parent = CoreOf(*core.ParentItem);
    Erase(parent.Children, &Item);
    // Called after the list has changed, so the back end sees it without the item.
    parent.ItemLeft();
  }
  if (core.MainMenu != nullptr) {
    KMainMenuCore& menu = CoreOf(*core.MainMenu);
    Erase(menu.Items, &Item);
    menu.ItemLeft();
  }
}

void LeaveTree(TMainMenu& Menu) {
  for (TMenuItem* item : CoreOf(Menu).Items) {
    CoreOf(*item).MainMenu = nullptr;
  }
}

namespace {

// The buttons in the platform's order, with their captions. A button's number
// is its modal result (on Windows IDYES is mrYes, IDOK is mrOk, ...).
constexpr struct {
  // The bit looked for in the set of buttons that the caller asks for.
  TMsgDlgBtn Button;
  KBoxButton Shown;
} ButtonTable[] = {
    {mbYes, {"はい(&Y)", mrYes}},
    {mbNo, {"いいえ(&N)", mrNo}},
    {mbOK, {"OK", mrOk}},
    {mbCancel, {"キャンセル", mrCancel}},
};

constexpr struct {
  TMsgDlgType Type;
  const char* Title;
  KBoxIcon Icon;
} TypeTable[] = {
    {mtWarning, "警告", KBoxIcon::Warning},
    {mtError, "エラー", KBoxIcon::Error},
    {mtInformation, "情報", KBoxIcon::Information},
    {mtConfirmation, "確認", KBoxIcon::Question},
};

}  // namespace

// Returns -1 when no button gives the result; the choice of the default and Escape buttons relies
// on this.
int IndexOf(const KBox& Box, TModalResult Result) {
  for (size_t i = 0; i < Box.Buttons.size(); ++i) {
    if (Box.Buttons[i].Result == Result) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

KBox MessageBoxFor(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  KBox box{Application->Title().empty() ? std::string("Quorrel") : Application->Title(),
           KBoxIcon::None,
           Text,
           {},
           0,
           -1};
  // A type that is not in the table keeps the application's title and shows no icon.
  for (const auto& type : TypeTable) {
    if (type.Type == Type) {
      box.Title = type.Title;
      box.Icon = type.Icon;
    }
  }
  // Walking the table and not the caller's set gives the buttons a fixed order.
  for (const auto& button : ButtonTable) {
    if ((Buttons & button.Button) != 0) {
      box.Buttons.push_back(button.Shown);
    }
  }
  // No known button was asked for; without this the box would have none to answer it.
  if (box.Buttons.empty()) {
    box.Buttons.push_back({"OK", mrOk});
  }
  // Yes is the default, else OK; Escape answers Cancel, else No; a box with a
  // single button answers it however it is closed.
  box.DefaultIndex = std::max({IndexOf(box, mrYes) >= 0 ? IndexOf(box, mrYes) : IndexOf(box, mrOk), 0});
  // Yes, No and Cancel give default 0 and Escape 2. Yes and OK without the others leave Escape at
  // -1, for which ClosedAnswer gives mrCancel.
  box.EscapeIndex = IndexOf(box, mrCancel) >= 0 ? IndexOf(box, mrCancel) : IndexOf(box, mrNo);
  if (box.EscapeIndex < 0 && box.Buttons.size() == 1) {
    box.EscapeIndex = 0;
  }
  return box;
}

KBox ErrorBox(const std::string& Title, const std::string& Text) {
  return KBox{Title, KBoxIcon::Error, Text, {{"OK", mrOk}}, 0, 0};
}

TModalResult ClosedAnswer(const KBox& Box) {
  return Box.EscapeIndex >= 0 ? Box.Buttons[static_cast<size_t>(Box.EscapeIndex)].Result : mrCancel;
}

// An empty result means that no script is active and a real box must be shown. Otherwise the box
// is recorded and the next queued answer is taken; with no answer left, the box counts as closed
// by the user.
std::optional<TModalResult> ScriptedBox(const KBox& Box, TMsgDlgType Type) {
  auto& script = Script();
  if (!script.Active) {
    return std::nullopt;
  }
  VclTesting::ShownMessage shown{Type, Box.Title, Box.Text, {}};
  for (const KBoxButton& button : Box.Buttons) {
    shown.Buttons.emplace_back(button.Caption);
  }
  script.Messages.push_back(shown);
  if (script.MessageAnswers.empty()) {
    return ClosedAnswer(Box);
  }
  const TModalResult answer = script.MessageAnswers.front();
  script.MessageAnswers.pop_front();
  return answer;
}

namespace {

// Records the dialog and gives the script's answer: a file name and the
// entry chosen, or nothing for cancel.
std::optional<KChosenFile> ScriptedDialog(const char* Kind, const std::string& Filter, int FilterIndex) {
  auto& script = Script();
  const int shown = ShownFilterIndex(Filter, FilterIndex);
  script.Dialogs.push_back({Kind, Filter, DialogOwner(), shown});
  if (script.DialogAnswers.empty()) {
    return std::nullopt;
  }
  const KScript::KDialogAnswer answer = script.DialogAnswers.front();
  script.DialogAnswers.pop_front();
  // An answer without a file name is a cancel, and it has been taken from the queue all the same.
  if (!answer.FileName) {
    return std::nullopt;
  }
  // An entry of 0 in the script's answer means that the user left the filter as it was shown.
  return KChosenFile{*answer.FileName, answer.FilterIndex == 0 ? shown : answer.FilterIndex};
}

std::string Trimmed(const std::string& Text) {
  constexpr char Blanks[] = " \t";
  const size_t first = Text.find_first_not_of(Blanks);
  if (first == std::string::npos) {
    return std::string();
  }
  return Text.substr(first, Text.find_last_not_of(Blanks) - first + 1);
}

// Text cut at every Separator.
std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end = Text.find(Separator); end != std::string::npos; end = Text.find(Separator, start)) {
    parts.push_back(Text.substr(start, end - start));
    start = end + 1;
  }
  // The rest after the last separator is kept even when empty, so there is at least one part:
  // "a||b" gives "a", "" and "b".
  parts.push_back(Text.substr(start));
  return parts;
}

// Where the last part of a path begins.
#ifdef _WIN32
constexpr char PathSeparators[] = "/\\";
#else
constexpr char PathSeparators[] = "/";
#endif

}  // namespace

// "*.bmp", ".bmp" and "bmp" all give "bmp". Text made up of stars or dots alone gives an empty
// string, since erasing up to npos removes everything.
std::string BareExtension(const std::string& DefaultExt) {
  std::string extension = DefaultExt;
  extension.erase(0, extension.find_first_not_of('*'));
  extension.erase(0, extension.find_first_not_of('.'));
  return extension;
}

std::vector<KFilterEntry> FilterEntries(const std::string& Filter) {
  std::vector<KFilterEntry> entries;
  const std::vector<std::string> parts = Split(Filter, '|');
  // The parts come in pairs of name and patterns, and a last name without patterns is dropped.
  // "BMP|*.bmp|JPEG|*.jpg; *.jpeg" gives two entries, the second with the patterns "*.jpg" and
  // "*.jpeg".
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    KFilterEntry entry{parts[i], {}};
    for (const std::string& pattern : Split(parts[i + 1], ';')) {
      if (const std::string trimmed = Trimmed(pattern); !trimmed.empty()) {
        entry.Patterns.push_back(trimmed);
      }
    }
    // Added even when it has no patterns, so that the positions still match the filter's
    // numbering.
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Entries are numbered from 1. An index outside the filter becomes 1, also when the filter is
// empty.
int ShownFilterIndex(const std::string& Filter, int FilterIndex) {
  const auto count = static_cast<int>(FilterEntries(Filter).size());
  return FilterIndex >= 1 && FilterIndex <= count ? FilterIndex : 1;
}

// The chosen entry's first pattern decides, and the default extension is the fallback. With
// "BMP|*.bmp|JPEG|*.jpg;*.jpeg", entry 2 and the default "bmp", the result is "jpg".
std::string ExtensionToAdd(const std::string& Filter, int FilterIndex, const std::string& DefaultExt) {
  std::string fallback = BareExtension(DefaultExt);
  // An empty default switches the adding off altogether, whatever the filter says.
  if (fallback.empty()) {
    return fallback;
  }
  const std::vector<KFilterEntry> entries = FilterEntries(Filter);
  if (FilterIndex < 1 || FilterIndex > static_cast<int>(entries.size()) ||
      entries[static_cast<size_t>(FilterIndex) - 1].Patterns.empty()) {
    return fallback;
  }
  const std::string& pattern = entries[static_cast<size_t>(FilterIndex) - 1].Patterns.front();
  const size_t dot = pattern.find('.');
  if (dot == std::string::npos) {
    return fallback;
  }
  std::string extension = pattern.substr(dot + 1);
  // A pattern such as "*.*" names no single extension, so the default is used.
  if (extension.empty() || extension.find_first_of("*?") != std::string::npos) {
    return fallback;
  }
  return extension;
}

// Only the last part of the path is examined, so a dot in a folder's name does not count:
// "my.dir/a" with "jpg" becomes "my.dir/a.jpg". A name with a dot anywhere stays as it is, as does
// a path that ends in a separator.
std::string WithDefaultExt(const std::string& Path, const std::string& DefaultExt) {
  const std::string extension = BareExtension(DefaultExt);
  const size_t separator = Path.find_last_of(PathSeparators);
  const std::string name = separator == std::string::npos ? Path : Path.substr(separator + 1);
  if (extension.empty() || name.empty() || name.find('.') != std::string::npos) {
    return Path;
  }
  return Path + "." + extension;
}

}  // namespace VclShared

// ---- The application -------------------------------------------------------

namespace {

void ShowSafely(const std::exception& Error) {
  try {
    Application->ShowException(Error);
  } catch (...) {
    // Showing the error failed too (out of memory): nothing more can be shown,
    // and nothing may reach the toolkit's event loop.
  }
}

}  // namespace

TApplication::TApplication() = default;

TApplication::~TApplication() { DestroyForms(); }

std::string TApplication::Title() const { return ApplicationTitle; }

// Each window shows its own caption (on Windows on the task bar too); the
// title names the program in its error boxes.
void TApplication::SetTitle(const std::string& Title) { ApplicationTitle = Title; }

// The first form in the list is the main form. If it is destroyed, the next one takes its place.
TForm* TApplication::MainForm() const { return Forms.empty() ? nullptr : Forms.front(); }

void TApplication::AddForm(TForm* Form) { Forms.push_back(Form); }

void TApplication::FormDestroyed(TForm* Form) {
  Forms.erase(std::remove(Forms.begin(), Forms.end(), Form), Forms.end());
}

void TApplication::ShowException(const std::exception& Error) {
  const std::string text = ExceptionText(Error);
  const std::string title = ApplicationTitle.empty() ? std::string("Quorrel") : ApplicationTitle;
  auto& script = VclShared::Script();
  // Recorded like a box, but no answer is taken from the queue, since an error message asks
  // nothing.
  if (script.Active) {
    script.Messages.push_back({mtError, title, text, {"OK"}});
    return;
  }
  VclShared::ShowErrorBox(title, text);
}

void TApplication::DestroyForms() {
  // The newest form goes first. Each leaves the list before it is deleted, and the list is tested
  // afresh every time because a form's end may remove others through FormDestroyed.
  while (!Forms.empty()) {
    TForm* form = Forms.back();
    Forms.pop_back();
    delete form;
  }
}

// Runs a handler so that no exception passes to the caller. What the handler did before it threw
// remains done, and an empty function is ignored.
void TApplication::Guard(const std::function<void()>& Handler) {
  try {
    if (Handler) {
      Handler();
    }
  } catch (const std::exception& error) {
    ShowSafely(error);
  } catch (...) {
    // Something thrown that is not a std::exception carries no text to show, so a general message
    // takes its place.
    ShowSafely(std::runtime_error("種類の分からない例外です。"));
  }
}

// The first entry is not counted, though ParamStr(0) returns it: with three entries the count is 2
// and ParamStr(2) is the last. An empty list gives 0, not -1.
int ParamCount() { return std::max(static_cast<int>(VclShared::Arguments().size()) - 1, 0); }

std::string ParamStr(int Index) {
  const std::vector<std::string>& arguments = VclShared::Arguments();
  if (Index < 0 || static_cast<size_t>(Index) >= arguments.size()) {
    return std::string();
  }
  return arguments[static_cast<size_t>(Index)];
}

// ---- TControl --------------------------------------------------------------

namespace {

struct KBounds {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};

KBounds BoundsOf(const TControl& Control) {
  KBounds bounds;
  VclShared::CoreOf(Control).GetBounds(bounds.Left, bounds.Top, bounds.Width, bounds.Height);
  return bounds;
}

}  // namespace

TWinControl* TControl::Parent() const { return VclShared::CoreOf(*this).ParentControl; }

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  VclShared::CoreOf(*this).SetBounds(Left, Top, Width, Height);
}

int TControl::Left() const { return BoundsOf(*this).Left; }

int TControl::Top() const { return BoundsOf(*this).Top; }

int TControl::Width() const { return BoundsOf(*this).Width; }

int TControl::Height() const { return BoundsOf(*this).Height; }

void TControl::SetWidth(int Width) { SetBounds(Left(), Top(), Width, Height()); }

void TControl::SetHeight(int Height) { SetBounds(Left(), Top(), Width(), Height); }

bool TControl::Visible() const { return VclShared::CoreOf(*this).IsVisible(); }

void TControl::SetVisible(bool Visible) { VclShared::CoreOf(*this).SetVisible(Visible); }

bool TControl::Enabled() const { return VclShared::CoreOf(*this).EnabledWanted; }

// ---- TImage ----------------------------------------------------------------

TPicture* TImage::Picture() { return &ImagePicture; }

void TImage::SetAutoSize(bool AutoSize) {
  AutoSizing = AutoSize;
  PictureChanged();
}

bool TImage::AutoSize() const { return AutoSizing; }

void TImage::SetStretch(bool Stretch) {
  Stretching = Stretch;
  PictureChanged();
}

bool TImage::Stretch() const { return Stretching; }

void TImage::PictureChanged() {
  // HasBitmap is asked first because Bitmap() creates a missing bitmap and reports a change, which
  // merely looking at the size must not do.
  if (AutoSizing && ImagePicture.HasBitmap()) {
    TBitmap* bitmap = ImagePicture.Bitmap();
    // An empty bitmap (either side 0) leaves the control as it is.
    if (bitmap->Width() > 0 && bitmap->Height() > 0) {
      SetBounds(Left(), Top(), bitmap->Width(), bitmap->Height());
    }
  }
  // Needed even when the size stays the same, because the pixels or the stretching may have
  // changed.
  VclShared::CoreOf(*this).Repaint();
}

// ---- TForm -----------------------------------------------------------------

std::string TForm::Caption() const { return VclShared::FormCoreOf(*this).Caption; }

void TForm::SetPosition(TPosition Position) { VclShared::FormCoreOf(*this).Placement = Position; }

TMainMenu* TForm::Menu() const { return VclShared::FormCoreOf(*this).Menu; }

void TForm::Close() {
  VclShared::KFormCore& core = VclShared::FormCoreOf(*this);
  if (core.ModalRunning()) {
    // Only the result is set here. ModalDone asks OnClose when it finds the result, so asking here
    // as well would run the handler twice.
    SetModalResult(mrCancel);
    return;
  }
  TCloseAction action = caHide;
  if (!VclShared::CloseQuery(this, action)) {
    return;
  }
  if (action == caMinimize) {
    core.MinimizeWindow();
    return;
  }
  // Every action but caNone and caMinimize ends here: the window is hidden, and the form object is
  // not deleted.
  core.HideWindow();
  if (Application->MainForm() == this) {
    VclShared::MainFormClosed();
  }
}

TModalResult TForm::ModalResult() const { return VclShared::FormCoreOf(*this).Result; }

void TForm::DoCreate() {
  if (OnCreate) {
    TApplication::Guard([this] { OnCreate(this); });
  }
}

// ---- Menus -------------------------------------------------------------------

std::string TMenuItem::Caption() const { return VclShared::CoreOf(*this).Caption; }

TShortCut TMenuItem::ShortCut() const { return VclShared::CoreOf(*this).ShortCut; }

bool TMenuItem::Enabled() const { return VclShared::CoreOf(*this).Enabled; }

void TMenuItem::Add(TMenuItem* Item) {
  if (Item == nullptr || Item == this) {
    return;
  }
  VclShared::KMenuItemCore& child = VclShared::CoreOf(*Item);
  // An item has one parent at a time, so it leaves the old one first. Adding it again to the same
  // parent moves it to the end.
  if (child.ParentItem != nullptr) {
    VclShared::KMenuItemCore& previous = VclShared::CoreOf(*child.ParentItem);
    VclShared::Erase(previous.Children, Item);
    previous.ItemLeft();
  }
  VclShared::KMenuItemCore& core = VclShared::CoreOf(*this);
  core.Children.push_back(Item);
  child.ParentItem = this;
  core.Adopted(Item);
}

int TMenuItem::Count() const { return static_cast<int>(VclShared::CoreOf(*this).Children.size()); }

TMenuItem* TMenuItem::Items(int Index) const {
  return VclShared::ItemAt(VclShared::CoreOf(*this).Children, Index);
}

void TMenuItem::Click() {
  // A disabled item, or one below a disabled item, ignores the call. The handler runs without
  // Guard here, so its exceptions reach the caller.
  if (VclShared::CoreOf(*this).EnabledWithMenusAbove() && OnClick) {
    OnClick(this);
  }
}

void TMainMenu::Add(TMenuItem* Item) {
  if (Item == nullptr) {
    return;
  }
  VclShared::KMainMenuCore& core = VclShared::CoreOf(*this);
  core.Items.push_back(Item);
  VclShared::CoreOf(*Item).MainMenu = this;
  core.Adopted(Item);
}

int TMainMenu::Count() const { return static_cast<int>(VclShared::CoreOf(*this).Items.size()); }

TMenuItem* TMainMenu::Items(int Index) const {
  return VclShared::ItemAt(VclShared::CoreOf(*this).Items, Index);
}

// ---- TProgressBar ----------------------------------------------------------

// A new end beyond the other one takes the other one along, as Qt's bars do.
int TProgressBar::Min() const { return VclShared::RangeOf(*this).Min; }

void TProgressBar::SetMin(int Min) {
  VclShared::KProgressRange& range = VclShared::RangeOf(*this);
  // With a range of 0 to 100, a new minimum of 150 gives 150 to 150.
  if (range.SetRange(Min, std::max(Min, range.Max))) {
    VclShared::RangeChanged(*this);
  }
}

int TProgressBar::Max() const { return VclShared::RangeOf(*this).Max; }

void TProgressBar::SetMax(int Max) {
  VclShared::KProgressRange& range = VclShared::RangeOf(*this);
  // The minimum must be lowered here, because SetRange would otherwise raise the new maximum to
  // it. With 0 to 100, a maximum of -5 gives -5 to -5.
  if (range.SetRange(std::min(range.Min, Max), Max)) {
    VclShared::RangeChanged(*this);
  }
}

int TProgressBar::Position() const { return VclShared::RangeOf(*this).Position; }

void TProgressBar::SetPosition(int Position) {
  if (VclShared::RangeOf(*this).SetPosition(Position)) {
    VclShared::RangeChanged(*this);
  }
}

// ---- Picture dialogs -------------------------------------------------------

bool TOpenPictureDialog::Execute() {
  std::optional<std::string> chosen;
  if (VclShared::Script().Active) {
    // This dialog keeps no filter index, so it starts at entry 1 and the entry chosen is not kept.
    if (auto scripted = VclShared::ScriptedDialog("open", DialogFilter, 1)) {
      chosen = std::move(scripted->Path);
    }
  } else {
    chosen = VclShared::RunOpenDialog(*this);
  }
  // After a cancel the earlier file name stays.
  if (!chosen) {
    return false;
  }
  ChosenFileName = *chosen;
  return true;
}

bool TSavePictureDialog::Execute() {
  const std::optional<VclShared::KChosenFile> chosen =
      VclShared::Script().Active ? VclShared::ScriptedDialog("save", DialogFilter, DialogFilterIndex)
                                 : VclShared::RunSaveDialog(*this);
  if (!chosen) {
    return false;
  }
  // Remembered for the next call. A cancel has returned before this point and leaves both the
  // index and the file name alone.
  DialogFilterIndex = chosen->FilterIndex;
  // Windows' own dialog has already added the extension; Qt's leaves it to
  // this.
  ChosenFileName = VclShared::WithDefaultExt(
      chosen->Path, VclShared::ExtensionToAdd(DialogFilter, chosen->FilterIndex, DialogDefaultExt));
  return true;
}

// ---- TButton ---------------------------------------------------------------

TModalResult TButton::ModalResult() const { return ButtonModalResult; }

void TButton::SetModalResult(TModalResult Result) { ButtonModalResult = Result; }

void TButton::Click() {
  if (OnClick) {
    OnClick(this);
  }
  // Read after the handler has run, so OnClick can still change it, for instance to mrNone to keep
  // the form open. If the handler throws, no result is set.
  if (ButtonModalResult != mrNone) {
    // A button that is not on a form has nothing to close, and its result goes nowhere.
    if (TForm* form = VclShared::FormOf(this)) {
      form->SetModalResult(ButtonModalResult);
    }
  }
}
