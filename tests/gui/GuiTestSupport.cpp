/*
 * Gives the window tests their pictures, child processes and scripted main window. Tests make a
 * KRgb with a seed or a colour, write it into the fixture's folder and open it through the form's
 * own menu item, then compare what the form holds or shows with a Snapshot, a Colour or the file's
 * bytes. The fixture and the scripting layer share state: dialog answers are queued before the
 * click that uses them, and SetUp and TearDown bracket each test's script.
 */
#include "GuiTestSupport.h"

#include <algorithm>

#include <cstdint>
#include <sstream>

#include "tests/support/Process.h"

namespace GuiTest {

const char ProgramTitle[] = "Quorrelフィルタ";
const char OpenWarning[] = "開けませんでした。";
const char YesButton[] = "はい(&Y)";
const char NoButton[] = "いいえ(&N)";
const char OverwriteWarning[] = "上書き保存出来ませんでした。";
const char SaveWarning[] = "保存出来ませんでした。";

std::string Warned(const char* firstLine, const std::string& name, const std::string& reason) {
  return std::string(firstLine) + "\n" + name + ": " + reason;
}

bool KSnapshot::operator==(const KSnapshot& other) const {
  return Width == other.Width && Height == other.Height && R == other.R && G == other.G && B == other.B;
}

void PrintTo(const KSnapshot& snapshot, std::ostream* out) {
  *out << snapshot.Width << " x " << snapshot.Height << " {";
  // At most 12 pixels are printed, so a failed comparison of large pictures stays readable. The
  // size of R bounds all three planes, which Snapshot fills to equal length.
  const std::size_t shown = std::min<std::size_t>(snapshot.R.size(), 12);
  for (std::size_t i = 0; i < shown; ++i) {
    *out << " (" << int{snapshot.R[i]} << "," << int{snapshot.G[i]} << "," << int{snapshot.B[i]} << ")";
  }
  *out << (shown < snapshot.R.size() ? " ... }" : " }");
}

KSnapshot Snapshot(const KRgb& picture) {
  KSnapshot snapshot;
  snapshot.Width = picture.Width;
  snapshot.Height = picture.Height;
  // A picture without planes keeps its size but has no samples, and the loop below would read
  // through null row pointers.
  if (picture.R == nullptr) {
    return snapshot;
  }
  for (int y = 0; y < picture.Height; ++y) {
    snapshot.R.insert(snapshot.R.end(), picture.R[y], picture.R[y] + picture.Width);
    snapshot.G.insert(snapshot.G.end(), picture.G[y], picture.G[y] + picture.Width);
    snapshot.B.insert(snapshot.B.end(), picture.B[y], picture.B[y] + picture.Width);
  }
  return snapshot;
}

KRgb NoisePicture(int width, int height, unsigned seed) {
  KRgb picture;
  picture.Allocate(width, height);
  // Unsigned arithmetic wraps at 32 bits, so a seed gives the same samples on every system. Seed 0
  // starts at state 1, and its first sample is 60.
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    return static_cast<unsigned char>(state >> 24);
  };
  // One sequence runs through the whole of R, then G, then B; another order would give a different
  // picture for the same seed.
  for (unsigned char** plane : {picture.R, picture.G, picture.B}) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        plane[y][x] = next();
      }
    }
  }
  return picture;
}

KRgb PlainPicture(int width, int height, unsigned char red, unsigned char green, unsigned char blue) {
  KRgb picture;
  picture.Allocate(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.R[y][x] = red;
      picture.G[y][x] = green;
      picture.B[y][x] = blue;
    }
  }
  return picture;
}

std::filesystem::path PathOfLength(const std::filesystem::path& base, const std::string& name,
                                   std::size_t length) {
  // Each folder adds its name and one "/"; names stay within the file
  // system's 255-byte limit.
  std::size_t extra = length - (base.string().size() + 1 + name.size());
  std::filesystem::path folder = base;
  while (extra > 0) {
    // A step is a folder name plus its separator, so names reach 200 bytes. A remainder of 1 could
    // not hold both, so one byte is held back: 202 becomes steps of 200 and 2, not 201 and 1. The
    // caller's length must therefore exceed the direct path by 0 or by at least 2.
    std::size_t step = std::min<std::size_t>(extra, 201);
    if (extra - step == 1) {
      step -= 1;
    }
    folder /= std::string(step - 1, 'd');
    extra -= step;
  }
  std::filesystem::create_directories(folder);
  const std::filesystem::path path = folder / name;
  EXPECT_EQ(path.string().size(), length);
  return path;
}

KProbeResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& folder) {
  ktest::KRunOptions options;
  options.Folder = folder.u8string();
  options.TextOutput = true;
  const ktest::KRun run = ktest::RunProgram(program, arguments, options);
  KProbeResult result;
  result.ExitCode = run.Status;
  const std::string& output = run.Output;
  // Empty lines are kept, but a final newline adds no entry: "a\n\nb\n" gives "a", "" and "b".
  // Without a final newline, substr cuts the oversized count to what is left.
  for (std::size_t start = 0; start < output.size();) {
    const std::size_t end = output.find('\n', start);
    result.Lines.push_back(output.substr(start, end - start));
    start = end == std::string::npos ? output.size() : end + 1;
  }
  return result;
}

KProbeResult RunProbe(const std::vector<std::string>& arguments, const std::filesystem::path& folder) {
  return RunProgram(QUORREL_WINDOW_PROBE, arguments, folder);
}

unsigned Colour(const KRgb& picture, int x, int y) {
  return static_cast<unsigned>(picture.R[y][x]) << 16 | static_cast<unsigned>(picture.G[y][x]) << 8 |
         picture.B[y][x];
}

void WindowTest::SetUp() {
  VclTesting::BeginScript();
  VclTesting::ClearShown();
  Form = std::make_unique<TForm1>(nullptr);
  AboutBox = new TAboutBox(nullptr);
  // Cleared before Show, which would otherwise run the handler.
  Form->OnShow = nullptr;
  Form->Show();
  Application->ProcessMessages();
}

void WindowTest::TearDown() {
  // The hook from DuringRun captures this fixture, so it goes before the form is destroyed.
  VclTesting::SetProcessMessagesHook(nullptr);
  VclTesting::SetClock(nullptr);
  Form.reset();
  delete AboutBox;
  AboutBox = nullptr;
  VclTesting::EndScript();
}

void WindowTest::OpenThroughDialog(const std::filesystem::path& path) {
  VclTesting::QueueDialogAnswer(path.string());
  Form->N1->Click();
}

std::filesystem::path WindowTest::OpenBmp(const KRgb& picture, const std::string& name) {
  const std::filesystem::path path = Folder / name;
  EXPECT_TRUE(WriteFile(path, BmpBytes(picture))) << path;
  OpenThroughDialog(path);
  EXPECT_EQ(Form->FileName, path.string());
  return path;
}

void WindowTest::DuringRun(std::function<void(int Row)> Action) {
  Pumps = 0;
  VclTesting::SetProcessMessagesHook([this, Action] {
    // The first pump gives row -1, the second row 0. Pumps is raised before Action runs, so
    // PumpsSeen there already includes the current pump.
    const int row = Pumps - 1;
    ++Pumps;
    Action(row);
  });
}

int WindowTest::FittedWidth(int PictureWidth) const {
  return std::max(PictureWidth, VclTesting::MenuBarLineWidth(Form.get()));
}

void WindowTest::ExpectIdle() const {
  EXPECT_FALSE(Form->ProgressBar1->Visible());
  EXPECT_FALSE(Form->Button1->Visible());
  EXPECT_FALSE(Form->Button1->Enabled());
  for (TMenuItem* menu : {Form->File1, Form->Edit1, Form->R1, Form->Help1}) {
    EXPECT_TRUE(menu->Enabled()) << menu->Caption();
  }
}

void WindowTest::ExpectShown(const KRgb& picture) const {
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      // ASSERT leaves this function at the first wrong pixel, which avoids a message for each one;
      // the calling test still goes on.
      ASSERT_EQ(VclTesting::PixelShown(Form->Image1, x, y), Colour(picture, x, y)) << x << ", " << y;
    }
  }
}

std::vector<VclTesting::ShownMessage> WindowTest::Messages() const { return VclTesting::ShownMessages(); }

std::string WindowTest::Caption() const { return Form->Caption(); }

}  // namespace GuiTest
