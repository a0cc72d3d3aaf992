// Saving over the opened file and under a chosen name.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "GuiTestSupport.h"
#include "platform/vcl/VclTesting.h"
#include "tests/support/TestFiles.h"
#ifdef _WIN32
#include "tests/support/WindowsFiles.h"
#endif

namespace GuiTest {
namespace {

using SaveTest = WindowTest;

// What KRgb::Save writes for the picture under this name, in a folder of
// its own.
Bytes SavedAs(const KRgb& picture, const std::string& name) {
  const KTempFolder folder;
  const std::string path = (folder / name).string();
  EXPECT_EQ(picture.Save(path.c_str()), 1) << path;
  return ReadFile(path);
}

constexpr char SaveFilter[] =
    "ﾋﾞｯﾄﾏｯﾌﾟ (24bit *.bmp)|*.bmp|PNG ｲﾒｰｼﾞ (*.png)|*.png|JPEG ｲﾒｰｼﾞ (*.jpg;*.jpeg;*.jpe)|*.jpg;*.jpeg;*.jpe"
    "|すべてのﾌｧｲﾙ (*.bmp;*.ico;*.emf;*.wmf)|*.bmp;*.ico;*.emf;*.wmf";

TEST_F(SaveTest, NothingHappensWithoutAnOpenFile) {
  VclTesting::PressKey(Form.get(), "Ctrl+S");
  // The answer is there to expose a dialog that should not open: Save As would then have a path to
  // write, and the folder would no longer be empty.
  VclTesting::QueueDialogAnswer((Folder / "never.bmp").string());
  Form->SaveAs1->Click();

  EXPECT_TRUE(VclTesting::ShownDialogs().empty());
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path()));
}

// A failed open also gives up the file opened before it, so neither save command has a target
// left, and the earlier file must keep its bytes.
TEST_F(SaveTest, NothingHappensAfterAFailedOpen) {
  const auto path = OpenBmp(NoisePicture(6, 6, 21), "kept.bmp");
  const Bytes before = ReadFile(path);
  OpenThroughDialog(Folder / "missing.bmp");
  // Drops what the two opens recorded, so the checks below see only the save commands.
  VclTesting::ClearShown();

  VclTesting::PressKey(Form.get(), "Ctrl+S");
  Form->SaveAs1->Click();

  EXPECT_TRUE(VclTesting::ShownDialogs().empty());
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ReadFile(path), before);
}

// The opened name is kept even when its extension says otherwise: pic.ppm holds BMP bytes after
// the save.
TEST_F(SaveTest, OverwriteWritesA24BitBmpUnderTheOpenedName) {
  const KRgb picture = NoisePicture(5, 3, 22);
  const auto path = Folder / "pic.ppm";
  ASSERT_TRUE(WriteFile(path, PpmBytes(picture)));
  OpenThroughDialog(path);
  Form->N5->Click();
  // Copied before the save, so the file is compared with the picture as the command left it, not
  // with whatever the save might leave in the window.
  const KRgb halved(Form->CurImage);

  VclTesting::PressKey(Form.get(), "Ctrl+S");

  EXPECT_EQ(ReadFile(path), BmpBytes(halved));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  pic.ppm");
}

// Save As: a new name is written without a question; an existing one is
// asked about once, and only Yes writes.
struct KSaveAsCase {
  const char* Name;
  // Whether an older file is put at the target before Save As runs.
  bool TargetExists;
  // In the case with a new name no box is expected, so nullopt there just means that nothing is
  // queued.
  std::optional<TModalResult> Answer;  // nullopt: the box is closed
  bool Asked;
  bool Written;
};

// WindowTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SaveAsTest : public WindowTest, public ::testing::WithParamInterface<KSaveAsCase> {};

