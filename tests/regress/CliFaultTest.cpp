// quorrel-cli when a picture that a file asks for cannot be allocated: the
// command fails with status 1 and names the file, it does not crash, and it
// writes nothing. When the disk is full or mounted read-only, it says so.
// And quorrel-cli stopped by a signal in the middle of a save: the target is
// the old file or the new one, and nothing else is left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

using ktest::KTempFolder;

struct KCliRun {
  int Status = -1;
  int Signal = 0;
  std::string Output;
  std::string Errors;
};

std::string ReadAll(int descriptor) {
  std::string text;
  char buffer[512];
  ssize_t got;
  while ((got = read(descriptor, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(got));
  }
  return text;
}

// Runs the program with the arguments under an address-space limit, after
// prepare (in the child; status 125 when it returns false).
KCliRun RunCli(const std::vector<std::string>& arguments, rlim_t addressSpace,
               const std::function<bool()>& prepare = nullptr) {
  int output[2];
  int errors[2];
  KCliRun run;
  if (pipe(output) != 0 || pipe(errors) != 0) {
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(output[1], STDOUT_FILENO);
    dup2(errors[1], STDERR_FILENO);
    for (const int descriptor : {output[0], output[1], errors[0], errors[1]}) {
      close(descriptor);
    }
    const rlimit limit{addressSpace, addressSpace};
    setrlimit(RLIMIT_AS, &limit);
    if (prepare && !prepare()) {
      _exit(125);
    }
    std::vector<std::string> copies = arguments;
    std::string program = QUORREL_CLI_PATH;
    std::vector<char*> argv{program.data()};
    for (std::string& argument : copies) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(output[1]);
  close(errors[1]);
  // Both outputs are a line or two: the pipes cannot fill up.
  run.Output = ReadAll(output[0]);
  run.Errors = ReadAll(errors[0]);
  close(output[0]);
  close(errors[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status)) {
    run.Status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    run.Signal = WTERMSIG(status);
  }
  return run;
}

TEST(CliFaults, PictureThatCannotBeAllocatedFailsWithStatusOne) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory and cannot run under RLIMIT_AS";
  }
  KTempFolder folder;
  // 16384 x 16384 pixels, 805 MB of samples, in 30 bytes; 128 MiB of
  // address space leave room for the program but not for the picture.
  const std::string input = (folder / "large.ppm").string();
  ASSERT_TRUE(ktest::WriteFile(input, ktest::Pnm("P6\n16384 16384\n255\n", ktest::Pattern(12, 5))));
  constexpr rlim_t kLimit = rlim_t{128} << 20;

  const std::string output = (folder / "out.bmp").string();
  const KCliRun apply = RunCli({"apply", input, output}, kLimit);
  EXPECT_EQ(apply.Signal, 0);
  EXPECT_EQ(apply.Status, 1);
  EXPECT_NE(apply.Errors.find(input), std::string::npos) << apply.Errors;
  EXPECT_EQ(ktest::ListFolder(folder.Path()), std::vector<std::string>{"large.ppm"});

  const KCliRun info = RunCli({"info", input}, kLimit);
  EXPECT_EQ(info.Signal, 0);
  EXPECT_EQ(info.Status, 1);
  EXPECT_EQ(info.Output, input + "\t0\t0\t0\t0\n");
  EXPECT_NE(info.Errors.find(input), std::string::npos) << info.Errors;

  // Under the same limit a small picture goes through: the program itself
  // fits, only the large picture did not.
  const std::string small = (folder / "small.ppm").string();
  ASSERT_TRUE(ktest::WriteFile(small, ktest::Pnm("P6\n16 16\n255\n", ktest::Pattern(768, 6))));
  const KCliRun fits = RunCli({"apply", small, output}, kLimit);
  EXPECT_EQ(fits.Status, 0) << fits.Errors;
  EXPECT_EQ(fits.Signal, 0);
}

