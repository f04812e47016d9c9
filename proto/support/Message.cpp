#include "proto/support/Message.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <google/protobuf/message.h>

#include "proto/support/Canonical.h"

namespace VORN::Proto {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using google::protobuf::UnknownField;
using google::protobuf::UnknownFieldSet;
using namespace Detail;

bool IsMapField(const FieldDescriptor* field) {
  if (field == nullptr || !field->is_repeated() || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return false;
  if (field->is_map()) return true;
  const Descriptor* entry = field->message_type();
  if (entry->containing_type() != field->containing_type() || entry->field_count() != 2) return false;
  if (entry->name() != MapEntryName(field->name())) return false;
  const FieldDescriptor* key = entry->FindFieldByNumber(1);
  const FieldDescriptor* value = entry->FindFieldByNumber(2);
  if (key == nullptr || value == nullptr || key->name() != "key" || value->name() != "value") return false;
  if (key->is_repeated() || value->is_repeated()) return false;
  switch (key->type()) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE:
    case FieldDescriptor::TYPE_GROUP:
    case FieldDescriptor::TYPE_ENUM: return false;
    default: return true;
  }
}

// ---------------------------------------------------------------------------------------------
// Merge

namespace {

void MergeTree(Message& into, const Message& from, const TypeInfo& info);

void CopySingular(Message& into, const Message& from, const Reflection* r, const FieldDescriptor* f, ValueKind kind) {
  switch (kind) {
    case ValueKind::Int32: r->SetInt32(&into, f, r->GetInt32(from, f)); break;
    case ValueKind::Int64: r->SetInt64(&into, f, r->GetInt64(from, f)); break;
    case ValueKind::UInt32: r->SetUInt32(&into, f, r->GetUInt32(from, f)); break;
    case ValueKind::UInt64: r->SetUInt64(&into, f, r->GetUInt64(from, f)); break;
    case ValueKind::Double: r->SetDouble(&into, f, r->GetDouble(from, f)); break;
    case ValueKind::Float: r->SetFloat(&into, f, r->GetFloat(from, f)); break;
    case ValueKind::Bool: r->SetBool(&into, f, r->GetBool(from, f)); break;
    case ValueKind::Enum: r->SetEnumValue(&into, f, r->GetEnumValue(from, f)); break;
    case ValueKind::String:
    case ValueKind::Bytes: r->SetString(&into, f, r->GetString(from, f)); break;
    case ValueKind::Message: r->MutableMessage(&into, f)->CopyFrom(r->GetMessage(from, f)); break;
  }
}

void AppendList(Message& into, const Message& from, const Reflection* r, const FieldInfo& f, int n) {
  const FieldDescriptor* fd = f.field;
  for (int i = 0; i < n; ++i) {
    switch (f.kind) {
      case ValueKind::Int32: r->AddInt32(&into, fd, r->GetRepeatedInt32(from, fd, i)); break;
      case ValueKind::Int64: r->AddInt64(&into, fd, r->GetRepeatedInt64(from, fd, i)); break;
      case ValueKind::UInt32: r->AddUInt32(&into, fd, r->GetRepeatedUInt32(from, fd, i)); break;
      case ValueKind::UInt64: r->AddUInt64(&into, fd, r->GetRepeatedUInt64(from, fd, i)); break;
      case ValueKind::Double: r->AddDouble(&into, fd, r->GetRepeatedDouble(from, fd, i)); break;
      case ValueKind::Float: r->AddFloat(&into, fd, r->GetRepeatedFloat(from, fd, i)); break;
      case ValueKind::Bool: r->AddBool(&into, fd, r->GetRepeatedBool(from, fd, i)); break;
      case ValueKind::Enum: r->AddEnumValue(&into, fd, r->GetRepeatedEnumValue(from, fd, i)); break;
      case ValueKind::String:
      case ValueKind::Bytes: r->AddString(&into, fd, r->GetRepeatedString(from, fd, i)); break;
      case ValueKind::Message: r->AddMessage(&into, fd)->CopyFrom(r->GetRepeatedMessage(from, fd, i)); break;
    }
  }
}

// Puts every entry of `from`'s map by key: an equal key has its value replaced whole in place, a
// new key is appended.
void MergeMap(Message& into, const Message& from, const Reflection* r, const FieldInfo& f, int n) {
  const FieldDescriptor* fd = f.field;
  std::unordered_map<MapKey, int, MapKeyHash> index;
  const int existing = r->FieldSize(into, fd);
  index.reserve(static_cast<std::size_t>(existing + n));
  for (int i = 0; i < existing; ++i) index[ReadMapKey(r->GetRepeatedMessage(into, fd, i), f)] = i;
  for (int i = 0; i < n; ++i) {
    const Message& source = r->GetRepeatedMessage(from, fd, i);
    auto it = index.find(ReadMapKey(source, f));
    if (it == index.end()) {
      Message* entry = r->AddMessage(&into, fd);
      entry->CopyFrom(source);
      CompleteMapEntry(*entry, f);
      index.emplace(ReadMapKey(*entry, f), r->FieldSize(into, fd) - 1);
      continue;
    }
    Message* entry = r->MutableRepeatedMessage(&into, fd, it->second);
    const Reflection* er = entry->GetReflection();
    CopySingular(*entry, source, er, f.mapValue, f.valueKind);
  }
}

void MergeUnknown(Message& into, const Message& from, const Reflection* r) {
  const UnknownFieldSet& source = r->GetUnknownFields(from);
  if (source.empty()) return;
  UnknownFieldSet* target = r->MutableUnknownFields(&into);
  target->MergeFrom(source);
  CanonicalizeUnknown(*target);
}

void MergeTree(Message& into, const Message& from, const TypeInfo& info) {
  const Reflection* r = from.GetReflection();
  if (info.messageFields.empty()) {
    // Only scalars: the generated merge does exactly this, apart from the unknown-field order.
    const bool hadUnknown = !r->GetUnknownFields(into).empty();
    into.MergeFrom(from);
    if (hadUnknown && !r->GetUnknownFields(from).empty()) CanonicalizeUnknown(*r->MutableUnknownFields(&into));
    return;
  }
  auto mergeSingular = [&](const FieldInfo& f) {
    if (f.kind == ValueKind::Message) {
      MergeTree(*r->MutableMessage(&into, f.field), r->GetMessage(from, f.field), *f.message);
    } else {
      CopySingular(into, from, r, f.field, f.kind);
    }
  };
  for (const google::protobuf::OneofDescriptor* oneof : info.oneofs) {
    if (const FieldDescriptor* fd = r->GetOneofFieldDescriptor(from, oneof)) mergeSingular(info.Of(fd));
  }
  for (std::uint32_t k : info.loose) {
    const FieldInfo& f = info.fields[k];
    if (f.repeated) {
      const int n = r->FieldSize(from, f.field);
      if (n == 0) continue;
      if (f.map) {
        MergeMap(into, from, r, f, n);
      } else {
        AppendList(into, from, r, f, n);
      }
    } else if (r->HasField(from, f.field)) {
      // A field without presence counts as held when it differs from its default, as protobuf's
      // own merge reads it.
      mergeSingular(f);
    }
  }
  MergeUnknown(into, from, r);
}

}  // namespace

void Merge(Message& into, const Message& from) {
  if (into.GetDescriptor() != from.GetDescriptor()) {
    throw std::invalid_argument("Merge: message types differ: " + into.GetDescriptor()->full_name() + " and " +
                                from.GetDescriptor()->full_name());
  }
  if (&into == &from) {
    std::unique_ptr<Message> copy(from.New());
    copy->CopyFrom(from);
    MergeTree(into, *copy, GetTypeInfo(from.GetDescriptor()));
    return;
  }
  MergeTree(into, from, GetTypeInfo(from.GetDescriptor()));
}

// ---------------------------------------------------------------------------------------------
// Equality

namespace {

bool EqualTree(const Message& a, const Message& b, const TypeInfo& info);

// Unknown fields in comparison order: by number, then wire type, then the order held.
std::vector<int> UnknownOrder(const UnknownFieldSet& set) {
  std::vector<int> order(static_cast<std::size_t>(set.field_count()));
  for (int i = 0; i < set.field_count(); ++i) order[static_cast<std::size_t>(i)] = i;
  std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
    const UnknownField& u = set.field(x);
    const UnknownField& v = set.field(y);
    if (u.number() != v.number()) return u.number() < v.number();
    return u.type() < v.type();
  });
  return order;
}

