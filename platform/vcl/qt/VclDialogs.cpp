// Message boxes and the picture file dialogs, each answered from the test
// script while one runs.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <new>

#include "platform/vcl/qt/VclQt.h"

using VclInternal::ToQString;

namespace {

// ---- Message boxes ---------------------------------------------------------

using VclShared::ClosedAnswer;
using VclShared::KBox;
using VclShared::KBoxButton;
using VclShared::KBoxIcon;

// The style's picture of the box's icon.
QStyle::StandardPixmap StyleIcon(KBoxIcon Icon) {
  switch (Icon) {
    case KBoxIcon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case KBoxIcon::Error:
      return QStyle::SP_MessageBoxCritical;
    case KBoxIcon::Question:
      return QStyle::SP_MessageBoxQuestion;
    case KBoxIcon::None:
    case KBoxIcon::Information:
      break;
  }
  return QStyle::SP_MessageBoxInformation;
}

// Our own box rather than QMessageBox: the buttons keep the order given
// whatever button layout the desktop prefers, and Escape answers only what it
// is meant to.
class KMessageBox : public QDialog {
 public:
  KMessageBox(const KBox& Box, QWidget* Parent)
      : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
        Shown(Box) {
    setWindowTitle(ToQString(Box.Title));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    auto* message = new QHBoxLayout();
    message->setSpacing(16);
    if (Box.Icon != KBoxIcon::None) {
      auto* icon = new QLabel();
      const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
      icon->setPixmap(style()->standardIcon(StyleIcon(Box.Icon), nullptr, this).pixmap(size, size));
      icon->setAlignment(Qt::AlignTop);
      message->addWidget(icon);
    }
    auto* text = new QLabel(ToQString(Box.Text));
    text->setTextFormat(Qt::PlainText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->addWidget(text, 1);
    layout->addLayout(message);
    layout->addSpacing(8);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    for (size_t i = 0; i < Box.Buttons.size(); ++i) {
      const KBoxButton button = Box.Buttons[i];
      auto* push = new QPushButton(QString::fromUtf8(button.Caption));
      row->addWidget(push);
      Pushes.push_back(push);
      connect(push, &QPushButton::clicked, this, [this, button] {
        Answer = button.Result;
        accept();
      });
      // The marked letter alone chooses the button, as it does on Windows.
      const QString caption = push->text();
      const qsizetype mark = caption.indexOf(QLatin1Char('&'));
      if (mark >= 0 && mark + 1 < caption.size()) {
        auto* letter = new QShortcut(QKeySequence(caption.at(mark + 1).toUpper()), this);
        connect(letter, &QShortcut::activated, push, &QPushButton::click);
      }
    }
    row->addStretch(1);
    layout->addLayout(row);
    QPushButton* defaultButton = Pushes[static_cast<size_t>(Box.DefaultIndex)];
    defaultButton->setDefault(true);
    defaultButton->setFocus();
    Answer = ClosedAnswer(Box);
  }

  TModalResult Answer;

  void reject() override {
    // Escape and the close button: the box stays up unless a button answers
    // them.
    if (Shown.EscapeIndex >= 0) {
      Answer = Shown.Buttons[static_cast<size_t>(Shown.EscapeIndex)].Result;
      QDialog::reject();
    }
  }

 private:
  KBox Shown;
  std::vector<QPushButton*> Pushes;
};

TModalResult ShowBox(const KBox& Box, TMsgDlgType Type) {
  if (const auto answer = VclShared::ScriptedBox(Box, Type)) {
    return *answer;
  }
  if (QApplication::instance() == nullptr) {
    std::fprintf(stderr, "%s: %s\n", Box.Title.c_str(), Box.Text.c_str());
    return ClosedAnswer(Box);
  }
  KMessageBox dialog(Box, VclInternal::DialogParent());
  const TCursorScope normalCursor(crDefault);
  dialog.exec();
  return dialog.Answer;
}

// ---- Picture file dialogs --------------------------------------------------

struct KFilter {
  QString Description;
  QString QtFilter;  // "description (pattern pattern)"
  int FilterIndex;   // the entry's in the layer's filter, 1 for the first
};

// The filter's entries as Qt's name filters; Qt shows no entry without a
// pattern.
std::vector<KFilter> ParseFilter(const std::string& Filter) {
  std::vector<KFilter> filters;
  const std::vector<VclShared::KFilterEntry> entries = VclShared::FilterEntries(Filter);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Patterns.empty()) {
      continue;
    }
    QStringList patterns;
    for (const std::string& pattern : entries[i].Patterns) {
      patterns << ToQString(pattern);
    }
    const QString description = ToQString(entries[i].Description);
    filters.push_back(
        {description, description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'),
         static_cast<int>(i) + 1});
  }
  return filters;
}

