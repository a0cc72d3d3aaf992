// Message boxes and picture dialogs: scripted, and for real with keys.
#include <fstream>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#endif

#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

namespace {

constexpr char Yes[] = "はい(&Y)";
constexpr char No[] = "いいえ(&N)";
constexpr char OpenFilter[] = "ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp;*.dib)|*.bmp;*.dib|すべてのﾌｧｲﾙ  (*)|*";

// Keys on the real box answer as on Windows: Escape is No, or the only
// button; Return the default; the marked letters their buttons.
struct {
  TMsgDlgButtons Buttons;
  const char* Key;
  TModalResult Expected;
} const KeyAnswers[] = {
    {mbYes | mbNo, "Escape", mrNo}, {mbYes | mbNo, "Return", mrYes}, {mbYes | mbNo, "N", mrNo},
    {mbYes | mbNo, "Y", mrYes},     {mbYes, "Escape", mrYes},        {mbYes, "Return", mrYes},
};

}  // namespace

TEST_F(ScriptedTest, MessageBoxesAreRecordedAndAnsweredAsIfClosedWhenNothingIsQueued) {
  struct {
    TMsgDlgType Type;
    TMsgDlgButtons Buttons;
    const char* Title;
    std::vector<std::string> Captions;
    TModalResult Closed;
  } const cases[] = {
      {mtWarning, mbYes, "警告", {Yes}, mrYes},
      {mtConfirmation, mbYes | mbNo, "確認", {Yes, No}, mrNo},
      {mtError, mbOK, "エラー", {"OK"}, mrOk},
      {mtInformation, mbOK | mbCancel, "情報", {"OK", "キャンセル"}, mrCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    VclTesting::ClearShown();
    EXPECT_EQ(MessageDlg("上書きしますか?", c.Type, c.Buttons), c.Closed);
    ASSERT_EQ(VclTesting::ShownMessages().size(), 1u);
    const VclTesting::ShownMessage& shown = VclTesting::ShownMessages()[0];
    EXPECT_EQ(shown.Type, c.Type);
    EXPECT_EQ(shown.Title, c.Title);
    EXPECT_EQ(shown.Text, "上書きしますか?");
    EXPECT_EQ(shown.Buttons, c.Captions);
  }
}

TEST_F(ScriptedTest, QueuedAnswersComeInTheirOrder) {
  VclTesting::QueueMessageAnswer(mrYes);
  VclTesting::QueueMessageAnswer(mrNo);
  EXPECT_EQ(MessageDlg("a", mtConfirmation, mbYes | mbNo), mrYes);
  EXPECT_EQ(MessageDlg("b", mtConfirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(MessageDlg("c", mtConfirmation, mbYes | mbNo), mrNo);
  EXPECT_EQ(VclTesting::ShownMessages().size(), 3u);
}

TEST_F(ScriptedTest, DialogsAreRecordedAndAnswered) {
  TOpenPictureDialog open(nullptr);
  open.SetFilter(OpenFilter);
  VclTesting::QueueDialogAnswer(std::string("/tmp/a b/表.bmp"));
  VclTesting::QueueDialogAnswer(std::nullopt);
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), "/tmp/a b/表.bmp");
  EXPECT_FALSE(open.Execute());
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName(), "/tmp/a b/表.bmp");
  ASSERT_EQ(VclTesting::ShownDialogs().size(), 3u);
  EXPECT_EQ(VclTesting::ShownDialogs()[0].Kind, "open");
  EXPECT_EQ(VclTesting::ShownDialogs()[0].Filter, OpenFilter);
  EXPECT_EQ(VclTesting::ShownDialogs()[0].FilterIndex, 1);
}

