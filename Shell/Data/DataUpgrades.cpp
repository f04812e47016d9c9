#include "Shell/Data/DataUpgrades.h"

#include <charconv>
#include <deque>
#include <unordered_map>

#include <fmt/format.h>
#include <google/protobuf/message.h>

#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"
#include "proto/support/TypeInfo.h"
#include "proto/support/Utf8.h"
#include "vorn/engine/data.pb.h"

namespace VORN::BrackMoor::Data {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using Proto::Detail::FieldInfo;
using Proto::Detail::GetTypeInfo;
using Proto::Detail::TypeInfo;
using Proto::Detail::ValueKind;
using vorn::engine::proto::DataFieldUpgrade;

// A segment that reads as a 32-bit decimal integer: blanks around, an optional sign, digits.
std::optional<std::int32_t> ParseIndexSegment(std::string_view segment) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const std::size_t first = segment.find_first_not_of(blanks);
  if (first == std::string_view::npos) return std::nullopt;
  segment = segment.substr(first, segment.find_last_not_of(blanks) - first + 1);
  if (!segment.empty() && segment.front() == '+') {
    segment.remove_prefix(1);
    if (!segment.empty() && (segment.front() == '+' || segment.front() == '-')) return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(segment.data(), segment.data() + segment.size(), value);
  if (error != std::errc() || end != segment.data() + segment.size()) return std::nullopt;
  return value;
}

std::string JoinPath(const DataFieldUpgrade& upgrade) {
  std::string joined;
  for (int i = 0; i < upgrade.path_size(); ++i) {
    if (i > 0) joined += '.';
    joined += upgrade.path(i);
  }
  return joined;
}

std::string ScalarTypeName(const FieldDescriptor* field) {
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_ENUM) return "enum " + field->enum_type()->full_name();
  if (field->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) return field->message_type()->full_name();
  return field->type_name();
}

// Where a walk stands: a message, a list or a map field of a holder, a scalar value (a field of
// a holder, a list element, or the value of a map entry), or nothing (an absent map entry).
struct Position {
  enum class Kind { Object, List, Map, Value, Absent } kind = Kind::Object;
  Message* message = nullptr;              // Object: the message; else the holder
  const FieldInfo* field = nullptr;        // List, Map: the field; Value: the field's tables, if a field
  const FieldDescriptor* valueField = nullptr;  // Value: the field holding the value
  int index = -1;                          // Value: the index in a list, -1 otherwise
  int nesting = 0;                         // messages entered from the root
};

std::string PositionTypeName(const Position& at) {
  switch (at.kind) {
    case Position::Kind::Object: return at.message->GetDescriptor()->full_name();
    case Position::Kind::List: return "repeated " + ScalarTypeName(at.field->field);
    case Position::Kind::Map:
      return "map<" + ScalarTypeName(at.field->mapKey) + ", " + ScalarTypeName(at.field->mapValue) + ">";
    default: return {};
  }
}

DynamicValue ReadValue(const Position& at) {
  if (at.kind == Position::Kind::Absent) return std::monostate{};
  const Message& m = *at.message;
  const Reflection* r = m.GetReflection();
  const FieldDescriptor* f = at.valueField;
  const bool element = at.index >= 0;
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return element ? r->GetRepeatedInt32(m, f, at.index) : r->GetInt32(m, f);
    case FieldDescriptor::CPPTYPE_FLOAT: return element ? r->GetRepeatedFloat(m, f, at.index) : r->GetFloat(m, f);
    case FieldDescriptor::CPPTYPE_DOUBLE: return element ? r->GetRepeatedDouble(m, f, at.index) : r->GetDouble(m, f);
    case FieldDescriptor::CPPTYPE_STRING:
      if (f->type() == FieldDescriptor::TYPE_STRING) {
        return element ? r->GetRepeatedString(m, f, at.index) : r->GetString(m, f);
      }
      return OtherValue{"bytes"};
    default: return OtherValue{ScalarTypeName(f)};
  }
}

