// quorrel-cli when a picture that a file asks for cannot be allocated: the
// command fails with status 1 and names the file, it does not crash, and it
// writes nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using kregress::TempFolder;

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

// Runs the program with the arguments under an address-space limit.
KCliRun RunCli(const std::vector<std::string>& arguments, rlim_t addressSpace) {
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
  if (kregress::kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory and cannot run under RLIMIT_AS";
  }
  TempFolder folder;
  // 16384 x 16384 pixels, 805 MB of samples, in 30 bytes; 128 MiB of
  // address space leave room for the program but not for the picture.
  const std::string input = (folder / "large.ppm").string();
  ASSERT_TRUE(kregress::WriteFile(input, ktest::Pnm("P6\n16384 16384\n255\n", ktest::Pattern(12, 5))));
  constexpr rlim_t kLimit = rlim_t{128} << 20;

  const std::string output = (folder / "out.bmp").string();
  const KCliRun apply = RunCli({"apply", input, output}, kLimit);
  EXPECT_EQ(apply.Signal, 0);
  EXPECT_EQ(apply.Status, 1);
  EXPECT_NE(apply.Errors.find(input), std::string::npos) << apply.Errors;
  EXPECT_EQ(kregress::ListFolder(folder.Path()), std::vector<std::string>{"large.ppm"});

  const KCliRun info = RunCli({"info", input}, kLimit);
  EXPECT_EQ(info.Signal, 0);
  EXPECT_EQ(info.Status, 1);
  EXPECT_EQ(info.Output, input + "\t0\t0\t0\t0\n");
  EXPECT_NE(info.Errors.find(input), std::string::npos) << info.Errors;

  // Under the same limit a small picture goes through: the program itself
  // fits, only the large picture did not.
  const std::string small = (folder / "small.ppm").string();
  ASSERT_TRUE(kregress::WriteFile(small, ktest::Pnm("P6\n16 16\n255\n", ktest::Pattern(768, 6))));
  const KCliRun fits = RunCli({"apply", small, output}, kLimit);
  EXPECT_EQ(fits.Status, 0) << fits.Errors;
  EXPECT_EQ(fits.Signal, 0);
}

}  // namespace
