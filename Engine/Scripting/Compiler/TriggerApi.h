#pragma once
// The scripting interface as the authoring tools see it: the trigger value types, the built-in
// record types, and the generators of the trigger editor's definition modules, the
// documentation and deprecation modules, the code editor's snippet file and supported-API list,
// and the source of the compiler's event table.
//
// Everything is read from a TriggerApiDescription: the functions of the scripting interface's
// registry (names, parameters, return types, deprecations) with the trigger markers of each
// (event, trigger function, documentation, replacement parameter types) and the record types
// triggers may use. The generators build their text first and replace the target file only
// when the whole text was built, so a failure never leaves half a file.
//
// Every name, label and message is written as a quoted literal of the target language (JSON,
// JavaScript or C++), so a text holding a quote, a backslash, a line break, "</script>" or
// bytes that are not UTF-8 stays inert data.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Compiler/TriggerData.h"

namespace VORN::Engine::Data {

using TriggerValueType = vorn::engine::proto::trigger::ValueType;
using TriggerVariableType = vorn::engine::proto::trigger::VariableType;
using TriggerDataKind = vorn::engine::proto::trigger::TypeDeclaration::TriggerDataType;

// A record type that triggers may use, as the interface declares it: each field with the name
// of its declared type ("int", "string", "Float2", "List<SpawnGroup>", ...). A field whose type
// has no trigger form is skipped when the type is collected.
struct CompositeTypeDescriptor {
  struct Field {
    std::string Name;
    std::string TypeName;
  };
  std::string Name;  // short name
  std::string DisplayName;
  bool Opaque = false;
  std::vector<Field> Fields;
};

// A trigger value type.
struct TriggerData::TypeDeclaration {
  TriggerValueType ValueType = vorn::engine::proto::trigger::VOID;
  TriggerVariableType VariableType = vorn::engine::proto::trigger::PRIMITIVE;
  std::optional<std::string> TypeName;  // the record's name when ValueType is STRUCT

  TypeDeclaration() = default;
  TypeDeclaration(TriggerValueType valueType, TriggerVariableType variableType, std::optional<std::string> typeName)
      : ValueType(valueType), VariableType(variableType), TypeName(std::move(typeName)) {}
  bool operator==(const TypeDeclaration&) const = default;

  static const TypeDeclaration Void;
  static const TypeDeclaration Boolean;
  static const TypeDeclaration Number;
  static const TypeDeclaration String;

  // The element kind of an interface type; false when it has no trigger equivalent (tables,
  // untyped values, callbacks). Lists are not elements: see From.
  static bool ConvertElementType(Scripting::ApiType type, TriggerValueType& valueType, std::optional<std::string>& typeName);
  // The trigger type of an interface type (lists become ARRAY of their element), or nothing.
  static std::optional<TypeDeclaration> From(Scripting::ApiType type);
  // The trigger type of a type named in a marker or a record field: "void", "bool", "int",
  // "float", "double", "string" (and the compiler's "Void", "Boolean", "Number", "String"),
  // a record of `records` by its short name (optionally after "ScriptingSystem."), or
  // "List<element>" of one of these that is not itself a list. Anything else has none.
  static std::optional<TypeDeclaration> From(std::string_view typeName, const std::vector<CompositeTypeDescriptor>& records);
};

// A built-in record type offered to triggers.
struct TriggerData::InternalCompositeType {
  std::string DisplayName;
  bool Opaque = false;
  std::vector<std::pair<std::string, TypeDeclaration>> Members;  // in declaration order
};

// The trigger markers of one interface function.
struct TriggerEventMarker {
  struct Global {  // a value the event makes available to the trigger
    std::string Name;
    std::string Type;
    std::string ValueExpression;  // Lua expression
  };
  struct Callback {  // a parameter the registered callback receives
    int32_t Position = 0;
    std::string Name;
    std::string Type;
  };
  std::string Label;
  std::string Name;
  std::string Message;
  std::vector<Global> Globals;
  std::vector<Callback> Callbacks;
};

struct TriggerFunctionMarker {
  std::string Label;
  std::string Name;
  std::string Message;
};

enum class TriggerDocType : int32_t { None, Function, Event, Field, Type };
const char* TriggerDocTypeName(TriggerDocType type);

struct TriggerDocMarker {
  std::string Label;
  TriggerDocType DocType = TriggerDocType::None;
  std::optional<std::string> Summary;
  std::optional<std::vector<std::string>> Parameters;  // one comment per parameter, in order
};

struct TriggerApiMethod {
  Scripting::ApiFunction Function;  // name, parameters, return type, deprecation
  std::optional<TriggerEventMarker> Event;
  std::optional<TriggerFunctionMarker> TriggerFunction;
  std::optional<TriggerDocMarker> Doc;
  // Parameters whose trigger type is given by name instead of their declared type.
  std::map<std::string, std::string> ParameterTriggerTypes;
};

struct TriggerApiDescription {
  std::vector<TriggerApiMethod> Methods;  // in registration order
  std::vector<CompositeTypeDescriptor> CompositeTypes;