bool EqualUnknown(const UnknownFieldSet& a, const UnknownFieldSet& b) {
  if (a.field_count() != b.field_count()) return false;
  if (a.empty()) return true;
  const std::vector<int> oa = UnknownOrder(a);
  const std::vector<int> ob = UnknownOrder(b);
  for (std::size_t i = 0; i < oa.size(); ++i) {
    const UnknownField& u = a.field(oa[i]);
    const UnknownField& v = b.field(ob[i]);
    if (u.number() != v.number() || u.type() != v.type()) return false;
    switch (u.type()) {
      case UnknownField::TYPE_VARINT:
        if (u.varint() != v.varint()) return false;
        break;
      case UnknownField::TYPE_FIXED32:
        if (u.fixed32() != v.fixed32()) return false;
        break;
      case UnknownField::TYPE_FIXED64:
        if (u.fixed64() != v.fixed64()) return false;
        break;
      case UnknownField::TYPE_LENGTH_DELIMITED:
        if (u.length_delimited() != v.length_delimited()) return false;
        break;
      case UnknownField::TYPE_GROUP:
        if (!EqualUnknown(u.group(), v.group())) return false;
        break;
    }
  }
  return true;
}

bool EqualSingular(const Message& a, const Message& b, const Reflection* r, const FieldDescriptor* f, ValueKind kind,
                   const TypeInfo* message) {
  switch (kind) {
    case ValueKind::Int32: return r->GetInt32(a, f) == r->GetInt32(b, f);
    case ValueKind::Int64: return r->GetInt64(a, f) == r->GetInt64(b, f);
    case ValueKind::UInt32: return r->GetUInt32(a, f) == r->GetUInt32(b, f);
    case ValueKind::UInt64: return r->GetUInt64(a, f) == r->GetUInt64(b, f);
    case ValueKind::Double: return Bits(r->GetDouble(a, f)) == Bits(r->GetDouble(b, f));
    case ValueKind::Float: return Bits(r->GetFloat(a, f)) == Bits(r->GetFloat(b, f));
    case ValueKind::Bool: return r->GetBool(a, f) == r->GetBool(b, f);
    case ValueKind::Enum: return r->GetEnumValue(a, f) == r->GetEnumValue(b, f);
    case ValueKind::String:
    case ValueKind::Bytes: {
      std::string sa, sb;
      return r->GetStringReference(a, f, &sa) == r->GetStringReference(b, f, &sb);
    }
    case ValueKind::Message: return EqualTree(r->GetMessage(a, f), r->GetMessage(b, f), *message);
  }
  return false;
}

