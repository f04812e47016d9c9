#include "proto/support/Binary.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include <google/protobuf/message.h>

#include "proto/support/Canonical.h"
#include "proto/support/Message.h"

namespace VORN::Proto {

namespace Detail {

using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;

std::size_t MapKeyHash::operator()(const MapKey& key) const {
  std::uint64_t h = key.bits * 0x9E3779B97F4A7C15ull;
  for (unsigned char c : key.text) h = (h ^ c) * 0x100000001b3ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

MapKey ReadMapKey(const google::protobuf::Message& entry, const FieldInfo& map) {
  const Reflection* r = entry.GetReflection();
  const FieldDescriptor* k = map.mapKey;
  MapKey key;
  switch (map.keyKind) {
    case ValueKind::String: {
      // Generated messages hand out their own string; the scratch is never used for them.
      static thread_local std::string scratch;
      key.text = r->GetStringReference(entry, k, &scratch);
      break;
    }
    case ValueKind::Int32: key.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(r->GetInt32(entry, k))); break;
    case ValueKind::Int64: key.bits = static_cast<std::uint64_t>(r->GetInt64(entry, k)); break;
    case ValueKind::UInt32: key.bits = r->GetUInt32(entry, k); break;
    case ValueKind::UInt64: key.bits = r->GetUInt64(entry, k); break;
    case ValueKind::Bool: key.bits = r->GetBool(entry, k) ? 1 : 0; break;
    default: break;  // not a valid key type; IsMapField refuses such fields
  }
  return key;
}

void ResolveMapKeys(google::protobuf::Message& message, const FieldInfo& map) {
  const Reflection* r = message.GetReflection();
  const FieldDescriptor* f = map.field;
  const int n = r->FieldSize(message, f);
  if (n < 2) return;

  std::vector<MapKey> keys(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) keys[static_cast<std::size_t>(i)] = ReadMapKey(r->GetRepeatedMessage(message, f, i), map);

  // last[i]: for the first entry of a key, the index of the last entry with that key.
  std::vector<int> last(static_cast<std::size_t>(n));
  std::vector<char> drop(static_cast<std::size_t>(n), 0);
  bool any = false;
  if (n <= 16) {
    for (int i = 0; i < n; ++i) {
      last[static_cast<std::size_t>(i)] = i;
      for (int j = 0; j < i; ++j) {
        if (!drop[static_cast<std::size_t>(j)] && keys[static_cast<std::size_t>(j)] == keys[static_cast<std::size_t>(i)]) {
          last[static_cast<std::size_t>(j)] = i;
          drop[static_cast<std::size_t>(i)] = 1;
          any = true;
          break;
        }
      }
    }
  } else {
    std::unordered_map<MapKey, int, MapKeyHash> first;
    first.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      last[static_cast<std::size_t>(i)] = i;
      auto [it, inserted] = first.emplace(keys[static_cast<std::size_t>(i)], i);
      if (!inserted) {
        last[static_cast<std::size_t>(it->second)] = i;
        drop[static_cast<std::size_t>(i)] = 1;
        any = true;
      }
    }
  }
  if (!any) return;

