// The system's own save dialog, driven through its controls as the user
// would: the entry it comes up with, the entry chosen, and the extension a
// name typed without one gets.
#include <windows.h>

#include <string>

#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

namespace {

// The dialog's file type list and file name box (the common dialogs' own
// control ids, cmb1 and edt1 / cmb13).
constexpr int FileTypeList = 0x470;
constexpr int FileNameBox = 0x480;
constexpr int FileNameList = 0x47c;

struct KSeen {
  bool Found = false;
  int ShownEntry = -1;
};

// Once the dialog is up: reads the entry shown, picks the entry Pick (1 for
// the first; 0 keeps it), types Typed into the name box and presses Save.
// Runs again from the event loop until the dialog is there.
void AnswerSaveDialog(int Pick, const std::wstring& Typed, KSeen& Seen, int TriesLeft = 500) {
  // This program's dialog: the other test programs on Wine's shared desktop
  // show theirs too.
  HWND dialog = nullptr;
  do {
    dialog = FindWindowExW(nullptr, dialog, L"#32770", L"名前を付けて保存");
  } while (dialog != nullptr && GetWindowThreadProcessId(dialog, nullptr) != GetCurrentThreadId());
  HWND list = dialog != nullptr ? GetDlgItem(dialog, FileTypeList) : nullptr;
  if (list == nullptr) {
    if (TriesLeft > 0) {
      VclTesting::RunLater(
          [Pick, Typed, &Seen, TriesLeft] { AnswerSaveDialog(Pick, Typed, Seen, TriesLeft - 1); });
    }
    return;
  }
  Seen.Found = true;
  Seen.ShownEntry = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0)) + 1;
  if (Pick != 0) {
    // What the list tells its dialog when the user picks from it.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(Pick - 1), 0);
    for (const int notification : {CBN_SELCHANGE, CBN_SELENDOK}) {
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(FileTypeList, static_cast<WORD>(notification)),
                   reinterpret_cast<LPARAM>(list));
    }
  }
  HWND name = GetDlgItem(dialog, FileNameBox);
  if (name == nullptr) {
    name = GetDlgItem(dialog, FileNameList);
  }
  SetWindowTextW(name, Typed.c_str());
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

}  // namespace

TEST(RealFileDialog, SaveComesUpWithItsEntryAndGivesATypedNameTheChosenEntrysExtension) {
  KTempFolder folder;
  struct {
    int Pick;  // 0: the entry shown
    const wchar_t* Typed;
    const char* Chosen;
    int FilterIndex;
  } const cases[] = {
      {0, L"shown", "shown.jpg", 3},
      {2, L"new", "new.png", 2},
      {4, L"all", "all.bmp", 4},
      {2, L"kept.jpeg", "kept.jpeg", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Chosen);
    KSeen seen;
    const std::wstring typed = (folder.Path() / c.Typed).wstring();
    VclTesting::RunLater([&] { AnswerSaveDialog(c.Pick, typed, seen); });
    TSavePictureDialog save(nullptr);
    save.SetDefaultExt("*.bmp");
    save.SetFilter("ﾋﾞｯﾄﾏｯﾌﾟ|*.bmp|PNG ｲﾒｰｼﾞ|*.png|JPEG ｲﾒｰｼﾞ|*.jpg;*.jpeg|すべて|*");
    save.SetFilterIndex(3);
    ASSERT_TRUE(save.Execute());
    EXPECT_TRUE(seen.Found);
    EXPECT_EQ(seen.ShownEntry, 3);
    EXPECT_EQ(save.FileName(), (folder.Path() / c.Chosen).u8string());
    EXPECT_EQ(save.FilterIndex(), c.FilterIndex);
  }
}