// The dialogs come up over the form in front, modal to it; with no form
// shown they belong to none.
TEST_F(ScriptedTest, DialogsBelongToTheActiveForm) {
  TOpenPictureDialog open(nullptr);
  TSavePictureDialog save(nullptr);
  open.Execute();
  KMenuForm form;
  form.Show();
  // The window system makes the new window the active one.
  Application->ProcessMessages();
  open.Execute();
  save.Execute();
  const auto& shown = VclTesting::ShownDialogs();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].Owner, nullptr);
  EXPECT_EQ(shown[1].Owner, &form);
  EXPECT_EQ(shown[2].Owner, &form);
}

TEST_F(ScriptedTest, SaveDialogGivesATypedNameWithoutExtensionTheDefaultOne) {
  struct {
    const char* DefaultExt;
    const char* Typed;
    const char* Chosen;
  } const cases[] = {
      {"*.bmp", "/tmp/out", "/tmp/out.bmp"},
      {"*.bmp", "/tmp/out.ppm", "/tmp/out.ppm"},
      {"*.bmp", "/tmp/a.b/out", "/tmp/a.b/out.bmp"},
      {"*.bmp", "/tmp/.hidden", "/tmp/.hidden"},
      {"", "/tmp/out", "/tmp/out"},
      {"bmp", "out", "out.bmp"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    TSavePictureDialog save(nullptr);
    save.SetDefaultExt(c.DefaultExt);
    VclTesting::QueueDialogAnswer(std::string(c.Typed));
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), c.Chosen);
  }
  EXPECT_EQ(VclTesting::ShownDialogs().back().Kind, "save");
}

// As Windows' own dialog: a name typed without an extension gets the chosen
// entry's first one, the default one where the entry names none, and none
// without a default extension; an extension typed stays whatever the entry.
TEST_F(ScriptedTest, SaveDialogGivesATypedNameWithoutExtensionTheChosenEntrysOne) {
  constexpr char Filter[] = "ﾋﾞｯﾄﾏｯﾌﾟ|*.bmp|PNG|*.png|JPEG| *.jpg ;*.jpeg|すべて|*|ﾃｷｽﾄ|*.t?t|空|";
  struct {
    int FilterIndex;
    const char* DefaultExt;
    const char* Typed;
    const char* Chosen;
  } const cases[] = {
      {1, "*.bmp", "/tmp/out", "/tmp/out.bmp"},
      {2, "*.bmp", "/tmp/out", "/tmp/out.png"},
      {3, "*.bmp", "/tmp/a.b/out", "/tmp/a.b/out.jpg"},
      {2, "*.bmp", "/tmp/out.jpeg", "/tmp/out.jpeg"},
      {3, "*.bmp", "/tmp/out.BMP", "/tmp/out.BMP"},
      {4, "*.bmp", "/tmp/out", "/tmp/out.bmp"},
      {5, "*.bmp", "/tmp/out", "/tmp/out.bmp"},
      {6, "*.bmp", "/tmp/out", "/tmp/out.bmp"},
      {2, "", "/tmp/out", "/tmp/out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.FilterIndex << " " << c.Typed);
    TSavePictureDialog save(nullptr);
    save.SetFilter(Filter);
    save.SetDefaultExt(c.DefaultExt);
    VclTesting::QueueDialogAnswer(std::string(c.Typed), c.FilterIndex);
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), c.Chosen);
    EXPECT_EQ(save.FilterIndex(), c.FilterIndex);
  }
}

// The dialog comes up with the entry asked for (the first when the filter
// has no such entry) and keeps the one chosen for next time; a cancel keeps
// the last.
TEST_F(ScriptedTest, SaveDialogComesUpWithItsFilterIndexAndKeepsTheEntryChosen) {
  TSavePictureDialog save(nullptr);
  save.SetFilter("ﾋﾞｯﾄﾏｯﾌﾟ|*.bmp|PNG|*.png|JPEG|*.jpg");
  save.SetDefaultExt("*.bmp");
  EXPECT_EQ(save.FilterIndex(), 1);
  save.SetFilterIndex(3);
  VclTesting::QueueDialogAnswer(std::string("/tmp/same"));
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), "/tmp/same.jpg");
  VclTesting::QueueDialogAnswer(std::string("/tmp/other"), 2);
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FilterIndex(), 2);
  VclTesting::QueueDialogAnswer(std::nullopt);
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(save.FilterIndex(), 2);
  for (int outOfRange : {0, 4, -1}) {
    save.SetFilterIndex(outOfRange);
    VclTesting::QueueDialogAnswer(std::string("/tmp/first"));
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), "/tmp/first.bmp");
    EXPECT_EQ(save.FilterIndex(), 1);
  }
  const auto& shown = VclTesting::ShownDialogs();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0].FilterIndex, 3);
  EXPECT_EQ(shown[1].FilterIndex, 3);
  EXPECT_EQ(shown[2].FilterIndex, 2);
  EXPECT_EQ(shown[3].FilterIndex, 1);
}

