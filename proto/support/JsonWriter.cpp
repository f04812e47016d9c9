// The JSON writer: members in field-number order straight into one output string.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/message.h>

#include "proto/support/Json.h"
#include "proto/support/TypeInfo.h"
#include "proto/support/Utf8.h"

namespace VORN::Proto {

namespace {

using google::protobuf::FieldDescriptor;
using google::protobuf::Reflection;
using namespace Detail;

constexpr char kHex[] = "0123456789abcdef";
constexpr char kMask[] = "\"***\"";  // a masked value

class Writer {
public:
  Writer(std::string& out, const JsonWriteOptions& options) : out_(out), options_(options) {}

  void WriteMessage(const Message& message, const TypeInfo& info) {
    const Reflection* r = message.GetReflection();
    // The fields to write, gathered oneof by oneof, then put in field-number order.
    constexpr std::size_t kInline = 32;
    const FieldInfo* inlineFields[kInline];
    std::vector<const FieldInfo*> manyFields;
    const FieldInfo** present = inlineFields;
    if (info.oneofs.size() + info.loose.size() > kInline) {
      manyFields.resize(info.oneofs.size() + info.loose.size());
      present = manyFields.data();
    }
    std::size_t count = 0;
    for (const google::protobuf::OneofDescriptor* oneof : info.oneofs) {
      if (const FieldDescriptor* fd = r->GetOneofFieldDescriptor(message, oneof)) present[count++] = &info.Of(fd);
    }
    for (std::uint32_t k : info.loose) {
      const FieldInfo& f = info.fields[k];
      if (f.repeated) {
        if (r->FieldSize(message, f.field) == 0) continue;
      } else if ((f.presence || options_.omitDefaults) && !r->HasField(message, f.field)) {
        // HasField of a field without presence tells whether it differs from its default.
        continue;
      }
      present[count++] = &f;
    }
    for (std::size_t i = 1; i < count; ++i) {
      const FieldInfo* f = present[i];
      std::size_t j = i;
      for (; j > 0 && present[j - 1]->field->number() > f->field->number(); --j) present[j] = present[j - 1];
      present[j] = f;
    }

    out_ += '{';
    for (std::size_t i = 0; i < count; ++i) {
      const FieldInfo& f = *present[i];
      if (i > 0) out_ += ',';
      out_ += f.jsonKey;
      const bool masked = Masked(f);
      if (f.map) {
        WriteMap(message, r, f, r->FieldSize(message, f.field), masked);
      } else if (f.repeated) {
        WriteList(message, r, f, r->FieldSize(message, f.field), masked);
      } else {
        WriteSingular(message, r, f.field, f.kind, f.message, masked);
      }
    }
    out_ += '}';
  }

private:
  // Whether the caller masks the text or bytes values of `f` (a map: its values).
  bool Masked(const FieldInfo& f) const {
    if (options_.masked == nullptr) return false;
    const ValueKind kind = f.map ? f.valueKind : f.kind;
    return (kind == ValueKind::String || kind == ValueKind::Bytes) && options_.masked(f.field);
  }

  template <class T>
  void Integer(T value, bool quoted) {
    char buffer[24];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    (void)ec;
    if (quoted) out_ += '"';
    out_.append(buffer, static_cast<std::size_t>(ptr - buffer));
    if (quoted) out_ += '"';
  }

  template <class T>
  void Floating(T value) {
    if (std::isnan(value)) {
      out_ += "\"NaN\"";
    } else if (std::isinf(value)) {
      out_ += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    } else {
      char buffer[32];
      auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);  // shortest round-trip form
      (void)ec;
      out_.append(buffer, static_cast<std::size_t>(ptr - buffer));
    }
  }

  void Enum(const FieldDescriptor* f, int value) {
    if (!options_.enumsAsIntegers) {
      if (const auto* v = f->enum_type()->FindValueByNumber(value)) {
        out_ += '"';
        out_ += v->name();
        out_ += '"';
        return;
      }
    }
    Integer(value, false);  // a number the enum does not name
  }

