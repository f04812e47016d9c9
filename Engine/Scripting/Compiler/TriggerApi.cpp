// The trigger API type model, the quoting of generated text and the trigger editor's definition
// modules (events with the compiler's event table source, functions, record types).
#include "Engine/Scripting/Compiler/TriggerApi.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "platform/log/Log.h"
#include "proto/support/Utf8.h"

namespace VORN::Engine::Data {

namespace trigger = vorn::engine::proto::trigger;
using Platform::Log;
using Scripting::ApiType;
using TypeDeclaration = TriggerData::TypeDeclaration;

// The primitive types as shared constants. They carry no type name, because the value type alone
// identifies them; the conversions below set a name only together with STRUCT.
const TypeDeclaration TypeDeclaration::Void{trigger::VOID, trigger::PRIMITIVE, std::nullopt};
const TypeDeclaration TypeDeclaration::Boolean{trigger::BOOLEAN, trigger::PRIMITIVE, std::nullopt};
const TypeDeclaration TypeDeclaration::Number{trigger::NUMBER, trigger::PRIMITIVE, std::nullopt};
const TypeDeclaration TypeDeclaration::String{trigger::STRING, trigger::PRIMITIVE, std::nullopt};

// Maps a single, non-list interface type to its trigger value type and, for a record, the record's
// name. The name is cleared first, so nothing from an earlier call survives. On false, valueType
// is left as it was and must not be used.
bool TypeDeclaration::ConvertElementType(ApiType type, TriggerValueType& valueType, std::optional<std::string>& typeName) {
  typeName.reset();
  switch (type) {
    case ApiType::Void: valueType = trigger::VOID; return true;
    case ApiType::Bool: valueType = trigger::BOOLEAN; return true;
    // The three numeric types all become NUMBER, so the difference between whole and fractional
    // numbers is lost from here on.
    case ApiType::Int:
    case ApiType::Float:
    case ApiType::Double: valueType = trigger::NUMBER; return true;
    case ApiType::String: valueType = trigger::STRING; return true;
    case ApiType::Unit:
    case ApiType::Region:
    case ApiType::Float2:
    case ApiType::Float3:
    case ApiType::EffectContext:
    case ApiType::BehaviorModifier:
    case ApiType::WaypointOptions:
    case ApiType::JoystickOptions:
    case ApiType::JoystickButtonOptions:
    case ApiType::TextOptions:
    case ApiType::UnitLabelOptions:
    case ApiType::Offset:
    case ApiType::ScreenBackgroundOptions:
    case ApiType::BigHeadMessageOptions:
    case ApiType::CustomIapProduct:
      valueType = trigger::STRUCT;
      typeName = Scripting::ApiTypeName(type);
      return true;
    // Callbacks end here, as do list types when they are passed directly; From deals with the
    // lists before it calls this function.
    default: return false;
  }
}

// Lists are resolved first, because ConvertElementType knows single elements only. A list keeps
// the value type of its element: StringList becomes STRING with ARRAY, UnitList becomes STRUCT
// with ARRAY and the name Unit. An empty result means the type has no trigger equivalent.
std::optional<TypeDeclaration> TypeDeclaration::From(ApiType type) {
  if (type == ApiType::StringList) return TypeDeclaration(trigger::STRING, trigger::ARRAY, std::nullopt);
  if (type == ApiType::UnitList) return TypeDeclaration(trigger::STRUCT, trigger::ARRAY, std::string("Unit"));
  if (type == ApiType::CustomIapProductList) return TypeDeclaration(trigger::STRUCT, trigger::ARRAY, std::string("CustomIapProduct"));
  TypeDeclaration result;
  if (!ConvertElementType(type, result.ValueType, result.TypeName)) return std::nullopt;
  return result;
}

// Resolves a type given as text by taking off one List wrapper, then trying the primitive names
// and last the records. "List<ScriptingSystem.Unit>" first becomes "ScriptingSystem.Unit" with
// ARRAY, then loses the owner prefix, and gives STRUCT named Unit if the records hold a Unit. A
// name found in neither place gives an empty result.
std::optional<TypeDeclaration> TypeDeclaration::From(std::string_view typeName,
                                                     const std::vector<CompositeTypeDescriptor>& records) {
  TriggerVariableType variableType = trigger::PRIMITIVE;
  constexpr std::string_view kList = "List<";
  if (typeName.starts_with(kList) && typeName.ends_with('>')) {
    // Text that passed the test has the five characters of the opening and a separate closing
    // bracket, so it is at least six long and the length cannot wrap below zero. "List<>" leaves
    // an empty name.
    typeName = typeName.substr(kList.size(), typeName.size() - kList.size() - 1);
    if (typeName.find('<') != std::string_view::npos) return std::nullopt;  // a list of generics
    variableType = trigger::ARRAY;
  }
  struct Primitive {
    std::string_view Name;
    TriggerValueType Type;
  };
  static constexpr Primitive kPrimitives[] = {
      {"void", trigger::VOID},     {"Void", trigger::VOID},       {"bool", trigger::BOOLEAN}, {"Boolean", trigger::BOOLEAN},
      {"int", trigger::NUMBER},    {"float", trigger::NUMBER},    {"double", trigger::NUMBER}, {"Number", trigger::NUMBER},
      {"string", trigger::STRING}, {"String", trigger::STRING},
  };
  // Primitives are compared before the owner prefix comes off, so a record cannot take over a
  // primitive's name, and "ScriptingSystem.int" is looked up among the records only.
  for (const Primitive& primitive : kPrimitives)
    if (primitive.Name == typeName) return TypeDeclaration(primitive.Type, variableType, std::nullopt);
  constexpr std::string_view kOwner = "ScriptingSystem.";
  if (typeName.starts_with(kOwner)) typeName.remove_prefix(kOwner.size());
  for (const CompositeTypeDescriptor& record : records)
    if (record.Name == typeName) return TypeDeclaration(trigger::STRUCT, variableType, record.Name);
  return std::nullopt;
}

// The switch has no default label, which lets a compiler warn when an enumerator is added without
// a name. A value outside the enumeration falls through to "None".
const char* TriggerDocTypeName(TriggerDocType type) {
  switch (type) {
    case TriggerDocType::None: return "None";
    case TriggerDocType::Function: return "Function";
    case TriggerDocType::Event: return "Event";
    case TriggerDocType::Field: return "Field";
    case TriggerDocType::Type: return "Type";
  }
  return "None";
}

namespace {

// The escape is six characters plus the terminator, which fits as long as the code point is at
// most 0xFFFF. The calls in JsonQuoted keep to that, the largest being 0xFFFD, so no surrogate
// pairs are needed.
void AppendUnicodeEscape(std::string& out, std::uint32_t codePoint) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(codePoint));
  out += escape;
}

}  // namespace