[[noreturn]] void ThrowWriteError(const DynamicValue& value, const FieldDescriptor* field) {
  if (std::holds_alternative<std::monostate>(value)) {
    throw DataUpgradeError(fmt::format("No value to write into the {0} field {1}", ScalarTypeName(field), field->name()));
  }
  throw DataUpgradeError(fmt::format("Can not write a {0} value into the {1} field {2}", DynamicTypeName(value),
                                     ScalarTypeName(field), field->name()));
}

// Whether `value` fits `field`: the field's own type; a string must be UTF-8, as the binary
// form requires of it. Throws DataUpgradeError when it does not.
void CheckWritable(const FieldDescriptor* field, const DynamicValue& value) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      if (std::holds_alternative<std::int32_t>(value)) return;
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      if (std::holds_alternative<float>(value)) return;
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      if (std::holds_alternative<double>(value)) return;
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      if (const auto* v = std::get_if<std::string>(&value); v != nullptr && field->type() == FieldDescriptor::TYPE_STRING) {
        if (!Proto::Detail::IsWellFormedUtf8(*v)) {
          throw DataUpgradeError(fmt::format("Can not write text that is not UTF-8 into the string field {0}", field->name()));
        }
        return;
      }
      break;
    default: break;
  }
  ThrowWriteError(value, field);
}

