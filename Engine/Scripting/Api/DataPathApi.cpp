// Data paths into the level's merged data, the kind of a declared effect, and the deprecation
// notice of marked functions.
//
// A data path walks the merged DataFile step by step: a step that reads as a 32-bit whole number
// indexes a list, a step on a message names a field (JSON name or proto name, fields searched in
// field-number order), and a step on a map is a text key. The walk only reads: an unset
// sub-message reads as its empty default, so validating or reading a path never changes the
// data that both worlds share.
#include "Engine/Scripting/Api/DataPath.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "platform/log/Log.h"
#include "proto/support/Message.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Scripting {

namespace {
namespace gp = google::protobuf;

// Where the walk stands: a message, a list or map field of a message, one scalar (a singular
// field, or element `Index` of a list), or no value (an absent map key).
struct Cursor {
  // A default Cursor stands on no value; Step uses that state for a map key that no entry holds.
  enum class Kind { None, Message, List, Map, Scalar } What = Kind::None;
  // The message itself for Kind::Message, but the parent that holds Field for List, Map and
  // Scalar. It is borrowed from the walked root or a default instance, so a cursor must not
  // outlive the root.
  const gp::Message* Message = nullptr;
  // Null for Message and None, which need no field.
  const gp::FieldDescriptor* Field = nullptr;
  // -1 marks a singular field; GetValue picks the repeated or the singular getter by testing Index
  // >= 0.
  int Index = -1;
};

// Tells index steps from name steps. Surrounding blanks, one sign and leading zeros are allowed,
// so " +07 " gives 7, while "1.5" and "0x1" are names. On false, `index` keeps its old value.
bool ParseIndex(const std::string& step, int& index) {
  std::size_t begin = 0;
  std::size_t end = step.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (begin < end && blank(step[begin])) ++begin;
  while (end > begin && blank(step[end - 1])) --end;
  if (begin == end) return false;
  bool negative = false;
  if (step[begin] == '+' || step[begin] == '-') {
    negative = step[begin] == '-';
    ++begin;
  }
  // A lone sign is no number.
  if (begin == end) return false;
  std::int64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (step[i] < '0' || step[i] > '9') return false;
    value = value * 10 + (step[i] - '0');
    // Checking after each digit keeps the next multiplication far inside 64 bits, however long the
    // step. 2147483648 itself must pass here because "-2147483648" is in range; line by line, the
    // sign is applied only after the loop.
    if (value > 2147483648LL) return false;
  }
  if (negative) value = -value;
  // "2147483648" fails here and "-2147483648" passes. A number outside the range is not an error:
  // Step then treats it as a name or key.
  if (value > 2147483647LL || value < -2147483648LL) return false;
  index = static_cast<int>(value);
  return true;
}

Cursor FieldCursor(const gp::Message& message, const gp::FieldDescriptor* field) {
  const gp::Reflection* reflection = message.GetReflection();
  // Protobuf describes a map field as repeated too, so this test must come before is_repeated(),
  // or maps would be walked as lists by index.
  if (Proto::IsMapField(field)) return {Cursor::Kind::Map, &message, field};
  if (field->is_repeated()) return {Cursor::Kind::List, &message, field};
  // An unset sub-message reads as the type's empty default instance.
  if (field->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE)
    return {Cursor::Kind::Message, &reflection->GetMessage(message, field)};
  return {Cursor::Kind::Scalar, &message, field};
}

