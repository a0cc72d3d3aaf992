// A window message handed to a form's Dispatch as the layer's TMessage. The
// message record lives apart from Windows' headers, whose names it shares, so
// the back end reaches it through these calls only.
#ifndef QUORREL_PLATFORM_VCL_WIN32_VCLDISPATCH_H
#define QUORREL_PLATFORM_VCL_WIN32_VCLDISPATCH_H

#include <cstdint>

class TForm;

namespace VclWin32 {

// Calls Form->Dispatch with the message and gives back its Result.
std::intptr_t DispatchToForm(TForm* Form, unsigned Message, std::uintptr_t WParam, std::intptr_t LParam);

// The message number of a shell drop, as the form's Dispatch sees it.
unsigned DropFilesMessage();

}  // namespace VclWin32

#endif