TEST_P(SaveAsTest, AsksOnlyAboutAnExistingFileAndWritesOnlyOnYes) {
  const KSaveAsCase& c = GetParam();
  const KRgb picture = NoisePicture(9, 7, 23);
  const auto opened = OpenBmp(picture, "opened.bmp");
  const Bytes openedBytes = ReadFile(opened);
  Form->N5->Click();
  const Bytes expectedBytes = BmpBytes(Form->CurImage);
  const auto target = Folder / "target.bmp";
  const Bytes oldTarget = Text("an older file");
  if (c.TargetExists) {
    ASSERT_TRUE(WriteFile(target, oldTarget));
  }
  VclTesting::ClearShown();

  VclTesting::QueueDialogAnswer(target.string());
  if (c.Answer) {
    VclTesting::QueueMessageAnswer(*c.Answer);
  }
  Form->SaveAs1->Click();

  ASSERT_EQ(VclTesting::ShownDialogs().size(), 1u);
  EXPECT_EQ(VclTesting::ShownDialogs()[0].Kind, "save");
  EXPECT_EQ(VclTesting::ShownDialogs()[0].Filter, SaveFilter);
  if (c.Asked) {
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].Type, mtConfirmation);
    EXPECT_EQ(Messages()[0].Title, "確認");
    EXPECT_EQ(Messages()[0].Text, "上書きしますか?");
    EXPECT_EQ(Messages()[0].Buttons, (std::vector<std::string>{YesButton, NoButton}));
  } else {
    EXPECT_TRUE(Messages().empty());
  }
  if (c.Written) {
    EXPECT_EQ(ReadFile(target), expectedBytes);
  } else {
    EXPECT_EQ(ReadFile(target), oldTarget);
  }
  // Save As leaves the opened file, its name and the caption as they were.
  EXPECT_EQ(Form->FileName, opened.string());
  EXPECT_EQ(Caption(), std::string(ProgramTitle) + "  opened.bmp");
  EXPECT_EQ(ReadFile(opened), openedBytes);
}

// Closing the box must count as No. In ExistingClosed no answer is queued, yet one question is
// expected, and the target still reads "an older file".
INSTANTIATE_TEST_SUITE_P(Answers, SaveAsTest,
                         ::testing::Values(KSaveAsCase{"NewName", false, std::nullopt, false, true},
                                           KSaveAsCase{"ExistingYes", true, mrYes, true, true},
                                           KSaveAsCase{"ExistingNo", true, mrNo, true, false},
                                           KSaveAsCase{"ExistingClosed", true, std::nullopt, true, false}),
                         [](const ::testing::TestParamInfo<KSaveAsCase>& instance) {
                           // The name becomes part of the test's name, so it must be unique and
                           // made of letters, digits or underscores.
                           return instance.param.Name;
                         });

TEST_F(SaveTest, CancelledSaveAsWritesNothing) {
  OpenBmp(NoisePicture(4, 4, 24), "a.bmp");
  // Queuing nullopt cancels the dialog, unlike a path, which chooses a file.
  VclTesting::QueueDialogAnswer(std::nullopt);
  Form->SaveAs1->Click();
  EXPECT_TRUE(Messages().empty());
  // The one entry left is a.bmp, written by OpenBmp; a default-constructed iterator marks the end
  // of the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                          std::filesystem::directory_iterator()),
            1);
}

// The dialogs start at the open file: Save As proposes its name in its
// folder; with no file open, the open dialog starts in the start folder.
TEST_F(SaveTest, DialogsStartAtTheOpenFile) {
  const auto path = OpenBmp(NoisePicture(3, 3, 23), "proposed.bmp");
  // The dialog is cancelled, so FileName() afterwards shows the proposal and not a choice made by
  // the test.
  VclTesting::QueueDialogAnswer(std::nullopt);
  Form->SaveAs1->Click();
  EXPECT_EQ(Form->SavePictureDialog1->FileName(), path.string());
  VclTesting::QueueDialogAnswer(std::nullopt);
  Form->N1->Click();
  EXPECT_EQ(Form->OpenPictureDialog1->FileName(), path.string());

  // The failed open leaves no open file, so the next dialog proposes neither the earlier path nor
  // the missing one.
  OpenThroughDialog(Folder / "missing.bmp");
  VclTesting::QueueDialogAnswer(std::nullopt);
  Form->N1->Click();
  EXPECT_EQ(Form->OpenPictureDialog1->FileName(), "");
}