// Writes `value` into `field` of `holder` (at `index` of a list when >= 0) after CheckWritable.
void WriteValue(Message& holder, const FieldDescriptor* field, int index, const DynamicValue& value) {
  CheckWritable(field, value);
  const Reflection* r = holder.GetReflection();
  const bool element = index >= 0;
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: {
      const std::int32_t v = std::get<std::int32_t>(value);
      element ? r->SetRepeatedInt32(&holder, field, index, v) : r->SetInt32(&holder, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_FLOAT: {
      const float v = std::get<float>(value);
      element ? r->SetRepeatedFloat(&holder, field, index, v) : r->SetFloat(&holder, field, v);
      break;
    }
    case FieldDescriptor::CPPTYPE_DOUBLE: {
      const double v = std::get<double>(value);
      element ? r->SetRepeatedDouble(&holder, field, index, v) : r->SetDouble(&holder, field, v);
      break;
    }
    default: {
      const std::string& v = std::get<std::string>(value);
      element ? r->SetRepeatedString(&holder, field, index, v) : r->SetString(&holder, field, v);
      break;
    }
  }
}

// Key to entry index of the string-keyed maps one pass has looked into. Within a pass the keys
// of a map never change (a path enters an entry's value, never its key) and entries are only
// ever added, by WriteBack, which drops the map's index then. Lives for one pass only.
class MapIndexCache {
 public:
  // The index of the last entry holding `key` in the map `field` of `holder`, or -1.
  int Find(const Message& holder, const FieldInfo& map, std::string_view key) {
    Index* index = nullptr;
    for (Index& known : m_indexes) {
      if (known.holder == &holder && known.field == map.field) index = &known;
    }
    if (index == nullptr) {
      index = &m_indexes.emplace_back();
      index->holder = &holder;
      index->field = map.field;
      const Reflection* r = holder.GetReflection();
      const int size = r->FieldSize(holder, map.field);
      index->byKey.reserve(static_cast<std::size_t>(size));
      for (int i = 0; i < size; ++i) {
        const Message& entry = r->GetRepeatedMessage(holder, map.field, i);
        std::string scratch;
        const std::string& entryKey = entry.GetReflection()->GetStringReference(entry, map.mapKey, &scratch);
        // The key is viewed in place; a copy the reflection made is kept with the index.
        const std::string_view view =
            &entryKey == &scratch ? std::string_view(index->copies.emplace_back(std::move(scratch))) : entryKey;
        index->byKey[view] = i;  // the last entry with a key wins
      }
    }
    const auto found = index->byKey.find(key);
    return found == index->byKey.end() ? -1 : found->second;
  }
  void Forget(const Message& holder, const FieldDescriptor* field) {
    std::erase_if(m_indexes, [&](const Index& index) { return index.holder == &holder && index.field == field; });
  }

 private:
  struct Index {
    const Message* holder = nullptr;
    const FieldDescriptor* field = nullptr;
    std::unordered_map<std::string_view, int> byKey;  // views the entries' own keys
    std::deque<std::string> copies;                   // keys the reflection handed out as copies
  };
  std::vector<Index> m_indexes;
};

// The last entry of the string-keyed map at `at` holding `key`, or null; through `cache` when
// given, else by a scan.
Message* FindMapEntry(const Position& at, std::string_view key, MapIndexCache* cache) {
  if (at.field->keyKind != ValueKind::String) return nullptr;
  Message& holder = *at.message;
  const Reflection* r = holder.GetReflection();
  const FieldDescriptor* mapField = at.field->field;
  if (cache != nullptr) {
    const int index = cache->Find(holder, *at.field, key);
    return index < 0 ? nullptr : r->MutableRepeatedMessage(&holder, mapField, index);
  }
  const FieldDescriptor* keyField = at.field->mapKey;
  std::string scratch;
  for (int i = r->FieldSize(holder, mapField) - 1; i >= 0; --i) {
    const Message& entry = r->GetRepeatedMessage(holder, mapField, i);
    if (entry.GetReflection()->GetStringReference(entry, keyField, &scratch) == key) {
      return r->MutableRepeatedMessage(&holder, mapField, i);
    }
  }
  return nullptr;
}

// The result of a walk: where it ended and how the last segment named it.
struct Resolved {
  Position current;
  std::optional<std::int32_t> index;  // the last segment was an index
  std::string_view lastKey;           // the last segment otherwise
  bool ok = true;
};

Resolved Resolve(Message& root, const DataFieldUpgrade& upgrade, MapIndexCache* cache) {
  Resolved out;
  Position& current = out.current;
  current.message = &root;
  const TypeInfo* info = &GetTypeInfo(root.GetDescriptor());
  // The type's tables come with the field that leads to it.
  const auto enterMessage = [&current, &info](Message* message, const TypeInfo* type, int levels) {
    current = Position{Position::Kind::Object, message, nullptr, nullptr, -1, current.nesting + levels};
    info = type;
  };
  for (const std::string& segment : upgrade.path()) {
    if (const std::optional<std::int32_t> index = ParseIndexSegment(segment)) {
      if (current.kind != Position::Kind::List) return out.ok = false, out;
      const Reflection* r = current.message->GetReflection();
      if (*index < 0 || *index >= r->FieldSize(*current.message, current.field->field)) return out.ok = false, out;
      if (current.field->kind == ValueKind::Message) {
        if (current.nesting + 1 > MaxUpgradeNesting) return out.ok = false, out;
        enterMessage(r->MutableRepeatedMessage(current.message, current.field->field, *index), current.field->message, 1);
      } else {
        current = Position{Position::Kind::Value, current.message, current.field, current.field->field, *index,
                           current.nesting};
      }
      out.index = index;
    } else if (current.kind == Position::Kind::Object) {
      const FieldInfo* field = info->FindSchemaName(segment);
      if (field == nullptr) return out.ok = false, out;
      if (field->map || field->repeated) {
        current = Position{field->map ? Position::Kind::Map : Position::Kind::List, current.message, field, nullptr,
                           -1, current.nesting};
      } else if (field->kind == ValueKind::Message) {
        if (current.nesting + 1 > MaxUpgradeNesting) return out.ok = false, out;
        // MutableMessage creates the message when the field is absent.
        enterMessage(current.message->GetReflection()->MutableMessage(current.message, field->field), field->message, 1);
      } else {
        current = Position{Position::Kind::Value, current.message, field, field->field, -1, current.nesting};
      }
      out.index.reset();
    } else if (current.kind == Position::Kind::Map) {
      Message* entry = FindMapEntry(current, segment, cache);
      if (entry == nullptr) {
        current = Position{Position::Kind::Absent, current.message, current.field, nullptr, -1, current.nesting};
      } else if (current.field->valueKind == ValueKind::Message) {
        if (current.nesting + 2 > MaxUpgradeNesting) return out.ok = false, out;
        enterMessage(entry->GetReflection()->MutableMessage(entry, current.field->mapValue), current.field->mapValueMessage, 2);
      } else {
        current = Position{Position::Kind::Value, entry, nullptr, current.field->mapValue, -1, current.nesting + 1};
      }
      out.index.reset();
    } else {
      return out.ok = false, out;
    }
    out.lastKey = segment;
  }
  return out;
}

// Writes the new value where the walk ended.
void WriteBack(const Resolved& at, const DynamicValue& value, MapIndexCache* cache) {
  const Position& current = at.current;
  if (current.kind == Position::Kind::Value) {
    WriteValue(*current.message, current.valueField, current.index, value);
    return;
  }
  // An absent map entry: the value goes under the key as a new entry, once it is known to fit.
  const FieldInfo& map = *current.field;
  CheckWritable(map.mapValue, value);
  if (cache != nullptr) cache->Forget(*current.message, map.field);
  Message* entry = current.message->GetReflection()->AddMessage(current.message, map.field);
  entry->GetReflection()->SetString(entry, map.mapKey, std::string(at.lastKey));
  WriteValue(*entry, map.mapValue, -1, value);
}

}  // namespace

