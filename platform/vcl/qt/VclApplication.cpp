// The application object, the program's arguments and the run-time functions.
#include <sys/stat.h>

#include <QApplication>
#include <QByteArray>
#include <QCursor>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QSemaphore>
#include <QSettings>
#include <QThread>
#include <QThreadPool>
#include <QTranslator>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/vcl/qt/VclQt.h"

namespace {

// Declared before the application object, so that it is still there when the
// application object goes at exit.
struct KQtState {
  // The arguments exactly as the program got them; Qt removes its own options
  // (-style, -platform ...) from the copy it is given.
  std::vector<std::string> Arguments;
  std::vector<QByteArray> QtArgumentStore;
  std::vector<char*> QtArgv;
  int QtArgc = 0;
  // Never deleted: at exit Qt's own global objects are gone before ours, and
  // QApplication's destructor would reach for them. The process ends anyway.
  QApplication* App = nullptr;
  QTranslator QtTexts;
  QEventLoop* RunLoop = nullptr;
  bool MainClosed = false;
  // Screen's cursor is on Qt's stack of override cursors.
  bool CursorOverridden = false;
  VclInternal::KScript Script;
} QtState;

TApplication TheApplication;
TScreen TheScreen;

// Qt's file dialog keeps its history and layout with QSettings. The program
// keeps nothing between runs, so settings of the user's scope go to a place
// that can never be created: /dev/null is no directory, for any user.
constexpr char NoSettingsPath[] = "/dev/null/quorrel-keeps-no-settings";

// Qt's raster painting, its image conversions and its scaling split their work
// into parts for QThreadPool::globalInstance() and wait for every part without
// a timeout. When the pool has no idle thread it starts one, and when that
// thread cannot be started (no room left for its stack, or a task limit) Qt
// only prints a warning: the part never runs, and the window waits for good.
// So the pool gets all its threads while threads can still be started, and
// keeps them: no thread expires, and no more are ever asked for, so a paint
// with memory nearly gone queues its parts on threads that exist.
constexpr int kMostPaintingThreads = 4;
// Qt's fills and conversions work in buffers of a few kilobytes; a thread
// also takes a malloc arena's address space, hence few threads, small stacks.
constexpr unsigned kPaintingThreadStack = 1u << 20;

// Counts Qt's warnings of threads that could not be started, given while the
// pool's threads are being started on this thread, and keeps them quiet: the
// program says what it does about them itself.
std::atomic<int> FailedThreadStarts{0};
QtMessageHandler EarlierMessageHandler = nullptr;

void CountFailedThreadStarts(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  // qErrnoWarning reports it as critical.
  if ((type == QtWarningMsg || type == QtCriticalMsg) &&
      message.startsWith(QLatin1String("QThread::start: Thread creation error"))) {
    ++FailedThreadStarts;
    return;
  }
  if (EarlierMessageHandler != nullptr) {
    EarlierMessageHandler(type, context, message);
  }
}

// Gives the pool its threads, each started by a task that waits until every
// task has one of its own, and returns how many run. A thread that could not
// be started loses its task, but none of ours is waited for: the warning says
// so first, on this thread, before start() returns.
int StartPaintingThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int count = std::clamp(QThread::idealThreadCount(), 1, kMostPaintingThreads);
  pool->setExpiryTimeout(-1);
  pool->setStackSize(kPaintingThreadStack);
  pool->setMaxThreadCount(count);
  // A task may still be inside a semaphore's call when this function has
  // returned: the tasks share the semaphores' ownership.
  struct KStartLine {
    QSemaphore Running;
    QSemaphore Release;
  };
  const auto line = std::make_shared<KStartLine>();
  FailedThreadStarts = 0;
  EarlierMessageHandler = qInstallMessageHandler(CountFailedThreadStarts);
  for (int i = 0; i < count; ++i) {
    pool->start([line] {
      line->Running.release();
      line->Release.acquire();
    });
  }
  qInstallMessageHandler(EarlierMessageHandler);
  const int started = count - FailedThreadStarts;
  line->Running.acquire(started);
  line->Release.release(started);
  return started;
}

}  // namespace

TApplication* Application = &TheApplication;
TScreen* Screen = &TheScreen;

VclShared::KScript& VclShared::Script() { return QtState.Script; }

