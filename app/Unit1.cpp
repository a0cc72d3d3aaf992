#include "app/Unit1.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <new>
#include <system_error>
#include <vector>

#include "app/KStartPicture.h"
#include "app/ProgramIcon.h"
#include "app/Unit2.h"
#include "image/KProblemTexts.h"
#include "platform/win/ShellApi.h"
#include "util/LongPath.h"

TForm1* Form1 = nullptr;

namespace {

constexpr char ProgramTitle[] = "Quorrelフィルタ";
constexpr char OpenWarning[] = "開けませんでした。";
constexpr char OverwriteFailedWarning[] = "上書き保存出来ませんでした。";
constexpr char SaveFailedWarning[] = "保存出来ませんでした。";
constexpr char OverwriteQuestion[] = "上書きしますか?";

// The first entry, the one the dialog comes up with, lists every picture the
// program reads (the content decides, so any other name opens through the
// last entry).
constexpr char OpenFilter[] =
    "すべてのｲﾒｰｼﾞ (*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.jpe;*.ppm;*.pgm)"
    "|*.bmp;*.dib;*.png;*.jpg;*.jpeg;*.jpe;*.ppm;*.pgm"
    "|ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp;*.dib)|*.bmp;*.dib|すべてのﾌｧｲﾙ  (*)|*";
// A name typed without an extension gets its entry's first one; the name's
// extension chooses the format written.
constexpr char SaveFilter[] =
    "ﾋﾞｯﾄﾏｯﾌﾟ (24bit *.bmp)|*.bmp|PNG ｲﾒｰｼﾞ (*.png)|*.png|JPEG ｲﾒｰｼﾞ (*.jpg;*.jpeg;*.jpe)|*.jpg;*.jpeg;*.jpe"
    "|すべてのﾌｧｲﾙ (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf";

// The save dialog's entry for the names saved as PNG and JPEG; every other
// name is saved as BMP, the first entry.
struct KSaveEntry {
  const char* Extension;  // lower case, without the dot
  int FilterIndex;
};
constexpr KSaveEntry SaveEntries[] = {{"png", 2}, {"jpg", 3}, {"jpeg", 3}, {"jpe", 3}};
constexpr int BmpSaveEntry = 1;

// The entry of the format a save under Path writes.
int SaveEntryFor(const std::string& Path) {
  const size_t dot = Path.rfind('.');
  if (dot == std::string::npos || Path.find_first_of("/\\", dot) != std::string::npos) {
    return BmpSaveEntry;
  }
  std::string extension = Path.substr(dot + 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  for (const KSaveEntry& entry : SaveEntries) {
    if (extension == entry.Extension) {
      return entry.FilterIndex;
    }
  }
  return BmpSaveEntry;
}

// DragQueryFileA's index that asks for the number of dropped files.
constexpr UINT DropFileCount = 0xFFFFFFFF;

// A path's last component, as the caption shows it: the name follows the
// last backslash; a path of this system's own form has none and is cut at
// its last "/"; a bare name is shown whole. Bytes are scanned without regard
// to two-byte characters.
std::string NameOf(const std::string& Path) {
  size_t separator = Path.rfind('\\');
  if (separator == std::string::npos) {
    separator = Path.rfind('/');
  }
  return separator == std::string::npos ? Path : Path.substr(separator + 1);
}

// A failure box's text: its fixed first line, then the file's name and why
// ("写真.jpg: ファイルが途中で終わっています。").
std::string WarningText(const char* Warning, const std::string& Path, const std::string& Reason) {
  return std::string(Warning) + "\n" + NameOf(Path) + ": " + Reason;
}

std::string CauseText(KSystemCause Cause) { return JapaneseText(KSystemError{Cause, 0}); }

// The open dialog's preview: the file read as the program opens it, a large
// JPEG reduced by its decoder to what the box needs, so that it shows at once.
bool DrawPreview(const std::string& Path, TOpenPictureDialog::KPreview& Preview) {
  KRgb picture;
  KPictureSize size;
  KLoadProblem problem;
  if (picture.LoadPreview(Path.c_str(), Preview.BoxWidth, Preview.BoxHeight, size, problem) == 0 ||
      picture.Width <= 0 || picture.Height <= 0) {
    return false;
  }
  picture.ToBitmap(Preview.Picture);
  Preview.Width = size.Width;
  Preview.Height = size.Height;
  return true;
}

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {
  SetBounds(101, 90, 266, 268);
  SetCaption(ProgramTitle);
  SetFont("ＭＳ Ｐゴシック", 12);
  TBitmap icon;
  DrawProgramIcon(&icon);
  SetIcon(&icon);

  ProgressBar1 = new TProgressBar(this);
  ProgressBar1->SetParent(this);
  ProgressBar1->SetBounds(0, 0, 153, 15);
  ProgressBar1->SetMin(0);
  ProgressBar1->SetMax(100);
  ProgressBar1->SetVisible(false);

  Button1 = new TButton(this);
  Button1->SetParent(this);
  Button1->SetBounds(5, 19, 75, 25);
  Button1->SetCaption("キャンセル");
  Button1->SetEnabled(false);
  Button1->SetVisible(false);
  // Escape stops a run as the button does.
  Button1->SetCancel(true);
  Button1->OnClick = [this](TObject* Sender) { Button1Click(Sender); };

  MainMenu1 = new TMainMenu(this);
  File1 = NewMenuItem("ﾌｧｲﾙ(&F)", "", nullptr);
  Help1 = NewMenuItem("ﾍﾙﾌﾟ(&H)", "", nullptr);
  About1 = NewMenuItem("ﾊﾞｰｼﾞｮﾝ情報 (&A)", "", &TForm1::About1Click);
  N1 = NewMenuItem("ﾌｧｲﾙを開く", "Ctrl+O", &TForm1::N1Click);
  Close1 = NewMenuItem("閉じる (&X)", "", &TForm1::Close1Click);
  Edit1 = NewMenuItem("編集(&E)", "", nullptr);
  F31 = NewMenuItem("Quorrel化", "F3", &TForm1::F31Click);

  OpenPictureDialog1 = new TOpenPictureDialog(this);
  OpenPictureDialog1->SetFilter(OpenFilter);
  OpenPictureDialog1->OnPreview = DrawPreview;

  Image1 = new TImage(this);
  Image1->SetParent(this);
  Image1->SetBounds(0, 0, 105, 105);
  Image1->SetAutoSize(true);

  Repeat1 = NewMenuItem("やり直し", "Ctrl+Z", &TForm1::Repeat1Click);
  N2 = NewMenuItem("リサイズ", "Ctrl+R", &TForm1::N2Click);
  N3 = NewMenuItem("すべてやり直し", "Ctrl+U", &TForm1::N3Click);
  R1 = NewMenuItem("効果 (&R)", "", nullptr);

  SavePictureDialog1 = new TSavePictureDialog(this);
  SavePictureDialog1->SetDefaultExt("*.bmp");
  SavePictureDialog1->SetFilter(SaveFilter);

  N4 = NewMenuItem("上書き保存", "Ctrl+S", &TForm1::N4Click);
  SaveAs1 = NewMenuItem("名前をつけて保存", "", &TForm1::SaveAs1Click);
  N5 = NewMenuItem("中国映画フィルタ", "", &TForm1::N5Click);
  // The space in the two fold captions is the ideographic space U+3000.
  N6 = NewMenuItem("千円札山折り谷折りフィルター\u3000正方向", "", &TForm1::N6Click);
  N7 = NewMenuItem("千円札山折り谷折りフィルター\u3000逆方向", "", &TForm1::N7Click);

  for (TMenuItem* item : {N1, N4, SaveAs1, Close1}) {
    File1->Add(item);
  }
  for (TMenuItem* item : {Repeat1, N3, N2}) {
    Edit1->Add(item);
  }
  for (TMenuItem* item : {F31, N5, N6, N7}) {
    R1->Add(item);
  }
  Help1->Add(About1);
  for (TMenuItem* menu : {File1, Edit1, R1, Help1}) {
    MainMenu1->Add(menu);
  }
  SetMenu(MainMenu1);

  OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
  OnShow = [this](TObject* Sender) { FormShow(Sender); };
  OnClose = [this](TObject* Sender, TCloseAction& Action) { FormClose(Sender, Action); };
  OnResize = [this](TObject* Sender) { FormResize(Sender); };
  DoCreate();
}

// The image goes after the form's members: it must not keep a graphic that
// has gone.
TForm1::~TForm1() { Image1->SetGraphic(nullptr); }

TMenuItem* TForm1::NewMenuItem(const char* Caption, const char* ShortCut, KHandler Handler) {
  auto* item = new TMenuItem(this);
  item->SetCaption(Caption);
  if (*ShortCut != '\0') {
    item->SetShortCut(TextToShortCut(ShortCut));
  }
  if (Handler != nullptr) {
    item->OnClick = [this, Handler](TObject* Sender) { (this->*Handler)(Sender); };
  }
  return item;
}

void TForm1::FormCreate(TObject* /*Sender*/) {
  FileName[0] = '\0';
  DragAcceptFiles(Handle(), true);
}

void TForm1::Button1Click(TObject* /*Sender*/) { Cancel = true; }

void TForm1::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) { Cancel = true; }

void TForm1::Close1Click(TObject* /*Sender*/) { Close(); }

void TForm1::About1Click(TObject* /*Sender*/) { AboutBox->ShowModal(); }

void TForm1::N1Click(TObject* /*Sender*/) {
  // The dialog starts at the open file; with none open, in the folder the
  // program was started in.
  OpenPictureDialog1->SetFileName(FileName);
  if (!OpenPictureDialog1->Execute()) {
    return;
  }
  if (TakeFileName(OpenPictureDialog1->FileName())) {
    OpenFile();
  }
}

void TForm1::N2Click(TObject* /*Sender*/) { ShowOpeningView(); }

void TForm1::F31Click(TObject* /*Sender*/) {
  // Empty until the first row is reported, not the last run's full bar.
  ProgressBar1->SetPosition(0);
  ProgressBar1->SetVisible(true);
  SetTopMenusEnabled(false);
  Button1->SetVisible(true);
  Button1->SetEnabled(true);
  EffectRunning = true;
  try {
    // The run writes a new picture, put in place when it returns: running out
    // of memory leaves both pictures as they were.
    KRgb result;
    KCallback record;
    record.Form = this;
    {
      // Busy while the run makes its new picture, until the first row is
      // reported (ProgressCallback), and on every way out.
      const TCursorScope busy(crHourGlass);
      Application->ProcessMessages();
      KEffects::EdgeBoost(CurImage, result, ProgressCallback, &record);
    }
    PutInPlace(result);
  } catch (...) {
    // The window must not stay busy. A drop put off for the run is given up.
    DropDuringRun.reset();
    EndEffectRun();
    ShowImage();
    throw;
  }
  EndEffectRun();
  ShowImage();
  std::optional<std::string> drop;
  drop.swap(DropDuringRun);
  // A window closed during the run has gone: nothing more is opened, and no
  // warning may appear without it.
  if (drop && Visible() && TakeFileName(*drop)) {
    OpenFile();
  }
}

void TForm1::Repeat1Click(TObject* /*Sender*/) {
  // An exchange, not copies: it needs no memory and cannot fail.
  PrevImage.Swap(CurImage);
  ShowImage();
}

void TForm1::N3Click(TObject* /*Sender*/) {
  const TCursorScope busy(crHourGlass);
  KRgb loaded;
  if (loaded.Load(FileName) == 0 && FileExists(FileName)) {
    // The file is there but cannot be read now (out of memory, or no longer
    // a picture): the pictures stay, so that a later save cannot write an
    // empty picture over it.
    return;
  }
  // A file that has gone (or none open) leaves both pictures empty.
  KRgb current(loaded);
  PrevImage.Swap(loaded);
  CurImage.Swap(current);
  ShowImage();
}

void TForm1::N4Click(TObject* /*Sender*/) {
  if (FileName[0] == '\0') {
    return;
  }
  const TCursorScope busy(crHourGlass);
  // In the format the name's extension chooses: Ctrl+S on a photo.jpg writes
  // a JPEG.
  KSaveProblem problem;
  if (CurImage.Save(FileName, problem) == 0) {
    MessageDlg(WarningText(OverwriteFailedWarning, FileName, JapaneseReason(problem)), mtWarning, mbYes);
  }
}

void TForm1::SaveAs1Click(TObject* /*Sender*/) {
  if (FileName[0] == '\0') {
    return;
  }
  // Proposes the open file's name, in its folder, under the entry of the
  // format it would be saved in.
  SavePictureDialog1->SetFileName(FileName);
  SavePictureDialog1->SetFilterIndex(SaveEntryFor(FileName));
  if (!SavePictureDialog1->Execute()) {
    return;
  }
  const std::string target = SavePictureDialog1->FileName();
  if (FileExists(target) && MessageDlg(OverwriteQuestion, mtConfirmation, mbYes | mbNo) != mrYes) {
    return;
  }
  const TCursorScope busy(crHourGlass);
  KSaveProblem problem;
  if (CurImage.Save(target.c_str(), problem) == 0) {
    MessageDlg(WarningText(SaveFailedWarning, target, JapaneseReason(problem)), mtWarning, mbYes);
  }
}

void TForm1::N5Click(TObject* /*Sender*/) {
  const TCursorScope busy(crHourGlass);
  KRgb result;
  KEffects::HalveWidth(CurImage, result);
  PutInPlace(result);
  ShowImage();
}

void TForm1::N6Click(TObject* /*Sender*/) { Fold(KEffects::KFoldDirection::Forward); }

void TForm1::N7Click(TObject* /*Sender*/) { Fold(KEffects::KFoldDirection::Reverse); }

void TForm1::Fold(KEffects::KFoldDirection Direction) {
  const TCursorScope busy(crHourGlass);
  KRgb result;
  KEffects::Fold(CurImage, result, Direction);
  // The window's own trim, as the fold commands have always called it;
  // quorrel-cli takes KEffects::FoldTrimmed, the same two steps.
  TrimBlankRows(&result);
  PutInPlace(result);
  ShowImage();
}

void TForm1::PutInPlace(KRgb& Result) noexcept {
  PrevImage.Swap(CurImage);
  CurImage.Swap(Result);
}

void TForm1::FormShow(TObject* /*Sender*/) {
  if (ParamCount() == 0) {
    return;
  }
  if (!TakeFileName(ParamStr(1))) {
    return;
  }
  // A path that cannot be expanded is opened as given.
  ExpandLongPath(FileName);
  OpenFile();
}

void TForm1::Dispatch(void* Message) {
  auto* message = static_cast<TMessage*>(Message);
  if (message->Msg == WM_DROPFILES) {
    WMDropFiles(*message);
  } else {
    TForm::Dispatch(Message);
  }
}

void TForm1::WMDropFiles(TMessage& Message) {
  const auto drop = reinterpret_cast<HDROP>(Message.WParam);
  {
    // Released on every way out, also when opening runs out of memory.
    struct KDropRelease {
      HDROP Drop;
      ~KDropRelease() { DragFinish(Drop); }
    } release{drop};
    if (DragQueryFileA(drop, DropFileCount, nullptr, 0) > 0) {
      const UINT length = DragQueryFileA(drop, 0, nullptr, 0);
      if (EffectRunning) {
        // The edge boost is writing into CurImage: the file is opened once it
        // has returned.
        std::vector<char> path(static_cast<size_t>(length) + 1);
        DragQueryFileA(drop, 0, path.data(), length + 1);
        DropDuringRun.emplace(path.data(), length);
      } else if (length >= sizeof FileName) {
        std::vector<char> path(static_cast<size_t>(length) + 1);
        DragQueryFileA(drop, 0, path.data(), length + 1);
        OpenFailed(std::string(path.data(), length), CauseText(KSystemCause::NameTooLong));
      } else {
        DragQueryFileA(drop, 0, FileName, static_cast<UINT>(sizeof FileName));
        OpenFile();
      }
    }
  }
  TForm::Dispatch(&Message);
}

void TForm1::ShowImage() {
  ShownPicture.Show(&CurImage);
  const bool sameSize = CurImage.Width == ShownWidth && CurImage.Height == ShownHeight;
  // The same size in a window still as it was sized to it, or zoomed by the
  // user: only the pixels are new.
  const bool asSized = ClientWidth() == SizedWidth && ClientHeight() == SizedHeight;
  if (sameSize && Image1->Graphic() == &ShownPicture && (Image1->Zoom() != OpeningZoom() || asSized)) {
    Image1->GraphicChanged();
    return;
  }
  ShowOpeningView();
}

void TForm1::ShowOpeningView() {
  ShownPicture.Show(&CurImage);
  ShownWidth = CurImage.Width;
  ShownHeight = CurImage.Height;
  Image1->SetGraphic(&ShownPicture);
  Image1->SetZoom(OpeningZoom());
  FittedZoom = Image1->Zoom();
  SizeToPicture();
}

void TForm1::SizeToPicture() {
  SizingToPicture = true;
  // Twice: the first width can change the menu bar's wrapping and with it the
  // height left below it.
  for (int pass = 0; pass < 2; ++pass) {
    SetClientWidth(Image1->Width());
    SetClientHeight(Image1->Height());
  }
  SizingToPicture = false;
  SizedWidth = ClientWidth();
  SizedHeight = ClientHeight();
}

void TForm1::FormResize(TObject* /*Sender*/) {
  // A window manager whose frame is larger than the system said makes the
  // window smaller once it frames it, and a user may drag it smaller: a
  // picture fitted to the screen is fitted again to what there is, and the
  // window to it, so that it stays whole. Larger, the window leaves it as it
  // is, as it does a picture shown 1:1.
  if (SizingToPicture || FittedZoom >= 1 || Image1->Zoom() != FittedZoom ||
      (Image1->Width() <= ClientWidth() && Image1->Height() <= ClientHeight())) {
    return;
  }
  Image1->ZoomToFit();
  FittedZoom = Image1->Zoom();
  SizeToPicture();
}

double TForm1::OpeningZoom() const {
  const int width = CurImage.Width;
  const int height = CurImage.Height;
  const int mostWidth = LargestClientWidth();
  const int mostHeight = LargestClientHeight();
  if (width <= 0 || height <= 0 || (width <= mostWidth && height <= mostHeight)) {
    return 1.0;
  }
  return std::min(static_cast<double>(mostWidth) / width, static_cast<double>(mostHeight) / height);
}

void TForm1::TrimBlankRows(KRgb* picture) { KEffects::TrimBlankRows(*picture); }

namespace {

// Copies source into target, which has its size already, so that nothing is
// allocated and nothing can fail: on a thread of its own, started here, or
// on this one when no thread can be started. Done when the object goes.
class KSameSizeCopy {
 public:
  KSameSizeCopy(KRgb& target, const KRgb& source) {
    try {
      Copying = std::async(std::launch::async, [&target, &source] { target = source; });
    } catch (const std::system_error&) {
      target = source;
    }
  }
  ~KSameSizeCopy() {
    if (Copying.valid()) {
      Copying.wait();
    }
  }
  KSameSizeCopy(const KSameSizeCopy&) = delete;
  KSameSizeCopy& operator=(const KSameSizeCopy&) = delete;

