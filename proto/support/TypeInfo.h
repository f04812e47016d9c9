#pragma once
// Per-message-type tables that the JSON codec, the merge, the equality and the field-path
// walk read on every call: fields in number order, the member-name lookup, map layout.
//
// Built once per Descriptor (with every type reachable from it) on first use and never freed
// or changed afterwards, so the references handed out stay valid for the life of the process
// and may be read from any thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>

namespace VORN::Proto::Detail {

struct TypeInfo;

// Enum value names to numbers, for the JSON reader.
class EnumTable {
public:
  void Build(const google::protobuf::EnumDescriptor* descriptor);
  // The number of the value named `name`; false when the enum has no such value.
  bool Find(std::string_view name, int& number) const;

private:
  struct Slot {
    std::string_view name;  // views the descriptor's own strings
    int number = 0;
    bool used = false;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// The value kinds the codec distinguishes; several protobuf types share one kind
// (int32, sint32 and sfixed32 are all Int32).
enum class ValueKind : std::uint8_t { Int32, Int64, UInt32, UInt64, Double, Float, Bool, Enum, String, Bytes, Message };

ValueKind KindOf(const google::protobuf::FieldDescriptor* field);

// The wire type of one value of `field`: 0 varint, 1 fixed 64-bit, 2 length-delimited, 3 group,
// 5 fixed 32-bit.
std::uint8_t WireTypeOf(const google::protobuf::FieldDescriptor* field);

struct FieldInfo {
  const google::protobuf::FieldDescriptor* field = nullptr;
  ValueKind kind = ValueKind::Int32;
  bool repeated = false;   // a list (maps are lists of entries too, see `map`)
  bool map = false;        // a map field (see IsMapField)
  bool presence = false;   // a singular field that is absent or present (oneof member, message)
  int oneof = -1;          // index of the containing oneof (a presence oneof too), -1 for none
  const TypeInfo* message = nullptr;  // the message type (element type of a list, entry type of a map)
  // Maps only: the entry's key and value fields.
  const google::protobuf::FieldDescriptor* mapKey = nullptr;
  const google::protobuf::FieldDescriptor* mapValue = nullptr;
  ValueKind keyKind = ValueKind::String;
  ValueKind valueKind = ValueKind::String;
  const TypeInfo* mapValueMessage = nullptr;  // the value's message type, null for scalar values
  const EnumTable* enumNames = nullptr;       // enum fields: the enum's names (map values: the value's)
  std::uint8_t wireType = 0;  // the wire type of one value (lists of scalars also read packed, type 2)
  std::uint8_t keyWireType = 0;    // maps only: the wire type of the entry's key
  std::uint8_t valueWireType = 0;  // maps only: the wire type of the entry's value
  bool packable = false;      // a list of scalars
  std::string jsonKey;  // the member key as the writer emits it: "\"jsonName\":"
};

// Open-addressing table from a member name (JSON name or schema name) to a field.
class NameTable {
public:
  void Build(const std::vector<FieldInfo>& fields);
  // Index into the fields of the first field in number order whose JSON name or schema name
  // equals `name`; -1 for none.
  int Find(std::string_view name) const;

private:
  struct Slot {
    std::string_view name;  // views the descriptor's own strings
    std::int32_t field = -1;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

struct TypeInfo {
  const google::protobuf::Descriptor* descriptor = nullptr;
  std::vector<FieldInfo> fields;           // ascending field number
  std::vector<std::uint32_t> messageFields;  // indices of fields holding messages (maps included)
  std::vector<std::uint32_t> byDeclaration;  // index into `fields` of each field in declaration order
  // Most fields sit in oneofs; asking each oneof for its case is cheaper than asking each of its
  // members for presence.
  std::vector<const google::protobuf::OneofDescriptor*> oneofs;  // declaration order, synthetic ones included
  std::vector<std::uint32_t> messageOneofs;  // indices into `oneofs` of oneofs with a message member
  std::vector<std::uint32_t> loose;          // indices into `fields` of fields outside any oneof
  std::vector<std::uint32_t> looseMessages;  // those of them holding messages (lists and maps included)
  NameTable names;
  // Index + 1 into `fields` of each field number below its size (0: no such field), which stops
  // at 1024; ByNumber searches `fields` for higher numbers.
  std::vector<std::uint16_t> numberIndex;

  // The field whose schema name is `name`, or null.
  const FieldInfo* FindSchemaName(std::string_view name) const;

  // The field numbered `number`, or null. Inline for the wire scan, which asks once a field.
  const FieldInfo* ByNumber(int number) const {
    if (number >= 0 && static_cast<std::size_t>(number) < numberIndex.size()) {
      const std::uint16_t slot = numberIndex[static_cast<std::size_t>(number)];
      return slot == 0 ? nullptr : &fields[slot - 1u];
    }
    return SearchNumber(number);
  }
  // ByNumber past the table: a binary search of `fields`.
  const FieldInfo* SearchNumber(int number) const;

  // The tables of one of this type's fields.
  const FieldInfo& Of(const google::protobuf::FieldDescriptor* field) const {
    return fields[byDeclaration[static_cast<std::size_t>(field->index())]];
  }
  int oneofCount = 0;      // oneofs, presence oneofs and synthetic ones included
  bool hasMaps = false;    // this type or a type reachable from it has a map field
};

// The tables of `descriptor`'s type. Thread-safe; the first call for a type builds the tables of
// every type reachable from it.
const TypeInfo& GetTypeInfo(const google::protobuf::Descriptor* descriptor);

// protobuf's map-entry name for a field: its name in CamelCase plus "Entry".
std::string MapEntryName(std::string_view fieldName);

}  // namespace VORN::Proto::Detail
