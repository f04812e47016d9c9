#include "Engine/Scripting/Compiler/UserDataData.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <queue>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Engine/Data/Catalogs/NameIndex.h"
#include "Engine/Scripting/Compiler/LuaText.h"
#include "platform/log/Log.h"
#include "vorn/engine/data.pb.h"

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

// One construction. Every instance is walked once, which gives its line and the instances it
// refers to; the resolving passes are then played over those lists. A pass goes through the
// waiting instances in queue order and writes each one whose references are all written, so
// an instance waits only for the first reference of its list that is not written yet, and is
// tried again only when that instance is written: later in the same pass when it comes after
// the writer in the queue, else in the next pass. The lines come out as the passes over the
// whole queue would write them, in O(n log n) for n instances.
class Builder {
 public:
  std::string Build(const proto::DataFile& data) {
    m_text = "customData = {}\n";
    std::size_t instances = 0;
    for (const auto& type : data.user_data_values()) instances += static_cast<std::size_t>(type.value().instances_size());
    m_entries.reserve(instances);
    m_keys.reserve(instances);
    for (const auto& type : data.user_data_values()) {
      Declare(type.key());
      for (const auto& instance : type.value().instances()) Walk(type.key(), instance.key(), instance.value());
    }
    Resolve();
    return std::move(m_text);
  }

 private:
  using KeyId = std::uint32_t;  // an instance (type and name) by number, in order of first use
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // One instance of the queue, in the order the maps list them.
  struct Entry {
    std::string_view type;  // the type it is stored under
    std::string_view name;
    std::size_t fieldsBegin = 0, fieldsEnd = 0;  // its line after the path, "={...}", in m_fields; empty: no line
    KeyId key = 0;
    std::uint32_t refersBegin = 0, refersEnd = 0;  // the keys it refers to, in text order, in m_refers
    std::uint32_t next = 0;                        // m_refers[refersBegin, next) are written
    std::uint32_t nextWaiter = kNone;              // the next entry waiting for the same key
    bool unresolvable = false;                     // a list item refers by fewer than three parts: it always waits
    bool written = false;
  };

  // The type an instance is stored under: its record's type; an instance that is not a record,
  // or a record without a type name, under the type key that lists it.
  static std::string_view StoredType(std::string_view typeKey, const Instance& instance) {
    if (instance.has_object() && !instance.object().user_data_type().empty()) return instance.object().user_data_type();
    return typeKey;
  }

  // The number of instance `name` of `type`. The key text leads with the type's length:
  // "<type>-<name>" would let type "a-b" with instance "c" stand for type "a" with instance "b-c".
  KeyId Key(std::string_view type, std::string_view name) {
    char length[24];
    m_keyText.assign(length, std::to_chars(length, length + sizeof length, type.size()).ptr);
    m_keyText += ':';
    m_keyText += type;
    m_keyText += name;
    if (const auto found = m_keys.find(m_keyText); found != m_keys.end()) return static_cast<KeyId>(found - m_keys.begin());
    m_keys[m_keyText] = true;
    return static_cast<KeyId>(m_keys.size() - 1);
  }

  void Walk(std::string_view typeKey, std::string_view name, const Instance& instance) {
    Entry& entry = m_entries.emplace_back();
    entry.type = StoredType(typeKey, instance);
    entry.name = name;
    entry.key = Key(entry.type, name);
    entry.fieldsBegin = m_fields.size();
    entry.refersBegin = static_cast<std::uint32_t>(m_refers.size());
    m_walked = &entry;
    AppendValue(m_fields, name, instance, entry.type, DefaultPath(entry.type), true, name == kDefault);
    m_walked = nullptr;
    if (m_fields.size() > entry.fieldsBegin) RemoveTrailingComma(m_fields);
    entry.fieldsEnd = m_fields.size();
    entry.refersEnd = static_cast<std::uint32_t>(m_refers.size());
    entry.next = entry.refersBegin;
  }

