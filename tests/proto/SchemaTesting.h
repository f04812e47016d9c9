// Helpers for tests of the generated schema code: byte strings written as hex or built from
// wire fragments, messages from protobuf text and from bytes, binary round trips, the check that a
// set of examples sets every field of a schema file, and lists of descriptor names in
// declaration order. Needs only protobuf and GoogleTest: protoc as an oracle is in
// ProtocTesting.h, the support layer's JSON and binary forms in SchemaJsonTesting.h.
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/repeated_ptr_field.h>
#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/proto/WireFragments.h"

namespace VORN::Test {

// ---- byte strings

// Bytes written as hex pairs ("0a 00", either case); anything but a hex digit is skipped.
inline std::string FromHex(std::string_view hex) {
  std::string out;
  int pending = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      v = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      continue;
    }
    if (pending < 0) {
      pending = v;
    } else {
      out += static_cast<char>(pending << 4 | v);
      pending = -1;
    }
  }
  return out;
}

// Lower-case hex pairs separated by single spaces: the spelling byte expectations use.
inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The eight bytes of a double field's value.
inline std::string DoubleBytes(double value) {
  char raw[8];
  std::memcpy(raw, &value, 8);
  return std::string(raw, 8);
}

namespace Detail {

inline bool ReadVarint(std::string_view bytes, std::size_t& pos, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 64 && pos < bytes.size(); shift += 7) {
    const auto b = static_cast<unsigned char>(bytes[pos++]);
    value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

}  // namespace Detail

// The field numbers of the top-level records of `bytes`, in the order they were written.
// Empty plus a test failure when the bytes are not a well-formed sequence of records.
inline std::vector<int> FieldNumbers(std::string_view bytes) {
  std::vector<int> numbers;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::uint64_t tag = 0;
    std::uint64_t value = 0;
    if (!Detail::ReadVarint(bytes, pos, tag)) break;
    numbers.push_back(static_cast<int>(tag >> 3));
    switch (tag & 7) {
      case 0:
        if (!Detail::ReadVarint(bytes, pos, value)) pos = bytes.size() + 1;
        break;
      case 1: pos += 8; break;
      case 5: pos += 4; break;
      case 2:
        if (!Detail::ReadVarint(bytes, pos, value)) pos = bytes.size() + 1;
        else pos += value;
        break;
      default: pos = bytes.size() + 1;
    }
  }
  if (pos != bytes.size()) {
    ADD_FAILURE() << "malformed records: " << ToHex(bytes);
    return {};
  }
  return numbers;
}

// ---- messages

using MessageList = std::vector<std::unique_ptr<google::protobuf::Message>>;

// A message from protobuf text (schema field names, as protoc --decode prints them); fails the
// test when the text does not parse.
template <class T>
T FromText(std::string_view text) {
  T message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(std::string(text), &message)) << text;
  return message;
}

// The bytes of a T given as protobuf text.
template <class T>
std::string BytesFromText(std::string_view text) {
  return FromText<T>(text).SerializeAsString();
}

// A message read from `bytes` by the generated parser; fails the test when they do not parse.
template <class T>
T Parsed(std::string_view bytes) {
  T message;
  EXPECT_TRUE(message.ParseFromString(std::string(bytes))) << ToHex(bytes);
  return message;
}

// Appends a copy of `message` to `list`.
inline void AddCopy(MessageList& list, const google::protobuf::Message& message) {
  list.emplace_back(message.New());
  list.back()->CopyFrom(message);
}

// Copies of `messages`, in order, as one list of messages of mixed types.
template <class... Messages>
MessageList Copies(const Messages&... messages) {
  MessageList list;
  (AddCopy(list, messages), ...);
  return list;
}

// The messages of `list`, as pointers.
inline std::vector<const google::protobuf::Message*> Pointers(const MessageList& list) {
  std::vector<const google::protobuf::Message*> out;
  for (const auto& m : list) out.push_back(m.get());
  return out;
}
template <class T>
std::vector<const google::protobuf::Message*> Pointers(const std::vector<T>& list) {
  std::vector<const google::protobuf::Message*> out;
  for (const auto& m : list) out.push_back(&m);
  return out;
}

// A row of a table whose messages are of different types: `make` builds the message, `want`
// is what it should come to (its bytes as hex, its JSON text, ...).
struct MessageCase {
  const char* name;
  std::function<std::unique_ptr<google::protobuf::Message>()> make;
  const char* want;
};