// The real dialogs are looked into through Qt.
#ifndef _WIN32
namespace {

// The real box, answered with a key as soon as it is up.
struct KBoxSeen {
  std::string Title;
  std::vector<std::string> Captions;  // left to right
};

KBoxSeen AnswerBoxWithKey(const char* Key, TModalResult& Answer, TMsgDlgButtons Buttons) {
  KBoxSeen seen;
  VclTesting::RunLater([&seen, Key] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    seen.Title = box->windowTitle().toStdString();
    auto buttons = box->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    for (QPushButton* button : buttons) {
      seen.Captions.push_back(button->text().toStdString());
    }
    // The window system makes a new box the active window.
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box));
    const QKeySequence key = QKeySequence::fromString(QString::fromLatin1(Key));
    QTest::keyClick(box->windowHandle(), key[0].key(), key[0].keyboardModifiers());
    // A box that stays up after the key is closed here, so the test ends.
    if (QApplication::activeModalWidget() == box) {
      seen.Title += " (still up)";
      VclTesting::RunLater([box] { box->findChildren<QPushButton*>().front()->click(); });
    }
  });
  Answer = MessageDlg("開けませんでした。", mtWarning, Buttons);
  return seen;
}

}  // namespace

TEST(RealMessageBox, KeysAnswerAsOnWindows) {
  for (const auto& c : KeyAnswers) {
    SCOPED_TRACE(testing::Message() << c.Buttons << " " << c.Key);
    TModalResult answer = mrNone;
    const KBoxSeen seen = AnswerBoxWithKey(c.Key, answer, c.Buttons);
    EXPECT_EQ(answer, c.Expected);
    EXPECT_EQ(seen.Title, "警告");
    const std::vector<std::string> captions =
        c.Buttons == mbYes ? std::vector<std::string>{Yes} : std::vector<std::string>{Yes, No};
    EXPECT_EQ(seen.Captions, captions);
  }
}

TEST(RealFileDialog, ShowsTheFilterDescriptionsAsGivenAndPreviewsThroughItsHookWithThePicturesSize) {
  KTempFolder folder;
  const std::string path = (folder / "pic.ppm").string();
  {
    std::ofstream file(path, std::ios::binary);
    file << "P6\n3 2\n255\n" << std::string(18, '\x80');
  }
  std::vector<std::string> descriptions;
  std::string previewSize;
  VclTesting::RunLater([&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
      for (int i = 0; i < combo->count(); ++i) {
        descriptions.push_back(combo->itemText(i).toStdString());
      }
    }
    dialog->selectNameFilter(dialog->nameFilters().back());
    dialog->selectFile(QString::fromStdString(path));
    for (int wait = 0; wait < 100 && previewSize.empty(); ++wait) {
      QTest::qWait(20);
      for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral(" × "))) {
          previewSize = label->text().toStdString();
        }
      }
    }
    static_cast<QDialog*>(dialog)->accept();
  });
  TOpenPictureDialog open(nullptr);
  open.SetFilter(OpenFilter);
  // The layer reads no picture: the hook draws one, reduced as a large
  // photo's preview is, and gives the picture's own size.
  std::vector<std::string> previewed;
  std::vector<std::pair<int, int>> boxes;
  open.OnPreview = [&](const std::string& Path, TOpenPictureDialog::KPreview& Preview) {
    previewed.push_back(Path);
    boxes.emplace_back(Preview.BoxWidth, Preview.BoxHeight);
    Preview.Picture->SetWidth(3);
    Preview.Picture->SetHeight(2);
    Preview.Width = 3000;
    Preview.Height = 2000;
    return true;
  };
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), path);
  EXPECT_EQ(descriptions, (std::vector<std::string>{"ﾋﾞｯﾄﾏｯﾌﾟ (*.bmp;*.dib)", "すべてのﾌｧｲﾙ  (*)"}));
  EXPECT_EQ(previewSize, "3000 × 2000");
  ASSERT_FALSE(previewed.empty());
  EXPECT_EQ(previewed.back(), path);
  // The box inside the preview's frame.
  EXPECT_EQ(boxes.back(), std::make_pair(156, 156));
}

