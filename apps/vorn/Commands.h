#pragma once
// Subcommands of the `vorn` program. Each command gets its own arguments (after its name)
// and returns the process exit code: 0 on success, non-zero after printing a one-line reason.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace VORN::App {

struct Command {
  std::string name;
  std::string summary;   // one line for `vorn --help`
  std::string usage;     // full text for `vorn <name> --help`
  std::function<int(const std::vector<std::string>& args)> run;
};

// Registry of subcommands in the order `vorn --help` lists them.
std::vector<Command>& Commands();

// Registers a command at static-initialisation time; one per command source file.
struct RegisterCommand {
  explicit RegisterCommand(Command command) { Commands().push_back(std::move(command)); }
};

bool IsHelpFlag(std::string_view arg);

}  // namespace VORN::App