std::string JsonQuoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  while (!text.empty()) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::uint32_t codePoint = bytes[0];
    // An ASCII byte is its own code point and needs no decoding. Longer sequences go to the
    // decoder, which gets the end of the text as its bound and also supplies the code point for
    // the switch below.
    const std::size_t length =
        codePoint < 0x80 ? 1 : static_cast<std::size_t>(Proto::Detail::Utf8SequenceLength(bytes, bytes + text.size(), codePoint));
    if (length == 0) {
      // A length of 0 is treated as invalid UTF-8. One byte is dropped and replaced by U+FFFD, so
      // decoding can pick up again at the next byte and the loop still advances.
      AppendUnicodeEscape(out, 0xFFFD);
      text.remove_prefix(1);
      continue;
    }
    switch (codePoint) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '<':
      case '>':
      case '&':
      case 0x7F:
      case 0x2028:
      case 0x2029: AppendUnicodeEscape(out, codePoint); break;
      default:
        if (codePoint < 0x20) AppendUnicodeEscape(out, codePoint);
        else out.append(text.substr(0, length));
    }
    text.remove_prefix(length);
  }
  out += '"';
  return out;
}

// Builds a C++ string literal in plain ASCII. Other bytes become octal escapes of exactly three
// digits, because C++ stops reading an octal escape after three, while a \x escape would swallow
// hex digits that follow. A line feed before a 7 becomes \0127, which reads as \012 and then 7; a
// question mark becomes \077.
std::string CppQuoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte >= 0x20 && byte < 0x7F && c != '?') {  // '?' could form a trigraph before C++17
      out += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned>(byte));
      out += escape;
    }
  }
  out += '"';
  return out;
}