// Save As comes up with the entry of the format the proposed name would be
// saved in; a name typed without an extension gets the chosen entry's.
TEST_F(SaveTest, SaveAsComesUpWithTheOpenedNamesEntryAndGivesATypedNameTheChosenEntrysExtension) {
  struct {
    const char* Opened;
    int Shown;
    int Chosen;  // 0: the entry shown
    const char* Written;
  } const cases[] = {
      {"a.bmp", 1, 0, "out.bmp"},     {"b.png", 2, 0, "out.png"}, {"c.JPG", 3, 0, "out.jpg"},
      {"d.jpeg", 3, 0, "out.jpg"},    {"e.jpe", 3, 1, "out.bmp"}, {"f.ppm", 1, 2, "out.png"},
      {"g.png.bak", 1, 3, "out.jpg"}, {"h", 1, 4, "out.bmp"},     {"dir.png/i", 1, 0, "out.bmp"},
  };
  std::filesystem::create_directory(Folder / "dir.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Opened);
    OpenBmp(NoisePicture(3, 2, 28), c.Opened);
    const auto written = Folder / c.Written;
    std::filesystem::remove(written);
    VclTesting::ClearShown();

    VclTesting::QueueDialogAnswer((Folder / "out").string(), c.Chosen);
    Form->SaveAs1->Click();

    ASSERT_EQ(VclTesting::ShownDialogs().size(), 1u);
    EXPECT_EQ(VclTesting::ShownDialogs()[0].FilterIndex, c.Shown);
    EXPECT_EQ(Form->SavePictureDialog1->FileName(), written.string());
    EXPECT_EQ(ReadFile(written), SavedAs(Form->CurImage, c.Written));
    EXPECT_TRUE(Messages().empty());
  }
}

// Both saves write the format the name's extension chooses, as KRgb::Save
// writes it; a PPM is saved as BMP.
TEST_F(SaveTest, SavesWriteTheFormatTheNameChooses) {
  for (const char* name : {"photo.jpg", "shot.PNG", "pic.ppm", "plain"}) {
    SCOPED_TRACE(name);
    const auto opened = OpenBmp(NoisePicture(7, 5, 29), name);
    Form->N5->Click();
    const Bytes expected = SavedAs(Form->CurImage, name);
    ASSERT_FALSE(expected.empty());

    VclTesting::PressKey(Form.get(), "Ctrl+S");
    EXPECT_EQ(ReadFile(opened), expected);

    // The copy keeps the name typed; "plain" gets the BMP entry's ".bmp".
    const auto typed = Folder / "copy" / name;
    std::filesystem::create_directories(typed.parent_path());
    VclTesting::QueueDialogAnswer(typed.string());
    Form->SaveAs1->Click();
    const std::filesystem::path copy = Form->SavePictureDialog1->FileName();
    EXPECT_EQ(ReadFile(copy), SavedAs(Form->CurImage, copy.filename().string()));
    EXPECT_TRUE(Messages().empty());
  }
}

TEST_F(SaveTest, DialogsComeUpOverTheWindow) {
  OpenBmp(NoisePicture(3, 3, 27), "over.bmp");
  // No answer is queued, since only the record of the dialog matters here. The first entry is the
  // open dialog of OpenBmp, the second this one.
  Form->SaveAs1->Click();

  const auto& shown = VclTesting::ShownDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].Owner, Form.get());
  EXPECT_EQ(shown[1].Owner, Form.get());
}

TEST_F(SaveTest, OverwriteAfterSaveAsGoesToTheOpenedFile) {
  const auto opened = OpenBmp(NoisePicture(8, 3, 25), "mine.bmp");
  const auto other = Folder / "other.bmp";
  VclTesting::QueueDialogAnswer(other.string());
  Form->SaveAs1->Click();
  // Read before N5 runs, so a later Ctrl+S that went to this file by mistake would show up as
  // changed bytes.
  const Bytes otherBytes = ReadFile(other);
  Form->N5->Click();

  VclTesting::PressKey(Form.get(), "Ctrl+S");

  EXPECT_EQ(ReadFile(opened), BmpBytes(Form->CurImage));
  EXPECT_EQ(ReadFile(other), otherBytes);
}

