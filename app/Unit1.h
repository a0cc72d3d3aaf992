// The main window: the menu, the two pictures, the current file, and every
// command of the program.
#ifndef QUORREL_APP_UNIT1_H
#define QUORREL_APP_UNIT1_H

#include <optional>
#include <string>

#include "app/KShownPicture.h"
#include "image/KEffects.h"
#include "image/KRgb.h"
#include "platform/vcl/Vcl.h"
#include "platform/win/WinMessages.h"

class TForm1 : public TForm {
 public:
  TProgressBar* ProgressBar1;
  TButton* Button1;
  TMainMenu* MainMenu1;
  TMenuItem* File1;
  TMenuItem* Help1;
  TMenuItem* About1;
  TMenuItem* N1;
  TMenuItem* Close1;
  TMenuItem* Edit1;
  TMenuItem* F31;
  TOpenPictureDialog* OpenPictureDialog1;
  TImage* Image1;
  TMenuItem* Repeat1;
  TMenuItem* N2;
  TMenuItem* N3;
  TMenuItem* R1;
  TSavePictureDialog* SavePictureDialog1;
  TMenuItem* N4;
  TMenuItem* SaveAs1;
  TMenuItem* N5;
  TMenuItem* N6;
  TMenuItem* N7;

  // The handlers, named after their menu items. Each line: what it does, and
  // its menu item and shortcut.
  void FormCreate(TObject* Sender);                       // no file open; accepts file drops
  void Button1Click(TObject* Sender);                     // キャンセル button: stops the edge boost
  void FormClose(TObject* Sender, TCloseAction& Action);  // closing the window stops the edge boost
  void Close1Click(TObject* Sender);                      // File > 閉じる: closes the window
  void About1Click(TObject* Sender);                      // Help > ﾊﾞｰｼﾞｮﾝ情報: the About box
  void N1Click(TObject* Sender);       // File > ﾌｧｲﾙを開く, Ctrl+O: open a picture
  void F31Click(TObject* Sender);      // Effects > Quorrel化, F3: edge boost
  void Repeat1Click(TObject* Sender);  // Edit > やり直し, Ctrl+Z: undo/redo toggle
  void N3Click(TObject* Sender);       // Edit > すべてやり直し, Ctrl+U: revert to the file
  void N2Click(TObject* Sender);       // Edit > リサイズ, Ctrl+R: the opening view again
  void N4Click(TObject* Sender);       // File > 上書き保存, Ctrl+S: save over the file
  void SaveAs1Click(TObject* Sender);  // File > 名前をつけて保存: save as
  void N5Click(TObject* Sender);       // Effects > 中国映画フィルタ: halve the width
  void N6Click(TObject* Sender);       // Effects > 千円札…正方向: banknote fold
  void N7Click(TObject* Sender);       // Effects > 千円札…逆方向: reverse fold
  void FormShow(TObject* Sender);      // opens the file named on the command line
  void FormResize(TObject* Sender);    // a fitted picture stays whole in a smaller window

  // Set by Cancel and by closing the window; read by the edge boost's progress
  // report after every row.
  bool Cancel = false;
  KRgb PrevImage;  // the picture before the last change
  KRgb CurImage;   // the picture shown, changed and saved
  // The open file's path as the file system spells it, empty when none is
  // open. A path that does not fit whole is refused, never cut.
  char FileName[1024] = {};

  explicit TForm1(TComponent* Owner);
  ~TForm1() override;

  void Dispatch(void* Message) override;
  virtual void WMDropFiles(TMessage& Message);

  // Shows CurImage. A picture of the size shown before keeps the zoom and the
  // place the user gave it; any other comes up in the opening view.
  void ShowImage();
  // Shows CurImage in the opening view: 1:1 with the client area fitted to
  // it when it fits the largest client area the screen allows, else scaled
  // down to the largest size within it that keeps its proportions.
  void ShowOpeningView();
  // The zoom of the opening view for CurImage.
  double OpeningZoom() const;
  // Gives the client area Image1's size.
  void SizeToPicture();
  void TrimBlankRows(KRgb* picture);
  // Opens FileName into both pictures, or warns and empties FileName.
  void OpenFile();
  // "Quorrelフィルタ", two spaces, and FileName's last component.
  void SetTitle();

 private:
  using KHandler = void (TForm1::*)(TObject* Sender);
  TMenuItem* NewMenuItem(const char* Caption, const char* ShortCut, KHandler Handler);
  void SetTopMenusEnabled(bool Enabled);
  // Puts a picture built apart in place as the current one; the current one
  // becomes the previous one, and Result gets what was the previous one.
  // Commands build their result first, so that running out of memory leaves
  // both pictures as they were.
  void PutInPlace(KRgb& Result) noexcept;
  void Fold(KEffects::KFoldDirection Direction);
  void EndEffectRun();
  // Puts the whole path into FileName and returns true; a path that does not
  // fit is refused like a file that cannot be read.
  bool TakeFileName(const std::string& Path);
  // The open warning, with the name of the file at Path and the reason
  // (Japanese); FileName is emptied.
  void OpenFailed(const std::string& Path, const std::string& Reason);

  // True while the edge boost runs on CurImage: nothing may replace the
  // pictures then.
  bool EffectRunning = false;
  // What Image1 draws: CurImage, or after a failed open the picture shown
  // before it.
  KShownPicture ShownPicture;
  // The size of the picture last shown, to tell a new size from the same.
  int ShownWidth = 0;
  int ShownHeight = 0;
  // The zoom the opening view gave a picture larger than the screen, until
  // the user zooms; 1 for a picture shown 1:1.
  double FittedZoom = 1.0;
  // While ShowOpeningView sizes the window.
  bool SizingToPicture = false;
  // The client area SizeToPicture gave the window last.
  int SizedWidth = 0;
  int SizedHeight = 0;
  // The first file of the latest drop that arrived during the run, opened once
  // the run has returned.
  std::optional<std::string> DropDuringRun;
};

// The window side of the edge boost's progress report: moves the bar, lets
// pending messages run (on the first and the last row, when the bar would
// visibly move, and at least every few milliseconds), and answers every row
// from the window's Cancel.
int ProgressCallback(KCallback* Record);

extern TForm1* Form1;

#endif
