#include "Engine/Scripting/Compiler/UserDataData.h"

#include <deque>
#include <string_view>
#include <unordered_set>

#include "Engine/Scripting/Compiler/LuaText.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Data {

namespace {

namespace proto = vorn::engine::proto;
using Instance = proto::UserDataInstance;

constexpr std::string_view kDefault = "default";

// Limits that keep a line inside what Lua's parser takes: lists and records nested inside one
// another, and the registers that the tables being built and their pending list items hold
// (Lua allows 255 and stores list items fifty at a time).
constexpr int kMaxNesting = 50;
constexpr int kMaxRegisters = 240;
constexpr int kListRegisters = 51;  // a list's table and up to fifty items not yet stored

// `["<name>"]` with the name as a Lua string literal.
void AppendKey(std::string& out, std::string_view name) {
  out += '[';
  AppendLuaQuotedString(out, name);
  out += ']';
}

std::string TypePath(std::string_view type) {
  std::string path = UserDataData::CUSTOM_DATA_PREFIX;
  AppendKey(path, type);
  return path;
}

std::string DefaultPath(std::string_view type) {
  std::string path = TypePath(type);
  AppendKey(path, kDefault);
  return path;
}

std::vector<std::string_view> SplitAtDots(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

void RemoveTrailingComma(std::string& text) {
  if (!text.empty() && text.back() == ',') text.pop_back();
}

// One construction: the text, the instances written so far and those still waiting.
class Builder {
 public:
  std::string Build(const proto::DataFile& data) {
    m_text = "customData = {}\n";
    for (const auto& type : data.user_data_values()) {
      Declare(type.key());
      for (const auto& instance : type.value().instances()) m_waiting.push_back({type.key(), instance.key(), &instance.value()});
    }
    bool checking = true;
    while (!m_waiting.empty()) {
      const std::size_t count = m_waiting.size();
      for (std::size_t i = 0; i < count; ++i) {
        Waiting entry = m_waiting.front();
        m_waiting.pop_front();
        if (!WriteInstance(entry, checking)) m_waiting.push_back(entry);
      }
      if (checking && m_waiting.size() == count) {
        Platform::Log::Warning("Found some invalid data");
        checking = false;
      }
    }
    return std::move(m_text);
  }

 private:
  struct Waiting {
    std::string_view typeKey;  // key of the map that lists the instance
    std::string_view name;
    const Instance* instance;
  };

  // The two table lines of a type, once per type.
  void Declare(std::string_view type) {
    if (!m_declared.emplace(type).second) return;
    const std::string path = TypePath(type);
    m_text += path;
    m_text += "={}\n";
    m_text += path;
    m_text += "[\"instance\"]={}\n";
  }

  // The key of an instance among those written: "<type>-<name>" would let type "a-b" with
  // instance "c" stand for type "a" with instance "b-c", so the type's length leads instead.
  static std::string DataKey(std::string_view type, std::string_view name) {
    std::string key = std::to_string(type.size());
    key += ':';
    key += type;
    key += name;
    return key;
  }

  bool IsGenerated(std::string_view type, std::string_view name) const { return m_generated.count(DataKey(type, name)) != 0; }

  bool WriteInstance(const Waiting& entry, bool checking) {
    // The instance is stored under its record's type; an instance that is not a record, or a
    // record without a type name, under the type key that lists it.
    std::string_view type = entry.typeKey;
    if (entry.instance->has_object() && !entry.instance->object().user_data_type().empty()) {
      type = entry.instance->object().user_data_type();
    }
    const bool isDefault = entry.name == kDefault;
    std::string fields;
    if (!AppendValue(fields, entry.name, *entry.instance, checking, type, DefaultPath(type), true, isDefault)) return false;
    m_generated.insert(DataKey(type, entry.name));
    if (fields.empty()) return true;  // an instance without a value has no line
    RemoveTrailingComma(fields);
    Declare(type);  // a record type that no type key names still gets its tables
    m_text += TypePath(type);
    if (!isDefault) m_text += "[\"instance\"]";
    m_text += fields;
    m_text += '\n';
    return true;
  }

  // Holds `count` registers, and one level of nesting, for its lifetime.
  struct Held {
    Held(Builder& builder, int count) : m_builder(builder), m_count(count) {
      m_builder.m_pending += m_count;
      ++m_builder.m_depth;
    }
    ~Held() {
      m_builder.m_pending -= m_count;
      --m_builder.m_depth;
    }
    Builder& m_builder;
    int m_count;
  };

  static bool IsTable(Instance::ValueTypeCase kind) {
    return kind == Instance::kListOfNumbers || kind == Instance::kListOfStrings || kind == Instance::kListOfBooleans ||
           kind == Instance::kObject || kind == Instance::kListOfObjects;
  }

  // One field and its comma. False when `checking` and the value refers to an instance that is
  // not written yet; what was appended is then of no use to the caller.
  bool AppendValue(std::string& out, std::string_view name, const Instance& value, bool checking, std::string_view typeName,
                   const std::string& defaultPath, bool newInstance, bool isDefaultInstance) {
    std::string path = defaultPath;
    if (!newInstance) AppendKey(path, name);
    if (IsTable(value.value_type_case()) && (m_depth >= kMaxNesting || m_pending + kListRegisters > kMaxRegisters)) {
      Platform::Log::Error("User data value " + ToLuaQuotedString(name) + " is nested too deeply for Lua; written as nil.");
      AppendKey(out, name);
      out += "=nil,";
      return true;
    }
    Held held(*this, 1);  // the table being built
    switch (value.value_type_case()) {
      case Instance::kNumber:
        AppendKey(out, name);
        out += '=';
        AppendLuaNumber(out, value.number().value());
        break;
      case Instance::kString:
        AppendKey(out, name);
        out += '=';
        AppendLuaQuotedString(out, value.string().value());
        break;
      case Instance::kBoolean:
        AppendKey(out, name);
        out += value.boolean().value() ? "=true" : "=false";
        break;
      case Instance::kListOfNumbers:
        if (!AppendScalarList(out, name, value.list_of_numbers().items(), checking, typeName, path,
                              [](std::string& o, double v) { AppendLuaNumber(o, v); }))
          return false;
        break;
      case Instance::kListOfStrings:
        if (!AppendScalarList(out, name, value.list_of_strings().items(), checking, typeName, path,
                              [](std::string& o, const std::string& v) { AppendLuaQuotedString(o, v); }))
          return false;
        break;
      case Instance::kListOfBooleans:
        if (!AppendScalarList(out, name, value.list_of_booleans().items(), checking, typeName, path,
                              [](std::string& o, bool v) { o += v ? "true" : "false"; }))
          return false;
        break;
      case Instance::kObject:
        AppendKey(out, name);
        out += "={";
        if (!AppendObject(out, value.object(), checking, typeName, path, newInstance, isDefaultInstance)) return false;
        RemoveTrailingComma(out);
        out += '}';
        break;
      case Instance::kListOfObjects:
        if (!AppendObjectList(out, name, value.list_of_objects(), checking, typeName, path, isDefaultInstance)) return false;
        break;
      case Instance::kReferencingUserDataValue:
        AppendKey(out, name);
        out += '=';
        if (!AppendReference(out, value.referencing_user_data_value(), checking, typeName, path)) return false;
        break;
      case Instance::VALUE_TYPE_NOT_SET: return true;  // nothing, and no comma
    }
    out += ',';
    return true;
  }

  // The fields of a record, each followed by a comma.
  bool AppendObject(std::string& out, const Instance::Object& object, bool checking, std::string_view typeName,
                    const std::string& path, bool newInstance, bool isDefaultInstance) {
    if (!object.has_value()) return true;
    std::string restartedPath;
    const std::string* fieldPath = &path;
    // Inside a type's default instance, a nested record of a named type takes its defaults
    // from that type's own default instance.
    if (isDefaultInstance && !newInstance && !object.user_data_type().empty()) {
      typeName = object.user_data_type();
      restartedPath = DefaultPath(typeName);
      fieldPath = &restartedPath;
      isDefaultInstance = false;
    }
    for (const auto& property : object.value().properties()) {
      if (!property.has_value()) continue;
      if (!AppendValue(out, property.name(), property.value(), checking, typeName, *fieldPath, false, isDefaultInstance))
        return false;
    }
    return true;
  }

  // A reference given as a list item: "default" is the item at the same place in the default
  // instance; any other reference must name an instance by at least three parts.
  bool AppendItemReference(std::string& out, const std::string& reference, bool checking, std::string_view typeName,
                           const std::string& itemPath) {
    if (reference == kDefault) {
      if (checking && !IsGenerated(typeName, kDefault)) return false;
      out += itemPath;
      return true;
    }
    if (checking && SplitAtDots(reference).size() < 3) return false;
    return AppendReference(out, reference, checking, typeName, itemPath);
  }

  template <class Items, class AppendItem>
  bool AppendScalarList(std::string& out, std::string_view name, const Items& items, bool checking, std::string_view typeName,
                        const std::string& path, AppendItem appendItem) {
    AppendKey(out, name);
    out += "={";
    for (int i = 0; i < items.size(); ++i) {
      const auto& item = items.Get(i);
      if (item.has_value()) {
        appendItem(out, item.value());
      } else if (item.has_referencing_user_data_value()) {
        if (!AppendItemReference(out, item.referencing_user_data_value(), checking, typeName,
                                 path + "[" + std::to_string(i + 1) + "]"))
          return false;
      } else {
        out += "nil";  // an item without a value keeps its place
      }
      out += ',';
    }
    RemoveTrailingComma(out);
    out += '}';
    return true;
  }

  bool AppendObjectList(std::string& out, std::string_view name, const Instance::ListOfObjects& list, bool checking,
                        std::string_view typeName, const std::string& path, bool isDefaultInstance) {
    AppendKey(out, name);
    out += "={";
    for (int i = 0; i < list.items_size(); ++i) {
      const auto& item = list.items(i);
      const std::string itemPath = path + "[" + std::to_string(i + 1) + "]";
      if (item.has_value()) {
        if (m_depth >= kMaxNesting || m_pending + kListRegisters > kMaxRegisters) {
          Platform::Log::Error("User data value " + ToLuaQuotedString(name) + " is nested too deeply for Lua; an item is written as nil.");
          out += "nil,";
          continue;
        }
        Held held(*this, 1 + i % 50);  // the items not yet stored and this item's table
        out += '{';
        if (!AppendObject(out, item.value(), checking, typeName, itemPath, false, isDefaultInstance)) return false;
        RemoveTrailingComma(out);
        out += '}';
      } else if (item.has_referencing_user_data_value()) {
        if (!AppendItemReference(out, item.referencing_user_data_value(), checking, typeName, itemPath)) return false;
      } else {
        out += "nil";
      }
      out += ',';
    }
    RemoveTrailingComma(out);
    out += '}';
    return true;
  }

  // A single reference: "default" is this field's place in the default instance; a text
  // without a full stop refers to nothing; a dotted text is the lookup path of its parts.
  bool AppendReference(std::string& out, const std::string& reference, bool checking, std::string_view typeName,
                       const std::string& defaultPath) {
    if (reference == kDefault) {
      if (checking && !IsGenerated(typeName, kDefault)) return false;
      out += defaultPath;
      return true;
    }
    const std::vector<std::string_view> parts = SplitAtDots(reference);
    if (parts.size() == 1) {
      out += "nil";
      return true;
    }
    if (checking && parts.size() >= 3 && !IsGenerated(parts[0], parts[1] == kDefault ? parts[1] : parts[2])) return false;
    out += UserDataData::CUSTOM_DATA_PREFIX;
    for (const std::string_view part : parts) AppendKey(out, part);
    return true;
  }

  std::string m_text;
  int m_depth = 0;    // tables being built around the value being written
  int m_pending = 0;  // registers that those tables and their pending items hold
  std::deque<Waiting> m_waiting;
  std::unordered_set<std::string> m_generated;            // DataKey of the instances written; looked up only
  std::unordered_set<std::string_view> m_declared;        // types whose tables are declared; looked up only
};

}  // namespace

UserDataData::UserDataData(const vorn::engine::proto::DataFile& data, bool background) {
  (void)background;  // no debug copy on this platform
  Builder builder;
  m_script.emplace_back("UserData", builder.Build(data));
}

void UserDataData::inject(const std::function<void(const std::string& text, const std::string& name)>& action) const {
  for (const auto& [name, text] : m_script) action(text, name);
}

}  // namespace VORN::Engine::Data