void VclShared::MainFormClosed() {
  QtState.MainClosed = true;
  if (QtState.RunLoop != nullptr) {
    QtState.RunLoop->quit();
  }
}

std::vector<std::string>& VclShared::Arguments() { return QtState.Arguments; }

// Before Initialize there is no window to show it in.
void VclShared::ShowErrorBox(const std::string& Title, const std::string& Text) {
  if (QtState.App == nullptr) {
    std::fprintf(stderr, "%s: %s\n", Title.c_str(), Text.c_str());
    return;
  }
  VclInternal::ShowErrorBox(Title, Text);
}

namespace VclInternal {

QWidget* DialogParent() {
  if (QWidget* modal = QApplication::activeModalWidget()) {
    return modal;
  }
  if (QWidget* active = QApplication::activeWindow()) {
    return active;
  }
  TForm* mainForm = Application->MainForm();
  if (mainForm != nullptr && FormWindow(mainForm)->isVisible()) {
    return FormWindow(mainForm);
  }
  return nullptr;
}

}  // namespace VclInternal

void TApplication::Initialize(int argc, char** argv) {
  if (QtState.App != nullptr) {
    return;
  }
  QtState.Arguments.clear();
  for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i) {
    QtState.Arguments.emplace_back(argv[i]);
  }
  if (QtState.Arguments.empty()) {
    QtState.Arguments.emplace_back("quorrel");
  }
  // Qt keeps argc and argv for the application's whole life.
  for (const std::string& argument : QtState.Arguments) {
    QtState.QtArgumentStore.emplace_back(argument.c_str());
  }
  for (QByteArray& argument : QtState.QtArgumentStore) {
    QtState.QtArgv.push_back(argument.data());
  }
  QtState.QtArgv.push_back(nullptr);
  QtState.QtArgc = static_cast<int>(QtState.QtArgumentStore.size());

  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLatin1(NoSettingsPath));
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(NoSettingsPath));
  QtState.App = new QApplication(QtState.QtArgc, QtState.QtArgv.data());
  if (StartPaintingThreads() == 0) {
    // With no thread in the pool Qt starts one for the first paint that it
    // splits, and waits for good when that fails too: with no window shown
    // yet, nothing is lost by ending here.
    std::fputs("quorrel: no thread can be started, and the window cannot be painted without one\n", stderr);
    std::exit(EXIT_FAILURE);
  }
  // The main form's closing ends Run, not the last window's.
  QApplication::setQuitOnLastWindowClosed(false);
  // The program speaks Japanese, and so do Qt's own dialog texts where Qt's
  // translations are installed (qt6-translations-l10n); without them they stay
  // English.
  if (QtState.QtTexts.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&QtState.QtTexts);
  }
}

void TApplication::Run() {
  TForm* mainForm = MainForm();
  if (mainForm == nullptr || QtState.App == nullptr) {
    return;
  }
  QtState.MainClosed = false;
  mainForm->Show();
  if (QtState.MainClosed) {
    // Closed from its own OnShow.
    VclInternal::FormWindow(mainForm)->hide();
    return;
  }
  QEventLoop loop;
  QtState.RunLoop = &loop;
  loop.exec();
  QtState.RunLoop = nullptr;
}

void TApplication::ProcessMessages() {
  if (QtState.App != nullptr) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  if (const auto hook = QtState.Script.ProcessMessagesHook) {
    hook();
  }
}

bool FileExists(const std::string& FileName) {
  struct stat status {};
  return !FileName.empty() && FileName.find('\0') == std::string::npos &&
         stat(FileName.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Qt's override cursor shows over every window of the program; on X11 it is
// sent to the server at once, before the command's work begins.
void TScreen::SetCursor(TCursor Cursor) {
  if (Cursor == ScreenCursor) {
    return;
  }
  ScreenCursor = Cursor;
  if (QtState.App != nullptr) {
    if (QtState.CursorOverridden) {
      QGuiApplication::restoreOverrideCursor();
      QtState.CursorOverridden = false;
    }
    if (Cursor != crDefault) {
      // crHourGlass is the one shape besides crDefault.
      QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
      QtState.CursorOverridden = true;
    }
  }
  if (const auto hook = QtState.Script.CursorHook) {
    hook();
  }
}
