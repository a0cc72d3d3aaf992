// A program the layer's tests start in a process of their own, for what only
// a fresh process shows: the arguments as Qt leaves them, the files a real
// dialog writes, the main loop's end.
//   vcl_probe params ARG...   prints ParamCount, then every ParamStr, one a line
//   vcl_probe dialogs         runs the real open and save dialogs and a message
//                             box, each closed as soon as it is up
//   vcl_probe run             runs a main form that closes itself once shown
//   vcl_probe no-threads      starts with no thread able to start: the
//                             application object ends the process
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclTesting.h"
#include "tests/support/ThreadStarts.h"
#include "tests/vcl/LeakSuppressions.h"

namespace {

// Closes every modal window that comes up, as a user pressing Escape would.
void CloseModalWindowsWhenUp() {
  auto* timer = new QTimer(QCoreApplication::instance());
  QObject::connect(timer, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      modal->close();
    }
  });
  timer->start(20);
}

int Params() {
  std::printf("%d\n", ParamCount());
  for (int i = 1; i <= ParamCount(); ++i) {
    std::printf("%s\n", ParamStr(i).c_str());
  }
  // What Qt kept for itself, to show that it did take its options.
  std::printf("qt:%lld\n", static_cast<long long>(QCoreApplication::arguments().size()));
  return 0;
}

int Dialogs() {
  CloseModalWindowsWhenUp();
  TOpenPictureDialog open(nullptr);
  open.SetFilter("ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp;*.dib)|*.bmp;*.dib|すべてのﾌｧｲﾙ  (*)|*");
  const bool opened = open.Execute();
  TSavePictureDialog save(nullptr);
  save.SetDefaultExt("*.bmp");
  save.SetFilter("ﾋﾞｯﾄﾏｯﾌﾟ (24bit *.bmp)|*.bmp");
  const bool saved = save.Execute();
  const int answer = MessageDlg("開けませんでした。", mtWarning, mbYes);
  std::printf("%d %d %d\n", opened ? 1 : 0, saved ? 1 : 0, answer);
  return 0;
}

class KSelfClosingForm : public TForm {
 public:
  explicit KSelfClosingForm(TComponent* Owner) : TForm(Owner) {
    OnShow = [this](TObject*) {
      std::printf("shown\n");
      VclTesting::RunLater([this] { Close(); });
    };
  }
};

int Run() {
  KSelfClosingForm* form = nullptr;
  Application->CreateForm(form);
  Application->Run();
  std::printf("returned %s\n", form->Visible() ? "visible" : "hidden");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "no-threads") {
    ktest::FailThreadStarts(true);
  }
  Application->Initialize(argc, argv);
  int status = 2;
  if (mode == "params") {
    status = Params();
  } else if (mode == "dialogs") {
    status = Dialogs();
  } else if (mode == "run") {
    status = Run();
  } else if (mode == "no-threads") {
    std::printf("went on\n");
  }
  std::fflush(stdout);
  Application->DestroyForms();
  return status;
}