// Writes the text to a neighbouring temporary file and then renames that over the target, so a
// failed write leaves the old content in place. The neighbour sits in the target's own directory
// because a rename generally cannot cross file systems. Failure to write or rename removes the
// temporary and throws with the target's name.
void ReplaceFileText(const std::string& file, std::string_view text) {
  const std::string temporary = file + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing here brings an error such as a full disk to light while it can still be reported;
    // the stream's destructor would swallow it.
    if (out) out.flush();
    if (!out) {
      const std::string reason = errno != 0 ? std::strerror(errno) : "write failed";
      out.close();
      // The overload with an error code does not throw on a failed removal, so the exception below
      // still reports the original reason.
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      throw std::runtime_error("cannot write " + file + ": " + reason);
    }
  }
  // The stream was closed at the end of the block above. On Windows a file that is still open can
  // block its own renaming.
  std::error_code ec;
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::runtime_error("cannot write " + file + ": " + ec.message());
  }
}

// Resolves the fields of each record against the whole description, so a field may name a record
// that comes later in the list. A field of unsupported type is dropped while its record stays, and
// an opaque record gets no members at all. The vector of pairs keeps the order in which names
// first appear.
std::vector<std::pair<std::string, TriggerData::InternalCompositeType>> CollectTriggerInternalCompositeTypes(
    const TriggerApiDescription& description, bool silent) {
  std::vector<std::pair<std::string, TriggerData::InternalCompositeType>> types;
  for (const CompositeTypeDescriptor& record : description.CompositeTypes) {
    TriggerData::InternalCompositeType type;
    type.DisplayName = record.DisplayName;
    type.Opaque = record.Opaque;
    if (!record.Opaque) {
      for (const CompositeTypeDescriptor::Field& field : record.Fields) {
        std::optional<TypeDeclaration> fieldType = TypeDeclaration::From(field.TypeName, description.CompositeTypes);
        if (!fieldType) {
          if (!silent)
            Log::Error("Skipped field because the type is not supported: " + field.Name + "@" + record.Name + " with type " +
                       field.TypeName + ".");
          continue;
        }
        type.Members.emplace_back(field.Name, std::move(*fieldType));
      }
    }
    // A repeated name replaces the earlier definition but keeps its place, so each name occurs
    // once in the result.
    const auto existing =
        std::find_if(types.begin(), types.end(), [&record](const auto& entry) { return entry.first == record.Name; });
    if (existing != types.end()) existing->second = std::move(type);
    else types.emplace_back(record.Name, std::move(type));
  }
  return types;
}