TEST(RealFileDialog, ComesUpOverTheActiveFormAndModalToIt) {
  KMenuForm form;
  form.SetCaption("所有者");
  form.Show();
  Application->ProcessMessages();
  std::string parent;
  bool modal = false;
  VclTesting::RunLater([&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    parent = dialog->parentWidget() != nullptr ? dialog->parentWidget()->windowTitle().toStdString() : "";
    modal = dialog->isModal();
    static_cast<QDialog*>(dialog)->reject();
  });
  TSavePictureDialog save(nullptr);
  EXPECT_FALSE(save.Execute());
  EXPECT_EQ(parent, "所有者");
  EXPECT_TRUE(modal);
}

TEST(RealFileDialog, SaveGivesTheTypedNameTheDefaultExtensionAndDoesNotAskBeforeReplacing) {
  KTempFolder folder;
  {
    std::ofstream existing(folder / "old.bmp", std::ios::binary);
    existing << "x";
  }
  for (const char* typed : {"new", "old.bmp"}) {
    SCOPED_TRACE(typed);
    bool asked = false;
    VclTesting::RunLater([&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      dialog->selectFile((folder / typed).c_str());
      static_cast<QDialog*>(dialog)->accept();
      // A question about replacing would be a modal box of its own.
      asked = QApplication::activeModalWidget() != nullptr && QApplication::activeModalWidget() != dialog;
      if (asked) {
        QApplication::activeModalWidget()->close();
      }
    });
    TSavePictureDialog save(nullptr);
    save.SetDefaultExt("*.bmp");
    save.SetFilter("ﾋﾞｯﾄﾏｯﾌﾟ (24bit *.bmp)|*.bmp");
    ASSERT_TRUE(save.Execute());
    EXPECT_FALSE(asked);
    EXPECT_EQ(save.FileName(), (folder / (std::string(typed) == "new" ? "new.bmp" : "old.bmp")).string());
  }
}

// The real dialog comes up with the entry asked for and the proposed name as
// it is (Qt gives the name the extension of an entry chosen later); the entry
// the user picks gives a name typed without an extension its extension.
TEST(RealFileDialog, SaveComesUpWithItsEntryAndGivesATypedNameTheChosenEntrysExtension) {
  KTempFolder folder;
  const std::string proposed = (folder / "photo.dib").string();
  struct {
    int Pick;  // the entry the user picks, 0 for none
    const char* Typed;
    const char* Chosen;
    int FilterIndex;
  } const cases[] = {
      {0, nullptr, "photo.dib", 3}, {2, "new", "new.png", 2},       {1, "new", "new.bmp", 1},
      {4, "new", "new.bmp", 4},     {2, "new.jpeg", "new.jpeg", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Chosen);
    std::string shownEntry;
    std::string shownName;
    VclTesting::RunLater([&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(combo, nullptr);
      ASSERT_NE(name, nullptr);
      shownEntry = combo->currentText().toStdString();
      shownName = name->text().toStdString();
      if (c.Pick != 0) {
        // As the user picks an entry from the list.
        combo->setCurrentIndex(c.Pick - 1);
        emit combo->activated(c.Pick - 1);
      }
      if (c.Typed != nullptr) {
        name->setText(QString::fromUtf8(c.Typed));
      }
      static_cast<QDialog*>(dialog)->accept();
    });
    TSavePictureDialog save(nullptr);
    save.SetDefaultExt("*.bmp");
    save.SetFilter("ﾋﾞｯﾄﾏｯﾌﾟ|*.bmp|PNG ｲﾒｰｼﾞ|*.png|JPEG ｲﾒｰｼﾞ|*.jpg;*.jpeg|すべて|*");
    save.SetFilterIndex(3);
    save.SetFileName(proposed);
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(shownEntry, "JPEG ｲﾒｰｼﾞ");
    EXPECT_EQ(shownName, "photo.dib");
    EXPECT_EQ(save.FileName(), (folder / c.Chosen).string());
    EXPECT_EQ(save.FilterIndex(), c.FilterIndex);
  }
}
#endif

