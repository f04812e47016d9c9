// Checks that a set of example messages is fully populated: every field of every message type
// declared in a schema file is present (or non-empty) somewhere among the examples, every
// member of every choice included.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

namespace VORN::Test {

namespace Detail {

inline void CollectSetFields(const google::protobuf::Message& m, std::set<std::string>& seen) {
  const auto* reflection = m.GetReflection();
  std::vector<const google::protobuf::FieldDescriptor*> fields;
  reflection->ListFields(m, &fields);
  for (const auto* f : fields) {
    seen.insert(f->full_name());
    if (f->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (f->is_repeated()) {
      for (int i = 0; i < reflection->FieldSize(m, f); ++i) CollectSetFields(reflection->GetRepeatedMessage(m, f, i), seen);
    } else {
      CollectSetFields(reflection->GetMessage(m, f), seen);
    }
  }
}

inline void CollectDeclaredFields(const google::protobuf::Descriptor* d, std::vector<std::string>& out) {
  for (int i = 0; i < d->field_count(); ++i) out.push_back(d->field(i)->full_name());
  for (int i = 0; i < d->nested_type_count(); ++i) CollectDeclaredFields(d->nested_type(i), out);
}

}  // namespace Detail

// The fields of `file`'s messages that none of `examples` sets, one per line ("" when none).
inline std::string UnsetFields(const std::vector<const google::protobuf::Message*>& examples,
                               const google::protobuf::FileDescriptor* file) {
  std::set<std::string> seen;
  for (const auto* m : examples) Detail::CollectSetFields(*m, seen);
  std::vector<std::string> declared;
  for (int i = 0; i < file->message_type_count(); ++i) Detail::CollectDeclaredFields(file->message_type(i), declared);
  std::string missing;
  for (const auto& name : declared)
    if (!seen.count(name)) missing += name + "\n";
  return missing;
}

}  // namespace VORN::Test
