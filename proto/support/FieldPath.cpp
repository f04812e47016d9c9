#include "proto/support/FieldPath.h"

#include <charconv>

#include <google/protobuf/message.h>

#include "proto/support/Canonical.h"
#include "proto/support/TypeInfo.h"

namespace VORN::Proto {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using namespace Detail;

bool ParseIndex(std::string_view step, int& index) {
  if (step.empty()) return false;
  for (char c : step) {
    if (c < '0' || c > '9') return false;
  }
  auto [ptr, ec] = std::from_chars(step.data(), step.data() + step.size(), index);
  return ec == std::errc() && ptr == step.data() + step.size();
}

// The key of a map entry as a path step names it.
bool KeyMatches(const Message& entry, const FieldInfo& map, std::string_view step) {
  const MapKey key = ReadMapKey(entry, map);
  switch (map.keyKind) {
    case ValueKind::String: return key.text == step;
    case ValueKind::Bool: return (step == "true" && key.bits == 1) || (step == "false" && key.bits == 0);
    case ValueKind::Int32:
    case ValueKind::Int64: {
      std::int64_t v;
      auto [ptr, ec] = std::from_chars(step.data(), step.data() + step.size(), v);
      return ec == std::errc() && ptr == step.data() + step.size() && static_cast<std::uint64_t>(v) == key.bits;
    }
    case ValueKind::UInt32:
    case ValueKind::UInt64: {
      std::uint64_t v;
      auto [ptr, ec] = std::from_chars(step.data(), step.data() + step.size(), v);
      return ec == std::errc() && ptr == step.data() + step.size() && v == key.bits;
    }
    default: return false;
  }
}

template <class Steps>
FieldPathResult Walk(const Message& root, const Steps& steps, FieldNames names) {
  FieldPathResult result;
  PathTarget& at = result.target;
  at.message = &root;
  const TypeInfo* info = &GetTypeInfo(root.GetDescriptor());
  const FieldInfo* field = nullptr;  // the list or map at hand
  int stepIndex = 0;
  for (const auto& item : steps) {
    const std::string_view step(item);
    const Message& holder = *at.message;
    const Reflection* r = holder.GetReflection();
    switch (at.kind) {
      case PathTargetKind::Object: {
        const FieldInfo* f = nullptr;
        if (names == FieldNames::Schema) {
          f = info->FindSchemaName(step);
        } else {
          const int k = info->names.Find(step);
          if (k >= 0) f = &info->fields[static_cast<std::size_t>(k)];
        }
        if (f == nullptr) {
          result.failedStep = stepIndex;
          return result;
        }
        if (f->map || f->repeated) {
          at = PathTarget{f->map ? PathTargetKind::Map : PathTargetKind::List, &holder, f->field, -1};
          field = f;
        } else if (f->kind == ValueKind::Message) {
          // An absent field reads as its default instance; nothing is created.
          at = PathTarget{PathTargetKind::Object, &r->GetMessage(holder, f->field), nullptr, -1};
          info = f->message;
        } else {
          at = PathTarget{PathTargetKind::Value, &holder, f->field, -1};
        }
        break;
      }
      case PathTargetKind::List: {
        int index;
        if (!ParseIndex(step, index) || index >= r->FieldSize(holder, field->field)) {
          result.failedStep = stepIndex;
          return result;
        }
        if (field->kind == ValueKind::Message) {
          at = PathTarget{PathTargetKind::Object, &r->GetRepeatedMessage(holder, field->field, index), nullptr, -1};
          info = field->message;
        } else {
          at = PathTarget{PathTargetKind::Value, &holder, field->field, index};
        }
        break;
      }
      case PathTargetKind::Map: {
        // The last entry with the key is the map's value for it.
        const Message* found = nullptr;
        const int n = r->FieldSize(holder, field->field);
        for (int i = n - 1; i >= 0 && found == nullptr; --i) {
          const Message& entry = r->GetRepeatedMessage(holder, field->field, i);
          if (KeyMatches(entry, *field, step)) found = &entry;
        }
        if (found == nullptr) {
          result.failedStep = stepIndex;
          return result;
        }
        if (field->valueKind == ValueKind::Message) {
          at = PathTarget{PathTargetKind::Object, &found->GetReflection()->GetMessage(*found, field->mapValue), nullptr, -1};
          info = field->mapValueMessage;
        } else {
          at = PathTarget{PathTargetKind::Value, found, field->mapValue, -1};
        }
        break;
      }
      case PathTargetKind::Value:
        result.failedStep = stepIndex;
        return result;
    }
    ++stepIndex;
  }
  return result;
}

}  // namespace

