// What the window's tests share: pictures built in the test (their files are
// built and written with the shared test support), and a main window driven
// through the component layer's seam.
#ifndef QUORREL_TESTS_GUI_GUITESTSUPPORT_H
#define QUORREL_TESTS_GUI_GUITESTSUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "app/Unit2.h"
#include "image/KRgb.h"
#include "platform/vcl/VclTesting.h"
#include "tests/support/Bytes.h"
#include "tests/support/SampleFiles.h"
#include "tests/support/TempFolder.h"

namespace GuiTest {

extern const char ProgramTitle[];
extern const char OpenWarning[];
extern const char YesButton[];
extern const char NoButton[];
extern const char OverwriteWarning[];
extern const char SaveWarning[];

// A failure box's text: its fixed first line, then the file's name and why.
std::string Warned(const char* firstLine, const std::string& name, const std::string& reason);

// A picture's size and samples, comparable and printable.
struct KSnapshot {
  int Width = 0;
  int Height = 0;
  std::vector<unsigned char> R, G, B;
  bool operator==(const KSnapshot& other) const;
  bool operator!=(const KSnapshot& other) const { return !(*this == other); }
};
void PrintTo(const KSnapshot& snapshot, std::ostream* out);
KSnapshot Snapshot(const KRgb& picture);

// A width x height picture whose samples come from a fixed pseudo-random
// sequence started at seed: neighbouring samples differ, so every row of the
// edge boost changes.
KRgb NoisePicture(int width, int height, unsigned seed);
// A picture of one colour.
KRgb PlainPicture(int width, int height, unsigned char red, unsigned char green, unsigned char blue);

using ktest::BmpBytes;
using ktest::Bytes;
using ktest::PpmBytes;
using ktest::Text;
// The files of the test's folder: the support's UTF-8 paths on both systems
// (on Windows a path converts to no narrow string by itself).
inline bool WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  return ktest::WriteFile(path.u8string(), bytes);
}
inline Bytes ReadFile(const std::filesystem::path& path) { return ktest::ReadFile(path.u8string()); }
using KTempFolder = ktest::KTempFolder;

// Creates folders below base so that base / folders / name is exactly length
// bytes long, and returns that path (the file itself is not created).
std::filesystem::path PathOfLength(const std::filesystem::path& base, const std::string& name,
                                   std::size_t length);

// What a program run as a child process gave back.
struct KProbeResult {
  int ExitCode = -1;
  std::vector<std::string> Lines;  // its standard output, one entry a line
};

// Runs program with the arguments in folder and collects its report.
KProbeResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                        const std::filesystem::path& folder);
// The same for the window probe (WindowProbe.cpp), which starts the program's
// windows with a scenario's command line.
KProbeResult RunProbe(const std::vector<std::string>& arguments, const std::filesystem::path& folder);

// 0xRRGGBB of the picture's pixel.
unsigned Colour(const KRgb& picture, int x, int y);

// A main window (and the about box it shows) as the program has them, with
// dialogs and message boxes scripted. The window is shown; its command line
// is tested in a process of its own, so FormShow is left out here.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Opens the file through File > open as a user choosing it.
  void OpenThroughDialog(const std::filesystem::path& path);
  // Writes the picture as a BMP file named name and opens it.
  std::filesystem::path OpenBmp(const KRgb& picture, const std::string& name);

  // Calls action after every pump of an edge-boost run with the number of the
  // row just finished; -1 is the pump before the first row. The count holds
  // while every row moves the bar by a pixel, as it does for pictures of
  // fewer rows than the bar is wide.
  void DuringRun(std::function<void(int Row)> Action);
  int PumpsSeen() const { return Pumps; }

  // The client width a picture this wide is shown in: its own, or what the
  // menu bar needs on one line when that is more.
  int FittedWidth(int PictureWidth) const;

  // Bar and button hidden, button disabled, the four menus enabled.
  void ExpectIdle() const;
  // Every pixel of the picture is what the window shows.
  void ExpectShown(const KRgb& picture) const;

  std::vector<VclTesting::ShownMessage> Messages() const;
  std::string Caption() const;

  KTempFolder Folder;
  std::unique_ptr<TForm1> Form;

 private:
  int Pumps = 0;
};

}  // namespace GuiTest

#endif
