// Helpers for the tests of the unit, weapon, ability, behaviour, upgrade and validator
// schemas: messages from protobuf text, wire-level views of serialized bytes, protoc as an
// outside oracle, and a check that a set of examples sets every field of these schemas.
#pragma once

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <google/protobuf/text_format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace VORN::Test::UnitSchema {

// ---- messages from protobuf text (schema field names, as protoc --decode prints them)

template <class T>
T FromText(std::string_view text) {
  T message;
  google::protobuf::TextFormat::Parser parser;
  EXPECT_TRUE(parser.ParseFromString(std::string(text), &message)) << text;
  return message;
}

// ---- wire bytes

// Bytes from hex pairs; spaces are ignored.
inline std::string Bytes(std::string_view hex) {
  std::string out;
  int nibbles = 0;
  int value = 0;
  for (char c : hex) {
    if (c == ' ') continue;
    const int digit = (c >= '0' && c <= '9') ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + digit;
    if (++nibbles == 2) {
      out.push_back(static_cast<char>(value));
      nibbles = 0;
      value = 0;
    }
  }
  return out;
}

// Upper-case hex pairs separated by spaces.
inline std::string Hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out.push_back(' ');
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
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

// Field numbers of the top-level records of a message's bytes, in wire order. Empty plus a
// test failure when the bytes are not a well-formed sequence of records.
inline std::vector<int> FieldNumbersOnWire(std::string_view bytes) {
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
    ADD_FAILURE() << "malformed records: " << Hex(bytes);
    return {};
  }
  return numbers;
}

// Reads `hex` (one enum field holding `number`) into a new message like `prototype`, and
// checks that the field reads as the number and that writing gives the same bytes.
inline void ExpectEnumNumberSurvives(const google::protobuf::Message& prototype, const char* fieldName,
                                     std::string_view hex, int number) {
  std::unique_ptr<google::protobuf::Message> message(prototype.New());
  ASSERT_TRUE(message->ParseFromString(Bytes(hex))) << hex;
  const auto* field = message->GetDescriptor()->FindFieldByName(fieldName);
  ASSERT_NE(field, nullptr) << fieldName;
  EXPECT_EQ(message->GetReflection()->GetEnumValue(*message, field), number) << prototype.GetTypeName();
  EXPECT_EQ(Hex(message->SerializeAsString()), Hex(Bytes(hex))) << prototype.GetTypeName();
}

// ---- protoc as an outside oracle

struct ProtocRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

namespace Detail {

inline std::string TempFile(const char* tag) {
  std::string path = std::string("/tmp/vorn_unitschema_") + tag + "_XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd >= 0) close(fd);
  return path;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace Detail

// Runs protoc with `mode` (--decode=<type> or --encode=<type>) over `schemaFile` (relative to
// the schema root), feeding `input` on standard input.
inline ProtocRun RunProtoc(const std::string& mode, const std::string& schemaFile, std::string_view input) {
  const std::string in = Detail::TempFile("in");
  const std::string out = Detail::TempFile("out");
  const std::string err = Detail::TempFile("err");
  {
    std::ofstream file(in, std::ios::binary);
    file.write(input.data(), static_cast<std::streamsize>(input.size()));
  }
  std::ostringstream command;
  command << "'" << VORN_PROTOC << "' " << mode << " -I '" << VORN_PROTO_ROOT << "' -I '"
          << VORN_PROTOBUF_INCLUDE << "' '" << schemaFile << "' < '" << in << "' > '" << out
          << "' 2> '" << err << "'";
  ProtocRun run;
  const int status = std::system(command.str().c_str());
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Detail::Slurp(out);
  run.err = Detail::Slurp(err);
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

// protoc decodes `message`'s bytes to text with our schema files, and encodes that text back
// to the same bytes: the stock toolchain reads every field we write as the schema says.
inline void ExpectProtocReadsBack(const google::protobuf::Message& message) {
  const std::string type = message.GetDescriptor()->full_name();
  const std::string file = message.GetDescriptor()->file()->name();
  const std::string bytes = message.SerializeAsString();
  const ProtocRun decoded = RunProtoc("--decode=" + type, file, bytes);
  ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
  // protoc prints a field it does not know by its number ("1234: ..."), a known one by name.
  std::istringstream lines(decoded.out);
  for (std::string line; std::getline(lines, line);) {
    const auto first = line.find_first_not_of(' ');
    EXPECT_FALSE(first != std::string::npos && line[first] >= '0' && line[first] <= '9') << line;
  }
  const ProtocRun encoded = RunProtoc("--encode=" + type, file, decoded.out);
  ASSERT_EQ(encoded.exitCode, 0) << encoded.err;
  EXPECT_EQ(Hex(encoded.out), Hex(bytes)) << decoded.out;
}

// ---- coverage of the examples

namespace Detail {

inline void CollectDeclaredFields(const google::protobuf::Descriptor* type, std::set<std::string>& out) {
  for (int i = 0; i < type->field_count(); ++i) out.insert(type->field(i)->full_name());
  for (int i = 0; i < type->nested_type_count(); ++i) CollectDeclaredFields(type->nested_type(i), out);
}

inline void CollectSetFields(const google::protobuf::Message& message, std::set<std::string>& out) {
  const auto* reflection = message.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  reflection->ListFields(message, &fields);
  for (const auto* field : fields) {
    out.insert(field->full_name());
    if (field->message_type() == nullptr) continue;
    if (field->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(message, field); ++i)
        CollectSetFields(reflection->GetRepeatedMessage(message, field, i), out);
    } else {
      CollectSetFields(reflection->GetMessage(message, field), out);
    }
  }
}

}  // namespace Detail

// Full names of the fields declared in `file` that none of `examples` sets (at any depth), so
// that round trips of the examples are known to reach every field of the file.
inline std::vector<std::string> FieldsNoExampleSets(const google::protobuf::FileDescriptor* file,
                                                     const std::vector<const google::protobuf::Message*>& examples) {
  std::set<std::string> declared;
  for (int i = 0; i < file->message_type_count(); ++i) Detail::CollectDeclaredFields(file->message_type(i), declared);
  std::set<std::string> set;
  for (const auto* example : examples) Detail::CollectSetFields(*example, set);
  std::vector<std::string> missing;
  for (const auto& name : declared)
    if (set.count(name) == 0) missing.push_back(name);
  return missing;
}

}  // namespace VORN::Test::UnitSchema
