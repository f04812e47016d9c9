#include "Shell/MessageBinary.h"

#include <cstdint>
#include <string>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "proto/support/Binary.h"

namespace VORN::BrackMoor::Proto {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;

constexpr int kMaxDepth = 100;  // the parser's own nesting limit; deeper input it refuses itself

// Appends `text` to `out` with each ill-formed UTF-8 sequence replaced by U+FFFD; true when
// anything was replaced.
bool AppendRepairedUtf8(std::string_view text, std::string& out) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  bool changed = false;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++p;
      continue;
    }
    // Length of the sequence and the range of its second byte (Unicode, table 3-7).
    int length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    int valid = length > 0 ? 1 : 0;  // bytes of the sequence that are well formed so far
    while (valid > 0 && valid < length && p + valid < end) {
      const unsigned char b = p[valid];
      if (valid == 1 ? (b < low || b > high) : (b & 0xC0) != 0x80) break;
      ++valid;
    }
    if (length > 0 && valid == length) {
      out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
      p += length;
    } else {
      out += kReplacement;  // one replacement for the ill-formed prefix
      p += valid > 0 ? valid : 1;
      changed = true;
    }
  }
  return changed;
}

void AppendVarint(std::uint64_t value, std::string& out) {
  while (value >= 0x80) {
    out += static_cast<char>(value | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

// Copies the records of one message of `type` (null: a record the schema does not describe)
// with string fields repaired, up to the end of the input or, for a group (`endGroup` its
// number, 0 for a message), up to its end tag. False on malformed input.
class Repairer {
public:
  bool changed = false;

  bool Message(const unsigned char*& p, const unsigned char* end, const Descriptor* type, int depth, int endGroup,
               std::string& out) {
    while (p < end) {
      const unsigned char* start = p;
      std::uint64_t tag;
      if (!Varint(p, end, tag) || tag > 0xFFFFFFFFu) return false;
      const int number = static_cast<int>(tag >> 3);
      const int wireType = static_cast<int>(tag & 7);
      if (number == 0) return false;
      switch (wireType) {
        case 0: {
          std::uint64_t ignored;
          if (!Varint(p, end, ignored)) return false;
          break;
        }
        case 1:
          if (end - p < 8) return false;
          p += 8;
          break;
        case 5:
          if (end - p < 4) return false;
          p += 4;
          break;
        case 2: {
          const unsigned char* lengthStart = p;
          std::uint64_t length;
          if (!Varint(p, end, length) || length > static_cast<std::uint64_t>(end - p)) return false;
          const unsigned char* payload = p;
          p += length;
          const FieldDescriptor* f = type != nullptr ? type->FindFieldByNumber(number) : nullptr;
          if (f == nullptr || depth >= kMaxDepth) break;
          if (f->type() == FieldDescriptor::TYPE_STRING) {
            std::string text;
            if (!AppendRepairedUtf8({reinterpret_cast<const char*>(payload), static_cast<std::size_t>(length)}, text)) break;
            changed = true;
            out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(lengthStart - start));
            AppendVarint(text.size(), out);
            out += text;
            continue;
          }
          if (f->type() == FieldDescriptor::TYPE_MESSAGE) {
            std::string inner;
            const unsigned char* q = payload;
            if (!Message(q, p, f->message_type(), depth + 1, 0, inner)) return false;
            out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(lengthStart - start));
            AppendVarint(inner.size(), out);
            out += inner;
            continue;
          }
          break;
        }
        case 3: {
          // Groups are never declared by these schemas: copy them whole.
          if (depth >= kMaxDepth) return false;
          std::string ignored;
          if (!Message(p, end, nullptr, depth + 1, number, ignored)) return false;
          break;
        }
        case 4:
          if (number != endGroup) return false;
          out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
          return true;
        default:
          return false;
      }
      out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
    }
    return endGroup == 0;  // a group must end before its input does
  }

private:
  static bool Varint(const unsigned char*& p, const unsigned char* end, std::uint64_t& value) {
    value = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
      const unsigned char b = *p++;
      value |= static_cast<std::uint64_t>(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  }
};

// `bytes` with the string fields of a `type` message repaired; false when nothing needed it or
// the input is malformed (the parser then reads, or refuses, the bytes as they are).
bool Repair(std::string_view bytes, const Descriptor* type, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  Repairer repairer;
  out.reserve(bytes.size() + 16);
  return repairer.Message(p, p + bytes.size(), type, 0, 0, out) && repairer.changed;
}

}  // namespace

bool ParseBinary(std::string_view bytes, google::protobuf::Message& message) {
  std::string repaired;
  if (Repair(bytes, message.GetDescriptor(), repaired)) return VORN::Proto::ParseBinary(repaired, message);
  return VORN::Proto::ParseBinary(bytes, message);
}

bool MergeBinary(std::string_view bytes, google::protobuf::Message& message) {
  std::string repaired;
  if (Repair(bytes, message.GetDescriptor(), repaired)) return VORN::Proto::MergeBinary(repaired, message);
  return VORN::Proto::MergeBinary(bytes, message);
}

}  // namespace VORN::BrackMoor::Proto
