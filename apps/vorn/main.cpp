// vorn: the command-line entry point of the engine.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "apps/vorn/Commands.h"

namespace VORN::App {

// The exit status of every usage error (unknown option or command, missing or extra argument).
constexpr int kUsageError = 2;

Command AddVersionCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("version", "Print the engine version");
  return {parser, [] {
            std::printf("vorn %s\n", VORN_VERSION);
            return 0;
          }};
}

namespace {

// `vorn help [command]`: the help of the program or of one command, on standard output.
Command AddHelpCommand(CLI::App& program, const std::vector<Command>& commands) {
  CLI::App* parser = program.add_subcommand("help", "Describe the program or one command");
  std::vector<std::string> names;
  for (const Command& command : commands) names.push_back(command.parser->get_name());
  auto topic = std::make_shared<std::string>();
  parser->add_option("command", *topic, "The command to describe")->check(CLI::IsMember(names));
  return {parser, [&program, topic] {
            // The program's help lists its commands; asking the program itself would describe
            // the `help` command, which is the one selected.
            const CLI::App* subject = topic->empty() ? &program : program.get_subcommand(*topic);
            const std::string name = topic->empty() ? program.get_name() : program.get_name() + " " + *topic;
            std::cout << program.get_formatter()->make_help(subject, name, CLI::AppFormatMode::Normal);
            return 0;
          }};
}

// A usage error: the reason, the usage line of the command that was being parsed, and where to
// find its help.
std::string UsageError(const CLI::App* program, const CLI::Error& error) {
  const CLI::App* command = program;
  std::string name = program->get_name();
  while (!command->get_subcommands().empty()) {
    command = command->get_subcommands().front();
    name += " " + command->get_name();
  }
  // Without a known command the parser only says that one is required; what was given instead
  // is the better reason.
  std::string reason = error.what();
  if (command == program && !program->remaining().empty()) reason = "unknown command or option '" + program->remaining().front() + "'";
  return name + ": " + reason + "\n" + CLI::Formatter().make_usage(command, name) + "Run '" + name +
         " --help' for more information.\n";
}

// Standard output is buffered, so a full disk or a closed pipe shows only at the end: an output
// that did not reach its destination fails the run.
int CheckOutput(int exitCode) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  std::cout.flush();  // synchronised with stdout: writes through it, holds nothing of its own
  if (flushed && !std::ferror(stdout) && std::cout.good()) return exitCode;
  std::fprintf(stderr, "vorn: error writing to standard output: %s\n",
               !flushed && error != 0 ? std::strerror(error) : "write failed");
  return exitCode != 0 ? exitCode : 1;
}

int Run(int argc, char** argv) {
  CLI::App program("VORN " VORN_VERSION ": a deterministic, data-driven real-time strategy engine.", "vorn");
  program.require_subcommand(1);
  program.failure_message(UsageError);

  std::vector<Command> commands;
  for (Command (*add)(CLI::App&) :
       {AddVersionCommand, AddInfoCommand, AddCheckCommand, AddCompileCommand, AddSimulateCommand, AddReplayCommand, AddPlayCommand,
        AddViewCommand, AddUiCommand, AddTerrainCommand, AddApiCommand,
        AddServeCommand, AddShellCommand})
    commands.push_back(add(program));
  commands.push_back(AddHelpCommand(program, commands));
  // After the commands, which would otherwise inherit it.
  program.footer("Run 'vorn <command> --help' or 'vorn help <command>' to describe a command.");

  try {
    program.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int code = program.exit(error);
    return code == 0 ? 0 : kUsageError;
  }
  for (const Command& command : commands) {
    if (!command.parser->parsed()) continue;
    try {
      return command.run();
    } catch (const std::exception& e) {
      std::fflush(stdout);
      std::fprintf(stderr, "vorn %s: %s\n", command.parser->get_name().c_str(), e.what());
      return 1;
    }
  }
  return kUsageError;  // not reached: the parser requires one command
}

}  // namespace
}  // namespace VORN::App

int main(int argc, char** argv) { return VORN::App::CheckOutput(VORN::App::Run(argc, argv)); }