  void String(std::string_view s) {
    out_ += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    const auto* run = p;
    auto flush = [&] { out_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run)); };
    while (p < end) {
      const unsigned char c = *p;
      if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
        ++p;
        continue;
      }
      if (c >= 0x80) {
        std::uint32_t cp;
        const int n = Utf8SequenceLength(p, end, cp);
        if (n > 0 && cp != 0x2028 && cp != 0x2029) {
          p += n;
          continue;
        }
        flush();
        if (n > 0) {
          out_ += cp == 0x2028 ? "\\u2028" : "\\u2029";
          p += n;
        } else {
          out_ += "\\ufffd";  // not UTF-8: the text stays valid JSON
          ++p;
        }
        run = p;
        continue;
      }
      flush();
      switch (c) {
        case '"': out_ += "\\\""; break;
        case '\\': out_ += "\\\\"; break;
        case '\b': out_ += "\\b"; break;
        case '\f': out_ += "\\f"; break;
        case '\n': out_ += "\\n"; break;
        case '\r': out_ += "\\r"; break;
        case '\t': out_ += "\\t"; break;
        default:
          out_ += "\\u00";
          out_ += kHex[c >> 4];
          out_ += kHex[c & 15];
      }
      ++p;
      run = p;
    }
    flush();
    out_ += '"';
  }

  void Base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out_ += '"';
    std::size_t i = 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    for (; i + 3 <= bytes.size(); i += 3) {
      const std::uint32_t v = static_cast<std::uint32_t>(b[i]) << 16 | static_cast<std::uint32_t>(b[i + 1]) << 8 | b[i + 2];
      out_ += kAlphabet[v >> 18];
      out_ += kAlphabet[(v >> 12) & 63];
      out_ += kAlphabet[(v >> 6) & 63];
      out_ += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
      std::uint32_t v = static_cast<std::uint32_t>(b[i]) << 16;
      if (rest == 2) v |= static_cast<std::uint32_t>(b[i + 1]) << 8;
      out_ += kAlphabet[v >> 18];
      out_ += kAlphabet[(v >> 12) & 63];
      out_ += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
      out_ += '=';
    }
    out_ += '"';
  }

  void WriteSingular(const Message& m, const Reflection* r, const FieldDescriptor* f, ValueKind kind, const TypeInfo* message,
                     bool masked) {
    if (masked) {
      out_ += kMask;
      return;
    }
    switch (kind) {
      case ValueKind::Int32: Integer(r->GetInt32(m, f), false); break;
      case ValueKind::Int64: Integer(r->GetInt64(m, f), true); break;
      case ValueKind::UInt32: Integer(r->GetUInt32(m, f), false); break;
      case ValueKind::UInt64: Integer(r->GetUInt64(m, f), true); break;
      case ValueKind::Double: Floating(r->GetDouble(m, f)); break;
      case ValueKind::Float: Floating(r->GetFloat(m, f)); break;
      case ValueKind::Bool: out_ += r->GetBool(m, f) ? "true" : "false"; break;
      case ValueKind::Enum: Enum(f, r->GetEnumValue(m, f)); break;
      case ValueKind::String: String(r->GetStringReference(m, f, &scratch_)); break;
      case ValueKind::Bytes: Base64(r->GetStringReference(m, f, &scratch_)); break;
      case ValueKind::Message: WriteMessage(r->GetMessage(m, f), *message); break;
    }
  }

  void WriteList(const Message& m, const Reflection* r, const FieldInfo& f, int n, bool masked) {
    const FieldDescriptor* fd = f.field;
    out_ += '[';
    for (int i = 0; i < n; ++i) {
      if (i > 0) out_ += ',';
      if (masked) {
        out_ += kMask;
        continue;
      }
      switch (f.kind) {
        case ValueKind::Int32: Integer(r->GetRepeatedInt32(m, fd, i), false); break;
        case ValueKind::Int64: Integer(r->GetRepeatedInt64(m, fd, i), true); break;
        case ValueKind::UInt32: Integer(r->GetRepeatedUInt32(m, fd, i), false); break;
        case ValueKind::UInt64: Integer(r->GetRepeatedUInt64(m, fd, i), true); break;
        case ValueKind::Double: Floating(r->GetRepeatedDouble(m, fd, i)); break;
        case ValueKind::Float: Floating(r->GetRepeatedFloat(m, fd, i)); break;
        case ValueKind::Bool: out_ += r->GetRepeatedBool(m, fd, i) ? "true" : "false"; break;
        case ValueKind::Enum: Enum(fd, r->GetRepeatedEnumValue(m, fd, i)); break;
        case ValueKind::String: String(r->GetRepeatedStringReference(m, fd, i, &scratch_)); break;
        case ValueKind::Bytes: Base64(r->GetRepeatedStringReference(m, fd, i, &scratch_)); break;
        case ValueKind::Message: WriteMessage(r->GetRepeatedMessage(m, fd, i), *f.message); break;
      }
    }
    out_ += ']';
  }

  void WriteMap(const Message& m, const Reflection* r, const FieldInfo& f, int n, bool masked) {
    out_ += '{';
    for (int i = 0; i < n; ++i) {
      if (i > 0) out_ += ',';
      const Message& entry = r->GetRepeatedMessage(m, f.field, i);
      const Reflection* er = entry.GetReflection();
      switch (f.keyKind) {
        case ValueKind::String: String(er->GetStringReference(entry, f.mapKey, &scratch_)); break;
        case ValueKind::Int32: Integer(er->GetInt32(entry, f.mapKey), true); break;
        case ValueKind::Int64: Integer(er->GetInt64(entry, f.mapKey), true); break;
        case ValueKind::UInt32: Integer(er->GetUInt32(entry, f.mapKey), true); break;
        case ValueKind::UInt64: Integer(er->GetUInt64(entry, f.mapKey), true); break;
        case ValueKind::Bool: out_ += er->GetBool(entry, f.mapKey) ? "\"true\"" : "\"false\""; break;
        default: out_ += "\"\""; break;
      }
      out_ += ':';
      WriteSingular(entry, er, f.mapValue, f.valueKind, f.mapValueMessage, masked);
    }
    out_ += '}';
  }

  std::string& out_;
  const JsonWriteOptions& options_;
  std::string scratch_;
};

}  // namespace

void AppendJson(const Message& message, std::string& out, const JsonWriteOptions& options) {
  Writer(out, options).WriteMessage(message, GetTypeInfo(message.GetDescriptor()));
}

std::string ToJson(const Message& message, const JsonWriteOptions& options) {
  std::string out;
  AppendJson(message, out, options);
  return out;
}

std::string ToString(const Message& message) {
  JsonWriteOptions options;
  options.omitDefaults = true;
  return ToJson(message, options);
}

}  // namespace VORN::Proto