// Shows each filter's description exactly as given (Qt would squeeze its
// spaces when it hides the patterns), with the entry FilterIndex chosen
// (the first when Qt does not show it). Returns the entries shown.
std::vector<KFilter> SetFilters(QFileDialog& Dialog, const std::string& Filter, int FilterIndex) {
  std::vector<KFilter> filters = ParseFilter(Filter);
  QStringList qtFilters;
  for (const KFilter& filter : filters) {
    qtFilters << filter.QtFilter;
  }
  Dialog.setNameFilters(qtFilters);
  for (const KFilter& filter : filters) {
    if (filter.FilterIndex == FilterIndex) {
      Dialog.selectNameFilter(filter.QtFilter);
    }
  }
  if (auto* combo = Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
    if (combo->count() == static_cast<int>(filters.size())) {
      for (size_t i = 0; i < filters.size(); ++i) {
        combo->setItemText(static_cast<int>(i), filters[i].Description);
      }
    }
  }
  return filters;
}

// The layer's index of the entry chosen in the dialog: the place in the list
// SetFilters filled, else the entry Qt names (with the patterns hidden, by the
// text the list shows).
int ChosenFilterIndex(const QFileDialog& Dialog, const std::vector<KFilter>& Filters) {
  const auto* combo = Dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  if (combo != nullptr && combo->count() == static_cast<int>(Filters.size()) && combo->currentIndex() >= 0) {
    return Filters[static_cast<size_t>(combo->currentIndex())].FilterIndex;
  }
  const QString chosen = Dialog.selectedNameFilter();
  for (const KFilter& filter : Filters) {
    if (chosen == filter.QtFilter || chosen == filter.Description) {
      return filter.FilterIndex;
    }
  }
  return 1;
}

// A small picture of the selected file, drawn by the dialog's preview hook
// (the program previews with its own reader, so that every format it opens
// also previews, and a large photo at a reduced size) and scaled by Qt, with
// the picture's own size below it.
class KPreviewPane : public QWidget {
 public:
  explicit KPreviewPane(const TOpenPictureDialog::KPreviewHook& Hook) : Draw(Hook) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Picture = new QLabel();
    Picture->setFixedSize(BoxSize, BoxSize);
    Picture->setAlignment(Qt::AlignCenter);
    Picture->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    Size = new QLabel();
    Size->setAlignment(Qt::AlignCenter);
    layout->addWidget(Picture);
    layout->addWidget(Size);
    layout->addStretch(1);
  }

  void ShowFile(const QString& Path) {
    Picture->clear();
    Size->clear();
    const QByteArray bytes = QFile::encodeName(Path);
    // Only regular files: reading a pipe or a device could block forever.
    if (!Draw || Path.isEmpty() || !FileExists(bytes.toStdString())) {
      return;
    }
    try {
      TBitmap bitmap;
      TOpenPictureDialog::KPreview preview;
      preview.BoxWidth = InnerSize;
      preview.BoxHeight = InnerSize;
      preview.Picture = &bitmap;
      if (!Draw(bytes.toStdString(), preview)) {
        return;
      }
      const QImage image = VclInternal::BitmapImage(&bitmap);
      if (image.isNull()) {
        return;
      }
      // The label keeps the pixmap after the bitmap is gone, and a pixmap
      // may share an image's pixels: give it pixels of its own.
      Picture->setPixmap(QPixmap::fromImage(Thumbnail(image).copy()));
      Size->setText(QStringLiteral("%1 × %2").arg(preview.Width).arg(preview.Height));
    } catch (const std::bad_alloc&) {
      // Too large to read here: no preview, the dialog goes on.
    }
  }

 private:
  static constexpr int BoxSize = 160;
  // Inside the label's frame.
  static constexpr int InnerSize = BoxSize - 4;

  // Nearest samples, never enlarged, never thinner than one pixel. Shares
  // the bitmap's pixels where nothing is scaled.
  static QImage Thumbnail(const QImage& Image) {
    const double scale = std::min({1.0, static_cast<double>(InnerSize) / Image.width(),
                                   static_cast<double>(InnerSize) / Image.height()});
    const QSize size(std::max(1, static_cast<int>(Image.width() * scale)),
                     std::max(1, static_cast<int>(Image.height() * scale)));
    return Image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  }

  TOpenPictureDialog::KPreviewHook Draw;
  QLabel* Picture;
  QLabel* Size;
};