bool EqualElement(const Message& a, const Message& b, const Reflection* r, const FieldInfo& f, int i) {
  const FieldDescriptor* fd = f.field;
  switch (f.kind) {
    case ValueKind::Int32: return r->GetRepeatedInt32(a, fd, i) == r->GetRepeatedInt32(b, fd, i);
    case ValueKind::Int64: return r->GetRepeatedInt64(a, fd, i) == r->GetRepeatedInt64(b, fd, i);
    case ValueKind::UInt32: return r->GetRepeatedUInt32(a, fd, i) == r->GetRepeatedUInt32(b, fd, i);
    case ValueKind::UInt64: return r->GetRepeatedUInt64(a, fd, i) == r->GetRepeatedUInt64(b, fd, i);
    case ValueKind::Double: return Bits(r->GetRepeatedDouble(a, fd, i)) == Bits(r->GetRepeatedDouble(b, fd, i));
    case ValueKind::Float: return Bits(r->GetRepeatedFloat(a, fd, i)) == Bits(r->GetRepeatedFloat(b, fd, i));
    case ValueKind::Bool: return r->GetRepeatedBool(a, fd, i) == r->GetRepeatedBool(b, fd, i);
    case ValueKind::Enum: return r->GetRepeatedEnumValue(a, fd, i) == r->GetRepeatedEnumValue(b, fd, i);
    case ValueKind::String:
    case ValueKind::Bytes: {
      std::string sa, sb;
      return r->GetRepeatedStringReference(a, fd, i, &sa) == r->GetRepeatedStringReference(b, fd, i, &sb);
    }
    case ValueKind::Message:
      return EqualTree(r->GetRepeatedMessage(a, fd, i), r->GetRepeatedMessage(b, fd, i), *f.message);
  }
  return false;
}

// A map's entries by key; a key held twice counts with its last entry, as a map reads it.
std::unordered_map<MapKey, int, MapKeyHash> IndexMap(const Message& m, const Reflection* r, const FieldInfo& f) {
  const int n = r->FieldSize(m, f.field);
  std::unordered_map<MapKey, int, MapKeyHash> index;
  index.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) index[ReadMapKey(r->GetRepeatedMessage(m, f.field, i), f)] = i;
  return index;
}