  // The passes. `pass` holds the queue positions to try in the running pass, `later` those to
  // try in the next one; an instance not in either waits under the key it needs.
  void Resolve() {
    m_generated.assign(m_keys.size(), false);
    m_firstWaiter.assign(m_keys.size(), kNone);
    // Room for every line, its path included unless the type's name needs escapes.
    std::size_t length = m_text.size();
    for (const Entry& entry : m_entries) length += entry.type.size() + 28 + entry.fieldsEnd - entry.fieldsBegin;
    m_text.reserve(length);
    using Positions = std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, std::greater<>>;
    Positions pass;
    Positions later;
    for (std::size_t i = 0; i < m_entries.size(); ++i) pass.push(static_cast<std::uint32_t>(i));
    std::size_t waiting = m_entries.size();
    while (waiting > 0) {
      std::size_t written = 0;
      while (!pass.empty()) {
        const std::uint32_t at = pass.top();
        pass.pop();
        if (!IsReady(at)) continue;
        const KeyId key = Write(m_entries[at]);
        ++written;
        --waiting;
        for (std::uint32_t waiter = m_firstWaiter[key]; waiter != kNone; waiter = m_entries[waiter].nextWaiter) {
          (waiter > at ? pass : later).push(waiter);
        }
        m_firstWaiter[key] = kNone;
      }
      if (waiting == 0) return;
      if (written == 0) {
        // A pass that writes nothing: the rest is written in queue order without waiting.
        Platform::Log::Warning("Found some invalid data");
        for (Entry& entry : m_entries) {
          if (!entry.written) Write(entry);
        }
        return;
      }
      std::swap(pass, later);
    }
  }

  // Whether every instance the entry at `at` refers to is written; if not, it waits for the
  // first one that is not.
  bool IsReady(std::uint32_t at) {
    Entry& entry = m_entries[at];
    if (entry.unresolvable) return false;
    while (entry.next < entry.refersEnd && m_generated[m_refers[entry.next]]) ++entry.next;
    if (entry.next == entry.refersEnd) return true;
    const KeyId needed = m_refers[entry.next];
    entry.nextWaiter = m_firstWaiter[needed];
    m_firstWaiter[needed] = at;
    return false;
  }

  // Appends the entry's line; returns its key, now among those written.
  KeyId Write(Entry& entry) {
    entry.written = true;
    m_generated[entry.key] = true;
    if (entry.fieldsEnd == entry.fieldsBegin) return entry.key;  // an instance without a value has no line
    Declare(entry.type);  // a record type that no type key names still gets its tables
    m_text += TypePath(entry.type);
    if (entry.name != kDefault) m_text += "[\"instance\"]";
    m_text.append(m_fields, entry.fieldsBegin, entry.fieldsEnd - entry.fieldsBegin);
    m_text += '\n';
    return entry.key;
  }

  // The instance being walked refers to instance `name` of `type`.
  void Refers(std::string_view type, std::string_view name) { m_refers.push_back(Key(type, name)); }

  // The two table lines of a type, once per type.
  void Declare(std::string_view type) {
    if (!m_declared.emplace(type).second) return;
    const std::string path = TypePath(type);
    m_text += path;
    m_text += "={}\n";
    m_text += path;
    m_text += "[\"instance\"]={}\n";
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

  // One field and its comma; the instances it refers to are noted in the walked entry.
  void AppendValue(std::string& out, std::string_view name, const Instance& value, std::string_view typeName,
                   const std::string& defaultPath, bool newInstance, bool isDefaultInstance) {
    // The field's place in the default instance, which its references and items lead to.
    std::string path;
    if (IsTable(value.value_type_case()) || value.value_type_case() == Instance::kReferencingUserDataValue) {
      path = defaultPath;
      if (!newInstance) AppendKey(path, name);
    }
    if (IsTable(value.value_type_case()) && (m_depth >= kMaxNesting || m_pending + kListRegisters > kMaxRegisters)) {
      Platform::Log::Error("User data value " + ToLuaQuotedString(name) + " is nested too deeply for Lua; written as nil.");
      AppendKey(out, name);
      out += "=nil,";
      return;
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
        AppendScalarList(out, name, value.list_of_numbers().items(), typeName, path,
                         [](std::string& o, double v) { AppendLuaNumber(o, v); });
        break;
      case Instance::kListOfStrings:
        AppendScalarList(out, name, value.list_of_strings().items(), typeName, path,
                         [](std::string& o, const std::string& v) { AppendLuaQuotedString(o, v); });
        break;
      case Instance::kListOfBooleans:
        AppendScalarList(out, name, value.list_of_booleans().items(), typeName, path,
                         [](std::string& o, bool v) { o += v ? "true" : "false"; });
        break;
      case Instance::kObject:
        AppendKey(out, name);
        out += "={";
        AppendObject(out, value.object(), typeName, path, newInstance, isDefaultInstance);
        RemoveTrailingComma(out);
        out += '}';
        break;
      case Instance::kListOfObjects:
        AppendObjectList(out, name, value.list_of_objects(), typeName, path, isDefaultInstance);
        break;
      case Instance::kReferencingUserDataValue:
        AppendKey(out, name);
        out += '=';
        AppendReference(out, value.referencing_user_data_value(), typeName, path);
        break;
      case Instance::VALUE_TYPE_NOT_SET: return;  // nothing, and no comma
    }
    out += ',';
  }

  // The fields of a record, each followed by a comma.
  void AppendObject(std::string& out, const Instance::Object& object, std::string_view typeName, const std::string& path,
                    bool newInstance, bool isDefaultInstance) {
    if (!object.has_value()) return;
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
      AppendValue(out, property.name(), property.value(), typeName, *fieldPath, false, isDefaultInstance);
    }
  }

