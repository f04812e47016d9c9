#include "Shell/MessageText.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "proto/support/Json.h"

namespace VORN::BrackMoor::Proto {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

constexpr const char* kMask = "***";

bool IsSecret(const FieldDescriptor* field) {
  return field->type() == FieldDescriptor::TYPE_STRING && field->full_name() == "vorn.brackmoor.proto.PlayerInfo.password";
}

// Whether a message of a type can hold a secret, in itself or in any message below it: a walk
// over every type reachable from it. Answers are kept per type (descriptors live for the whole
// run); a kept answer also settles the types below it during later walks.
class SecretReach {
public:
  bool Reaches(const Descriptor* type) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = known_.find(type); it != known_.end()) return it->second;
    std::vector<const Descriptor*> pending{type};
    std::unordered_set<const Descriptor*> seen{type};
    bool reaches = false;
    while (!pending.empty() && !reaches) {
      const Descriptor* t = pending.back();
      pending.pop_back();
      for (int i = 0; i < t->field_count() && !reaches; ++i) {
        const FieldDescriptor* f = t->field(i);
        if (IsSecret(f)) {
          reaches = true;
        } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE && seen.insert(f->message_type()).second) {
          auto it = known_.find(f->message_type());
          if (it == known_.end()) {
            pending.push_back(f->message_type());
          } else {
            reaches = it->second;  // a type known to reach nothing hides nothing below it either
          }
        }
      }
    }
    known_.emplace(type, reaches);
    return reaches;
  }

private:
  std::mutex mutex_;
  std::unordered_map<const Descriptor*, bool> known_;
};

SecretReach& Reach() {
  static SecretReach reach;
  return reach;
}

void MaskSecrets(Message& message) {
  const Descriptor* type = message.GetDescriptor();
  const Reflection* r = message.GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* f = type->field(i);
    if (IsSecret(f)) {
      if (f->is_repeated()) {
        for (int j = 0; j < r->FieldSize(message, f); ++j) r->SetRepeatedString(&message, f, j, kMask);
      } else if (r->HasField(message, f)) {
        r->SetString(&message, f, kMask);
      }
      continue;
    }
    if (f->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE || !Reach().Reaches(f->message_type())) continue;
    if (f->is_repeated()) {
      for (int j = 0; j < r->FieldSize(message, f); ++j) MaskSecrets(*r->MutableRepeatedMessage(&message, f, j));
    } else if (r->HasField(message, f)) {
      MaskSecrets(*r->MutableMessage(&message, f));
    }
  }
}

}  // namespace

std::string SpaceJson(std::string_view compact) {
  std::string out;
  out.reserve(compact.size() + compact.size() / 4);
  bool inString = false, escaped = false;
  for (std::size_t i = 0; i < compact.size(); ++i) {
    const char c = compact[i];
    if (inString) {
      out += c;
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    const char next = i + 1 < compact.size() ? compact[i + 1] : '\0';
    switch (c) {
      case '"': inString = true; out += c; break;
      case '{':
      case '[':
        out += c;
        out += ' ';
        if (next == (c == '{' ? '}' : ']')) {  // empty: "{ }"
          out += next;
          ++i;
        }
        break;
      case '}': out += " }"; break;
      case ']': out += " ]"; break;
      case ',': out += ", "; break;
      case ':': out += ": "; break;
      default: out += c; break;
    }
  }
  return out;
}

std::string ToString(const Message& message) {
  if (!Reach().Reaches(message.GetDescriptor())) return SpaceJson(VORN::Proto::ToJson(message));
  std::unique_ptr<Message> masked(message.New());
  masked->CopyFrom(message);
  MaskSecrets(*masked);
  return SpaceJson(VORN::Proto::ToJson(*masked));
}

}  // namespace VORN::BrackMoor::Proto
