/*
 * Builds, once per message type, the lookup tables that describe its fields, oneofs, names and
 * enums, and keeps them for the rest of the process. GetTypeInfo asks a single registry, which
 * answers from its map under a shared lock or builds the type and all types reachable from it
 * under an exclusive one. Building sorts the fields by number first, since the name table, the
 * number index and the other lists refer to fields by their position in that order. Whether a type
 * can reach a map is settled last, once the whole graph is linked.
 */
#include "proto/support/TypeInfo.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "proto/support/Message.h"

namespace VORN::Proto::Detail {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

// Strings and bytes share one cpp_type, so only the declared type tells them apart.
ValueKind KindOf(const FieldDescriptor* field) {
  switch (field->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return ValueKind::Int32;
    case FieldDescriptor::CPPTYPE_INT64: return ValueKind::Int64;
    case FieldDescriptor::CPPTYPE_UINT32: return ValueKind::UInt32;
    case FieldDescriptor::CPPTYPE_UINT64: return ValueKind::UInt64;
    case FieldDescriptor::CPPTYPE_DOUBLE: return ValueKind::Double;
    case FieldDescriptor::CPPTYPE_FLOAT: return ValueKind::Float;
    case FieldDescriptor::CPPTYPE_BOOL: return ValueKind::Bool;
    case FieldDescriptor::CPPTYPE_ENUM: return ValueKind::Enum;
    case FieldDescriptor::CPPTYPE_STRING:
      return field->type() == FieldDescriptor::TYPE_BYTES ? ValueKind::Bytes : ValueKind::String;
    case FieldDescriptor::CPPTYPE_MESSAGE: return ValueKind::Message;
  }
  return ValueKind::Int32;
}

// Wire type of a single element: repetition and packing are not considered here. The default
// covers the varint types, including bool and enum.
std::uint8_t WireTypeOf(const FieldDescriptor* field) {
  switch (field->type()) {
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64:
    case FieldDescriptor::TYPE_DOUBLE: return 1;
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE: return 2;
    case FieldDescriptor::TYPE_GROUP: return 3;
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32:
    case FieldDescriptor::TYPE_FLOAT: return 5;
    default: return 0;
  }
}

// Binary search, which relies on the fields being sorted by number. With numbers 1, 3, 7, looking
// for 4 tests 3, then 7, and ends with lo == hi == 2 and a null result.
const FieldInfo* TypeInfo::SearchNumber(int number) const {
  std::size_t lo = 0;
  std::size_t hi = fields.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    const int n = fields[mid].field->number();
    if (n == number) return &fields[mid];
    if (n < number) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return nullptr;
}

// Drops underscores and capitalizes an ASCII lowercase letter at the start or after one: "foo_bar"
// gives "FooBarEntry". A digit after an underscore uses up the capital, so "a_1b" gives
// "A1bEntry".
std::string MapEntryName(std::string_view fieldName) {
  std::string out;
  out.reserve(fieldName.size() + 5);
  bool upper = true;
  for (char c : fieldName) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    upper = false;
  }
  out += "Entry";
  return out;
}

// ---- NameTable ----

namespace {

// 64-bit FNV-1a. Bytes are read as unsigned char so that the result does not depend on the
// signedness of char.
std::uint64_t HashName(std::string_view name) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

}  // namespace

void NameTable::Build(const std::vector<FieldInfo>& fields) {
  // Each field inserts up to two names, so four slots per field keep the table at most half full,
  // and the probe loops always meet an empty slot. Five fields give 32 slots for at most 10 names.
  // The capacity stays a power of two because the mask stands in for a modulo.
  std::size_t capacity = 8;
  while (capacity < fields.size() * 4) capacity *= 2;
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  auto insert = [&](std::string_view name, int index) {
    std::size_t i = HashName(name) & mask_;
    while (slots_[i].field >= 0) {
      if (slots_[i].name == name) return;  // fields arrive in number order: the first keeps it
      i = (i + 1) & mask_;
    }
    slots_[i] = Slot{name, index};
  };
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const FieldDescriptor* f = fields[k].field;
    insert(f->json_name(), static_cast<int>(k));
    insert(f->name(), static_cast<int>(k));
  }
}

// Returns the position in the sorted fields, or -1. Entries are never removed singly, so the first
// empty slot proves the name absent.
int NameTable::Find(std::string_view name) const {
  if (slots_.empty()) return -1;
  std::size_t i = HashName(name) & mask_;
  while (slots_[i].field >= 0) {
    if (slots_[i].name == name) return slots_[i].field;
    i = (i + 1) & mask_;
  }
  return -1;
}