std::string DynamicTypeName(const DynamicValue& value) {
  struct Namer {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(std::int32_t) const { return "int32"; }
    std::string operator()(float) const { return "float"; }
    std::string operator()(double) const { return "double"; }
    std::string operator()(const std::string&) const { return "string"; }
    std::string operator()(const Message* m) const { return m != nullptr ? m->GetDescriptor()->full_name() : "null"; }
    std::string operator()(const OtherValue& v) const { return v.typeName; }
  };
  return std::visit(Namer{}, value);
}

DynamicValue OperateAsDouble(const DynamicValue& value, const std::function<FP(FP)>& func) {
  if (const auto* i = std::get_if<std::int32_t>(&value)) {
    const FP x = FP::FromRaw(static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(*i)) << 32));
    return static_cast<std::int32_t>(func(x).RawValue() >> 32);
  }
  if (const auto* f = std::get_if<float>(&value)) {
    return static_cast<float>(func(FP(*f)).RawValue()) * 2.3283064365386962890625e-10f;
  }
  if (const auto* d = std::get_if<double>(&value)) {
    return static_cast<double>(func(FP(*d)).RawValue()) * 2.3283064365386962890625e-10;
  }
  throw DataUpgradeError(fmt::format("Unhandled type: {0}", DynamicTypeName(value)));
}

