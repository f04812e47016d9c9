#pragma once
// Subcommands of the `vorn` program. Each command has one registration function that adds it
// to the program's command-line parser, with its arguments and help, and returns what to run
// when it is the command given. main.cpp lists the registration functions in help order.

#include <functional>

namespace CLI {
class App;
}

namespace VORN::App {

struct Command {
  CLI::App* parser = nullptr;  // the subcommand; parsed() tells whether it was given
  // Runs the command on the values the parser stored; returns the process exit code: 0 on
  // success, non-zero after printing a one-line reason on standard error.
  std::function<int()> run;
};

Command AddVersionCommand(CLI::App& program);
Command AddInfoCommand(CLI::App& program);
Command AddCheckCommand(CLI::App& program);
Command AddCompileCommand(CLI::App& program);
Command AddSimulateCommand(CLI::App& program);
Command AddReplayCommand(CLI::App& program);
Command AddPlayCommand(CLI::App& program);
Command AddViewCommand(CLI::App& program);
Command AddUiCommand(CLI::App& program);
Command AddTerrainCommand(CLI::App& program);
Command AddApiCommand(CLI::App& program);
// The loopback stand-ins of the outside services.
Command AddServeCommand(CLI::App& program);
// The app from its launch scene up to the scripts' hand-over.
Command AddShellCommand(CLI::App& program);

}  // namespace VORN::App
