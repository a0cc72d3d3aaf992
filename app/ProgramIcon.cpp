/*
 * Loads the compiled-in XPM lines into whichever bitmap the caller passes.
 */
#include "app/ProgramIcon.h"

#include <iterator>

#include "platform/vcl/Vcl.h"

namespace {

#include "app/ProgramIcon.xpm"

}  // namespace

void DrawProgramIcon(TBitmap* bitmap) { bitmap->LoadFromXpm(ProgramIcon_xpm, std::size(ProgramIcon_xpm)); }
