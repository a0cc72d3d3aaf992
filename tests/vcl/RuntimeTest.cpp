// The run-time functions, the program's arguments, the main loop, the
// painting threads, and the promise that nothing is kept in the user's home.
#include <unistd.h>

#include <QSemaphore>
#include <QThreadPool>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/support/Process.h"
#include "tests/support/ThreadStarts.h"
#include "tests/vcl/VclTestSupport.h"

using namespace VclTest;

// A link counts as what it leads to: the one to file.bmp exists, the one whose target was never
// created does not. A directory or a device is no regular file.
TEST(FileExists, OnlyRegularFilesExist) {
  KTempFolder folder;
  std::ofstream(folder / "file.bmp") << "x";
  // The unnamed stream is destroyed at the end of the statement, which leaves a file of no bytes.
  std::ofstream(folder / "empty");
  std::filesystem::create_directory(folder / "dir");
  std::filesystem::create_symlink(folder / "file.bmp", folder / "link");
  std::filesystem::create_symlink(folder / "gone", folder / "dangling");
  struct {
    std::string Path;
    bool Exists;
  } const cases[] = {
      {(folder / "file.bmp").string(), true},
      {(folder / "empty").string(), true},
      {(folder / "link").string(), true},
      {(folder / "dir").string(), false},
      {(folder / "dangling").string(), false},
      {(folder / "missing").string(), false},
      {"", false},
      {"/dev/null", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileExists(c.Path), c.Exists) << c.Path;
  }
}

// The last argument is not valid UTF-8, so a way through decoded text would not give its bytes
// back.
TEST(Arguments, ParamStrGivesEveryArgumentAsGivenAlsoWhatQtTakes) {
  // -style and -reverse are options of Qt's own; it removes them from the
  // arguments it keeps.
  const std::vector<std::string> arguments{"params",  "-style",   "fusion",
                                           "a b.bmp", "-reverse", "\xff\xfe.bmp"};
  const KProbeResult result = RunProbe(arguments, {});
  ASSERT_EQ(result.ExitStatus, 0) << result.Output;
  std::string expected = std::to_string(arguments.size()) + "\n";
  for (const std::string& argument : arguments) {
    expected += argument + "\n";
  }
  // The probe gets seven arguments with its own name; Qt takes -style, fusion and -reverse, which
  // leaves four.
  expected += "qt:4\n";
  EXPECT_EQ(result.Output, expected);
}

// The form closes itself from its OnShow, by a call put off until later. Its visibility is read
// after the loop has returned and before DestroyForms.
TEST(ApplicationRun, ShowsTheMainFormAndReturnsOnceItHasClosed) {
  const KProbeResult result = RunProbe({"run"}, {});
  EXPECT_EQ(result.ExitStatus, 0);
  EXPECT_EQ(result.Output, "shown\nreturned hidden\n");
}

TEST(Settings, RealDialogsLeaveNothingInTheUsersHome) {
  KTempFolder home;
  // HOME and the XDG folders all lie in the fresh folder, so whatever the dialogs save by these
  // variables is found by the walk below.
  const KProbeResult result =
      RunProbe({"dialogs"}, {"HOME=" + home.Path().string(), "XDG_CONFIG_HOME=" + (home / ".config").string(),
                             "XDG_DATA_HOME=" + (home / ".local/share").string(),
                             "XDG_STATE_HOME=" + (home / ".local/state").string(),
                             "XDG_CACHE_HOME=" + (home / ".cache").string()});
  EXPECT_EQ(result.ExitStatus, 0);
  // Both dialogs cancelled; the single Yes answers when the box is closed.
  EXPECT_EQ(result.Output, "0 0 6\n");
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Path())) {
    written.push_back(entry.path().string());
  }
  // The message is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(written.empty()) << written.front();
}

// Qt paints and converts in parts on its global thread pool and waits for
// every part; a part whose thread cannot be started never runs. The pool
// therefore has all its threads from the start and keeps them.
TEST(PaintingThreads, ThePoolHoldsEveryThreadFromTheStartAndNeedsNoNewOne) {
  QThreadPool* pool = QThreadPool::globalInstance();
  EXPECT_EQ(pool->expiryTimeout(), -1);
  const int count = pool->maxThreadCount();
  ASSERT_GE(count, 1);
  ASSERT_LE(count, 4);
  EXPECT_EQ(ktest::CountThreadsNamed("Thread (pooled)"), count);

  // With no thread able to start, as many parts as the pool has threads
  // still all run at once: each waits until every one of them has begun.
  ktest::FailThreadStarts(true);
  struct KParts {
    QSemaphore Begun;
    QSemaphore Ended;
  };
  const auto parts = std::make_shared<KParts>();
  for (int i = 0; i < count; ++i) {
    pool->start([parts, count] {
      parts->Begun.release();
      // A generous bound that only a missing thread reaches.
      if (parts->Begun.tryAcquire(count, 60000)) {
        parts->Begun.release(count);
        parts->Ended.release();
      }
    });
  }
  const bool allEnded = parts->Ended.tryAcquire(count, 120000);
  ktest::FailThreadStarts(false);
  EXPECT_TRUE(allEnded) << "a part waited for a thread that was not there";
  EXPECT_EQ(ktest::CountThreadsNamed("Thread (pooled)"), count);
}

TEST(PaintingThreads, StartingWithNoThreadEndsAtOnceAndSaysWhy) {
  const ktest::KRun run = ktest::RunProgram(VCL_PROBE, {"no-threads"});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Output, "");
  EXPECT_NE(run.Errors.find("no thread can be started"), std::string::npos) << run.Errors;
  EXPECT_EQ(run.Errors.find("Thread creation error"), std::string::npos) << run.Errors;
}