TEST_F(SaveTest, FailedWritesWarnWithTheirOwnText) {
  const auto folder = Folder / "sub";
  std::filesystem::create_directory(folder);
  const KRgb picture = NoisePicture(6, 2, 26);
  const auto opened = folder / "p.bmp";
  ASSERT_TRUE(WriteFile(opened, BmpBytes(picture)));
  OpenThroughDialog(opened);
  std::filesystem::remove_all(folder);  // nowhere left to write the file

  VclTesting::PressKey(Form.get(), "Ctrl+S");
  VclTesting::QueueDialogAnswer((Folder / "no-such-folder" / "q.bmp").string());
  Form->SaveAs1->Click();

  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].Type, mtWarning);
  EXPECT_EQ(Messages()[0].Title, "警告");
  EXPECT_EQ(Messages()[0].Text, Warned(OverwriteWarning, "p.bmp", "フォルダーが見つかりません。"));
  EXPECT_EQ(Messages()[0].Buttons, std::vector<std::string>{YesButton});
  EXPECT_EQ(Messages()[1].Type, mtWarning);
  EXPECT_EQ(Messages()[1].Text, Warned(SaveWarning, "q.bmp", "フォルダーが見つかりません。"));
  EXPECT_EQ(Messages()[1].Buttons, std::vector<std::string>{YesButton});
  EXPECT_EQ(Snapshot(Form->CurImage), Snapshot(picture));
  EXPECT_EQ(Form->FileName, opened.string());
}

// Save As to a target the system refuses: the box names the target's file,
// not its folder, and says why; the opened file stays as it was.
struct KSaveFailure {
  std::string Target;
  std::string Name;
  std::string Reason;
};

TEST_F(SaveTest, FailedSaveAsNamesTheTargetAndSaysWhy) {
  const auto opened = OpenBmp(NoisePicture(5, 4, 28), "opened.bmp");
  const Bytes openedBytes = ReadFile(opened);
  const auto in = [this](const std::string& name) {
    return (Folder.Path() / std::filesystem::u8path(name)).make_preferred().u8string();
  };
  ASSERT_TRUE(ktest::MakeFolder(in("folder.bmp")));
  std::vector<KSaveFailure> cases = {
      {in("missing/写真.bmp"), "写真.bmp", "フォルダーが見つかりません。"},
      {in("folder.bmp"), "folder.bmp", "ファイルではなくフォルダーです。"},
      {in(std::string(300, 'n') + ".bmp"), std::string(300, 'n') + ".bmp", "ファイル名が長すぎます。"},
#ifdef _WIN32
      // A device name with an extension is the device to Windows. (Linux's
      // devices have no extension, which the dialog would add.)
      {"nul.bmp", "nul.bmp", "ファイルではなくデバイスです。"},
#endif
  };
#ifdef _WIN32
  // Windows' own refusals of a file that stands: the read-only attribute,
  // and a file another program holds without sharing.
  const auto readOnly = Folder / "read-only.bmp";
  ASSERT_TRUE(WriteFile(readOnly, Text("old")));
  ASSERT_TRUE(ktest::SetReadOnly(readOnly.u8string(), true));
  cases.push_back({readOnly.u8string(), "read-only.bmp", "ファイルが読み取り専用です。"});
  const auto locked = Folder / "locked.bmp";
  ASSERT_TRUE(WriteFile(locked, Text("old")));
  ktest::KLockedFile lock(locked.u8string());
  ASSERT_TRUE(lock.Held());
  cases.push_back({locked.u8string(), "locked.bmp", "ほかのプログラムが使用中です。"});
#endif
  for (const KSaveFailure& c : cases) {
    SCOPED_TRACE(c.Target);
    VclTesting::ClearShown();
    VclTesting::QueueDialogAnswer(c.Target);
    if (FileExists(c.Target)) {
      VclTesting::QueueMessageAnswer(mrYes);  // the question before a target that stands is replaced
    }
    Form->SaveAs1->Click();
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().Text, Warned(SaveWarning, c.Name, c.Reason));
    EXPECT_EQ(Messages().back().Type, mtWarning);
    EXPECT_EQ(Messages().back().Buttons, std::vector<std::string>{YesButton});
  }
  EXPECT_EQ(ReadFile(opened), openedBytes);
}

// A picture that the format chosen by the name cannot hold says so.
TEST_F(SaveTest, PictureTheFormatCannotHoldSaysSo) {
  OpenBmp(PlainPicture(1, 20, 9, 9, 9), "thin.bmp");
  Form->N5->Click();  // halving leaves 0 x 20, which a PNG cannot hold
  VclTesting::QueueDialogAnswer((Folder / "thin.png").string());
  Form->SaveAs1->Click();
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Text, Warned(SaveWarning, "thin.png", "この画像はこの形式では保存できません。"));
  EXPECT_FALSE(std::filesystem::exists(Folder / "thin.png"));
}

}  // namespace
}  // namespace GuiTest
