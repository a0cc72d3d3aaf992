/*
 * Builds the menu form, the pixel writes and the probe process runs that the tests share.
 */
#include "tests/vcl/VclTestSupport.h"

#include "tests/support/Process.h"

namespace VclTest {

// Each item is owned by the form, so the handlers' captured this stays valid; they only count
// their calls, in Opened and Helped.
KMenuForm::KMenuForm() : TForm(nullptr) {
  MainMenu = new TMainMenu(this);
  File = new TMenuItem(this);
  File->SetCaption("ﾌｧｲﾙ(&F)");
  Open = new TMenuItem(this);
  Open->SetCaption("ﾌｧｲﾙを開く");
  Open->SetShortCut(TextToShortCut("Ctrl+O"));
  Open->OnClick = [this](TObject*) { ++Opened; };
  Help = new TMenuItem(this);
  Help->SetCaption("ﾍﾙﾌﾟ(&H)");
  HelpItem = new TMenuItem(this);
  HelpItem->SetCaption("ﾍﾙﾌﾟ");
  HelpItem->SetShortCut(TextToShortCut("F3"));
  HelpItem->OnClick = [this](TObject*) { ++Helped; };
  File->Add(Open);
  Help->Add(HelpItem);
  MainMenu->Add(File);
  MainMenu->Add(Help);
  SetMenu(MainMenu);
  SetBounds(50, 50, 300, 200);
}

// Bytes go in blue, green, red order: 0x123456 is stored as 56 34 12. ScanLine throws for a Y
// outside the bitmap, but X is unchecked and must be below the width.
void SetPixel(TBitmap* Bitmap, int X, int Y, unsigned Colour) {
  unsigned char* pixel = Bitmap->ScanLine(Y) + 3 * X;
  pixel[0] = static_cast<unsigned char>(Colour);
  pixel[1] = static_cast<unsigned char>(Colour >> 8);
  pixel[2] = static_cast<unsigned char>(Colour >> 16);
}

// Passes on only status and output; a test that needs the error text calls ktest::RunProgram
// itself.
KProbeResult RunProbe(const std::vector<std::string>& Arguments,
                      const std::vector<std::string>& Environment) {
  ktest::KRunOptions options;
  options.Environment = Environment;
  options.TextOutput = true;
  const ktest::KRun run = ktest::RunProgram(VCL_PROBE, Arguments, options);
  return {run.Status, run.Output};
}

}  // namespace VclTest
