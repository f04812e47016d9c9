// `vorn api --out <folder>`: writes the files that describe the scripting interface to the
// authoring tools: the trigger editor's definition, documentation and deprecation modules, the
// source of the trigger compiler's event table, and the code editor's snippet file and
// supported-API list.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include <CLI/CLI.hpp>

#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Compiler/TriggerApi.h"
#include "apps/vorn/Commands.h"

namespace VORN::App {
namespace {

// The message of an error and of every error nested in it, joined by ": ".
std::string Reasons(const std::exception& error) {
  // Recurses once per nesting level: an error "cannot write" that nests "disk full" gives "cannot
  // write: disk full". rethrow_if_nested does nothing for an error that carries no other, which
  // ends the recursion.
  std::string text = error.what();
  try {
    std::rethrow_if_nested(error);
  } catch (const std::exception& cause) {
    text += ": " + Reasons(cause);
  } catch (...) {
    // A nested object not derived from std::exception has no message to read, so the chain ends
    // here.
    text += ": unknown error";
  }
  return text;
}

// Makes sure the folder exists, then builds the interface description once and hands the same one
// to every generator, so the files agree with each other. The result is the exit status: 1 for a
// folder or generation failure, after a message on standard error.
int RunApi(const std::string& folder) {
  namespace fs = std::filesystem;
  using namespace Engine::Data;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    // An error left in ec by the check above is not final: this call sets ec anew, so the test
    // below sees only its outcome.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
      std::fprintf(stderr, "vorn api: cannot create the folder %s (%s)\n", folder.c_str(),
                   ec ? ec.message().c_str() : "not a folder");
      return 1;
    }
  }
  const fs::path out(folder);
  // Returns a new string per call; each temporary lives until the end of the full call expression
  // it is passed to, long enough for the generator to use it.
  auto path = [&out](const char* name) { return (out / name).string(); };
  try {
    const TriggerApiDescription api = TriggerApiDescription::FromRegistry(Engine::Scripting::ScriptingApiRegistry::Default());
    // The generators run one after another and nothing here undoes a finished one, so an exception
    // part way leaves the files already written in place and the later ones untouched.
    GenerateTriggerEventDefinitions(api, path("TriggerEventDefinitions.js"), false, path("TriggerDataEvents.cpp"));
    GenerateTriggerFunctionDefinitions(api, path("TriggerFunctionDefinitions.js"));
    GenerateTriggerInternalCompositeTypes(api, path("TriggerInternalCompositeTypes.js"), false);
    GenerateTriggerDocumentation(api, path("TriggerDocumentation.js"));
    GenerateDeprecatedTriggerAPIs(api, path("DeprecatedTriggerAPIs.js"));
    GenerateCodeSnippet(api, path("vorn.code-snippets"));
    GenerateTriggerApiReferencesForVsCodExtension(api, path("supportedApis.ts"));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vorn api: %s\n", Reasons(error).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

Command AddApiCommand(CLI::App& program) {
  CLI::App* parser = program.add_subcommand("api", "Write the scripting interface's definition files for the authoring tools");
  parser->footer(
      "Writes into the folder (created when missing), replacing files of the same names:\n"
      "  TriggerEventDefinitions.js, TriggerFunctionDefinitions.js, TriggerInternalCompositeTypes.js\n"
      "    the trigger editor's events, functions and record types;\n"
      "  TriggerDataEvents.cpp      the trigger compiler's event table;\n"
      "  TriggerDocumentation.js, DeprecatedTriggerAPIs.js\n"
      "    the documentation entries and the deprecated functions;\n"
      "  vorn.code-snippets, supportedApis.ts\n"
      "    the code editor's snippets and the names its extension accepts.\n"
      "Progress is logged on standard error.\n\n"
      "Exit status: 0 on success, 1 when a file cannot be written or the interface cannot be\n"
      "described, 2 on a usage error.");
  // CLI11 keeps a reference to this string and fills it during parsing, after this function has
  // returned. A local string would be gone by then; the returned action shares ownership and reads
  // the value only when it runs.
  auto folder = std::make_shared<std::string>();
  parser->add_option("--out", *folder, "The folder to write the files into")->required();
  return {parser, [folder] { return RunApi(*folder); }};
}

}  // namespace VORN::App