FieldPathResult WalkFieldPath(const Message& root, std::span<const std::string_view> steps, FieldNames names) {
  return Walk(root, steps, names);
}

FieldPathResult WalkFieldPath(const Message& root, std::span<const std::string> steps, FieldNames names) {
  return Walk(root, steps, names);
}

FieldPathResult WalkFieldPath(const Message& root, std::initializer_list<std::string_view> steps, FieldNames names) {
  return Walk(root, steps, names);
}

ScalarValue ReadScalar(const PathTarget& target) {
  ScalarValue v;
  if (target.kind != PathTargetKind::Value || target.message == nullptr || target.field == nullptr) return v;
  const Message& m = *target.message;
  const Reflection* r = m.GetReflection();
  const FieldDescriptor* f = target.field;
  const int i = target.index;
  const bool element = i >= 0;
  static thread_local std::string scratch;  // generated messages hand out their own strings
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      v.type = ScalarValue::Type::Int;
      v.intValue = element ? r->GetRepeatedInt32(m, f, i) : r->GetInt32(m, f);
      break;
    case FieldDescriptor::CPPTYPE_INT64:
      v.type = ScalarValue::Type::Int;
      v.intValue = element ? r->GetRepeatedInt64(m, f, i) : r->GetInt64(m, f);
      break;
    case FieldDescriptor::CPPTYPE_UINT32:
      v.type = ScalarValue::Type::UInt;
      v.uintValue = element ? r->GetRepeatedUInt32(m, f, i) : r->GetUInt32(m, f);
      break;
    case FieldDescriptor::CPPTYPE_UINT64:
      v.type = ScalarValue::Type::UInt;
      v.uintValue = element ? r->GetRepeatedUInt64(m, f, i) : r->GetUInt64(m, f);
      break;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      v.type = ScalarValue::Type::Double;
      v.doubleValue = element ? r->GetRepeatedDouble(m, f, i) : r->GetDouble(m, f);
      break;
    case FieldDescriptor::CPPTYPE_FLOAT:
      v.type = ScalarValue::Type::Double;
      v.doubleValue = element ? r->GetRepeatedFloat(m, f, i) : r->GetFloat(m, f);
      break;
    case FieldDescriptor::CPPTYPE_BOOL:
      v.type = ScalarValue::Type::Bool;
      v.boolValue = element ? r->GetRepeatedBool(m, f, i) : r->GetBool(m, f);
      break;
    case FieldDescriptor::CPPTYPE_ENUM:
      v.type = ScalarValue::Type::Enum;
      v.intValue = element ? r->GetRepeatedEnumValue(m, f, i) : r->GetEnumValue(m, f);
      break;
    case FieldDescriptor::CPPTYPE_STRING:
      v.type = f->type() == FieldDescriptor::TYPE_BYTES ? ScalarValue::Type::Bytes : ScalarValue::Type::String;
      v.text = element ? r->GetRepeatedStringReference(m, f, i, &scratch) : r->GetStringReference(m, f, &scratch);
      break;
    case FieldDescriptor::CPPTYPE_MESSAGE: break;
  }
  return v;
}

}  // namespace VORN::Proto
