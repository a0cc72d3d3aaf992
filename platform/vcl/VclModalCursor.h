// Private to the component layer, shared by its back ends: the screen's
// cursor while a modal window waits for the user.
#ifndef QUORREL_PLATFORM_VCL_VCLMODALCURSOR_H
#define QUORREL_PLATFORM_VCL_VCLMODALCURSOR_H

#include "platform/vcl/Vcl.h"

namespace VclInternal {

// While it lives the normal cursor shows: a box or dialog that waits for the
// user is no work in progress, even when a busy command asked it. The screen's
// cursor comes back with its end.
class KModalCursor {
 public:
  KModalCursor() : Saved(Screen->Cursor()) { Screen->SetCursor(crDefault); }
  ~KModalCursor() { Screen->SetCursor(Saved); }
  KModalCursor(const KModalCursor&) = delete;
  KModalCursor& operator=(const KModalCursor&) = delete;

 private:
  TCursor Saved;
};

}  // namespace VclInternal

#endif
