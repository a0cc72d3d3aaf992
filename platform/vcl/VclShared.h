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

// What the shared methods of the controls ask of each back end's control: its
// TControlImpl derives from this.
struct KControlCore {
  KControlCore() = default;
  virtual ~KControlCore() = default;
  KControlCore(const KControlCore&) = delete;
  KControlCore& operator=(const KControlCore&) = delete;

  virtual void GetBounds(int& Left, int& Top, int& Width, int& Height) const = 0;
  virtual void SetBounds(int Left, int Top, int Width, int Height) = 0;
  virtual bool IsVisible() const = 0;
  virtual void SetVisible(bool Visible) = 0;
  // Paints the control again: what it shows has changed.
  virtual void Repaint() = 0;

  TWinControl* ParentControl = nullptr;
  bool VisibleWanted = true;
  bool EnabledWanted = true;
};
// Each back end's: the control's TControlImpl.
KControlCore& CoreOf(const TControl& Control);
// The form the control sits in, however deep, or null.
TForm* FormOf(const TControl* Control);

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