// The row whose message is a new T filled by `fill`.
template <class T>
MessageCase CaseOf(const char* name, const char* want, std::function<void(T&)> fill) {
  return {name,
          [fill = std::move(fill)] {
            auto message = std::make_unique<T>();
            fill(*message);
            return std::unique_ptr<google::protobuf::Message>(std::move(message));
          },
          want};
}

// The keys of a map field, as the build declares it (a list of key/value entries), in order.
template <class Entry>
std::vector<std::string> MapKeys(const google::protobuf::RepeatedPtrField<Entry>& map) {
  std::vector<std::string> keys;
  for (const auto& entry : map) keys.push_back(entry.key());
  return keys;
}

// ---- binary round trips

// Writes `message`, reads the bytes back and writes them again: the copy equals the original
// field by field and in its text form, and writes the very same bytes.
inline void ExpectBinaryRoundTrip(const google::protobuf::Message& message) {
  const std::string bytes = message.SerializeAsString();
  std::unique_ptr<google::protobuf::Message> back(message.New());
  ASSERT_TRUE(back->ParseFromString(bytes)) << ToHex(bytes);
  EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(message, *back)) << back->ShortDebugString();
  EXPECT_EQ(back->DebugString(), message.DebugString());
  EXPECT_EQ(ToHex(back->SerializeAsString()), ToHex(bytes));
}

// Bytes read as a message of `type`'s type and written again.
struct RewriteCase {
  const char* name;
  const google::protobuf::Message& type;
  const char* in;   // hex
  const char* out;  // what the message writes back, as ToHex spells it
};

inline void ExpectRewrites(std::span<const RewriteCase> cases) {
  for (const RewriteCase& c : cases) {
    std::unique_ptr<google::protobuf::Message> m(c.type.New());
    ASSERT_TRUE(m->ParseFromString(FromHex(c.in))) << c.name;
    EXPECT_EQ(ToHex(m->SerializeAsString()), c.out) << c.name;
  }
}

// Reads `hex` (one enum field holding `number`) into a new message like `prototype`, and
// checks that the field reads as the number and that writing gives the same bytes.
inline void ExpectEnumNumberSurvives(const google::protobuf::Message& prototype, const char* fieldName,
                                     std::string_view hex, int number) {
  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  ASSERT_TRUE(message->ParseFromString(FromHex(hex))) << hex;
  const auto* field = message->GetDescriptor()->FindFieldByName(fieldName);
  ASSERT_NE(field, nullptr) << fieldName;
  EXPECT_EQ(message->GetReflection()->GetEnumValue(*message, field), number) << prototype.GetTypeName();
  EXPECT_EQ(ToHex(message->SerializeAsString()), ToHex(FromHex(hex))) << prototype.GetTypeName();
}

// Every record of `message`, and of every message inside it, is written in field-number
// order, whatever the declaration order. `where` names the message in failures.
inline void ExpectWrittenInNumberOrder(const google::protobuf::Message& message, const std::string& where) {
  using google::protobuf::FieldDescriptor;
  const std::string bytes = message.SerializeAsString();
  const auto numbers = FieldNumbers(bytes);
  EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << where << ": " << ToHex(bytes);
  const auto* reflection = message.GetReflection();
  std::vector<const FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const FieldDescriptor* field : fields) {
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(message, field); ++i)
        ExpectWrittenInNumberOrder(reflection->GetRepeatedMessage(message, field, i), where + "." + field->name());
    } else {
      ExpectWrittenInNumberOrder(reflection->GetMessage(message, field), where + "." + field->name());
    }
  }
}

// ---- equality with maps compared by key

// True for a map field as the build declares it: a repeated nested <Name>Entry message with
// key = 1 and value = 2.
inline bool IsEntryField(const google::protobuf::FieldDescriptor* field) {
  if (!field->is_repeated() || field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) return false;
  const auto* entry = field->message_type();
  return entry->containing_type() == field->containing_type() && entry->field_count() == 2 &&
         entry->field(0)->name() == "key" && entry->field(0)->number() == 1 && entry->field(1)->name() == "value" &&
         entry->field(1)->number() == 2;
}

namespace Detail {

inline void TreatMapsAsMaps(const google::protobuf::Descriptor* type, google::protobuf::util::MessageDifferencer& differencer,
                            std::set<const google::protobuf::Descriptor*>& seen) {
  if (!seen.insert(type).second) return;
  for (int i = 0; i < type->field_count(); ++i) {
    const auto* field = type->field(i);
    if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (IsEntryField(field)) differencer.TreatAsMap(field, field->message_type()->field(0));
    TreatMapsAsMaps(field->message_type(), differencer, seen);
  }
}

}  // namespace Detail

