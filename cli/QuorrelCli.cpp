// quorrel-cli: the readers, effects and writer of Quorrelフィルタ for scripts.
//
//   quorrel-cli info FILE...
//   quorrel-cli apply INPUT OUTPUT [EFFECT...]
//
// Exit status 0 on success, 1 when a file could not be read or written (or
// memory ran out), 2 for a usage error.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image/KEffects.h"
#include "image/KFileSystem.h"
#include "image/KProblemTexts.h"
#include "image/KRgb.h"
#include "image/formats/KPictureFormats.h"
#include "platform/win/Console.h"

namespace {

constexpr const char* Program = "quorrel-cli";

constexpr const char* Synopsis =
    "usage: quorrel-cli info FILE...\n"
    "       quorrel-cli apply INPUT OUTPUT [EFFECT...]\n"
    "       quorrel-cli --help\n";

constexpr const char* Details =
    "\n"
    "info   prints one line per file, fields separated by tabs: the path, the\n"
    "       load code (101 PGM, 102 PPM, 200 + bits per pixel for BMP, 300 +\n"
    "       bits per pixel for PNG, 400 + 8 per component for JPEG), width,\n"
    "       height and bits per pixel. A file that cannot be read gives code 0\n"
    "       and zeros, and standard error says why.\n"
    "apply  reads INPUT, applies the effects in the order given and writes the\n"
    "       result to OUTPUT in the format that OUTPUT's extension chooses, in\n"
    "       any case (see below). With no effect the picture is only converted.\n"
    "\n"
    "EFFECT:\n"
    "  edge          the edge boost (Quorrel化)\n"
    "  halve         halves the width (中国映画フィルタ)\n"
    "  fold          the banknote fold, forward, then trims black rows\n"
    "  fold-reverse  the banknote fold, reverse, then trims black rows\n"
    "\n"
    "A file that cannot be read or written is named on standard error with the\n"
    "reason: the system's (the file does not exist, the disk is full...) or the\n"
    "reader's. Paths are shown as given, backslashes included; only control\n"
    "characters, which would break a line, are shown as \\xHH.\n"
    "Exit status: 0 success, 1 a file could not be read or written,\n"
    "2 usage error.\n";

// The formats apply writes, from the table of formats.
std::string WrittenFormats() {
  std::string text = "\nOUTPUT formats:\n";
  for (const KPictureFormat& format : PictureFormats()) {
    if (format.Write == nullptr) {
      continue;
    }
    std::string names;
    for (const char* extension : format.Extensions) {
      if (extension != nullptr) {
        names += (names.empty() ? "" : ", ") + std::string(extension);
      }
    }
    if (format.WritesOtherNames) {
      names += names.empty() ? "any name" : ", and any other name";
    }
    text += "  " + std::string(format.Name) + "  " + names + "\n";
  }
  return text;
}

enum KExitCode { Success = 0, FileFailure = 1, UsageError = 2 };

// The window's texts for a file that cannot be read or written.
constexpr const char* CannotOpen = "開けませんでした。";
constexpr const char* CannotSave = "保存出来ませんでした。";

enum class KEffect { Edge, Halve, Fold, FoldReverse };

struct KEffectName {
  const char* Name;
  KEffect Effect;
};

constexpr KEffectName EffectNames[] = {
    {"edge", KEffect::Edge},
    {"halve", KEffect::Halve},
    {"fold", KEffect::Fold},
    {"fold-reverse", KEffect::FoldReverse},
};

// A path as it is shown: a name with a tab, a newline or a terminal control
// sequence in it must not break the one-line-per-file output or the terminal.
// Everything else stays as given, so that a script can take a path from the
// output as it is, a Windows path with its backslashes too; a name that
// holds a backslash, an "x" and two hexadecimal digits itself is the price.
std::string Printable(const char* path) {
  std::string shown;
  for (const char* p = path; *p != '\0'; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte < 0x20 || byte == 0x7F) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown += static_cast<char>(byte);
    }
  }
  return shown;
}

void Complain(const char* path, const char* text) {
  std::fprintf(stderr, "%s: %s: %s\n", Program, Printable(path).c_str(), text);
}

// The window's text for a file that cannot be read or written, then why:
// the system's cause where the system refused, else the reader's or the
// writer's own words.
std::string RefusalText(const char* windowText, const std::string& reason) {
  return std::string(windowText) + " " + reason;
}

int UsageFailure(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n%s", Program, problem.c_str(), Synopsis);
  return UsageError;
}

// Standard output was the result: a write that failed must not pass as
// success.
int FinishOutput(int status) {
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    std::fprintf(stderr, "%s: standard output: %s\n", Program, std::strerror(errno));
    return FileFailure;
  }
  return status;
}

int RunInfo(const std::vector<const char*>& files) {
  int status = Success;
  for (const char* file : files) {
    KRgb picture;
    int code = 0;
    KLoadProblem problem;
    try {
      code = picture.Load(file, problem);
    } catch (const std::bad_alloc&) {
      problem = KLoadProblem();
      problem.Failure = KLoadFailure::OutOfMemory;
      problem.Reason = "out of memory";
      code = 0;
    }
    if (code == 0) {
      std::printf("%s\t0\t0\t0\t0\n", Printable(file).c_str());
      Complain(file, RefusalText(CannotOpen, EnglishReason(problem)).c_str());
      status = FileFailure;
    } else {
      std::printf("%s\t%d\t%d\t%d\t%d\n", Printable(file).c_str(), code, picture.Width, picture.Height,
                  picture.Depth);
    }
  }
  return FinishOutput(status);
}