namespace {

// A missing name is written as an empty string, so the field is present in every entry.
std::string Quoted(const std::optional<std::string>& text) { return JsonQuoted(text.value_or(std::string())); }

// "valueType: ValueType.NUMBER, typeName: "", variableType: VariableType.PRIMITIVE"
std::string TypeFields(const TypeDeclaration& type) {
  return "valueType: ValueType." + TriggerData::ToJsonString(type.ValueType) + ", typeName: " + Quoted(type.TypeName) +
         ", variableType: VariableType." + TriggerData::ToJsonString(type.VariableType);
}

// The result lines of a function entry.
void WriteResult(CodeWriter& writer, const TypeDeclaration& result) {
  writer.Write("returnValueType: ValueType." + TriggerData::ToJsonString(result.ValueType) + ",\n");
  writer.Write("returnTypeName: " + Quoted(result.TypeName) + ",\n");
  writer.Write("returnVariableType: VariableType." + TriggerData::ToJsonString(result.VariableType) + ",\n");
}

// Runs `body` for one interface function; any failure is raised again under the function's name.
template <class Body>
void ForMethod(const std::string& name, Body&& body) {
  try {
    body();
  } catch (...) {
    // The first exception stays nested inside the new one, so a caller can unwrap it and report
    // the cause as well as the function's name.
    std::throw_with_nested(std::runtime_error("Failed to generate definition for " + name));
  }
}

// The trigger type of a parameter: its replacement type when it has one, else its declared type.
std::optional<TypeDeclaration> ParameterType(const TriggerApiDescription& description, const TriggerApiMethod& method,
                                             const Scripting::ApiParameter& parameter) {
  // A replacement is final: if its name cannot be resolved the result is empty, and the declared
  // type is not tried instead.
  const auto replaced = method.ParameterTriggerTypes.find(parameter.Name);
  if (replaced != method.ParameterTriggerTypes.end())
    return TypeDeclaration::From(replaced->second, description.CompositeTypes);
  return TypeDeclaration::From(parameter.Type);
}

// Serves the globals and callback parameters of an event, whose types are given as text. Inside
// ForMethod, the exception is wrapped once more under the function's name.
TypeDeclaration RequireNamedType(const TriggerApiDescription& description, const std::string& typeName,
                                 const std::string& methodName) {
  std::optional<TypeDeclaration> type = TypeDeclaration::From(typeName, description.CompositeTypes);
  if (!type) throw std::runtime_error("Unsupported parameter type " + typeName + " in " + methodName);
  return *type;
}

// What one event contributes to the C++ table, collected while the editor module is being written.
// Method points into the description, which therefore has to outlive the entries.
struct EventEntry {
  const TriggerApiMethod* Method = nullptr;
  std::vector<TriggerEventMarker::Global> Globals;
  std::vector<TriggerEventMarker::Callback> Callbacks;
  // Index of the callback among all declared parameters, counted from 0, or -1 when the function
  // takes none.
  int32_t CallbackPosition = -1;
};

// Writes a C++ source text that defines the event table as a function-local static. An event Name
// with one global, one callback parameter and its callback at index 1 gives the row {"Name",
// TriggerEvent{{{"g", "expr"}}, {{"T", "p"}}, 1}},.
void WriteEventTableSource(CodeWriter& writer, const std::vector<EventEntry>& events) {
  writer.Write(
      "// The events a trigger can listen to, keyed by the registration function of the scripting\n"
      "// interface. Generated by `vorn api` from the interface's descriptors.\n"
      "#include \"Engine/Scripting/Compiler/TriggerData.h\"\n\n"
      "namespace VORN::Engine::Data {\n\n"
      "const std::vector<std::pair<std::string, TriggerData::TriggerEvent>>& TriggerData::TriggerEvents() {\n");
  {
    // The braces around each Indenter matter: leaving the block lowers the depth before the
    // closing line is written, which puts that line level with its opening one.
    auto body = writer.Indent(1);
    writer.Write("static const std::vector<std::pair<std::string, TriggerEvent>> table = {\n");
    {
      auto entries = writer.Indent(1);
      for (const EventEntry& event : events) {
        std::string context, callback;
        for (const TriggerEventMarker::Global& global : event.Globals)
          context += (context.empty() ? "" : ", ") + ("{" + CppQuoted(global.Name) + ", " + CppQuoted(global.ValueExpression) + "}");
        for (const TriggerEventMarker::Callback& parameter : event.Callbacks)
          callback += (callback.empty() ? "" : ", ") + ("{" + CppQuoted(parameter.Type) + ", " + CppQuoted(parameter.Name) + "}");
        writer.Write("{" + CppQuoted(event.Method->Function.Name) + ", TriggerEvent{{" + context + "}, {" + callback + "}, " +
                     std::to_string(event.CallbackPosition) + "}},\n");
      }
    }
    writer.Write("};\n");
    writer.Write("return table;\n");
  }
  writer.Write("}\n\n}  // namespace VORN::Engine::Data\n");
}

}  // namespace

