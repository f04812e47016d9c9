// `vorn compile [--check] <level-folder>`: prints the Lua that a level's visual triggers and
// user data compile to, or checks that Lua loads it.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "Engine/Scripting/Compiler/LuaSyntaxCheck.h"
#include "Engine/Scripting/Compiler/TriggerData.h"
#include "Engine/Scripting/Compiler/UserDataData.h"
#include "apps/vorn/Commands.h"
#include "apps/vorn/LevelFolder.h"

namespace VORN::App {
namespace {

// The merged data file of a level folder, or nothing after a one-line reason on standard error
// (with `exitCode` set) when the folder or one of its files cannot be read.
std::optional<vorn::engine::proto::DataFile> ReadLevelData(const std::string& folder, int& exitCode) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    std::fprintf(stderr, "vorn compile: %s is not a level folder (%s)\n", folder.c_str(),
                 std::filesystem::exists(folder, ec) ? "not a folder" : "no such folder");
    exitCode = 2;
    return std::nullopt;
  }
  LevelReport level = ReadLevelFolder(folder);
  if (!level.ok()) {
    std::fprintf(stderr, "vorn compile: %d file%s of %s could not be read (see 'vorn info %s')\n", level.FailureCount(),
                 level.FailureCount() == 1 ? "" : "s", folder.c_str(), folder.c_str());
    exitCode = 1;
    return std::nullopt;
  }
  return std::move(level.merged);
}

int RunCompile(const std::string& folder, bool check) {
  int exitCode = 0;
  const std::optional<vorn::engine::proto::DataFile> data = ReadLevelData(folder, exitCode);
  if (!data) return exitCode;
  // What the compilers report goes to the engine log (standard error) as they write.
  Engine::Data::GeneratedScripts chunks = Engine::Data::TriggerData::GenerateLuaFromTrigger(*data, false);
  Engine::Data::UserDataData(*data, false).inject(
      [&chunks](const std::string& text, const std::string& name) { chunks.emplace_back(name, text); });

  int failed = 0;
  for (const auto& [name, text] : chunks) {
    if (!check) {
      std::printf("-- %s\n%s", name.c_str(), text.c_str());
      continue;
    }
    const std::optional<std::string> error = Engine::Data::CheckLuaSyntax(text, name);
    if (error) {
      ++failed;
      std::printf("%s: FAILED %s\n", name.c_str(), error->c_str());
    } else {
      std::printf("%s: ok (%zu bytes)\n", name.c_str(), text.size());
    }
  }
  if (failed != 0) {
    std::fflush(stdout);
    std::fprintf(stderr, "vorn compile: %d compiled chunk%s of %s do%s not load\n", failed, failed == 1 ? "" : "s",
                 folder.c_str(), failed == 1 ? "es" : "");
    return 1;
  }
  return 0;
}

}  // namespace

Command AddCompileCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("compile", "Print the Lua compiled from a level's triggers and user data");
  parser->footer(
      "Reads the level folder's data files, merges them, and prints the two generated Lua chunks,\n"
      "\"Triggers\" (visual triggers, global trigger variables and custom functions) and \"UserData\"\n"
      "(the typed records), each after a line \"-- <chunk name>\". Problems the compilers find in the\n"
      "data are reported on standard error and left out of the text. With --check, each chunk is\n"
      "compiled by Lua instead of printed (nothing runs) and the result is printed per chunk.\n\n"
      "Exit status: 0 on success, 1 when a file fails to read or (with --check) a chunk does not\n"
      "load, 2 when the folder does not exist.");
  auto folder = std::make_shared<std::string>();
  auto check = std::make_shared<bool>(false);
  parser->add_option("level-folder", *folder, "The level folder to compile")->required();
  parser->add_flag("--check", *check, "Check that Lua loads the compiled chunks instead of printing them");
  return {parser, [folder, check] { return RunCompile(*folder, *check); }};
}

}  // namespace VORN::App
