// What the back ends' message boxes and picture dialogs share that needs no
// toolkit: the boxes' buttons, default and Escape; the test script's answers
// for boxes and dialogs; the dialogs' filters and the save dialog's default
// extension.
#include "platform/vcl/VclShared.h"

#include <algorithm>

namespace VclShared {

namespace {

// The buttons in the platform's order, with their captions. A button's number
// is its modal result (on Windows IDYES is mrYes, IDOK is mrOk, ...).
constexpr struct {
  // A bit that MessageBoxFor tests in the wanted set. The order of the entries becomes the order
  // in the box.
  TMsgDlgBtn Button;
  KBoxButton Shown;
} ButtonTable[] = {
    {mbYes, {"はい(&Y)", mrYes}},
    {mbNo, {"いいえ(&N)", mrNo}},
    {mbOK, {"OK", mrOk}},
    {mbCancel, {"キャンセル", mrCancel}},
};

// A type not listed here keeps the application's title and no icon.
constexpr struct {
  TMsgDlgType Type;
  const char* Title;
  KBoxIcon Icon;
} TypeTable[] = {
    {mtWarning, "警告", KBoxIcon::Warning},
    {mtError, "エラー", KBoxIcon::Error},
    {mtInformation, "情報", KBoxIcon::Information},
    {mtConfirmation, "確認", KBoxIcon::Question},
};

}  // namespace

// The -1 for a missing button is also what KBox holds for no button, so results can be stored as
// they are.
int IndexOf(const KBox& Box, TModalResult Result) {
  for (size_t i = 0; i < Box.Buttons.size(); ++i) {
    if (Box.Buttons[i].Result == Result) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Yes, No and Cancel give default 0 and Escape 2; Yes and No give default 0 and Escape 1. With No
// and Cancel alone there is neither Yes nor OK, and the first button is the default.
KBox MessageBoxFor(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  KBox box{Application->Title().empty() ? std::string("Quorrel") : Application->Title(),
           KBoxIcon::None,
           Text,
           {},
           0,
           -1};
  for (const auto& type : TypeTable) {
    if (type.Type == Type) {
      box.Title = type.Title;
      box.Icon = type.Icon;
    }
  }
  for (const auto& button : ButtonTable) {
    if ((Buttons & button.Button) != 0) {
      box.Buttons.push_back(button.Shown);
    }
  }
  // Must come before the indices are worked out, so that they always refer to an existing button.
  if (box.Buttons.empty()) {
    box.Buttons.push_back({"OK", mrOk});
  }
  // Yes is the default, else OK; Escape answers Cancel, else No; a box with a
  // single button answers it however it is closed.
  box.DefaultIndex = std::max({IndexOf(box, mrYes) >= 0 ? IndexOf(box, mrYes) : IndexOf(box, mrOk), 0});
  box.EscapeIndex = IndexOf(box, mrCancel) >= 0 ? IndexOf(box, mrCancel) : IndexOf(box, mrNo);
  if (box.EscapeIndex < 0 && box.Buttons.size() == 1) {
    box.EscapeIndex = 0;
  }
  return box;
}

KBox ErrorBox(const std::string& Title, const std::string& Text) {
  return KBox{Title, KBoxIcon::Error, Text, {{"OK", mrOk}}, 0, 0};
}

// A box such as Yes and OK has no Escape button; closing it answers mrCancel although no button
// carries that.
TModalResult ClosedAnswer(const KBox& Box) {
  return Box.EscapeIndex >= 0 ? Box.Buttons[static_cast<size_t>(Box.EscapeIndex)].Result : mrCancel;
}

// No value means that no script is running and the real box is to be shown. The box is recorded
// before an answer is looked for, and a queued answer is passed on without checking that the box
// has such a button.
std::optional<TModalResult> ScriptedBox(const KBox& Box, TMsgDlgType Type) {
  auto& script = Script();
  if (!script.Active) {
    return std::nullopt;
  }
  VclTesting::ShownMessage shown{Type, Box.Title, Box.Text, {}};
  for (const KBoxButton& button : Box.Buttons) {
    shown.Buttons.emplace_back(button.Caption);
  }
  script.Messages.push_back(shown);
  if (script.MessageAnswers.empty()) {
    return ClosedAnswer(Box);
  }
  const TModalResult answer = script.MessageAnswers.front();
  script.MessageAnswers.pop_front();
  return answer;
}

namespace {

// Records the dialog and gives the script's answer: a file name and the
// entry chosen, or nothing for cancel.
std::optional<KChosenFile> ScriptedDialog(const char* Kind, const std::string& Filter, int FilterIndex) {
  auto& script = Script();
  const int shown = ShownFilterIndex(Filter, FilterIndex);
  script.Dialogs.push_back({Kind, Filter, DialogOwner(), shown});
  if (script.DialogAnswers.empty()) {
    return std::nullopt;
  }
  // Copied, because pop_front destroys the queue's entry.
  const KScript::KDialogAnswer answer = script.DialogAnswers.front();
  script.DialogAnswers.pop_front();
  if (!answer.FileName) {
    return std::nullopt;
  }
  return KChosenFile{*answer.FileName, answer.FilterIndex == 0 ? shown : answer.FilterIndex};
}

std::string Trimmed(const std::string& Text) {
  constexpr char Blanks[] = " \t";
  const size_t first = Text.find_first_not_of(Blanks);
  if (first == std::string::npos) {
    return std::string();
  }
  return Text.substr(first, Text.find_last_not_of(Blanks) - first + 1);
}

// Text cut at every Separator.
std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end = Text.find(Separator); end != std::string::npos; end = Text.find(Separator, start)) {
    parts.push_back(Text.substr(start, end - start));
    start = end + 1;
  }
  // The rest after the last separator is always added, even when empty, so n separators give n + 1
  // parts.
  parts.push_back(Text.substr(start));
  return parts;
}

// Where the last part of a path begins.
#ifdef _WIN32
constexpr char PathSeparators[] = "/\\";
#else
// Here a backslash is an ordinary character of a file name.
constexpr char PathSeparators[] = "/";
#endif

}  // namespace

// Leading stars go first, then leading dots: "*.png", ".png" and "png" all give "png". Text of
// stars alone finds no other character, and erasing up to npos empties it.
std::string BareExtension(const std::string& DefaultExt) {
  std::string extension = DefaultExt;
  extension.erase(0, extension.find_first_not_of('*'));
  extension.erase(0, extension.find_first_not_of('.'));
  return extension;
}

// Parts are taken in pairs of name and patterns: "Pictures|*.png; *.jpg|All|*" gives two entries,
// the first with two patterns. A last name without patterns is dropped, and an empty filter gives
// no entries. Blank patterns are left out, so an entry's list can be empty.
std::vector<KFilterEntry> FilterEntries(const std::string& Filter) {
  std::vector<KFilterEntry> entries;
  const std::vector<std::string> parts = Split(Filter, '|');
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    KFilterEntry entry{parts[i], {}};
    for (const std::string& pattern : Split(parts[i + 1], ';')) {
      if (const std::string trimmed = Trimmed(pattern); !trimmed.empty()) {
        entry.Patterns.push_back(trimmed);
      }
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Counts from 1. Anything out of range becomes 1, even when the filter has no entries, so the
// result is not yet proof that an entry exists.
int ShownFilterIndex(const std::string& Filter, int FilterIndex) {
  const auto count = static_cast<int>(FilterEntries(Filter).size());
  return FilterIndex >= 1 && FilterIndex <= count ? FilterIndex : 1;
}

// An empty default extension means that none is added, whatever the filter says. Otherwise the
// first pattern of the chosen entry wins: "*.jpg;*.jpeg" gives "jpg" even if the default is "png".
// A pattern without a dot, or with a wildcard after it as in "*.*", falls back to the default.
std::string ExtensionToAdd(const std::string& Filter, int FilterIndex, const std::string& DefaultExt) {
  std::string fallback = BareExtension(DefaultExt);
  if (fallback.empty()) {
    return fallback;
  }
  const std::vector<KFilterEntry> entries = FilterEntries(Filter);
  if (FilterIndex < 1 || FilterIndex > static_cast<int>(entries.size()) ||
      entries[static_cast<size_t>(FilterIndex) - 1].Patterns.empty()) {
    return fallback;
  }
  const std::string& pattern = entries[static_cast<size_t>(FilterIndex) - 1].Patterns.front();
  // The first dot counts, so "*.tar.gz" gives "tar.gz".
  const size_t dot = pattern.find('.');
  if (dot == std::string::npos) {
    return fallback;
  }
  std::string extension = pattern.substr(dot + 1);
  if (extension.empty() || extension.find_first_of("*?") != std::string::npos) {
    return fallback;
  }
  return extension;
}

// Only the last part of the path is searched for a dot: "/a.b/photo" becomes "/a.b/photo.png",
// while "photo.v2" stays as it is. A path ending in a separator has no name to extend and is
// returned unchanged.
std::string WithDefaultExt(const std::string& Path, const std::string& DefaultExt) {
  const std::string extension = BareExtension(DefaultExt);
  const size_t separator = Path.find_last_of(PathSeparators);
  const std::string name = separator == std::string::npos ? Path : Path.substr(separator + 1);
  if (extension.empty() || name.empty() || name.find('.') != std::string::npos) {
    return Path;
  }
  return Path + "." + extension;
}

}  // namespace VclShared

// ---- Picture dialogs -------------------------------------------------------

bool TOpenPictureDialog::Execute() {
  std::optional<std::string> chosen;
  if (VclShared::Script().Active) {
    if (auto scripted = VclShared::ScriptedDialog("open", DialogFilter, 1)) {
      chosen = std::move(scripted->Path);
    }
  } else {
    chosen = VclShared::RunOpenDialog(*this);
  }
  // A cancelled dialog leaves the file name chosen earlier in place.
  if (!chosen) {
    return false;
  }
  ChosenFileName = *chosen;
  return true;
}

bool TSavePictureDialog::Execute() {
  const std::optional<VclShared::KChosenFile> chosen =
      VclShared::Script().Active ? VclShared::ScriptedDialog("save", DialogFilter, DialogFilterIndex)
                                 : VclShared::RunSaveDialog(*this);
  if (!chosen) {
    return false;
  }
  // Kept so that the entry the user chose is also the one a scripted dialog starts from next time.
  DialogFilterIndex = chosen->FilterIndex;
  // Windows' own dialog has already added the extension; Qt's leaves it to
  // this.
  ChosenFileName = VclShared::WithDefaultExt(
      chosen->Path, VclShared::ExtensionToAdd(DialogFilter, chosen->FilterIndex, DialogDefaultExt));
  return true;
}