// A mount namespace of the calling process's own, whose mounts reach no
// other process.
bool OwnMounts() {
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// A full disk (a tmpfs of 64 KiB, too small for the picture) and a file
// system mounted read-only are named as such, and the old file stays.
TEST(CliFaults, FullDiskAndReadOnlyDiskAreNamed) {
  KTempFolder folder;
  const std::string input = (folder / "in.pgm").string();
  ASSERT_TRUE(ktest::WriteFile(input, ktest::Pnm("P5\n300 300\n255\n", ktest::Pattern(90000, 4))));
  const std::string disk = (folder / "disk").string();
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  const std::string output = disk + "/out.bmp";
  ASSERT_TRUE(ktest::WriteFile(output, {'o', 'l', 'd'}));
  struct Case {
    const char* Name;
    std::function<bool()> Prepare;
    std::string Reason;
  };
  const Case cases[] = {
      {"full",
       [&] {
         return OwnMounts() && mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") == 0 &&
                ktest::WriteFile(output, {'o', 'l', 'd'});
       },
       "the disk is full"},
      {"read-only",
       [&] {
         return OwnMounts() && mount(disk.c_str(), disk.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                mount(nullptr, disk.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
       },
       "the disk is read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const KCliRun run = RunCli({"apply", input, output}, RLIM_INFINITY, c.Prepare);
    if (run.Status == 125) {
      GTEST_SKIP() << "no mount namespace here";
    }
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Errors, "quorrel-cli: " + output + ": 保存出来ませんでした。 " + c.Reason + "\n");
  }
  EXPECT_EQ(ktest::ReadFile(output), (ktest::Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(ktest::ListFolder(disk), std::vector<std::string>{"out.bmp"});
}

// Starts quorrel-cli apply with its outputs thrown away. Where hideProc is
// set, the child first covers /proc in a mount namespace of its own, so
// that the program cannot name an unnamed file through it and falls back
// to a named temporary file; 125 when no such namespace can be made.
pid_t StartApply(const std::string& input, const std::string& output, bool hideProc) {
  const pid_t child = fork();
  if (child != 0) {
    return child;
  }
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  if (hideProc) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    bool own = unshare(CLONE_NEWNS) == 0;
    if (!own && unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
      // As ourselves inside the user namespace, so that the folder stays ours.
      const std::string users = "0 " + std::to_string(uid) + " 1";
      const std::string groups = "0 " + std::to_string(gid) + " 1";
      own = ktest::WriteFile("/proc/self/setgroups", {'d', 'e', 'n', 'y'}) &&
            ktest::WriteFile("/proc/self/uid_map", ktest::Bytes(users.begin(), users.end())) &&
            ktest::WriteFile("/proc/self/gid_map", ktest::Bytes(groups.begin(), groups.end()));
    }
    // Private first: nothing done here may reach the machine's own mounts.
    if (!own || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      _exit(125);
    }
  }
  std::string program = QUORREL_CLI_PATH;
  std::string command = "apply";
  std::string in = input;
  std::string out = output;
  char* argv[] = {program.data(), command.data(), in.data(), out.data(), nullptr};
  execv(argv[0], argv);
  _exit(127);
}

// How a started save ended: its exit status, or 128 + the signal.
int Wait(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Only where SIGKILL struck between naming the finished file and renaming it
// over the target may a third file stay: under the name of a finished save,
// and whole. Linux cannot replace a file by an unnamed one in one step, so
// that moment cannot be closed; the next save removes such a file
// (SaveRemovesWhatKilledSavesLeftAndNothingElse shows it without chance).
void ExpectOnlyTheInputAndTheTarget(const KTempFolder& folder, int signal, const ktest::Bytes& fresh) {
  std::vector<std::string> names = ktest::ListFolder(folder.Path());
  const std::regex finished(R"(\.quorrel-[0-9a-f]{16}\.new)");
  if (signal == SIGKILL && names.size() == 3 && std::regex_match(names[0], finished)) {
    EXPECT_EQ(ktest::ReadFile((folder / names[0]).string()), fresh) << names[0] << " is not whole";
    names.erase(names.begin());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"in.pgm", "out.bmp"}));
}

// Saves are stopped by each signal at random moments over the whole run (the
// read of the input, the writing, the rename): every time, the folder holds
// the input and the target, and the target is whole, old or new; a save to
// the end then leaves exactly these two.
void KillSavesAtRandom(bool hideProc, const std::vector<int>& signals) {
  KTempFolder folder;
  // A 9 MB save.
  const std::string input = (folder / "in.pgm").string();
  ASSERT_TRUE(ktest::WriteFile(input, ktest::Pnm("P5\n2000 1500\n255\n", ktest::Pattern(3000000, 7))));
  const std::string output = (folder / "out.bmp").string();
  const ktest::Bytes old = {'o', 'l', 'd'};

  // One save to the end gives the new file and the time a run takes.
  ASSERT_TRUE(ktest::WriteFile(output, old));
  const auto started = std::chrono::steady_clock::now();
  const int finished = Wait(StartApply(input, output, hideProc));
  if (finished == 125) {
    GTEST_SKIP() << "no mount namespace in which to hide /proc";
  }
  ASSERT_EQ(finished, 0);
  const auto run = std::chrono::steady_clock::now() - started;
  const ktest::Bytes fresh = ktest::ReadFile(output);
  ASSERT_GT(fresh.size(), size_t{9000000});

  std::mt19937 random(12);
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(run).count() * 5 / 4);
  for (const int signal : signals) {
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE("signal " + std::to_string(signal) + ", round " + std::to_string(round));
      ASSERT_TRUE(ktest::WriteFile(output, old));
      const pid_t child = StartApply(input, output, hideProc);
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      kill(child, signal);
      const int ended = Wait(child);
      EXPECT_TRUE(ended == 0 || ended == 128 + signal) << ended;
      ExpectOnlyTheInputAndTheTarget(folder, signal, fresh);
      const ktest::Bytes now = ktest::ReadFile(output);
      EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes";
    }
    ASSERT_EQ(Wait(StartApply(input, output, hideProc)), 0);
    EXPECT_EQ(ktest::ListFolder(folder.Path()), (std::vector<std::string>{"in.pgm", "out.bmp"}));
    EXPECT_EQ(ktest::ReadFile(output), fresh);
  }
}

// The new file has no name until it is complete: even SIGKILL leaves nothing.
TEST(CliFaults, SaveStoppedBySignalsLeavesTheOldOrTheNewFileAndNothingElse) {
  KillSavesAtRandom(false, {SIGKILL, SIGTERM, SIGINT, SIGHUP});
}

// Where the new file needs a name from the start, the signal handler removes
// it (SIGKILL cannot be handled: there a named file stays).
TEST(CliFaults, SaveWithANamedTemporaryStoppedBySignalsLeavesNothingElse) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "the sanitizer's runtime cannot start without /proc";
  }
  KillSavesAtRandom(true, {SIGTERM, SIGINT, SIGHUP});
}