 private:
  std::future<void> Copying;
};

}  // namespace

void TForm1::OpenFile() {
  const TCursorScope busy(crHourGlass);
  KLoadProblem problem;
  // What is shown stays on the screen while the file is read, and after a
  // read that fails, though CurImage is then empty.
  ShownPicture.Hold(CurImage);
  Image1->GraphicChanged();
  // At start, the read that began before the window was built.
  if (KStartPicture::Load(CurImage, FileName, problem) == 0) {
    OpenFailed(FileName, JapaneseReason(problem));
    return;
  }
  // The copy's memory is taken first, before anything is shown: running out
  // of it leaves the window as it was.
  try {
    PrevImage.AllocateToCopy(CurImage);
  } catch (const std::bad_alloc&) {
    // As after a failed open: no file, so that no save can write the old
    // picture over the new file.
    KRgb().Swap(CurImage);
    FileName[0] = '\0';
    throw;
  }
  {
    // Its samples are copied beside the window's fitting to the picture,
    // which only reads CurImage too.
    const KSameSizeCopy copy(PrevImage, CurImage);
    ShowOpeningView();
  }
  SetTitle();
}

void TForm1::SetTitle() {
  const size_t length = strnlen(FileName, sizeof FileName);
  SetCaption(std::string(ProgramTitle) + "  " + NameOf(std::string(FileName, length)));
}

bool TForm1::TakeFileName(const std::string& Path) {
  // A zero byte inside would cut the path short of what was asked for.
  const size_t zero = Path.find('\0');
  if (zero != std::string::npos) {
    OpenFailed(Path.substr(0, zero), CauseText(KSystemCause::BadName));
    return false;
  }
  if (Path.size() >= sizeof FileName) {
    OpenFailed(Path, CauseText(KSystemCause::NameTooLong));
    return false;
  }
  std::memcpy(FileName, Path.c_str(), Path.size() + 1);
  return true;
}

void TForm1::OpenFailed(const std::string& Path, const std::string& Reason) {
  MessageDlg(WarningText(OpenWarning, Path, Reason), mtWarning, mbYes);
  FileName[0] = '\0';
}

void TForm1::SetTopMenusEnabled(bool Enabled) {
  for (TMenuItem* menu : {File1, Edit1, Help1, R1}) {
    menu->SetEnabled(Enabled);
  }
}

void TForm1::EndEffectRun() {
  ProgressBar1->SetVisible(false);
  Button1->SetVisible(false);
  Button1->SetEnabled(false);
  SetTopMenusEnabled(true);
  EffectRunning = false;
}

namespace {

// The longest a run goes without a pump: well within a frame, so that Cancel,
// the window's close box and a drop answer at once however long a row takes.
constexpr long long PumpInterval = 8;  // milliseconds
// The bar visibly moves once it has grown by a 256th of its width (at least
// a pixel): a wide bar on a large screen moving pixel by pixel would pump two
// thousand times in a run of a few milliseconds.
constexpr long long BarSteps = 256;

}  // namespace

int ProgressCallback(KCallback* Record) {
  // The window of the current run; every update below goes through it.
  static TForm1* Window = nullptr;
  // The bar's width in this run, the pixels it showed filled at the last
  // pump and when that pump ended.
  static long long BarWidth = 0;
  static long long StepPixels = 1;
  static long long ShownPixels = 0;
  static long long LastPump = 0;
  if (Record->Form == nullptr) {
    return 0;
  }
  const bool first = Record->Pos == 0;
  if (first) {
    Window = Record->Form;
    Window->ProgressBar1->SetVisible(true);
    Window->ProgressBar1->SetMax(Record->Max);
    Window->ProgressBar1->SetPosition(0);
    Window->ProgressBar1->SetWidth(std::max(0, Window->ClientWidth() - 1));
    Window->Button1->SetVisible(true);
    Window->Button1->SetEnabled(true);
    Window->Cancel = false;
    // The rows take clicks from here on: the normal cursor shows that Cancel
    // can be clicked.
    Screen->SetCursor(crDefault);
    BarWidth = Window->ProgressBar1->Width();
    StepPixels = std::max(1LL, BarWidth / BarSteps);
  }
  if (Window == nullptr) {
    return 0;
  }
  // Moving the bar and pumping cost more than a row of a large picture: they
  // run on the first and the last row, when the bar would visibly move (by
  // a step of BarSteps), and when PumpInterval has passed since the last
  // pump. Every row is still reported and answered.
  const bool last = Record->Pos == Record->Max - 1;
  const long long pixels =
      Record->Max > 0 ? Record->Pos * BarWidth / Record->Max / StepPixels * StepPixels : 0;
  if (first || last || pixels != ShownPixels || TApplication::Milliseconds() - LastPump >= PumpInterval) {
    ShownPixels = pixels;
    Window->ProgressBar1->SetPosition(Record->Pos);
    Application->ProcessMessages();
    LastPump = TApplication::Milliseconds();
  }
  // The last row is never cancelled: the run is complete by then.
  if (last) {
    return 0;
  }
  return Window->Cancel ? 1 : 0;
}
