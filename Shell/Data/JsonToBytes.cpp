#include "Shell/Data/JsonToBytes.h"

#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "platform/files/FileRead.h"
#include "platform/log/Log.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/MessageTypes.h"
#include "proto/support/TypeInfo.h"

namespace VORN::BrackMoor::Data {

namespace {

using Proto::Detail::FieldInfo;
using Proto::Detail::GetTypeInfo;
using Proto::Detail::TypeInfo;
using Proto::Detail::ValueKind;

// Authored data files are small; a bound keeps a runaway file from filling the memory.
constexpr std::uintmax_t MaxJsonBytes = 256u << 20;

// Walks the JSON events beside the schema, keeping a stack of what each open object or array
// is, and notes each member no field of its message is named by. Iterative: the depth of the
// text costs heap, never stack.
class DroppedMembersScan final : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit DroppedMembersScan(const TypeInfo& root) { m_next = {Kind::Message, &root, {}}; }

  std::vector<std::string> dropped;

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override {
    Open(Kind::Message, Kind::Map);
    return true;
  }
  bool key(string_t& name) override {
    Frame& top = m_stack.back();
    const std::string place = top.place.empty() ? name : top.place + "." + name;
    m_next = {Kind::Opaque, nullptr, place};
    if (top.kind == Kind::Map) {
      if (top.type != nullptr) m_next = {Kind::Message, top.type, place};
    } else if (top.kind == Kind::Message) {
      const int found = top.type->names.Find(name);
      if (found < 0) {
        if (m_named.insert(place).second) dropped.push_back(place);  // a member named again is listed once
        return true;
      }
      const FieldInfo& field = top.type->fields[static_cast<std::size_t>(found)];
      if (field.map) {
        m_next.kind = Kind::Map;
        m_next.type = field.mapValueMessage;
      } else if (field.repeated) {
        m_next.kind = Kind::List;
        m_next.type = field.kind == ValueKind::Message ? field.message : nullptr;
      } else if (field.kind == ValueKind::Message) {
        m_next.kind = Kind::Message;
        m_next.type = field.message;
      }
    }
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override {
    Open(Kind::List, Kind::List);
    return true;
  }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Message: an object of `type`; Map: an object whose members are entries (values of `type`
  // when they are messages); List: an array (items of `type` when messages); Opaque: anything
  // not looked into.
  enum class Kind { Message, Map, List, Opaque };
  struct Frame {
    Kind kind = Kind::Opaque;
    const TypeInfo* type = nullptr;
    std::string place;
    int items = 0;  // List: items seen so far
  };

  // What the next value is, by the frame it sits in.
  Frame Next() {
    if (!m_stack.empty() && m_stack.back().kind == Kind::Opaque) return {Kind::Opaque, nullptr, {}};
    if (!m_stack.empty() && m_stack.back().kind == Kind::List) {
      Frame& list = m_stack.back();
      Frame item{list.type != nullptr ? Kind::Message : Kind::Opaque, list.type,
                 list.place + "[" + std::to_string(list.items) + "]"};
      ++list.items;
      return item;
    }
    return m_next;
  }
  bool Value() {
    Next();
    return true;
  }
  // An object or an array opens: it is what the schema expects there when that is one of the
  // two kinds given (an object: a message or a map; an array: a list), else not looked into.
  void Open(Kind first, Kind second) {
    Frame value = Next();
    if (value.kind != first && value.kind != second) value.kind = Kind::Opaque;
    if (value.kind == Kind::Message && value.type == nullptr) value.kind = Kind::Opaque;
    m_stack.push_back(std::move(value));
  }
  bool Close() {
    m_stack.pop_back();
    return true;
  }

  std::vector<Frame> m_stack;
  Frame m_next;
  std::unordered_set<std::string> m_named;
};

}  // namespace

std::vector<std::string> DroppedJsonMembers(std::string_view text, const google::protobuf::Descriptor& type) {
  DroppedMembersScan scan(GetTypeInfo(&type));
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &scan, nlohmann::json::input_format_t::json, true, false)) {
    return {};
  }
  return std::move(scan.dropped);
}

JsonConversion ConvertJsonFile(const std::filesystem::path& json, const std::filesystem::path& bytes,
                               const google::protobuf::Descriptor& type, std::string_view label) {
  JsonConversion result;
  std::error_code ec;
  if (!std::filesystem::exists(json, ec)) return result;
  std::string text;
  const Platform::FileReadResult read = Platform::ReadWholeFile(json, MaxJsonBytes, text);
  if (!read.ok()) {
    throw std::runtime_error("Failed to read " + std::string(label) + (read.detail.empty() ? "" : ": " + read.detail));
  }
  std::unique_ptr<Proto::Message> message = Proto::NewMessage(&type);
  if (message == nullptr) throw std::runtime_error("No message type for " + std::string(label));
  if (const Proto::JsonResult parsed = Proto::ParseJson(text, *message); !parsed) {
    throw std::runtime_error("Failed to parse " + std::string(label) + ": " + parsed.message);
  }
  result.dropped = DroppedJsonMembers(text, type);
  const std::string binary = Proto::ToBinary(*message);
  {
    std::ofstream out(bytes, std::ios::binary | std::ios::trunc);
    out.write(binary.data(), static_cast<std::streamsize>(binary.size()));
    out.close();
    if (!out) throw std::runtime_error("Failed to write the binary form of " + std::string(label));
  }
  result.converted = true;
  if (!result.dropped.empty()) {
    std::string names;
    for (const std::string& member : result.dropped) names += (names.empty() ? "" : ", ") + member;
    Platform::Log::Warning("Kept " + std::string(label) + ": its schema does not read the members " + names);
    return result;
  }
  if (!std::filesystem::remove(json, ec) || ec) {
    throw std::runtime_error("Failed to delete " + std::string(label) + (ec ? ": " + ec.message() : ""));
  }
  result.jsonDeleted = true;
  Platform::Log::Info("Converted json to bytes: " + std::string(label));
  return result;
}

}  // namespace VORN::BrackMoor::Data
