// The command line of the `vorn` program: commands, help, usage errors and output errors.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

// `vorn api --out <folder>` writes every authoring-tool file into the folder, creating it; a
// folder that cannot be made fails with the reason; a missing --out is a usage error.
TEST(VornCommandLine, ApiWritesTheDefinitionFiles) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vorn_cli_api_test_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const RunResult run = RunVorn({"api", "--out", (dir / "made").string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  for (const char* name : {"TriggerEventDefinitions.js", "TriggerFunctionDefinitions.js", "TriggerInternalCompositeTypes.js",
                           "TriggerDataEvents.cpp", "TriggerDocumentation.js", "DeprecatedTriggerAPIs.js", "vorn.code-snippets",
                           "supportedApis.ts"})
    EXPECT_GT(std::filesystem::file_size(dir / "made" / name), 0u) << name;

  std::ofstream(dir / "plain-file") << "x";
  const RunResult blocked = RunVorn({"api", "--out", (dir / "plain-file" / "below").string()});
  EXPECT_EQ(blocked.exitCode, 1);
  EXPECT_THAT(blocked.err, HasSubstr("vorn api: cannot create the folder"));

  // A target name taken by a folder cannot be replaced: the run fails and says which file.
  std::filesystem::create_directories(dir / "taken" / "TriggerDocumentation.js" / "inside");
  const RunResult taken = RunVorn({"api", "--out", (dir / "taken").string()});
  EXPECT_EQ(taken.exitCode, 1);
  EXPECT_THAT(taken.err, HasSubstr("vorn api: cannot write " + (dir / "taken" / "TriggerDocumentation.js").string() + ": "));

  const RunResult usage = RunVorn({"api"});
  EXPECT_EQ(usage.exitCode, 2);
  EXPECT_THAT(usage.err, HasSubstr("--out"));
  std::filesystem::remove_all(dir);
}

}  // namespace
