// The program while another program has the front: the user's Alt+Tab, or on
// Wine's desktop, which the test programs share, any other test program that
// shows a window. The program's thread then has no active window and no
// focus, as after SetActiveWindow(nullptr).
#include <windows.h>

#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

namespace {

void AnotherProgramTakesTheFront() { SetActiveWindow(nullptr); }

}  // namespace

// Back in front, the box has its focused button again, as Windows' dialogs
// do: Enter presses it, and Tab would go on from it.
TEST(RealMessageBox, KeepsItsFocusedButtonWhileAnotherProgramIsInFront) {
  KMenuForm form;
  form.Show();
  bool inFront = true;
  VclTesting::RunLater([&] {
    VclTesting::PressKey(&form, "Tab");  // from はい to いいえ
    AnotherProgramTakesTheFront();
    inFront = GetActiveWindow() != nullptr;
    VclTesting::PressKey(&form, "Return");
  });
  EXPECT_EQ(MessageDlg("上書きしますか?", mtConfirmation, mbYes | mbNo), mrNo);
  EXPECT_FALSE(inFront);
}

// Dialogs asked for meanwhile (a picture dropped on the window) still come up
// over the program's form that was in front, modal to it.
TEST_F(ScriptedTest, DialogsBelongToTheFormLastInFrontWhileAnotherProgramIsInFront) {
  KMenuForm form;
  form.Show();
  Application->ProcessMessages();
  AnotherProgramTakesTheFront();
  ASSERT_EQ(GetActiveWindow(), nullptr);
  TOpenPictureDialog open(nullptr);
  TSavePictureDialog save(nullptr);
  open.Execute();
  save.Execute();
  const auto& shown = VclTesting::ShownDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Owner, &form);
  EXPECT_EQ(shown[1].Owner, &form);
}