// Moves the cursor by one step, or returns false and leaves it where it was. The numeric reading
// comes first and is final: a step such as "12" is tried only as a list index, so it never reaches
// a map key or a field name. Success does not promise a value, since an absent map key also
// returns true.
bool Step(Cursor& cursor, const std::string& step) {
  int index = 0;
  if (ParseIndex(step, index)) {
    if (cursor.What != Cursor::Kind::List) return false;
    const gp::Reflection* reflection = cursor.Message->GetReflection();
    // ParseIndex lets negative numbers through, so both ends are checked here: a list of 3 takes 0
    // to 2.
    if (index < 0 || index >= reflection->FieldSize(*cursor.Message, cursor.Field)) return false;
    if (cursor.Field->cpp_type() == gp::FieldDescriptor::CPPTYPE_MESSAGE) {
      cursor = {Cursor::Kind::Message, &reflection->GetRepeatedMessage(*cursor.Message, cursor.Field, index)};
    } else {
      // A scalar element has no message of its own, so the cursor keeps the parent and field and
      // adds the index for reflection to read by.
      cursor = {Cursor::Kind::Scalar, cursor.Message, cursor.Field, index};
    }
    return true;
  }
  if (cursor.What == Cursor::Kind::Message) {
    const gp::Descriptor* descriptor = cursor.Message->GetDescriptor();
    std::vector<const gp::FieldDescriptor*> fields;
    for (int i = 0; i < descriptor->field_count(); ++i) fields.push_back(descriptor->field(i));
    // The descriptor lists fields in declaration order. Sorting by number settles which field wins
    // when a step equals one field's JSON name and another's proto name.
    std::stable_sort(fields.begin(), fields.end(), [](auto* a, auto* b) { return a->number() < b->number(); });
    for (const gp::FieldDescriptor* field : fields) {
      if (field->json_name() == step || field->name() == step) {
        cursor = FieldCursor(*cursor.Message, field);
        return true;
      }
    }
    return false;
  }
  // A text step on a list or a scalar ends here.
  if (cursor.What != Cursor::Kind::Map) return false;
  const gp::Reflection* reflection = cursor.Message->GetReflection();
  // Reflection shows a map as a repeated entry message, with the key in field 1 and the value in
  // field 2.
  const gp::Descriptor* entryType = cursor.Field->message_type();
  const gp::FieldDescriptor* keyField = entryType->FindFieldByNumber(1);
  const gp::FieldDescriptor* valueField = entryType->FindFieldByNumber(2);
  Cursor found;  // no value unless an entry holds the key; the last entry of a key wins
  // With any other key type no entry is compared, and the cursor ends on no value.
  if (keyField->cpp_type() == gp::FieldDescriptor::CPPTYPE_STRING) {
    const int size = reflection->FieldSize(*cursor.Message, cursor.Field);
    for (int i = size - 1; i >= 0; --i) {
      const gp::Message& entry = reflection->GetRepeatedMessage(*cursor.Message, cursor.Field, i);
      if (entry.GetReflection()->GetString(entry, keyField) != step) continue;
      found = FieldCursor(entry, valueField);
      break;
    }
  }
  // An absent key still counts as a step taken. The path is valid if it ends here, but a further
  // step fails.
  cursor = found;
  return true;
}

// Builds the path text for error messages: {"a", "b"} gives "a.b".
std::string Joined(const std::vector<std::string>& paths) {
  std::string text;
  for (std::size_t i = 0; i < paths.size(); ++i) text += (i == 0 ? "" : ".") + paths[i];
  return text;
}

const vorn::engine::proto::DataFile& LevelData() {
  const vorn::engine::proto::DataFile* data = ApiOwner().GetWorld().ProtoData;
  // Without level data, paths are checked against an empty file: singular field names still
  // resolve, but every list index is out of range.
  if (data == nullptr) return vorn::engine::proto::DataFile::default_instance();
  return *data;
}

ApiObject GetValueFromDataPath(std::vector<std::string> paths) { return ApiObject{DataPath::GetValue(LevelData(), paths)}; }
bool ValidateDataPath(std::vector<std::string> paths) { return DataPath::Validate(LevelData(), paths); }

std::string GetEffectType(std::string effectName) {
  if (effectName.empty()) throw std::runtime_error("Script: ValidateEffectType called with invalid effect name.");
  const ScriptingSystem::World& world = ApiOwner().GetWorld();
  // A world without an EffectTypeName lookup knows no effects, so each name raises below.
  const std::optional<std::string> kind = world.EffectTypeName ? world.EffectTypeName(effectName) : std::nullopt;
  if (!kind) throw std::runtime_error("Script: " + effectName + " is not a valid effect name.");
  bool declared = false;
  // Missing trigger settings count as declaring nothing, so even a known effect raises.
  if (world.TriggerSettings != nullptr) {
    const auto& used = world.TriggerSettings->used_effects();
    declared = std::find(used.begin(), used.end(), effectName) != used.end();
  }
  if (!declared) throw std::runtime_error("Script: effect " + effectName + " is not declared in trigger settings.");
  return *kind;
}

// Shared by all callers in the process and keyed by name alone; it is emptied by
// ForgetDeprecationNotices.
std::set<std::string> s_loggedDeprecationMethods;

}  // namespace

bool DataPath::Validate(const gp::Message& root, const std::vector<std::string>& paths) {
  Cursor cursor{Cursor::Kind::Message, &root};
  for (const std::string& step : paths) {
    // Nothing can follow an absent key, so a step from None fails.
    if (cursor.What == Cursor::Kind::None || !Step(cursor, step)) return false;
  }
  return true;
}

