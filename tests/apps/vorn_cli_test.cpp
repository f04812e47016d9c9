// The command line of the `vorn` program: commands, help, usage errors and output errors.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/apps/RunVorn.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using VORN::Testing::RunResult;
using VORN::Testing::RunVorn;

// Help asked for goes to standard output and succeeds; a usage error goes to standard error with
// the usage line of the command and exits 2; nothing else is printed on the other stream.
TEST(VornCommandLine, HelpAndUsageErrors) {
  enum Stream { Out, Err };
  const struct {
    std::vector<std::string> args;
    int exitCode;
    Stream stream;
    std::vector<std::string> says;
  } cases[] = {
      {{}, 2, Err, {"Usage: vorn ", "vorn --help"}},
      {{"--help"}, 0, Out, {"Usage: vorn ", "version", "info", "help"}},
      {{"-h"}, 0, Out, {"Usage: vorn "}},
      {{"help"}, 0, Out, {"Usage: vorn ", "version", "info"}},
      {{"help", "info"}, 0, Out, {"Usage: vorn info [OPTIONS] [level-folder]", "Exit status"}},
      {{"info", "--help"}, 0, Out, {"Usage: vorn info [OPTIONS] [level-folder]", "Exit status"}},
      {{"version", "--help"}, 0, Out, {"Usage: vorn version"}},
      {{"help", "--help"}, 0, Out, {"Usage: vorn help"}},
      {{"version"}, 0, Out, {"vorn "}},
      {{"bogus"}, 2, Err, {"unknown command or option 'bogus'", "Usage: vorn "}},
      {{"--bogus"}, 2, Err, {"'--bogus'", "Usage: vorn "}},
      {{"info", "--bogus"}, 2, Err, {"--bogus", "Usage: vorn info ", "vorn info --help"}},
      {{"info", "a", "b"}, 2, Err, {"Usage: vorn info "}},
      {{"info", "--", "-x"}, 2, Err, {"vorn info: -x is not a level folder"}},  // after "--", a folder
      {{"version", "extra"}, 2, Err, {"extra", "Usage: vorn version"}},
      {{"help", "bogus"}, 2, Err, {"bogus", "Usage: vorn help "}},
      {{"help", "info", "version"}, 2, Err, {"Usage: vorn help "}},
  };
  for (const auto& c : cases) {
    const std::string name = "vorn " + ::testing::PrintToString(c.args);
    const RunResult run = RunVorn(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << name << "\n" << run.err;
    const std::string& shown = c.stream == Out ? run.out : run.err;
    const std::string& quiet = c.stream == Out ? run.err : run.out;
    for (const std::string& text : c.says) EXPECT_THAT(shown, HasSubstr(text)) << name;
    EXPECT_EQ(quiet, "") << name;
  }
  // An option is not taken for a level folder.
  EXPECT_THAT(RunVorn({"info", "--bogus"}).err, Not(HasSubstr("not a level folder")));
}

TEST(VornCommandLine, HelpCommandSaysWhatHelpOptionSays) {
  EXPECT_EQ(RunVorn({"help"}).out, RunVorn({"--help"}).out);
  for (const char* command : {"info", "version"}) {
    EXPECT_EQ(RunVorn({"help", command}).out, RunVorn({command, "--help"}).out) << command;
  }
}

// Output that cannot be written fails the run with a reason, whatever printed it.
TEST(VornCommandLine, OutputErrorsFailTheRun) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::string> runs[] = {
      {"info", VORN_SAMPLE_LEVEL}, {"version"}, {"--help"}, {"help", "info"}};
  for (const auto& args : runs) {
    const RunResult run = RunVorn(args, "/dev/full");
    EXPECT_EQ(run.exitCode, 1) << ::testing::PrintToString(args);
    EXPECT_THAT(run.err, HasSubstr("vorn: error writing to standard output")) << ::testing::PrintToString(args);
  }
}

}  // namespace