// The edge boost's progress, on one line of standard error that is redrawn
// whenever the percentage changes. The command line cannot cancel: the answer
// is always to go on.
int ShowProgress(KCallback* record) {
  const long long rows = record->Max > 0 ? record->Max : 1;
  const long long done = static_cast<long long>(record->Pos) + 1;
  const long long percent = done * 100 / rows;
  if (record->Pos == 0 || percent != (done - 1) * 100 / rows) {
    std::fprintf(stderr, "\r%s: edge %3lld%%", Program, percent);
    std::fflush(stderr);
  }
  return 0;
}

void ApplyEdge(KRgb& picture) {
  const bool show = isatty(STDERR_FILENO) != 0;
  KCallback record;
  picture.EdgeBoost(show ? ShowProgress : nullptr, &record);
  if (show && picture.Height > 0) {
    std::fputc('\n', stderr);
  }
}

int RunApply(const char* input, const char* output, const std::vector<KEffect>& effects) {
  // Effects that build a new picture write into the other one; the old one is
  // released at once, so that at most two pictures are ever held.
  KRgb pictures[2];
  int current = 0;
  try {
    KLoadProblem problem;
    if (pictures[current].Load(input, problem) == 0) {
      Complain(input, RefusalText(CannotOpen, EnglishReason(problem)).c_str());
      return FileFailure;
    }
    for (KEffect effect : effects) {
      KRgb& source = pictures[current];
      KRgb& result = pictures[1 - current];
      switch (effect) {
        case KEffect::Edge:
          ApplyEdge(source);
          continue;
        case KEffect::Halve:
          KEffects::HalveWidth(source, result);
          break;
        case KEffect::Fold:
        case KEffect::FoldReverse:
          KEffects::FoldTrimmed(source, result,
                                effect == KEffect::Fold ? KEffects::KFoldDirection::Forward
                                                        : KEffects::KFoldDirection::Reverse);
          break;
      }
      source = KRgb();
      current = 1 - current;
    }
  } catch (const std::bad_alloc&) {
    Complain(input, "out of memory");
    return FileFailure;
  }
  KSaveProblem problem;
  if (pictures[current].Save(output, problem) == 0) {
    Complain(output, RefusalText(CannotSave, EnglishReason(problem)).c_str());
    return FileFailure;
  }
  return Success;
}

// A save stopped by Ctrl-C, a kill or a closed terminal leaves no temporary
// file behind: the handler removes it, then the signal ends the program as
// it would have without the handler.
extern "C" void StopOnSignal(int signal) {
  KFileSystem::RemovePendingTemporary();
#ifdef _WIN32
  std::signal(signal, SIG_DFL);
#endif
  std::raise(signal);
}

void RemoveTemporaryOnSignals() {
#ifdef _WIN32
  for (const int signal : {SIGINT, SIGTERM}) {
    std::signal(signal, StopOnSignal);
  }
#else
  struct sigaction action {};
  action.sa_handler = StopOnSignal;
  sigemptyset(&action.sa_mask);
  // Back to the default action before the handler runs, and the signal it
  // raises again is not held back until it returns.
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the program was started to ignore (nohup, a background job
    // of a plain shell) stays ignored.
    struct sigaction inherited {};
    if (sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler != SIG_IGN) {
      sigaction(signal, &action, nullptr);
    }
  }
#endif
}

bool ParseEffect(const char* name, KEffect& effect) {
  for (const KEffectName& entry : EffectNames) {
    if (std::strcmp(name, entry.Name) == 0) {
      effect = entry.Effect;
      return true;
    }
  }
  return false;
}

int Run(int argc, char** argv) {
  const std::vector<const char*> arguments(argv + 1, argv + argc);
  for (const char* argument : arguments) {
    if (std::strcmp(argument, "--help") == 0) {
      std::fputs(Synopsis, stdout);
      std::fputs(Details, stdout);
      std::fputs(WrittenFormats().c_str(), stdout);
      return FinishOutput(Success);
    }
  }
  // There are no other options, and standard input and output are not
  // offered as files: anything that looks like an option is refused rather
  // than taken for a file name.
  for (const char* argument : arguments) {
    if (argument[0] == '-') {
      return UsageFailure("unknown option '" + Printable(argument) +
                          "' (a file whose name begins with '-' is ./" + Printable(argument) + ")");
    }
  }
  if (arguments.empty()) {
    return UsageFailure("no command given");
  }
  const std::string command = arguments[0];
  if (command == "info") {
    if (arguments.size() < 2) {
      return UsageFailure("info needs at least one FILE");
    }
    return RunInfo(std::vector<const char*>(arguments.begin() + 1, arguments.end()));
  }
  if (command == "apply") {
    if (arguments.size() < 3) {
      return UsageFailure("apply needs INPUT and OUTPUT");
    }
    std::vector<KEffect> effects;
    for (size_t i = 3; i < arguments.size(); ++i) {
      KEffect effect;
      if (!ParseEffect(arguments[i], effect)) {
        return UsageFailure("unknown effect '" + Printable(arguments[i]) + "'");
      }
      effects.push_back(effect);
    }
    RemoveTemporaryOnSignals();
    return RunApply(arguments[1], arguments[2], effects);
  }
  return UsageFailure("unknown command '" + Printable(arguments[0]) + "'");
}

}  // namespace

int main(int argc, char** argv) {
  PrepareStandardStreams();
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", Program);
    return FileFailure;
  }
}
