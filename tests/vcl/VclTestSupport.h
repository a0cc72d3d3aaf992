// What the component layer's tests share.
#ifndef QUORREL_TESTS_VCL_VCLTESTSUPPORT_H
#define QUORREL_TESTS_VCL_VCLTESTSUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/vcl/Vcl.h"
#include "platform/vcl/VclTesting.h"
#include "tests/support/TempFolder.h"

namespace VclTest {

// Message boxes and dialogs answered from the script for the test's length.
class ScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override { VclTesting::BeginScript(); }
  void TearDown() override { VclTesting::EndScript(); }
};

// A form with a File menu ("Ctrl+O" opens) and a Help menu ("F3" helps),
// counting the clicks of both.
class KMenuForm : public TForm {
 public:
  KMenuForm();
  TMainMenu* MainMenu;
  TMenuItem* File;
  TMenuItem* Open;
  TMenuItem* Help;
  TMenuItem* HelpItem;
  int Opened = 0;
  int Helped = 0;
};

using KTempFolder = ktest::KTempFolder;

// Fills the bitmap's pixel with 0xRRGGBB.
void SetPixel(TBitmap* Bitmap, int X, int Y, unsigned Colour);

// Runs the probe program with these arguments (raw bytes) and these
// NAME=value entries over the environment; gives its exit status and what it
// printed.
struct KProbeResult {
  int ExitStatus;
  std::string Output;
};
KProbeResult RunProbe(const std::vector<std::string>& Arguments, const std::vector<std::string>& Environment);

}  // namespace VclTest

#endif