// A finished file that a save killed before its rename left (nobody holds
// its lock) is removed by the next save to the folder. A locked one belongs
// to a save in progress and stays, and so does every name that is not such
// a file: a temporary written under its name (its save may still run), a
// link, and names of others.
TEST(CliFaults, SaveRemovesWhatKilledSavesLeftAndNothingElse) {
  KTempFolder folder;
  const std::string input = (folder / "in.pgm").string();
  const ktest::Bytes picture = ktest::Pnm("P5\n4 3\n255\n", ktest::Pattern(12, 3));
  ASSERT_TRUE(ktest::WriteFile(input, picture));
  const std::string output = (folder / "out.bmp").string();
  ASSERT_TRUE(ktest::WriteFile(output, {'o', 'l', 'd'}));
  const ktest::Bytes some = {'b', 'm', 'p'};
  const std::string abandoned = ".quorrel-0123456789abcdef.new";
  const std::string inProgress = ".quorrel-fedcba9876543210.new";
  for (const std::string& name : {abandoned, inProgress, std::string(".quorrel-0123456789abcdef.tmp"),
                                  std::string(".quorrel-0123456789ABCDEF.new"),
                                  std::string(".quorrel-0123456789abcde.new"), std::string("notes.new")}) {
    ASSERT_TRUE(ktest::WriteFile((folder / name).string(), some)) << name;
  }
  const std::string link = ".quorrel-aaaaaaaaaaaaaaaa.new";
  ASSERT_EQ(symlink("in.pgm", (folder / link).string().c_str()), 0);
  const int held = open((folder / inProgress).string().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

  const int ended = Wait(StartApply(input, output, false));
  close(held);

  EXPECT_EQ(ended, 0);
  EXPECT_EQ(ktest::ListFolder(folder.Path()),
            (std::vector<std::string>{".quorrel-0123456789ABCDEF.new", ".quorrel-0123456789abcde.new",
                                      ".quorrel-0123456789abcdef.tmp", link, inProgress, "in.pgm",
                                      "notes.new", "out.bmp"}));
  EXPECT_EQ(ktest::ReadFile((folder / inProgress).string()), some);
  EXPECT_EQ(ktest::ReadFile(input), picture);
  EXPECT_GT(ktest::ReadFile(output).size(), size_t{54});
}

}  // namespace