  // Move each key's last entry to the key's first place (the keys are equal, so swapping the
  // whole entries replaces the value), then close the gaps keeping the order.
  for (int i = 0; i < n; ++i) {
    if (!drop[static_cast<std::size_t>(i)] && last[static_cast<std::size_t>(i)] != i) {
      r->SwapElements(&message, f, i, last[static_cast<std::size_t>(i)]);
    }
  }
  int kept = 0;
  for (int i = 0; i < n; ++i) {
    if (drop[static_cast<std::size_t>(i)]) continue;
    if (kept != i) r->SwapElements(&message, f, kept, i);
    ++kept;
  }
  for (int i = kept; i < n; ++i) r->RemoveLast(&message, f);
}

void CompleteMapEntry(google::protobuf::Message& entry, const FieldInfo& map) {
  const Reflection* r = entry.GetReflection();
  if (!r->GetUnknownFields(entry).empty()) r->MutableUnknownFields(&entry)->Clear();
  auto complete = [&](const FieldDescriptor* f, ValueKind kind) {
    if (!f->has_presence() || r->HasField(entry, f)) return;
    switch (kind) {
      case ValueKind::Int32: r->SetInt32(&entry, f, 0); break;
      case ValueKind::Int64: r->SetInt64(&entry, f, 0); break;
      case ValueKind::UInt32: r->SetUInt32(&entry, f, 0); break;
      case ValueKind::UInt64: r->SetUInt64(&entry, f, 0); break;
      case ValueKind::Double: r->SetDouble(&entry, f, 0); break;
      case ValueKind::Float: r->SetFloat(&entry, f, 0); break;
      case ValueKind::Bool: r->SetBool(&entry, f, false); break;
      case ValueKind::Enum: r->SetEnumValue(&entry, f, 0); break;
      case ValueKind::String:
      case ValueKind::Bytes: r->SetString(&entry, f, std::string()); break;
      case ValueKind::Message: r->MutableMessage(&entry, f); break;
    }
  };
  complete(map.mapKey, map.keyKind);
  complete(map.mapValue, map.valueKind);
}

void CanonicalizeUnknown(UnknownFieldSet& fields) {
  const int n = fields.field_count();
  for (int i = 0; i < n; ++i) {
    if (fields.field(i).type() == UnknownField::TYPE_GROUP) CanonicalizeUnknown(*fields.mutable_field(i)->mutable_group());
  }
  if (n < 2) return;

  // Order key of each field: rank of its number by first appearance, then its wire type.
  std::vector<std::pair<std::uint64_t, int>> order(static_cast<std::size_t>(n));
  std::vector<int> numbers;  // distinct numbers in first-seen order (small sets: linear search)
  std::unordered_map<int, std::uint64_t> ranks;
  const bool small = n <= 32;
  bool sorted = true;
  for (int i = 0; i < n; ++i) {
    const UnknownField& u = fields.field(i);
    std::uint64_t rank = 0;
    if (small) {
      auto it = std::find(numbers.begin(), numbers.end(), u.number());
      rank = static_cast<std::uint64_t>(it - numbers.begin());
      if (it == numbers.end()) numbers.push_back(u.number());
    } else {
      rank = ranks.emplace(u.number(), ranks.size()).first->second;
    }
    const std::uint64_t key = rank << 3 | static_cast<std::uint64_t>(u.type());
    order[static_cast<std::size_t>(i)] = {key, i};
    if (i > 0 && key < order[static_cast<std::size_t>(i) - 1].first) sorted = false;
  }
  if (sorted) return;
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // UnknownField is a plain record whose pointers the set owns: permuting the records moves
  // ownership along without copying payloads.
  std::vector<UnknownField> moved(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) moved[static_cast<std::size_t>(i)] = fields.field(order[static_cast<std::size_t>(i)].second);
  for (int i = 0; i < n; ++i) *fields.mutable_field(i) = moved[static_cast<std::size_t>(i)];
}

void CanonicalizeTree(google::protobuf::Message& message, const TypeInfo& info) {
  const Reflection* r = message.GetReflection();
  if (!r->GetUnknownFields(message).empty()) CanonicalizeUnknown(*r->MutableUnknownFields(&message));
  for (std::uint32_t index : info.messageFields) {
    const FieldInfo& f = info.fields[index];
    if (f.map) {
      if (r->FieldSize(message, f.field) == 0) continue;
      ResolveMapKeys(message, f);
      const int n = r->FieldSize(message, f.field);
      for (int i = 0; i < n; ++i) {
        google::protobuf::Message& entry = *r->MutableRepeatedMessage(&message, f.field, i);
        CompleteMapEntry(entry, f);
        if (f.mapValueMessage) {
          CanonicalizeTree(*entry.GetReflection()->MutableMessage(&entry, f.mapValue), *f.mapValueMessage);
        }
      }
    } else if (f.repeated) {
      const int n = r->FieldSize(message, f.field);
      for (int i = 0; i < n; ++i) CanonicalizeTree(*r->MutableRepeatedMessage(&message, f.field, i), *f.message);
    } else if (r->HasField(message, f.field)) {
      CanonicalizeTree(*r->MutableMessage(&message, f.field), *f.message);
    }
  }
}

}  // namespace Detail

bool ParseBinary(std::string_view bytes, Message& message) {
  message.Clear();
  if (bytes.size() > static_cast<std::size_t>(INT_MAX) ||
      !message.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    message.Clear();
    return false;
  }
  Detail::CanonicalizeTree(message, Detail::GetTypeInfo(message.GetDescriptor()));
  return true;
}

bool MergeBinary(std::string_view bytes, Message& message) {
  // Parsing into a message is merging with what it holds; parse apart and merge so that a
  // failed parse leaves the message untouched.
  std::unique_ptr<Message> parsed(message.New());
  if (!ParseBinary(bytes, *parsed)) return false;
  Merge(message, *parsed);
  return true;
}

std::string ToBinary(const Message& message) {
  std::string out;
  message.SerializePartialToString(&out);
  return out;
}

void Canonicalize(Message& message) { Detail::CanonicalizeTree(message, Detail::GetTypeInfo(message.GetDescriptor())); }

}  // namespace VORN::Proto