// Linear scan that matches only the declared name, while the name table also accepts the JSON
// name.
const FieldInfo* TypeInfo::FindSchemaName(std::string_view name) const {
  for (const FieldInfo& f : fields) {
    if (f.field->name() == name) return &f;
  }
  return nullptr;
}

// ---- EnumTable ----

void EnumTable::Build(const google::protobuf::EnumDescriptor* descriptor) {
  // One name per value, so two slots per value are enough to keep half the table empty.
  std::size_t capacity = 8;
  while (capacity < static_cast<std::size_t>(descriptor->value_count()) * 2) capacity *= 2;
  slots_.assign(capacity, Slot{});
  mask_ = capacity - 1;
  for (int k = 0; k < descriptor->value_count(); ++k) {
    const google::protobuf::EnumValueDescriptor* v = descriptor->value(k);
    std::string_view name = v->name();
    std::size_t i = HashName(name) & mask_;
    while (slots_[i].used && slots_[i].name != name) i = (i + 1) & mask_;
    if (!slots_[i].used) slots_[i] = Slot{name, v->number(), true};
  }
}

// Leaves `number` untouched when the name is unknown.
bool EnumTable::Find(std::string_view name, int& number) const {
  if (slots_.empty()) return false;
  std::size_t i = HashName(name) & mask_;
  while (slots_[i].used) {
    if (slots_[i].name == name) {
      number = slots_[i].number;
      return true;
    }
    i = (i + 1) & mask_;
  }
  return false;
}

// ---- the registry of tables ----

namespace {

class Registry {
public:
  // The shared lock must be released before the exclusive one is taken, as a shared_mutex cannot
  // be upgraded. Another thread may build the type in between; Build then finds it and `built`
  // stays empty.
  const TypeInfo& Get(const Descriptor* descriptor) {
    {
      std::shared_lock lock(mutex_);
      auto it = types_.find(descriptor);
      if (it != types_.end()) return *it->second;
    }
    std::unique_lock lock(mutex_);
    std::vector<TypeInfo*> built;
    TypeInfo& info = Build(descriptor, built);
    // Map detection needs the whole reachable graph; iterate to a fixed point over what was
    // just built (cycles through recursive types make one pass insufficient).
    for (bool changed = true; changed;) {
      changed = false;
      for (TypeInfo* t : built) {
        if (t->hasMaps) continue;
        for (std::uint32_t k : t->messageFields) {
          const FieldInfo& f = t->fields[k];
          if (f.map || (f.message && f.message->hasMaps) || (f.mapValueMessage && f.mapValueMessage->hasMaps)) {
            t->hasMaps = true;
            changed = true;
            break;
          }
        }
      }
    }
    return info;
  }

private:
  // Needs the exclusive lock. Recursion ends because a type is registered before its fields are
  // followed, so a reference returned for a recursive type may point to a table still being
  // filled; only its address may be relied on until the outermost call returns.
  TypeInfo& Build(const Descriptor* descriptor, std::vector<TypeInfo*>& built) {
    auto it = types_.find(descriptor);
    if (it != types_.end()) return *it->second;
    auto owned = std::make_unique<TypeInfo>();
    TypeInfo& info = *owned;
    types_.emplace(descriptor, std::move(owned));
    built.push_back(&info);

    info.descriptor = descriptor;
    info.oneofCount = descriptor->oneof_decl_count();
    info.fields.reserve(static_cast<std::size_t>(descriptor->field_count()));
    for (int i = 0; i < descriptor->field_count(); ++i) {
      const FieldDescriptor* f = descriptor->field(i);
      FieldInfo fi;
      fi.field = f;
      fi.kind = KindOf(f);
      fi.repeated = f->is_repeated();
      fi.map = IsMapField(f);
      fi.presence = !f->is_repeated() && f->has_presence();
      // Protobuf's synthetic oneofs for proto3 optional fields count too, so such fields get an
      // index here and are not listed as loose.
      fi.oneof = f->containing_oneof() ? f->containing_oneof()->index() : -1;
      fi.wireType = WireTypeOf(f);
      fi.packable = f->is_packable();
      fi.jsonKey.reserve(f->json_name().size() + 3);
      fi.jsonKey += '"';
      fi.jsonKey += f->json_name();  // field names never need escaping
      fi.jsonKey += "\":";
      info.fields.push_back(std::move(fi));
    }
    // Must precede everything below that stores a position or a pointer into the fields.
    std::stable_sort(info.fields.begin(), info.fields.end(),
                     [](const FieldInfo& a, const FieldInfo& b) { return a.field->number() < b.field->number(); });
    info.byDeclaration.resize(info.fields.size());
    for (std::size_t k = 0; k < info.fields.size(); ++k) {
      // Maps declaration order to sorted position: fields declared as b = 2, a = 1 give {1, 0}.
      info.byDeclaration[static_cast<std::size_t>(info.fields[k].field->index())] = static_cast<std::uint32_t>(k);
    }
    for (std::size_t k = 0; k < info.fields.size(); ++k) {
      FieldInfo& fi = info.fields[k];
      if (fi.kind == ValueKind::Enum) fi.enumNames = Enum(fi.field->enum_type());
      if (fi.kind != ValueKind::Message) continue;
      info.messageFields.push_back(static_cast<std::uint32_t>(k));
      const Descriptor* type = fi.field->message_type();
      // `fi` stays valid across the recursion, since a nested Build that meets this type again
      // returns early and leaves its fields alone.
      fi.message = &Build(type, built);
      if (fi.map) {
        // Seeds the propagation in Get.
        info.hasMaps = true;
        fi.mapKey = type->FindFieldByNumber(1);
        fi.mapValue = type->FindFieldByNumber(2);
        fi.keyKind = KindOf(fi.mapKey);
        fi.valueKind = KindOf(fi.mapValue);
        fi.keyWireType = WireTypeOf(fi.mapKey);
        fi.valueWireType = WireTypeOf(fi.mapValue);
        if (fi.valueKind == ValueKind::Message) fi.mapValueMessage = &Build(fi.mapValue->message_type(), built);
        // For a map, the enum names are those of its values.
        if (fi.valueKind == ValueKind::Enum) fi.enumNames = Enum(fi.mapValue->enum_type());
      }
    }
    for (int i = 0; i < descriptor->oneof_decl_count(); ++i) {
      const google::protobuf::OneofDescriptor* oneof = descriptor->oneof_decl(i);
      info.oneofs.push_back(oneof);
      for (int k = 0; k < oneof->field_count(); ++k) {
        if (oneof->field(k)->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
          info.messageOneofs.push_back(static_cast<std::uint32_t>(i));
          // One message member is enough; stopping here lists each oneof once.
          break;
        }
      }
    }
    for (std::size_t k = 0; k < info.fields.size(); ++k) {
      if (info.fields[k].oneof >= 0) continue;
      info.loose.push_back(static_cast<std::uint32_t>(k));
      if (info.fields[k].kind == ValueKind::Message) info.looseMessages.push_back(static_cast<std::uint32_t>(k));
    }
    info.names.Build(info.fields);
    BuildNumberIndex(info);
    return info;
  }