// Produces both event texts from one pass over the methods marked as events, in the order of the
// description. The editor module is written along the way, and the entries gathered meanwhile
// become the C++ table at the end. An event that cannot be expressed throws, so the caller gets
// both texts or neither.
TriggerEventDefinitionTexts TriggerEventDefinitionsText(const TriggerApiDescription& description) {
  std::vector<EventEntry> events;
  CodeWriter writer("    ");
  writer.Write("import { ValueType, VariableType } from '../Proto/vorn_engine_trigger_proto';\n");
  writer.Write("/**\n * @type {Array<import('../../Trigger/TriggerClass').EventDefinition>}\n */\n");
  writer.Write("const triggerEvents = [\n");
  for (const TriggerApiMethod& method : description.Methods) {
    if (!method.Event) continue;
    const TriggerEventMarker& marker = *method.Event;
    const std::string& name = method.Function.Name;
    ForMethod(name, [&] {
      EventEntry entry;
      entry.Method = &method;
      entry.Globals = marker.Globals;
      // Globals are put in order of name and callback parameters in order of Position. Stable
      // sorts keep the declared order where keys are equal, so the same description gives the same
      // text on every run.
      std::stable_sort(entry.Globals.begin(), entry.Globals.end(),
                       [](const auto& a, const auto& b) { return a.Name < b.Name; });
      entry.Callbacks = marker.Callbacks;
      std::stable_sort(entry.Callbacks.begin(), entry.Callbacks.end(),
                       [](const auto& a, const auto& b) { return a.Position < b.Position; });
      std::vector<std::pair<std::string, TypeDeclaration>> inputs;
      const auto& parameters = method.Function.Parameters;
      for (std::size_t i = 0; i < parameters.size(); ++i) {
        const bool replaced = method.ParameterTriggerTypes.contains(parameters[i].Name);
        // A callback without a replacement type is no input; only its index is kept. For the
        // parameters (unit, callback, range) the position becomes 1 and the inputs are unit and
        // range. A second such callback throws, while one with a replacement type is handled as an
        // ordinary input.
        if (parameters[i].Type == ApiType::Callback && !replaced) {
          if (entry.CallbackPosition >= 0) throw std::runtime_error("Multiple callbacks in " + name);
          entry.CallbackPosition = static_cast<int32_t>(i);
          continue;
        }
        std::optional<TypeDeclaration> type = ParameterType(description, method, parameters[i]);
        if (!type) {
          // The message names the type that failed to resolve, which is the replacement if there
          // is one.
          const std::string declared = replaced ? method.ParameterTriggerTypes.at(parameters[i].Name)
                                                : std::string(Scripting::ApiTypeName(parameters[i].Type));
          throw std::runtime_error("Unsupported parameter type " + declared + " in " + name);
        }
        inputs.emplace_back(parameters[i].Name, std::move(*type));
      }
      // Globals come first and callback parameters after them, each in the order sorted above, and
      // both end up in the single simulatedParameters list.
      std::vector<std::pair<std::string, TypeDeclaration>> simulated;
      for (const auto& global : entry.Globals)
        simulated.emplace_back(global.Name, RequireNamedType(description, global.Type, name));
      for (const auto& parameter : entry.Callbacks)
        simulated.emplace_back(parameter.Name, RequireNamedType(description, parameter.Type, name));

      // The entry is written only once all of it is known, so a failing method leaves no text.
      auto level = writer.Indent(1);
      writer.Write("{\n");
      {
        auto fields = writer.Indent(1);
        writer.Write("name: " + JsonQuoted(name) + ",\n");
        writer.Write("label: " + JsonQuoted(marker.Label) + ",\n");
        writer.Write("displayName: " + JsonQuoted(marker.Name) + ",\n");
        writer.Write("message: " + JsonQuoted(marker.Message) + ",\n");
        writer.Write("simulatedParameters: [\n");
        {
          auto lines = writer.Indent(1);
          for (const auto& [parameterName, type] : simulated)
            writer.Write("{ name: " + JsonQuoted(parameterName) + ", " + TypeFields(type) + " },\n");
        }
        writer.Write("],\n");
        writer.Write("inputParameters: [\n");
        {
          auto lines = writer.Indent(1);
          for (const auto& [parameterName, type] : inputs)
            writer.Write("{ name: " + JsonQuoted(parameterName) + ", " + TypeFields(type) + " },\n");
        }
        writer.Write("],\n");
      }
      writer.Write("},\n");
      // Recorded only after its text was written, so the module and the table list the same events
      // in the same order.
      events.push_back(std::move(entry));
    });
  }
  writer.Write("];\n");
  writer.Write("export default triggerEvents;\n");

  TriggerEventDefinitionTexts texts;
  texts.EditorModule = writer.TakeText();
  // The table needs a writer of its own, because TakeText has moved the first one's text away.
  CodeWriter source("    ");
  WriteEventTableSource(source, events);
  texts.EventTableSource = source.TakeText();
  return texts;
}

