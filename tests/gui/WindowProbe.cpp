// Starts the program's windows as its main() does, with the arguments after
// the scenario's name as the command line, and reports on standard output
// what the user would see. The command-line tests run it as a child process,
// since a process has one command line.
//   start ARGS...         the window comes up (FormShow runs) and is closed
//   close-in-run ARGS...  the window comes up, F3 is pressed, and the window is
//                         closed in the pump after the effect's third row
#include <cstdio>
#include <string>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclTesting.h"
#include "tests/vcl/LeakSuppressions.h"

namespace {

constexpr int CloseAtPump = 4;  // F31Click's own pump, then rows 0, 1, 2

int ChangedRedRows(const KRgb& now, const KRgb& before) {
  if (now.Width != before.Width || now.Height != before.Height || now.R == nullptr) {
    return -1;
  }
  int changed = 0;
  for (int y = 0; y < now.Height; ++y) {
    for (int x = 0; x < now.Width; ++x) {
      if (now.R[y][x] != before.R[y][x]) {
        ++changed;
        break;
      }
    }
  }
  return changed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s start|close-in-run [ARGS...]\n", argv[0]);
    return 2;
  }
  const std::string scenario = argv[1];
  Application->Initialize(argc - 1, argv + 1);
  VclTesting::BeginScript();
  Application->CreateForm(Form1);
  Application->CreateForm(AboutBox);
  int pumps = 0;
  if (scenario == "close-in-run") {
    VclTesting::RunLater([&pumps] {
      VclTesting::SetProcessMessagesHook([&pumps] {
        if (++pumps == CloseAtPump) {
          Form1->Close();
        }
      });
      VclTesting::PressKey(Form1, "F3");
    });
  } else {
    VclTesting::RunLater([] { Form1->Close(); });
  }
  Application->Run();
  VclTesting::SetProcessMessagesHook(nullptr);

  std::printf("caption=%s\n", Form1->Caption().c_str());
  std::printf("filename=%s\n", Form1->FileName);
  std::printf("size=%dx%d\n", Form1->CurImage.Width, Form1->CurImage.Height);
  for (const VclTesting::ShownMessage& message : VclTesting::ShownMessages()) {
    std::string buttons;
    for (const std::string& button : message.Buttons) {
      buttons += (buttons.empty() ? "" : "/") + button;
    }
    std::printf("message=%d|%s|%s|%s\n", static_cast<int>(message.Type), message.Title.c_str(),
                message.Text.c_str(), buttons.c_str());
  }
  if (scenario == "close-in-run") {
    std::printf("pumps=%d\n", pumps);
    std::printf("changed-red-rows=%d\n", ChangedRedRows(Form1->CurImage, Form1->PrevImage));
  }
  // The report must be out even if the process is ended abruptly at exit.
  std::fflush(stdout);
  Application->DestroyForms();
  return 0;
}