  // A direct table of the numbers below 1024 (the few fields numbered higher, such as the
  // catalogs' template fields, are searched): at most 2 KiB a type.
  static void BuildNumberIndex(TypeInfo& info) {
    // With no fields there is no last one to read. The upper limit keeps k + 1 within 16 bits.
    if (info.fields.empty() || info.fields.size() >= UINT16_MAX) return;
    constexpr std::size_t kTableNumbers = 1024;
    const auto highest = static_cast<std::size_t>(info.fields.back().field->number());
    // Zero marks a number without a field, hence positions are stored plus one. A highest number
    // of 5 gives six entries, one of 5000 gives 1024.
    info.numberIndex.assign(std::min(highest + 1, kTableNumbers), 0);
    for (std::size_t k = 0; k < info.fields.size(); ++k) {
      const auto number = static_cast<std::size_t>(info.fields[k].field->number());
      if (number < kTableNumbers) info.numberIndex[number] = static_cast<std::uint16_t>(k + 1);
    }
  }

  const EnumTable* Enum(const google::protobuf::EnumDescriptor* descriptor) {
    // Fields of the same enum share one table, and holding it by unique_ptr keeps its address
    // fixed when the map rehashes.
    auto& slot = enums_[descriptor];
    if (!slot) {
      slot = std::make_unique<EnumTable>();
      slot->Build(descriptor);
    }
    return slot.get();
  }

  // Guards both maps and, while they are being built, the tables they own.
  std::shared_mutex mutex_;
  std::unordered_map<const Descriptor*, std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<const google::protobuf::EnumDescriptor*, std::unique_ptr<EnumTable>> enums_;
};

Registry& TheRegistry() {
  // Initialized once even under concurrent first calls. Nothing is ever erased from it, so
  // returned references stay valid until static destruction.
  static Registry registry;
  return registry;
}

}  // namespace

const TypeInfo& GetTypeInfo(const Descriptor* descriptor) { return TheRegistry().Get(descriptor); }

}  // namespace VORN::Proto::Detail
