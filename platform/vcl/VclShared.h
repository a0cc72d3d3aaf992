// Private to the component layer's .cpp files: what both back ends share that
// needs no toolkit. Never include a toolkit here, nor this from a header
// outside platform/vcl/.
#ifndef QUORREL_PLATFORM_VCL_VCLSHARED_H
#define QUORREL_PLATFORM_VCL_VCLSHARED_H

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclTesting.h"

namespace VclShared {

// What the tests have scripted, and what was shown while the script ran.
struct KScript {
  bool Active = false;
  std::deque<TModalResult> MessageAnswers;
  std::deque<std::optional<std::string>> DialogAnswers;
  std::vector<VclTesting::ShownMessage> Messages;
  std::vector<VclTesting::ShownDialog> Dialogs;
  std::function<void()> ProcessMessagesHook;
  std::function<void()> CursorHook;
};
// Kept by each back end's application object.
KScript& Script();

}  // namespace VclShared

#endif
