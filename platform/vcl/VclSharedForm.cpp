// What the back ends' forms share that needs no toolkit: the scroll bars a
// view needs, the close query and ShowModal's question, and what TForm only
// keeps.
#include "platform/vcl/VclShared.h"

#include <algorithm>

namespace VclShared {

// Each bar takes room from the other direction. Content of 900 x 590 in 800 x 600 with bars of 16
// first needs only the horizontal bar; that leaves 584 of height, so the vertical one follows and
// the view is 784 x 584.
KClientFit FitView(int ContentWidth, int ContentHeight, int AreaWidth, int AreaHeight, int BarWidth,
                   int BarHeight) {
  KClientFit fit;
  fit.VerticalBar = ContentHeight > AreaHeight;
  fit.HorizontalBar = ContentWidth > AreaWidth - (fit.VerticalBar ? BarWidth : 0);
  if (fit.HorizontalBar && !fit.VerticalBar) {
    fit.VerticalBar = ContentHeight > AreaHeight - BarHeight;
  }
  fit.Width = std::max(AreaWidth - (fit.VerticalBar ? BarWidth : 0), 0);
  fit.Height = std::max(AreaHeight - (fit.HorizontalBar ? BarHeight : 0), 0);
  return fit;
}

// The handler may change Action; caNone refuses. If it throws, Guard shows the error and Action
// counts as it stood then.
bool CloseQuery(TForm* Form, TCloseAction& Action) {
  Action = caHide;
  if (Form->OnClose) {
    TApplication::Guard([Form, &Action] { Form->OnClose(Form, Action); });
  }
  return Action != caNone;
}

// A refusal resets the result, so that the modal run goes on and a later result asks again. Each
// call with a result set runs OnClose, so stop calling after true.
bool ModalDone(TForm* Form) {
  KFormCore& core = FormCoreOf(*Form);
  if (core.Result == mrNone) {
    return false;
  }
  TCloseAction action = caHide;
  if (CloseQuery(Form, action)) {
    return true;
  }
  core.Result = mrNone;
  return false;
}

}  // namespace VclShared

// ---- TForm -----------------------------------------------------------------

std::string TForm::Caption() const { return VclShared::FormCoreOf(*this).Caption; }

void TForm::SetPosition(TPosition Position) { VclShared::FormCoreOf(*this).Placement = Position; }

TMainMenu* TForm::Menu() const { return VclShared::FormCoreOf(*this).Menu; }

void TForm::Close() {
  VclShared::KFormCore& core = VclShared::FormCoreOf(*this);
  // A modal form only gets its result here; ModalDone asks OnClose later, which avoids asking
  // twice.
  if (core.ModalRunning()) {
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