// Writes the marked interface functions first and the internal functions after them. The two are
// held to different standards: an unsupported type in an interface function throws and ends the
// generation, while in an internal function it is logged and the rest is still written. A name
// clash throws in either part.
std::string TriggerFunctionDefinitionsText(const TriggerApiDescription& description) {
  CodeWriter writer("    ");
  writer.Write("import { ValueType, VariableType, TypeDeclaration } from '../Proto/vorn_engine_trigger_proto';\n");
  writer.Write("/**\n * @type {Array<import('../../Trigger/TriggerClass').BuiltInFunctionDefinition>}\n */\n");
  writer.Write("const functions = [\n");
  std::set<std::string> names;
  for (const TriggerApiMethod& method : description.Methods) {
    if (!method.TriggerFunction) continue;
    const TriggerFunctionMarker& marker = *method.TriggerFunction;
    const std::string& name = method.Function.Name;
    ForMethod(name, [&] {
      const std::optional<TypeDeclaration> result = TypeDeclaration::From(method.Function.ReturnType);
      if (!result)
        throw std::runtime_error("Cannot handle return type " + std::string(Scripting::ApiTypeName(method.Function.ReturnType)) +
                                 ": " + name);
      // The parameter lines are prepared in full before the entry is opened, since any of them can
      // still throw.
      std::vector<std::string> parameterLines;
      for (const Scripting::ApiParameter& parameter : method.Function.Parameters) {
        const std::optional<TypeDeclaration> type = ParameterType(description, method, parameter);
        if (!type)
          throw std::runtime_error("Cannot handle parameter type: " + name + ", " + parameter.Name + ", " +
                                   Scripting::ApiTypeName(parameter.Type));
        std::string associated = "null";
        // The enumerator's name is looked up by its number, so the scripting enumeration and the
        // protobuf one must use the same values. A parameter without a data type gets a bare null.
        if (parameter.DataType != Scripting::TriggerDataType::None)
          associated = "TypeDeclaration.TriggerDataType." +
                       trigger::TypeDeclaration::TriggerDataType_Name(static_cast<TriggerDataKind>(parameter.DataType));
        parameterLines.push_back("{ name: " + JsonQuoted(parameter.Name) + ", " + TypeFields(*type) +
                                 ", associatedTriggerDataType: " + associated + " },\n");
      }
      // The insertion fails when the name is already there, which is how overloads are caught. The
      // set is used again below to keep internal functions from reusing an interface function's
      // name.
      if (!names.insert(name).second)
        throw std::runtime_error("Trigger function: " + name + " is used! Function overloading is not supported in trigger GUI.");

      auto level = writer.Indent(1);
      writer.Write("{\n");
      {
        auto fields = writer.Indent(1);
        writer.Write("name: " + JsonQuoted(name) + ",\n");
        // A deprecated function is listed under "Deprecated" and loses its own label.
        writer.Write("label: " + JsonQuoted(method.Function.Deprecated ? std::string("Deprecated") : marker.Label) + ",\n");
        writer.Write("displayName: " + JsonQuoted(marker.Name) + ",\n");
        writer.Write("message: " + JsonQuoted(marker.Message) + ",\n");
        WriteResult(writer, *result);
        writer.Write("parameters: [\n");
        {
          auto lines = writer.Indent(1);
          for (const std::string& line : parameterLines) writer.Write(line);
        }
        writer.Write("],\n");
      }
      writer.Write("},\n");
    });
  }
  // The built-in functions name this build's record types, whatever records the description
  // holds.
  auto builtInType = [&description](const std::string& typeName) {
    // The description's own record wins; the built-in records are consulted only when the name is
    // not found there.
    std::optional<TypeDeclaration> type = TypeDeclaration::From(typeName, description.CompositeTypes);
    return type ? type : TypeDeclaration::From(typeName, TriggerApiDescription::BuiltInCompositeTypes());
  };
  for (const auto& [key, function] : TriggerData::InternalFunctions()) {
    if (names.contains(key)) throw std::runtime_error("Internal function: " + key + " is used!");
    // Stays in force until the end of this pass of the loop, so it also covers the parameter lines
    // and the closing brace further down.
    auto level = writer.Indent(1);
    const std::optional<TypeDeclaration> result = builtInType(function.ReturnType);
    if (result) {
      writer.Write("{\n");
      auto fields = writer.Indent(1);
      writer.Write("name: " + JsonQuoted(key) + ",\n");
      writer.Write("label: " + JsonQuoted(function.Label) + ",\n");
      writer.Write("displayName: " + JsonQuoted(function.DisplayName) + ",\n");
      WriteResult(writer, *result);
      writer.Write("parameters: [\n");
    } else {
      // The header cannot be written; the entry is still opened so that the module stays whole.
      Log::Error("Failed to do " + key);
      writer.Write("{\n");
      auto fields = writer.Indent(1);
      writer.Write("name: " + JsonQuoted(key) + ",\n");
      writer.Write("parameters: [\n");
    }
    {
      // The field indentation of either branch ended with its block, so two levels are added here,
      // one for the fields and one for the list. Together with the entry's own level that makes
      // three, the same depth as the parameters of interface functions.
      auto lines = writer.Indent(2);
      for (const auto& parameter : function.Parameters) {
        const std::optional<TypeDeclaration> type = builtInType(parameter.Type);
        // Only this parameter is left out; the ones after it are still written.
        if (!type) {
          Log::Error("Failed to do " + key);
          continue;
        }
        writer.Write("{ name: " + JsonQuoted(parameter.Name) + ", " + TypeFields(*type) + " },\n");
      }
    }
    {
      auto fields = writer.Indent(1);
      writer.Write("],\n");
    }
    writer.Write("},\n");
  }
  writer.Write("];\n");
  writer.Write("export default functions;\n");
  return writer.TakeText();
}