namespace {

// Answers the real box in front with its default button, as Enter does.
void AnswerBoxInFront(TForm* Form) {
#ifdef _WIN32
  VclTesting::PressKey(Form, "Return");
#else
  static_cast<void>(Form);
  QWidget* box = QApplication::activeModalWidget();
  ASSERT_NE(box, nullptr);
  box->findChildren<QPushButton*>().front()->click();
#endif
}

}  // namespace

// A box waits for the user: the busy cursor gives way to the normal one while
// it is up and comes back after it.
TEST(RealMessageBox, ShowsTheNormalCursorWhileTheProgramIsBusy) {
  KMenuForm form;
  auto* button = new TButton(&form);
  button->SetParent(&form);
  button->SetBounds(5, 5, 75, 25);
  form.Show();
  EXPECT_EQ(VclTesting::CursorShown(button), crDefault);
  Screen->SetCursor(crHourGlass);
  // Over the form and over its controls.
  EXPECT_EQ(VclTesting::CursorShown(&form), crHourGlass);
  EXPECT_EQ(VclTesting::CursorShown(button), crHourGlass);
  TCursor duringTheBox = crHourGlass;
  VclTesting::RunLater([&] {
    duringTheBox = VclTesting::CursorShown(&form);
    AnswerBoxInFront(&form);
  });
  EXPECT_EQ(MessageDlg("開けませんでした。", mtWarning, mbYes), mrYes);
  EXPECT_EQ(duringTheBox, crDefault);
  EXPECT_EQ(VclTesting::CursorShown(&form), crHourGlass);
  Screen->SetCursor(crDefault);
  EXPECT_EQ(VclTesting::CursorShown(&form), crDefault);
}

#ifdef _WIN32
// The program's own box on Windows, answered with a key as soon as it is up.
TEST(RealMessageBox, KeysAnswerAsOnWindows) {
  KMenuForm form;
  form.Show();
  for (const auto& c : KeyAnswers) {
    SCOPED_TRACE(testing::Message() << c.Buttons << " " << c.Key);
    bool boxUp = true;
    bool upAfterTheKey = false;
    VclTesting::RunLater([&] {
      VclTesting::PressKey(&form, c.Key);
      // The key has been handled. A box it left up runs this next and is
      // closed, so that the test ends; one it answered has gone, and this
      // runs below, outside it, doing nothing.
      VclTesting::RunLater([&] {
        upAfterTheKey = boxUp;
        if (boxUp) {
          VclTesting::PressKey(&form, "Escape");
          VclTesting::RunLater([&] {
            if (boxUp) {
              VclTesting::PressKey(&form, "Return");
            }
          });
        }
      });
    });
    EXPECT_EQ(MessageDlg("開けませんでした。", mtWarning, c.Buttons), c.Expected);
    boxUp = false;
    Application->ProcessMessages();
    EXPECT_FALSE(upAfterTheKey);
  }
}
#endif
