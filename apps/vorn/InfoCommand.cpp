// `vorn info [level]`: prints what this build of the engine can do.
#include <cstdio>
#include <string>
#include <vector>

#include "apps/vorn/Commands.h"

namespace VORN::App {
namespace {

int RunInfo(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::fprintf(stderr, "vorn info: expected at most one level folder\n");
    return 2;
  }
  std::printf("VORN %s\n", VORN_VERSION);
  std::printf("capabilities:\n");
  std::printf("  (none yet)\n");
  if (!args.empty()) std::printf("level folder: %s (level loading is not built yet)\n", args[0].c_str());
  return 0;
}

const RegisterCommand infoCommand({
    "info",
    "print what this build of the engine can do",
    "usage: vorn info [level-folder]\n\n"
    "Prints the engine version and the capabilities of this build.\n",
    RunInfo,
});

}  // namespace
}  // namespace VORN::App
