// The test seam's script, the same for both back ends: the queues of answers
// and the record of what was shown.
#include "platform/vcl/VclTesting.h"

#include "platform/vcl/VclShared.h"

namespace VclTesting {

// Leftover answers and records from an earlier script are dropped, but the hooks and the clock
// carry over.
void BeginScript() {
  auto& script = VclShared::Script();
  script.Active = true;
  script.MessageAnswers.clear();
  script.DialogAnswers.clear();
  script.Messages.clear();
  script.Dialogs.clear();
}

// Unused answers go, while the record stays readable until ClearShown or the next BeginScript.
void EndScript() {
  auto& script = VclShared::Script();
  script.Active = false;
  script.MessageAnswers.clear();
  script.DialogAnswers.clear();
}

void QueueMessageAnswer(TModalResult Answer) { VclShared::Script().MessageAnswers.push_back(Answer); }

void QueueDialogAnswer(std::optional<std::string> FileName, int FilterIndex) {
  VclShared::Script().DialogAnswers.push_back({std::move(FileName), FilterIndex});
}

// This refers to the live record, which ClearShown empties; copy it to keep it.
const std::vector<ShownMessage>& ShownMessages() { return VclShared::Script().Messages; }

const std::vector<ShownDialog>& ShownDialogs() { return VclShared::Script().Dialogs; }

void ClearShown() {
  VclShared::Script().Messages.clear();
  VclShared::Script().Dialogs.clear();
}

// Under Qt it runs after pending events, from a copy, so a hook may replace itself; an empty
// function turns it off.
void SetProcessMessagesHook(std::function<void()> Hook) {
  VclShared::Script().ProcessMessagesHook = std::move(Hook);
}

void SetClock(std::function<long long()> Clock) { VclShared::Script().Clock = std::move(Clock); }

// Under Qt, setting the cursor already shown does not run it.
void SetCursorHook(std::function<void()> Hook) { VclShared::Script().CursorHook = std::move(Hook); }

}  // namespace VclTesting