  // The interface of `registry` with the markers its descriptors imply: a registration listed
  // in the compiler's event table (or named like one and taking a callback) is an event with
  // the table's context values and callback parameters; the first form of any other name whose
  // parameters and result all have trigger types, that the trigger editor does not hide and
  // that no built-in trigger function shadows is a trigger function; every function the wiki
  // does not hide is documented with its summary. The record types are this build's.
  static TriggerApiDescription FromRegistry(const Scripting::ScriptingApiRegistry& registry);
  // The record types of this build's interface that triggers may use, in declaration order.
  static const std::vector<CompositeTypeDescriptor>& BuiltInCompositeTypes();
};

// The quoted forms of a text. JsonQuoted is valid JSON and JavaScript: quote, backslash and
// control characters are escaped, "<", ">" and "&" are written as \u escapes (no "</script>"
// or "<!--" can form), U+2028/U+2029 are escaped, and each byte that is not part of valid
// UTF-8 becomes U+FFFD. CppQuoted writes every byte outside printable ASCII as a three-digit
// octal escape.
std::string JsonQuoted(std::string_view text);
std::string CppQuoted(std::string_view text);

// The composite types of `description`, by short name in declaration order (a later type of a
// name replaces an earlier one in place). Fields without a trigger type are skipped and, unless
// `silent`, logged.
std::vector<std::pair<std::string, TriggerData::InternalCompositeType>> CollectTriggerInternalCompositeTypes(
    const TriggerApiDescription& description, bool silent);

// The texts of the generated files. Failures raise std::runtime_error ("Failed to generate
// definition for <name>" with the underlying error nested).
struct TriggerEventDefinitionTexts {
  std::string EditorModule;
  std::string EventTableSource;  // the C++ definition of TriggerData::TriggerEvents()
};
TriggerEventDefinitionTexts TriggerEventDefinitionsText(const TriggerApiDescription& description);
std::string TriggerFunctionDefinitionsText(const TriggerApiDescription& description);
std::string TriggerInternalCompositeTypesText(const TriggerApiDescription& description, bool silent);
std::string TriggerDocumentationText(const TriggerApiDescription& description);
std::string DeprecatedTriggerAPIsText(const TriggerApiDescription& description);
std::string CodeSnippetText(const TriggerApiDescription& description);
std::string TriggerApiReferencesText(const TriggerApiDescription& description);

// The generators: each builds its text and replaces `file` with it (writing a sibling
// temporary file and renaming it over the target). A file that cannot be written raises
// std::runtime_error with the path and the reason. Unless `silent`, the event generator also
// replaces `eventTableSource` (when not empty) with the event table's C++ source.
void GenerateTriggerEventDefinitions(const TriggerApiDescription& description, const std::string& file, bool silent,
                                     const std::string& eventTableSource);
void GenerateTriggerFunctionDefinitions(const TriggerApiDescription& description, const std::string& file);
void GenerateTriggerInternalCompositeTypes(const TriggerApiDescription& description, const std::string& file, bool silent);
void GenerateTriggerDocumentation(const TriggerApiDescription& description, const std::string& file);
void GenerateDeprecatedTriggerAPIs(const TriggerApiDescription& description, const std::string& file);
void GenerateCodeSnippet(const TriggerApiDescription& description, const std::string& file);
void GenerateTriggerApiReferencesForVsCodExtension(const TriggerApiDescription& description, const std::string& file);

// Replaces `file` with `text` through a sibling temporary file; raises std::runtime_error
// "cannot write <file>: <reason>" on failure (the target is then unchanged).
void ReplaceFileText(const std::string& file, std::string_view text);

}  // namespace VORN::Engine::Data
