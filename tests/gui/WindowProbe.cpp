// Starts the program's windows as its main() does, with the arguments after
// the scenario's name as the command line, and reports on standard output
// what the user would see. The command-line tests run it as a child process,
// since a process has one command line.
//   start ARGS...         the window comes up (FormShow runs) and is closed
//   close-in-run ARGS...  the window comes up, F3 is pressed, and the window is
//                         closed in the pump after the effect's third row
//   out-of-memory COMMAND ARGS...
//                         the window comes up; COMMAND (N5, N6, N7, F3, Ctrl+Z,
//                         Ctrl+U) runs with the address space limited to a few
//                         megabytes beyond what is mapped, then, with the limit
//                         lifted, Ctrl+S saves; the pictures are reported before
//                         and after, and the cursor after the command
//   read-ahead ORDER ARGS...
//   read-ahead-without-thread ORDER ARGS...
//                         no window: after KStartPicture::Begin (with no
//                         thread to be had, in the second) and
//                         Application->Initialize, reads the command line's arguments
//                         through KStartPicture::Load in ORDER ("21": the
//                         second, then the first), each reported beside what
//                         a plain Load of it gives
#ifndef _WIN32
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "app/KStartPicture.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclTesting.h"
#include "tests/vcl/LeakSuppressions.h"
#ifndef _WIN32
#include "tests/support/ThreadStarts.h"
#endif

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

std::string Report(const KRgb& picture) {
  std::uint64_t hash = 1469598103934665603ull;
  for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
    for (int y = 0; plane != nullptr && y < picture.Height; ++y) {
      for (int x = 0; x < picture.Width; ++x) {
        hash = (hash ^ plane[y][x]) * 1099511628211ull;
      }
    }
  }
  return std::to_string(picture.Width) + "x" + std::to_string(picture.Height) + ":" + std::to_string(hash);
}

// The pictures, each as its size and a hash of its samples.
std::string Pictures() { return Report(Form1->CurImage) + " " + Report(Form1->PrevImage); }

// Each argument read as ORDER says, through the read ahead, as
// "read=INDEX CODE DEPTH SIZE:HASH REASON" and whether a plain Load gives the
// same ("same=1").
void ReadInOrder(const std::string& order) {
  for (const char digit : order) {
    const std::string path = ParamStr(digit - '0');
    KRgb picture;
    KLoadProblem problem;
    const int code = KStartPicture::Load(picture, path.c_str(), problem);
    KRgb plain;
    KLoadProblem plainProblem;
    const int plainCode = plain.Load(path.c_str(), plainProblem);
    const bool same = code == plainCode && picture.Depth == plain.Depth && Report(picture) == Report(plain) &&
                      problem.Failure == plainProblem.Failure && problem.Reason == plainProblem.Reason;
    std::printf("read=%c %d %d %s %s same=%d\n", digit, code, picture.Depth, Report(picture).c_str(),
                problem.Reason.c_str(), same ? 1 : 0);
  }
}

// Lowers the soft address-space limit to what is mapped now plus headroom,
// or lifts it back to the hard limit.
// Windows has no such limit: there the scenario is not run.
bool LimitAddressSpace(long long Headroom) {
#ifdef _WIN32
  static_cast<void>(Headroom);
  return false;
#else
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0) {
    return false;
  }
  if (Headroom < 0) {
    limit.rlim_cur = limit.rlim_max;
    return setrlimit(RLIMIT_AS, &limit) == 0;
  }
  long long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%lld", &pages) != 1) {
    if (statm != nullptr) {
      std::fclose(statm);
    }
    return false;
  }
  std::fclose(statm);
  limit.rlim_cur = static_cast<rlim_t>(pages * sysconf(_SC_PAGESIZE) + Headroom);
  return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

// Runs the command with memory running out, then saves with memory back.
void RunOutOfMemory(const std::string& Command) {
  const std::map<std::string, TMenuItem*> items = {{"N5", Form1->N5},          {"N6", Form1->N6},
                                                   {"N7", Form1->N7},          {"F3", Form1->F31},
                                                   {"Ctrl+Z", Form1->Repeat1}, {"Ctrl+U", Form1->N3}};
  const auto item = items.find(Command);
  if (item == items.end()) {
    std::printf("unknown command %s\n", Command.c_str());
    return;
  }
  // Whatever the window has to paint is painted while memory lasts.
  Application->ProcessMessages();
  std::printf("before=%s\n", Pictures().c_str());
  constexpr long long Headroom = 4ll << 20;
  if (!LimitAddressSpace(Headroom)) {
    std::printf("cannot limit the address space\n");
    return;
  }
#ifndef _WIN32
  // Out of address space a thread's stack has no room either: no thread
  // starts, for certain, however many the machine would otherwise give.
  ktest::FailThreadStarts(true);
#endif
  TApplication::Guard([&item] { item->second->Click(); });
#ifndef _WIN32
  ktest::FailThreadStarts(false);
#endif
  LimitAddressSpace(-1);
  std::printf("after=%s\n", Pictures().c_str());
  std::printf("idle=%d\n", !Form1->ProgressBar1->Visible() && !Form1->Button1->Visible() &&
                               Form1->File1->Enabled() && Form1->R1->Enabled());
  std::printf("cursor=%d\n", VclTesting::CursorShown(Form1));
  Form1->N4->Click();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s start|close-in-run [ARGS...]\n", argv[0]);
    return 2;
  }
  const std::string scenario = argv[1];
  // The command line the window sees starts after the scenario's own words.
  const bool readAhead = scenario == "read-ahead" || scenario == "read-ahead-without-thread";
  const int ownWords = scenario == "out-of-memory" || readAhead ? 2 : 1;
  if (argc <= ownWords) {
    std::fprintf(stderr, "%s: %s needs its arguments\n", argv[0], scenario.c_str());
    return 2;
  }
  const std::string command = ownWords == 2 ? argv[2] : "";
#ifdef __GLIBC__
  if (scenario == "out-of-memory") {
    // One malloc arena for every thread: the arena of another thread (the
    // read ahead's) holds 64 MB of address space in reserve, which the
    // command would take from under the limit instead of running out.
    mallopt(M_ARENA_MAX, 1);
  }
#endif
#ifndef _WIN32
  ktest::FailThreadStarts(scenario == "read-ahead-without-thread");
#endif
  KStartPicture::Begin(argc - ownWords, argv + ownWords);
#ifndef _WIN32
  ktest::FailThreadStarts(false);
#endif
  Application->Initialize(argc - ownWords, argv + ownWords);
  if (readAhead) {
    ReadInOrder(command);
    return 0;
  }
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
  } else if (scenario == "out-of-memory") {
    VclTesting::RunLater([&command] {
      RunOutOfMemory(command);
      Form1->Close();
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
    // One line a box: its line breaks as "\n".
    std::string text;
    for (const char c : message.Text) {
      text += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    std::printf("message=%d|%s|%s|%s\n", static_cast<int>(message.Type), message.Title.c_str(), text.c_str(),
                buttons.c_str());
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