bool EqualMap(const Message& a, const Message& b, const Reflection* r, const FieldInfo& f) {
  const auto ia = IndexMap(a, r, f);
  const auto ib = IndexMap(b, r, f);
  if (ia.size() != ib.size()) return false;
  for (const auto& [key, i] : ia) {
    auto it = ib.find(key);
    if (it == ib.end()) return false;
    const Message& ea = r->GetRepeatedMessage(a, f.field, i);
    const Message& eb = r->GetRepeatedMessage(b, f.field, it->second);
    // An entry without a value reads as the default value, an empty message included.
    if (!EqualSingular(ea, eb, ea.GetReflection(), f.mapValue, f.valueKind, f.mapValueMessage)) return false;
  }
  return true;
}

bool EqualTree(const Message& a, const Message& b, const TypeInfo& info) {
  const Reflection* r = a.GetReflection();
  for (const google::protobuf::OneofDescriptor* oneof : info.oneofs) {
    const FieldDescriptor* fa = r->GetOneofFieldDescriptor(a, oneof);
    if (fa != r->GetOneofFieldDescriptor(b, oneof)) return false;
    if (fa == nullptr) continue;
    const FieldInfo& f = info.Of(fa);
    if (!EqualSingular(a, b, r, fa, f.kind, f.message)) return false;
  }
  for (std::uint32_t k : info.loose) {
    const FieldInfo& f = info.fields[k];
    const FieldDescriptor* fd = f.field;
    if (f.map) {
      const int na = r->FieldSize(a, fd);
      const int nb = r->FieldSize(b, fd);
      if (na == 0 && nb == 0) continue;
      if (na == 0 || nb == 0 || !EqualMap(a, b, r, f)) return false;
      continue;
    }
    if (f.repeated) {
      const int n = r->FieldSize(a, fd);
      if (n != r->FieldSize(b, fd)) return false;
      for (int i = 0; i < n; ++i) {
        if (!EqualElement(a, b, r, f, i)) return false;
      }
      continue;
    }
    const bool ha = r->HasField(a, fd);
    if (ha != r->HasField(b, fd)) return false;
    if (ha && !EqualSingular(a, b, r, fd, f.kind, f.message)) return false;
  }
  return EqualUnknown(r->GetUnknownFields(a), r->GetUnknownFields(b));
}

}  // namespace

bool Equals(const Message& a, const Message& b) {
  if (a.GetDescriptor() != b.GetDescriptor()) return false;
  if (&a == &b) return true;
  return EqualTree(a, b, GetTypeInfo(a.GetDescriptor()));
}

// ---------------------------------------------------------------------------------------------
// Hash

namespace {

constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + kMul + (h << 6) + (h >> 2);
  h *= 0xff51afd7ed558ccdull;
  return h ^ (h >> 33);
}

std::uint64_t HashBytes(std::string_view s) {
  std::uint64_t h = 0x27d4eb2f165667c5ull ^ s.size();
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w = 0;
    for (int k = 0; k < 8; ++k) w |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)])) << (8 * k);
    h = Mix(h, w);
  }
  std::uint64_t tail = 0;
  for (int k = 0; i < s.size(); ++i, ++k) tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i])) << (8 * k);
  return Mix(h, tail);
}

std::uint64_t HashTree(const Message& m, const TypeInfo& info);

std::uint64_t HashUnknown(const UnknownFieldSet& set) {
  std::uint64_t h = 0x51ed270b;
  for (int i : UnknownOrder(set)) {
    const UnknownField& u = set.field(i);
    h = Mix(h, static_cast<std::uint64_t>(u.number()) << 3 | static_cast<std::uint64_t>(u.type()));
    switch (u.type()) {
      case UnknownField::TYPE_VARINT: h = Mix(h, u.varint()); break;
      case UnknownField::TYPE_FIXED32: h = Mix(h, u.fixed32()); break;
      case UnknownField::TYPE_FIXED64: h = Mix(h, u.fixed64()); break;
      case UnknownField::TYPE_LENGTH_DELIMITED: h = Mix(h, HashBytes(u.length_delimited())); break;
      case UnknownField::TYPE_GROUP: h = Mix(h, HashUnknown(u.group())); break;
    }
  }
  return h;
}