namespace {

void ApplyOne(std::int32_t level, const DataFieldUpgrade& fieldUpgrade, Message& gameData, MapIndexCache* cache) {
  if (level < 1) return;
  const Resolved at = Resolve(gameData, fieldUpgrade, cache);
  if (!at.ok) {
    Platform::Log::Error("Can not data upgrade path: " + JoinPath(fieldUpgrade));
    return;
  }
  const Position::Kind kind = at.current.kind;
  if (kind == Position::Kind::Object || kind == Position::Kind::List || kind == Position::Kind::Map) {
    throw DataUpgradeError(
        fmt::format("Invalid path {0} pointing at a {1}", JoinPath(fieldUpgrade), PositionTypeName(at.current)));
  }
  const float delta = fieldUpgrade.value_gains_per_level() * static_cast<float>(level);
  const DynamicValue current = ReadValue(at.current);
  DynamicValue next;
  switch (fieldUpgrade.value_type()) {
    case DataFieldUpgrade::SCALED: {
      const FP factor(delta + 1.0f);
      next = OperateAsDouble(current, [factor](FP x) { return x * factor; });
      break;
    }
    case DataFieldUpgrade::SET:
      if (fieldUpgrade.has_string_value()) {
        next = fieldUpgrade.string_value();
      } else if (fieldUpgrade.has_float_value()) {
        const FP assigned(fieldUpgrade.float_value());
        next = OperateAsDouble(current, [assigned](FP) { return assigned; });
      }
      break;
    default: {  // ADDITIVE, and a number the enumeration does not name
      const FP added(delta);
      next = OperateAsDouble(current, [added](FP x) { return x + added; });
      break;
    }
  }
  WriteBack(at, next, cache);
}

}  // namespace

void ApplyOneDataFieldUpgradeToMessage(std::int32_t level, const DataFieldUpgrade& fieldUpgrade, Message& gameData) {
  ApplyOne(level, fieldUpgrade, gameData, nullptr);
}

void ApplyAllDataUpgrades(vorn::engine::proto::DataFile& data) {
  // Walked in place. A path may reach data_upgrades itself, but no write adds or removes an
  // upgrade or a field upgrade there (only entries of maps of scalar values are ever added), so
  // the references stay valid; a changed level or path counts from the next field upgrade on.
  MapIndexCache cache;
  for (int i = 0; i < data.data_upgrades_size(); ++i) {
    const vorn::engine::proto::DataUpgrade& upgrade = data.data_upgrades(i).value();
    for (int k = 0; k < upgrade.upgrades_size(); ++k) ApplyOne(upgrade.level(), upgrade.upgrades(k), data, &cache);
  }
}

Platform::Routine ApplyAllDataUpgradesInBackground(vorn::engine::proto::DataFile& data) {
  co_await VivideUtil::RunInBackground([&data] { ApplyAllDataUpgrades(data); });
}

std::optional<DynamicValue> GetFromDictionary(const Message& holder, const FieldDescriptor* mapField, std::string_view key) {
  if (mapField == nullptr || mapField->containing_type() != holder.GetDescriptor()) return std::nullopt;
  const FieldInfo& map = GetTypeInfo(holder.GetDescriptor()).Of(mapField);
  if (!map.map || map.keyKind != ValueKind::String) return std::nullopt;
  // Read only: the entry found is viewed, never changed.
  const Reflection* r = holder.GetReflection();
  std::string scratch;
  for (int i = r->FieldSize(holder, mapField) - 1; i >= 0; --i) {
    const Message& entry = r->GetRepeatedMessage(holder, mapField, i);
    if (entry.GetReflection()->GetStringReference(entry, map.mapKey, &scratch) != key) continue;
    if (map.valueKind == ValueKind::Message) return &entry.GetReflection()->GetMessage(entry, map.mapValue);
    return ReadValue(Position{Position::Kind::Value, const_cast<Message*>(&entry), nullptr, map.mapValue});
  }
  return std::nullopt;
}

std::vector<DynamicValue> ToList(const Message& holder, const FieldDescriptor* listField) {
  std::vector<DynamicValue> items;
  if (listField == nullptr || !listField->is_repeated() || listField->containing_type() != holder.GetDescriptor()) {
    return items;
  }
  const Reflection* r = holder.GetReflection();
  const int size = r->FieldSize(holder, listField);
  items.reserve(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i) {
    if (listField->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      items.emplace_back(&r->GetRepeatedMessage(holder, listField, i));
    } else {
      items.push_back(ReadValue(Position{Position::Kind::Value, const_cast<Message*>(&holder), nullptr, listField, i}));
    }
  }
  return items;
}

}  // namespace VORN::BrackMoor::Data
