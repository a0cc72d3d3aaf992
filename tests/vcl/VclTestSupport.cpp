#include "tests/vcl/VclTestSupport.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace VclTest {

KMenuForm::KMenuForm() : TForm(nullptr) {
  MainMenu = new TMainMenu(this);
  File = new TMenuItem(this);
  File->SetCaption("ﾌｧｲﾙ(&F)");
  Open = new TMenuItem(this);
  Open->SetCaption("ﾌｧｲﾙを開く");
  Open->SetShortCut(TextToShortCut("Ctrl+O"));
  Open->OnClick = [this](TObject*) { ++Opened; };
  Help = new TMenuItem(this);
  Help->SetCaption("ﾍﾙﾌﾟ(&H)");
  HelpItem = new TMenuItem(this);
  HelpItem->SetCaption("ﾍﾙﾌﾟ");
  HelpItem->SetShortCut(TextToShortCut("F3"));
  HelpItem->OnClick = [this](TObject*) { ++Helped; };
  File->Add(Open);
  Help->Add(HelpItem);
  MainMenu->Add(File);
  MainMenu->Add(Help);
  SetMenu(MainMenu);
  SetBounds(50, 50, 300, 200);
}

void SetPixel(TBitmap* Bitmap, int X, int Y, unsigned Colour) {
  unsigned char* pixel = Bitmap->ScanLine(Y) + 3 * X;
  pixel[0] = static_cast<unsigned char>(Colour);
  pixel[1] = static_cast<unsigned char>(Colour >> 8);
  pixel[2] = static_cast<unsigned char>(Colour >> 16);
}

KProbeResult RunProbe(const std::vector<std::string>& Arguments,
                      const std::vector<std::string>& Environment) {
  std::vector<std::string> arguments{VCL_PROBE};
  arguments.insert(arguments.end(), Arguments.begin(), Arguments.end());
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    const std::string name = variable.substr(0, variable.find('=') + 1);
    bool replaced = false;
    for (const std::string& given : Environment) {
      replaced = replaced || given.compare(0, name.size(), name) == 0;
    }
    if (!replaced) {
      environment.push_back(variable);
    }
  }
  environment.insert(environment.end(), Environment.begin(), Environment.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& variable : environment) {
    envp.push_back(variable.data());
  }
  envp.push_back(nullptr);

  int output[2];
  if (pipe(output) != 0) {
    throw std::runtime_error("no pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    throw std::runtime_error(std::string("cannot start the probe: ") + std::strerror(spawned));
  }
  KProbeResult result{-1, {}};
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(output[0], buffer, sizeof buffer)) > 0) {
    result.Output.append(buffer, static_cast<size_t>(got));
  }
  close(output[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.ExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace VclTest