std::uint64_t HashSingular(const Message& m, const Reflection* r, const FieldDescriptor* f, ValueKind kind,
                           const TypeInfo* message) {
  switch (kind) {
    case ValueKind::Int32: return static_cast<std::uint64_t>(static_cast<std::int64_t>(r->GetInt32(m, f)));
    case ValueKind::Int64: return static_cast<std::uint64_t>(r->GetInt64(m, f));
    case ValueKind::UInt32: return r->GetUInt32(m, f);
    case ValueKind::UInt64: return r->GetUInt64(m, f);
    case ValueKind::Double: return Bits(r->GetDouble(m, f));
    case ValueKind::Float: return Bits(r->GetFloat(m, f));
    case ValueKind::Bool: return r->GetBool(m, f) ? 1 : 0;
    case ValueKind::Enum: return static_cast<std::uint64_t>(static_cast<std::int64_t>(r->GetEnumValue(m, f)));
    case ValueKind::String:
    case ValueKind::Bytes: {
      std::string scratch;
      return HashBytes(r->GetStringReference(m, f, &scratch));
    }
    case ValueKind::Message: return HashTree(r->GetMessage(m, f), *message);
  }
  return 0;
}

std::uint64_t HashElement(const Message& m, const Reflection* r, const FieldInfo& f, int i) {
  const FieldDescriptor* fd = f.field;
  switch (f.kind) {
    case ValueKind::Int32: return static_cast<std::uint64_t>(static_cast<std::int64_t>(r->GetRepeatedInt32(m, fd, i)));
    case ValueKind::Int64: return static_cast<std::uint64_t>(r->GetRepeatedInt64(m, fd, i));
    case ValueKind::UInt32: return r->GetRepeatedUInt32(m, fd, i);
    case ValueKind::UInt64: return r->GetRepeatedUInt64(m, fd, i);
    case ValueKind::Double: return Bits(r->GetRepeatedDouble(m, fd, i));
    case ValueKind::Float: return Bits(r->GetRepeatedFloat(m, fd, i));
    case ValueKind::Bool: return r->GetRepeatedBool(m, fd, i) ? 1 : 0;
    case ValueKind::Enum: return static_cast<std::uint64_t>(static_cast<std::int64_t>(r->GetRepeatedEnumValue(m, fd, i)));
    case ValueKind::String:
    case ValueKind::Bytes: {
      std::string scratch;
      return HashBytes(r->GetRepeatedStringReference(m, fd, i, &scratch));
    }
    case ValueKind::Message: return HashTree(r->GetRepeatedMessage(m, fd, i), *f.message);
  }
  return 0;
}

std::uint64_t HashTree(const Message& m, const TypeInfo& info) {
  const Reflection* r = m.GetReflection();
  std::uint64_t h = 0x2545F4914F6CDD1Dull;
  for (const google::protobuf::OneofDescriptor* oneof : info.oneofs) {
    const FieldDescriptor* fd = r->GetOneofFieldDescriptor(m, oneof);
    if (fd == nullptr) continue;
    const FieldInfo& f = info.Of(fd);
    h = Mix(Mix(h, static_cast<std::uint64_t>(fd->number())), HashSingular(m, r, fd, f.kind, f.message));
  }
  for (std::uint32_t k : info.loose) {
    const FieldInfo& f = info.fields[k];
    const FieldDescriptor* fd = f.field;
    if (f.map) {
      if (r->FieldSize(m, fd) == 0) continue;
      // Order-independent: a sum over the entries, each key counted once.
      std::uint64_t sum = 0;
      for (const auto& [key, i] : IndexMap(m, r, f)) {
        const Message& entry = r->GetRepeatedMessage(m, fd, i);
        const std::uint64_t kh = Mix(key.bits, HashBytes(key.text));
        sum += Mix(kh, HashSingular(entry, entry.GetReflection(), f.mapValue, f.valueKind, f.mapValueMessage));
      }
      h = Mix(Mix(h, static_cast<std::uint64_t>(fd->number())), sum);
      continue;
    }
    if (f.repeated) {
      const int n = r->FieldSize(m, fd);
      if (n == 0) continue;
      h = Mix(Mix(h, static_cast<std::uint64_t>(fd->number())), static_cast<std::uint64_t>(n));
      for (int i = 0; i < n; ++i) h = Mix(h, HashElement(m, r, f, i));
      continue;
    }
    if (!r->HasField(m, fd)) continue;
    h = Mix(Mix(h, static_cast<std::uint64_t>(fd->number())), HashSingular(m, r, fd, f.kind, f.message));
  }
  const UnknownFieldSet& unknown = r->GetUnknownFields(m);
  if (!unknown.empty()) h = Mix(h, HashUnknown(unknown));
  return h;
}

}  // namespace

std::size_t Hash(const Message& message) {
  return static_cast<std::size_t>(HashTree(message, GetTypeInfo(message.GetDescriptor())));
}

}  // namespace VORN::Proto
