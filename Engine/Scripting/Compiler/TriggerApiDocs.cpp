// The documentation and deprecation modules of the trigger editor, and the code editor's
// snippet file and supported-API list.
#include <set>
#include <stdexcept>

#include "Engine/Scripting/Compiler/TriggerApi.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

using Platform::Log;

namespace {

// Builds four texts from one TriggerApiDescription: a documentation module, a deprecation module,
// a JSON snippet file and a TypeScript list of supported names. The functions ending in Text walk
// the methods in their given order, skip those their output does not want, and collect the lines
// in a CodeWriter. The Generate functions hand the finished text to ReplaceFileText, so building
// and file output stay apart. Names, labels and comments reach the output through JsonQuoted, and
// an absent optional text becomes a bare null.
std::string QuotedOrNull(const std::optional<std::string>& text) { return text ? JsonQuoted(*text) : "null"; }

}  // namespace

std::string TriggerDocumentationText(const TriggerApiDescription& description) {
  CodeWriter writer("    ");
  writer.Write("/**\n * @type {Array<import('../../Trigger/TriggerClass').TriggerDocumentation>}\n */\n");
  writer.Write("const functions = [\n");
  for (const TriggerApiMethod& method : description.Methods) {
    // A method needs a doc marker to appear here. Deprecation is not tested, so a deprecated
    // method that has a marker is still documented.
    if (!method.Doc) continue;
    const TriggerDocMarker& doc = *method.Doc;
    const Scripting::ApiFunction& function = method.Function;
    auto level = writer.Indent(1);
    writer.Write("{\n");
    {
      // The inner blocks end their indent guards before the closing bracket is written, so that
      // the bracket lines up with the line that opened it.
      auto fields = writer.Indent(1);
      writer.Write("docType: " + JsonQuoted(TriggerDocTypeName(doc.DocType)) + ",\n");
      writer.Write("name: " + JsonQuoted(function.Name) + ",\n");
      writer.Write("label: " + JsonQuoted(doc.Label) + ",\n");
      writer.Write("summary: " + QuotedOrNull(doc.Summary) + ",\n");
      writer.Write("returnType: " + JsonQuoted(Scripting::ApiTypeName(function.ReturnType)) + ",\n");
      writer.Write("parameters: [\n");
      {
        auto lines = writer.Indent(1);
        for (std::size_t i = 0; i < function.Parameters.size(); ++i) {
          std::optional<std::string> comment;
          // Comments are matched to parameters by position and may be missing or too few: with
          // three parameters and one comment, the second and third get null. Surplus comments are
          // ignored.
          if (doc.Parameters && i < doc.Parameters->size()) comment = (*doc.Parameters)[i];
          writer.Write("{ name: " + JsonQuoted(function.Parameters[i].Name) + ", type: " +
                       JsonQuoted(Scripting::ApiTypeName(function.Parameters[i].Type)) + ", comment: " + QuotedOrNull(comment) +
                       "  },\n");
        }
      }
      writer.Write("],\n");
    }
    writer.Write("},\n");
  }
  writer.Write("];\n");
  writer.Write("export default functions;\n");
  return writer.TakeText();
}

std::string DeprecatedTriggerAPIsText(const TriggerApiDescription& description) {
  CodeWriter writer("    ");
  writer.Write("/**\n * @type {{name: string, date: string, reason: string}[]}\n */\n");
  writer.Write("const functions = [\n");
  for (const TriggerApiMethod& method : description.Methods) {
    if (!method.Function.Deprecated) continue;
    // Deprecated is optional; the skip above is what makes this dereference valid.
    const Scripting::ApiDeprecation& deprecation = *method.Function.Deprecated;
    auto level = writer.Indent(1);
    writer.Write("{\n");
    {
      auto fields = writer.Indent(1);
      writer.Write("name: " + JsonQuoted(method.Function.Name) + ",\n");
      writer.Write("date: " + JsonQuoted(deprecation.StartTime) + ",\n");
      writer.Write("reason: " + JsonQuoted(deprecation.Message) + ",\n");
      writer.Write("replace: " + JsonQuoted(deprecation.Replace) + ",\n");
    }
    writer.Write("},\n");
  }
  writer.Write("];\n");
  writer.Write("export default functions;\n");
  return writer.TakeText();
}

