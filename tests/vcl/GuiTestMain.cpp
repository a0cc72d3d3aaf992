// The main of every test program that needs the component layer: the
// application object is initialised once, with the arguments GoogleTest leaves.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/vcl/Vcl.h"
#include "tests/vcl/LeakSuppressions.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Listing the tests needs no window system.
  if (testing::GTEST_FLAG(list_tests)) {
    return RUN_ALL_TESTS();
  }
#ifndef _WIN32
  // Headless unless the caller chose a platform.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
#endif
  Application->Initialize(argc, argv);
  const int result = RUN_ALL_TESTS();
  Application->DestroyForms();
  return result;
}
