// vorn: the command-line entry point of the engine.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "apps/vorn/Commands.h"

namespace VORN::App {

std::vector<Command>& Commands() {
  static std::vector<Command> commands;
  return commands;
}

bool IsHelpFlag(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

namespace {

void PrintHelp() {
  std::printf("usage: vorn <command> [arguments]\n\n"
              "VORN %s: a deterministic, data-driven real-time strategy engine.\n\n"
              "commands:\n",
              VORN_VERSION);
  for (const Command& command : Commands()) std::printf("  %-10s %s\n", command.name.c_str(), command.summary.c_str());
  std::printf("\n`vorn <command> --help` describes a command.\n");
}

const RegisterCommand versionCommand({
    "version",
    "print the engine version",
    "usage: vorn version\n\nPrints the engine version.\n",
    [](const std::vector<std::string>& args) {
      if (!args.empty()) {
        std::fprintf(stderr, "vorn version: unexpected argument '%s'\n", args[0].c_str());
        return 2;
      }
      std::printf("vorn %s\n", VORN_VERSION);
      return 0;
    },
});

}  // namespace
}  // namespace VORN::App

int main(int argc, char** argv) {
  using namespace VORN::App;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || IsHelpFlag(args[0])) {
    PrintHelp();
    return args.empty() ? 2 : 0;
  }
  for (const Command& command : Commands()) {
    if (command.name != args[0]) continue;
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (!rest.empty() && IsHelpFlag(rest[0])) {
      std::printf("%s", command.usage.c_str());
      return 0;
    }
    try {
      return command.run(rest);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "vorn %s: %s\n", command.name.c_str(), e.what());
      return 1;
    }
  }
  std::fprintf(stderr, "vorn: unknown command '%s' (see vorn --help)\n", args[0].c_str());
  return 2;
}
