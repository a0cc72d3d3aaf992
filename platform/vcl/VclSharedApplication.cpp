// What the back ends' application objects share that needs no toolkit: the
// forms, the title, the guard around handlers and the program's arguments.
#include "platform/vcl/VclShared.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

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

long long TApplication::Milliseconds() {
  const auto& clock = VclShared::Script().Clock;
  if (clock) {
    return clock();
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TApplication::~TApplication() { DestroyForms(); }

std::string TApplication::Title() const { return ApplicationTitle; }

// Each window shows its own caption (on Windows on the task bar too); the
// title names the program in its error boxes.
void TApplication::SetTitle(const std::string& Title) { ApplicationTitle = Title; }

TForm* TApplication::MainForm() const { return Forms.empty() ? nullptr : Forms.front(); }

void TApplication::AddForm(TForm* Form) { Forms.push_back(Form); }

void TApplication::FormDestroyed(TForm* Form) {
  Forms.erase(std::remove(Forms.begin(), Forms.end(), Form), Forms.end());
}

void TApplication::ShowException(const std::exception& Error) {
  const std::string text = ExceptionText(Error);
  const std::string title = ApplicationTitle.empty() ? std::string("Quorrel") : ApplicationTitle;
  auto& script = VclShared::Script();
  if (script.Active) {
    script.Messages.push_back({mtError, title, text, {"OK"}});
    return;
  }
  VclShared::ShowErrorBox(title, text);
}

void TApplication::DestroyForms() {
  while (!Forms.empty()) {
    TForm* form = Forms.back();
    Forms.pop_back();
    delete form;
  }
}

void TApplication::Guard(const std::function<void()>& Handler) {
  try {
    if (Handler) {
      Handler();
    }
  } catch (const std::exception& error) {
    ShowSafely(error);
  } catch (...) {
    ShowSafely(std::runtime_error("種類の分からない例外です。"));
  }
}

int ParamCount() { return std::max(static_cast<int>(VclShared::Arguments().size()) - 1, 0); }

std::string ParamStr(int Index) {
  const std::vector<std::string>& arguments = VclShared::Arguments();
  if (Index < 0 || static_cast<size_t>(Index) >= arguments.size()) {
    return std::string();
  }
  return arguments[static_cast<size_t>(Index)];
}
