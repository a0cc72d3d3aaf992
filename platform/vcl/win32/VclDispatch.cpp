// The layer's side of a form's messages: no Windows header here, so the
// message record keeps its own names.
#include "platform/vcl/win32/VclDispatch.h"

#include "platform/vcl/Vcl.h"
#include "platform/win/WinMessages.h"

namespace VclWin32 {

std::intptr_t DispatchToForm(TForm* Form, unsigned Message, std::uintptr_t WParam, std::intptr_t LParam) {
  TMessage message{Message, WParam, LParam, 0};
  Form->Dispatch(&message);
  return message.Result;
}

unsigned DropFilesMessage() { return WM_DROPFILES; }

}  // namespace VclWin32

// Messages a form does not handle itself end here, answered with 0.
void TForm::Dispatch(void* Message) {
  if (Message != nullptr) {
    static_cast<TMessage*>(Message)->Result = 0;
  }
}