// Field-by-field equality that compares map fields by key, whatever their entry order (unlike
// a comparison of bytes, which takes the entries in the order written).
inline bool SameWithMapsByKey(const google::protobuf::Message& a, const google::protobuf::Message& b,
                              std::string* report = nullptr) {
  google::protobuf::util::MessageDifferencer differencer;
  std::set<const google::protobuf::Descriptor*> seen;
  Detail::TreatMapsAsMaps(a.GetDescriptor(), differencer, seen);
  if (report) differencer.ReportDifferencesToString(report);
  return differencer.Compare(a, b);
}

// ---- coverage of the examples

namespace Detail {

inline void CollectSetFields(const google::protobuf::Message& message, std::set<std::string>& out) {
  const auto* reflection = message.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const auto* field : fields) {
    out.insert(field->full_name());
    if (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(message, field); ++i)
        CollectSetFields(reflection->GetRepeatedMessage(message, field, i), out);
    } else {
      CollectSetFields(reflection->GetMessage(message, field), out);
    }
  }
}

inline void CollectDeclaredFields(const google::protobuf::Descriptor* type, std::vector<std::string>& out) {
  for (int i = 0; i < type->field_count(); ++i) out.push_back(type->field(i)->full_name());
  for (int i = 0; i < type->nested_type_count(); ++i) CollectDeclaredFields(type->nested_type(i), out);
}

}  // namespace Detail

// Full names of the fields declared in `file` (nested messages included) that none of
// `examples` sets at any depth, every member of every oneof counted: empty when round trips of
// the examples reach every field of the file.
inline std::vector<std::string> UnsetFields(const google::protobuf::FileDescriptor* file,
                                            const std::vector<const google::protobuf::Message*>& examples) {
  std::set<std::string> set;
  for (const auto* example : examples) Detail::CollectSetFields(*example, set);
  std::vector<std::string> declared;
  for (int i = 0; i < file->message_type_count(); ++i) Detail::CollectDeclaredFields(file->message_type(i), declared);
  std::vector<std::string> missing;
  for (const auto& name : declared)
    if (!set.count(name)) missing.push_back(name);
  return missing;
}
inline std::vector<std::string> UnsetFields(const google::protobuf::FileDescriptor* file, const MessageList& examples) {
  return UnsetFields(file, Pointers(examples));
}

// ---- descriptors in declaration order

inline std::vector<std::string> MessageNames(const google::protobuf::FileDescriptor* file) {
  std::vector<std::string> names;
  for (int i = 0; i < file->message_type_count(); ++i) names.push_back(file->message_type(i)->name());
  return names;
}

inline std::vector<std::string> DependencyNames(const google::protobuf::FileDescriptor* file) {
  std::vector<std::string> names;
  for (int i = 0; i < file->dependency_count(); ++i) names.push_back(file->dependency(i)->name());
  return names;
}

inline std::vector<std::string> FieldNames(const google::protobuf::Descriptor* type) {
  std::vector<std::string> names;
  for (int i = 0; i < type->field_count(); ++i) names.push_back(type->field(i)->name());
  return names;
}

inline std::vector<int> DeclaredFieldNumbers(const google::protobuf::Descriptor* type) {
  std::vector<int> numbers;
  for (int i = 0; i < type->field_count(); ++i) numbers.push_back(type->field(i)->number());
  return numbers;
}

inline std::vector<std::string> OneofNames(const google::protobuf::Descriptor* type) {
  std::vector<std::string> names;
  for (int i = 0; i < type->oneof_decl_count(); ++i) names.push_back(type->oneof_decl(i)->name());
  return names;
}

inline std::vector<std::string> EnumValueNames(const google::protobuf::EnumDescriptor* type) {
  std::vector<std::string> names;
  for (int i = 0; i < type->value_count(); ++i) names.push_back(type->value(i)->name());
  return names;
}

// protobuf's lowerCamelCase rule for JSON names: each underscore dropped, a lower-case letter
// after it upper-cased.
inline std::string LowerCamel(std::string_view name) {
  std::string out;
  bool upper = false;
  for (char c : name) {
    if (c == '_') {
      upper = true;
    } else {
      out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
      upper = false;
    }
  }
  return out;
}

}  // namespace VORN::Test