  // A reference given as a list item: "default" is the item at the same place in the default
  // instance; any other reference must name an instance by at least three parts, else the
  // instance waits until the passes give up.
  void AppendItemReference(std::string& out, const std::string& reference, std::string_view typeName, const std::string& itemPath) {
    if (reference == kDefault) {
      Refers(typeName, kDefault);
      out += itemPath;
      return;
    }
    if (SplitAtDots(reference).size() < 3) m_walked->unresolvable = true;
    AppendReference(out, reference, typeName, itemPath);
  }

  template <class Items, class AppendItem>
  void AppendScalarList(std::string& out, std::string_view name, const Items& items, std::string_view typeName,
                        const std::string& path, AppendItem appendItem) {
    AppendKey(out, name);
    out += "={";
    for (int i = 0; i < items.size(); ++i) {
      const auto& item = items.Get(i);
      if (item.has_value()) {
        appendItem(out, item.value());
      } else if (item.has_referencing_user_data_value()) {
        AppendItemReference(out, item.referencing_user_data_value(), typeName, path + "[" + std::to_string(i + 1) + "]");
      } else {
        out += "nil";  // an item without a value keeps its place
      }
      out += ',';
    }
    RemoveTrailingComma(out);
    out += '}';
  }

  void AppendObjectList(std::string& out, std::string_view name, const Instance::ListOfObjects& list, std::string_view typeName,
                        const std::string& path, bool isDefaultInstance) {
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
        AppendObject(out, item.value(), typeName, itemPath, false, isDefaultInstance);
        RemoveTrailingComma(out);
        out += '}';
      } else if (item.has_referencing_user_data_value()) {
        AppendItemReference(out, item.referencing_user_data_value(), typeName, itemPath);
      } else {
        out += "nil";
      }
      out += ',';
    }
    RemoveTrailingComma(out);
    out += '}';
  }

  // A single reference: "default" is this field's place in the default instance; a text
  // without a full stop refers to nothing; a dotted text is the lookup path of its parts, and
  // with three parts or more it refers to the instance they name.
  void AppendReference(std::string& out, const std::string& reference, std::string_view typeName, const std::string& defaultPath) {
    if (reference == kDefault) {
      Refers(typeName, kDefault);
      out += defaultPath;
      return;
    }
    const std::vector<std::string_view> parts = SplitAtDots(reference);
    if (parts.size() == 1) {
      out += "nil";
      return;
    }
    if (parts.size() >= 3) Refers(parts[0], parts[1] == kDefault ? parts[1] : parts[2]);
    out += UserDataData::CUSTOM_DATA_PREFIX;
    for (const std::string_view part : parts) AppendKey(out, part);
  }

  std::string m_text;
  int m_depth = 0;    // tables being built around the value being written
  int m_pending = 0;  // registers that those tables and their pending items hold
  std::vector<Entry> m_entries;  // the queue, in map order
  Entry* m_walked = nullptr;     // the entry whose line is being written
  std::string m_fields;          // the lines of every entry, one after the other
  std::vector<KeyId> m_refers;   // the references of every entry, one after the other
  NameIndex<bool> m_keys;         // the key texts of the instances, numbered in insertion order
  std::string m_keyText;          // the key text being looked up
  std::vector<bool> m_generated;                     // by key: an instance of that key is written
  std::vector<std::uint32_t> m_firstWaiter;          // by key: the first entry waiting for it, the rest linked
  std::unordered_set<std::string_view> m_declared;  // types whose tables are declared; looked up only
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