// Writes the record types as one object keyed by name. The indentation is spelled out in the
// strings, so the writer stays at depth 0 throughout. An opaque record has an empty members
// object, and silent affects only the messages about dropped fields, not the text.
std::string TriggerInternalCompositeTypesText(const TriggerApiDescription& description, bool silent) {
  CodeWriter writer("    ");
  writer.Write("import { ValueType, VariableType } from '../Proto/vorn_engine_trigger_proto';\n");
  writer.Write("/**\n * @type {{[key: string]: import('../../Trigger/TriggerClass').BuiltInCompositeTypeDefinition>}}\n */\n");
  writer.Write("const builtInCompositeTypes = {\n");
  for (const auto& [name, type] : CollectTriggerInternalCompositeTypes(description, silent)) {
    writer.Write("    " + JsonQuoted(name) + ": {\n");
    writer.Write("        displayName: " + JsonQuoted(type.DisplayName) + ",\n");
    writer.Write(std::string("        opaque: ") + (type.Opaque ? "true" : "false") + ",\n");
    writer.Write("        members: {\n");
    for (const auto& [member, memberType] : type.Members)
      writer.Write("            " + JsonQuoted(member) + ": { " + TypeFields(memberType) + " },\n");
    writer.Write("        },\n");
    writer.Write("    },\n");
  }
  writer.Write("};\n");
  writer.Write("export default builtInCompositeTypes;\n");
  return writer.TakeText();
}

// Both texts are complete before any file is touched, so a description that fails leaves the
// existing files as they were. The C++ table is written only when silent is false and a path for
// it was given; the editor module is written in every case.
void GenerateTriggerEventDefinitions(const TriggerApiDescription& description, const std::string& file, bool silent,
                                     const std::string& eventTableSource) {
  const TriggerEventDefinitionTexts texts = TriggerEventDefinitionsText(description);
  ReplaceFileText(file, texts.EditorModule);
  Log::Info("Finished written to " + file);
  if (!silent && !eventTableSource.empty()) ReplaceFileText(eventTableSource, texts.EventTableSource);
}

// The text is generated in full before the file is replaced, so an exception from the generation
// leaves the old file in place.
void GenerateTriggerFunctionDefinitions(const TriggerApiDescription& description, const std::string& file) {
  ReplaceFileText(file, TriggerFunctionDefinitionsText(description));
  Log::Info("Finished written to " + file);
}

// The flag is passed on to the field messages only; the file is written and the closing message
// logged whatever its value.
void GenerateTriggerInternalCompositeTypes(const TriggerApiDescription& description, const std::string& file, bool silent) {
  ReplaceFileText(file, TriggerInternalCompositeTypesText(description, silent));
  Log::Info("Finished written to " + file);
}

}  // namespace VORN::Engine::Data
