// The window program as its main() starts it, with the same command line, for
// bench_processes: once the main window has been painted for the first time
// (with the picture named on the command line, when there is one), it prints
// that moment (CLOCK_MONOTONIC, in seconds) on standard output and ends at
// once, before any teardown.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "app/KStartPicture.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/vcl/Vcl.h"

namespace {

// A paint is done, and with it the flush to the screen, when the event loop
// next gets round to a timer.
class KFirstPaint : public QObject {
 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !Seen) {
      Seen = true;
      QTimer::singleShot(0, [] {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        const bool shown = ParamCount() == 0 || Form1->CurImage.Width > 0;
        std::printf("%.9f\n", shown ? now : 0.0);
        std::fflush(stdout);
        _exit(shown ? 0 : 1);
      });
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  bool Seen = false;
};

}  // namespace

int main(int argc, char** argv) {
  KStartPicture::Begin(argc, argv);
  Application->Initialize(argc, argv);
  KFirstPaint firstPaint;
  qApp->installEventFilter(&firstPaint);
  Application->SetTitle("Quorrelフィルタ");
  Application->CreateForm(Form1);
  Application->CreateForm(AboutBox);
  Application->Run();
  return 1;
}