std::string CodeSnippetText(const TriggerApiDescription& description) {
  // Strict JSON: the entries are separated by commas, with none after the last one, so that any
  // JSON reader takes the file (the code editor accepts both forms).
  CodeWriter writer("    ");
  writer.Write("{\n");
  bool first = true;
  std::set<std::string> keys;
  for (const TriggerApiMethod& method : description.Methods) {
    const Scripting::ApiFunction& function = method.Function;
    // Skipped before the key is recorded, so that a deprecated form cannot take the key of a
    // current form with the same name and parameter count.
    if (function.Deprecated) continue;
    const std::string key = function.Name + "-" + std::to_string(function.Parameters.size());
    // Two forms with the same parameter count would give a duplicate key, which JSON readers
    // resolve differently; the first form is kept.
    if (!keys.insert(key).second) continue;
    std::string call = "VORN." + function.Name + "(";
    std::string signature = call;
    for (std::size_t i = 0; i < function.Parameters.size(); ++i) {
      const Scripting::ApiParameter& parameter = function.Parameters[i];
      if (i != 0) call += ", ", signature += ", ";
      // Tab stops count from 1, since snippet syntax keeps $0 for the final cursor position. For a
      // function Foo with parameters a and b, the body is VORN.Foo(${1:a}, ${2:b}) and the key is
      // Foo-2.
      call += "${" + std::to_string(i + 1) + ":" + parameter.Name + "}";
      signature += std::string(Scripting::ApiTypeName(parameter.Type)) + " " + parameter.Name;
    }
    call += ")";
    signature += ")";
    // The comma is written ahead of the next entry, because later methods may be skipped and the
    // loop cannot tell which entry is the last.
    if (!first) writer.Write(",\n");
    first = false;
    auto level = writer.Indent(1);
    writer.Write(JsonQuoted(key) + ": {\n");
    {
      auto fields = writer.Indent(1);
      writer.Write("\"prefix\": " + JsonQuoted(function.Name) + ",\n");
      writer.Write("\"body\": [\n");
      {
        auto lines = writer.Indent(1);
        writer.Write(JsonQuoted(call) + "\n");
      }
      writer.Write("],\n");
      writer.Write("\"description\": " + JsonQuoted(signature) + "\n");
    }
    writer.Write("}");
  }
  // The last entry ends without a line break, so one comes before the brace. With no entries the
  // opening line has already ended, and the result is an empty object.
  writer.Write(first ? "}\n" : "\n}\n");
  return writer.TakeText();
}

std::string TriggerApiReferencesText(const TriggerApiDescription& description) {
  CodeWriter writer("    ");
  writer.Write("const supportedApis : any = {\n");
  std::set<std::string> names;
  for (const TriggerApiMethod& method : description.Methods) {
    // The order of the two tests matters: a deprecated form does not put its name in the set, so a
    // current form of the same name further on is still listed.
    if (method.Function.Deprecated || !names.insert(method.Function.Name).second) continue;
    auto level = writer.Indent(1);
    writer.Write(JsonQuoted(method.Function.Name) + ": {},\n");
  }
  writer.Write("}\n");
  writer.Write("export default supportedApis;");
  return writer.TakeText();
}

// The text is complete before ReplaceFileText is called, so an exception while building it leaves
// the file untouched.
void GenerateTriggerDocumentation(const TriggerApiDescription& description, const std::string& file) {
  ReplaceFileText(file, TriggerDocumentationText(description));
  Log::Info("Finished written to " + file);
}

void GenerateDeprecatedTriggerAPIs(const TriggerApiDescription& description, const std::string& file) {
  ReplaceFileText(file, DeprecatedTriggerAPIsText(description));
  Log::Info("Finished written to " + file);
}

void GenerateCodeSnippet(const TriggerApiDescription& description, const std::string& file) {
  ReplaceFileText(file, CodeSnippetText(description));
}

void GenerateTriggerApiReferencesForVsCodExtension(const TriggerApiDescription& description, const std::string& file) {
  ReplaceFileText(file, TriggerApiReferencesText(description));
}

}  // namespace VORN::Engine::Data