ScriptObject DataPath::GetValue(const gp::Message& root, const std::vector<std::string>& paths) {
  Cursor cursor{Cursor::Kind::Message, &root};
  for (const std::string& step : paths) {
    if (cursor.What == Cursor::Kind::None || !Step(cursor, step))
      throw std::runtime_error("GetValueFromDataPath: [" + Joined(paths) + "] is not a valid data path");
  }
  // A path that ends on a message, list, map or absent key, or an empty path, falls through to the
  // second error.
  if (cursor.What == Cursor::Kind::Scalar) {
    const gp::Reflection* r = cursor.Message->GetReflection();
    const gp::FieldDescriptor* f = cursor.Field;
    const bool list = cursor.Index >= 0;
    const int i = cursor.Index;
    switch (f->cpp_type()) {
      case gp::FieldDescriptor::CPPTYPE_INT32:
        return static_cast<double>(list ? r->GetRepeatedInt32(*cursor.Message, f, i) : r->GetInt32(*cursor.Message, f));
      case gp::FieldDescriptor::CPPTYPE_UINT32:
        return static_cast<double>(list ? r->GetRepeatedUInt32(*cursor.Message, f, i) : r->GetUInt32(*cursor.Message, f));
      case gp::FieldDescriptor::CPPTYPE_INT64:
        // A double holds whole numbers exactly only up to 2^53, so larger 64-bit values are
        // rounded: 9007199254740993 reads as 9007199254740992.
        return static_cast<double>(list ? r->GetRepeatedInt64(*cursor.Message, f, i) : r->GetInt64(*cursor.Message, f));
      case gp::FieldDescriptor::CPPTYPE_UINT64:
        return static_cast<double>(list ? r->GetRepeatedUInt64(*cursor.Message, f, i) : r->GetUInt64(*cursor.Message, f));
      case gp::FieldDescriptor::CPPTYPE_FLOAT:
        return static_cast<double>(list ? r->GetRepeatedFloat(*cursor.Message, f, i) : r->GetFloat(*cursor.Message, f));
      case gp::FieldDescriptor::CPPTYPE_DOUBLE:
        return list ? r->GetRepeatedDouble(*cursor.Message, f, i) : r->GetDouble(*cursor.Message, f);
      case gp::FieldDescriptor::CPPTYPE_ENUM:
        // Enums read as their number, not their name.
        return static_cast<double>(list ? r->GetRepeatedEnumValue(*cursor.Message, f, i) : r->GetEnumValue(*cursor.Message, f));
      case gp::FieldDescriptor::CPPTYPE_STRING:
        // CPPTYPE_STRING covers both string and bytes fields; bytes break out to the error.
        if (f->type() == gp::FieldDescriptor::TYPE_STRING)
          return list ? r->GetRepeatedString(*cursor.Message, f, i) : r->GetString(*cursor.Message, f);
        break;
      // Booleans land here and raise as well.
      default: break;
    }
  }
  throw std::runtime_error("GetValueFromDataPath: [" + Joined(paths) + "] doesn't reference a number or string value");
}

void DataPath::LogDeprecation(const std::string& name, const std::string& startTime, const std::string& message,
                              const std::string& errorThreshold) {
  // insert reports false for a name already present, so a later call stays silent even with
  // another message or date.
  if (!s_loggedDeprecationMethods.insert(name).second) return;
  const std::string line = "[DEPRECATED-" + startTime + "] " + name + " is deprecated. " + message;
  // Comparing text orders the dates correctly because year, month and day have fixed widths,
  // largest unit first. A start equal to the threshold gives a warning.
  if (startTime < errorThreshold) Platform::Log::Error(line);
  else Platform::Log::Warning(line);
}

void DataPath::ForgetDeprecationNotices() { s_loggedDeprecationMethods.clear(); }

void RegisterDataFunctions(ScriptingApiRegistry& registry) {
  registry.Add("GetValueFromDataPath", {"paths"}, &GetValueFromDataPath,
               "A number or string read from the level's merged data by a data path.");
  registry.Add("ValidateDataPath", {"paths"}, &ValidateDataPath, "Whether the data path leads somewhere in the level's data.");
  registry.Add("GetEffectType", {{"effectName", TriggerDataType::EFFECT}}, &GetEffectType,
               "The kind of an effect that the level declares.");
}

}  // namespace VORN::Engine::Scripting