void AddPreview(QFileDialog& Dialog, const TOpenPictureDialog::KPreviewHook& Hook) {
  auto* grid = qobject_cast<QGridLayout*>(Dialog.layout());
  if (grid == nullptr) {
    return;
  }
  auto* preview = new KPreviewPane(Hook);
  grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1);
  QObject::connect(&Dialog, &QFileDialog::currentChanged, preview, &KPreviewPane::ShowFile);
  // A typed or otherwise selected name previews too, as soon as it names a
  // file.
  if (auto* name = Dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
    QObject::connect(name, &QLineEdit::textChanged, preview, [&Dialog, preview](const QString& Text) {
      if (!Text.isEmpty()) {
        preview->ShowFile(QDir::isAbsolutePath(Text) ? Text : Dialog.directory().filePath(Text));
      }
    });
  }
}

std::optional<std::string> RunFileDialog(QFileDialog& Dialog) {
  const TCursorScope normalCursor(crDefault);
  if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return QFile::encodeName(Dialog.selectedFiles().first()).toStdString();
}

}  // namespace

namespace VclInternal {

void ShowErrorBox(const std::string& Title, const std::string& Text) {
  KMessageBox dialog(VclShared::ErrorBox(Title, Text), DialogParent());
  const TCursorScope normalCursor(crDefault);
  dialog.exec();
}

}  // namespace VclInternal

int MessageDlg(const std::string& Text, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  return ShowBox(VclShared::MessageBoxFor(Text, Type, Buttons), Type);
}

TForm* VclShared::DialogOwner() { return VclInternal::FormOfWindow(VclInternal::DialogParent()); }

std::optional<std::string> VclShared::RunOpenDialog(const TOpenPictureDialog& Settings) {
  QFileDialog dialog(VclInternal::DialogParent(), QStringLiteral("開く"));
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  SetFilters(dialog, Settings.Filter(), 1);
  if (!Settings.FileName().empty()) {
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(Settings.FileName())));
  }
  AddPreview(dialog, Settings.OnPreview);
  return RunFileDialog(dialog);
}

std::optional<VclShared::KChosenFile> VclShared::RunSaveDialog(const TSavePictureDialog& Settings) {
  QFileDialog dialog(VclInternal::DialogParent(), QStringLiteral("名前を付けて保存"));
  // The program asks before replacing a file, not the dialog.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails |
                    QFileDialog::DontConfirmOverwrite);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The entry first: Qt gives the name in the box the extension of each entry
  // chosen, which would rewrite the proposed name's own.
  const std::vector<KFilter> filters =
      SetFilters(dialog, Settings.Filter(), ShownFilterIndex(Settings.Filter(), Settings.FilterIndex()));
  if (!Settings.FileName().empty()) {
    dialog.selectFile(QFile::decodeName(QByteArray::fromStdString(Settings.FileName())));
  }
  std::optional<std::string> chosen = RunFileDialog(dialog);
  if (!chosen) {
    return std::nullopt;
  }
  return KChosenFile{std::move(*chosen), ChosenFilterIndex(dialog, filters)};
}
