#include "Shell/Lua/BindDataService.h"

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <variant>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>
#include <nlohmann/json.hpp>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Shell/Lua/BindServices.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/LuaPb.h"
#include "Shell/Services/DataManager.h"
#include "math/Utilities/VivideUtil.h"
#include "proto/support/Binary.h"
#include "proto/support/Json.h"
#include "proto/support/Message.h"
#include "proto/support/MessageTypes.h"
#include "vorn/engine/data.pb.h"

namespace VORN::BrackMoor::Lua {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;
using vorn::engine::proto::DataFieldUpgrade;
using vorn::engine::proto::DataFile;
using FP = Data::FP;

constexpr const char* ValueMeta = "VORN.DataService.Value";

// The message the values read from it share: one made by Decode, or the level's data while its
// loading hook has it on loan.
struct Root {
  std::unique_ptr<Message> owned;
  Message* lent = nullptr;
  std::atomic<int> busy = 0;   // the holds of background upgrade passes on the message
  std::atomic<int> tasks = 0;  // of those, the holds of passes' tasks (which a loan's end waits for)

  Message& Get(std::string_view function) const {
    if (busy > 0) throw LuaError(std::string(function) + ": the message is being upgraded in the background");
    if (owned) return *owned;
    if (lent == nullptr) {
      throw LuaError(std::string(function) + ": the level's data was lent to its loading hook only, which has ended");
    }
    return *lent;
  }
  // The loan is over once no pass's task uses the message any more.
  void EndLoan() {
    while (tasks > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lent = nullptr;
  }
};

// A hold on a root for a background pass (its routine, or its task), given up when released or
// destroyed.
class BusyMark {
 public:
  BusyMark(std::shared_ptr<Root> root, bool task) : m_root(std::move(root)), m_task(task) {
    ++m_root->busy;
    if (m_task) ++m_root->tasks;
  }
  BusyMark(BusyMark&& other) noexcept : m_root(std::move(other.m_root)), m_task(other.m_task) {
    m_released = other.m_released.exchange(true);
  }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;
  BusyMark& operator=(BusyMark&&) = delete;
  ~BusyMark() { Release(); }
  // Gives the hold up (once; a task's job does so as soon as it has run, from its thread).
  void Release() noexcept {
    if (!m_root || m_released.exchange(true)) return;
    if (m_task) --m_root->tasks;
    --m_root->busy;
  }

 private:
  std::shared_ptr<Root> m_root;
  bool m_task;
  std::atomic<bool> m_released = false;
};

// The pass as a routine; its frame holds `mark` from its creation to its destruction.
Platform::Routine BackgroundPass(BusyMark mark, std::function<void()> job) {
  co_await VivideUtil::RunInBackground(std::move(job));
}

// One step from a message to a message inside it.
struct Step {
  enum class Kind { Field, Index, Key };
  Kind kind;
  const FieldDescriptor* field;
  int index = 0;    // Kind::Index
  std::string key;  // Kind::Key
};

// A script value: a message, or a list or dictionary field of a message.
struct Value {
  enum class Kind { Message, List, Dictionary };
  std::shared_ptr<Root> root;
  std::vector<Step> way;                   // from the root to the message (the holder of a field)
  Kind kind = Kind::Message;
  const FieldDescriptor* field = nullptr;  // the list's or dictionary's field
};

// The position of the newest entry of a string-keyed map under `key` (a map's last entry of a
// key wins, as in the binary form), or -1.
int FindEntry(const Message& holder, const FieldDescriptor* map, std::string_view key) {
  const FieldDescriptor* keyField = map->message_type()->FindFieldByNumber(1);
  if (keyField->cpp_type() != FieldDescriptor::CPPTYPE_STRING) return -1;
  const Reflection* r = holder.GetReflection();
  std::string scratch;
  for (int i = r->FieldSize(holder, map) - 1; i >= 0; --i) {
    const Message& entry = r->GetRepeatedMessage(holder, map, i);
    if (entry.GetReflection()->GetStringReference(entry, keyField, &scratch) == key) return i;
  }
  return -1;
}

// The message at the end of `value`'s way. For a change (`forChange`) the messages on the way are
// taken for writing (an unset message field is created); otherwise an unset one reads as its
// type's empty message, which is never written.
Message& Follow(const Value& value, bool forChange, std::string_view function) {
  Message* at = &value.root->Get(function);
  for (const Step& step : value.way) {
    const Reflection* r = at->GetReflection();
    switch (step.kind) {
      case Step::Kind::Field:
        at = forChange ? r->MutableMessage(at, step.field) : const_cast<Message*>(&r->GetMessage(*at, step.field));
        break;
      case Step::Kind::Index:
        if (step.index >= r->FieldSize(*at, step.field)) {
          throw LuaError(std::string(function) + ": item " + std::to_string(step.index + 1) + " of " +
                         step.field->name() + " is gone");
        }
        at = forChange ? r->MutableRepeatedMessage(at, step.field, step.index)
                       : const_cast<Message*>(&r->GetRepeatedMessage(*at, step.field, step.index));
        break;
      case Step::Kind::Key: {
        const int entry = FindEntry(*at, step.field, step.key);
        if (entry < 0) {
          throw LuaError(std::string(function) + ": the entry \"" + step.key + "\" of " + step.field->name() +
                         " is gone");
        }
        Message* holder = forChange ? r->MutableRepeatedMessage(at, step.field, entry)
                                    : const_cast<Message*>(&r->GetRepeatedMessage(*at, step.field, entry));
        const FieldDescriptor* valueField = step.field->message_type()->FindFieldByNumber(2);
        at = forChange ? holder->GetReflection()->MutableMessage(holder, valueField)
                       : const_cast<Message*>(&holder->GetReflection()->GetMessage(*holder, valueField));
        break;
      }
    }
  }
  return *at;
}

void PushValue(lua_State* L, Value value) {
  void* block = lua_newuserdatauv(L, sizeof(Value), 0);
  new (block) Value(std::move(value));
  luaL_setmetatable(L, ValueMeta);
}

// The value `base` leads to, one step further.
Value Further(const Value& base, Step step) {
  Value next{base.root, base.way, Value::Kind::Message, nullptr};
  next.way.push_back(std::move(step));
  return next;
}

// Pushes a scalar field (item `index` of a repeated one, or the field itself for -1).
void PushScalar(lua_State* L, const Message& holder, const FieldDescriptor* f, int index) {
  const Reflection* r = holder.GetReflection();
  const bool item = index >= 0;
  switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32:
      lua_pushinteger(L, item ? r->GetRepeatedInt32(holder, f, index) : r->GetInt32(holder, f));
      return;
    case FieldDescriptor::CPPTYPE_INT64:
      lua_pushinteger(L, item ? r->GetRepeatedInt64(holder, f, index) : r->GetInt64(holder, f));
      return;
    case FieldDescriptor::CPPTYPE_UINT32:
      lua_pushinteger(L, item ? r->GetRepeatedUInt32(holder, f, index) : r->GetUInt32(holder, f));
      return;
    case FieldDescriptor::CPPTYPE_UINT64:
      // Above 2^63 it wraps, as Lua's integers do.
      lua_pushinteger(L, static_cast<lua_Integer>(item ? r->GetRepeatedUInt64(holder, f, index) : r->GetUInt64(holder, f)));
      return;
    case FieldDescriptor::CPPTYPE_FLOAT:
      lua_pushnumber(L, item ? r->GetRepeatedFloat(holder, f, index) : r->GetFloat(holder, f));
      return;
    case FieldDescriptor::CPPTYPE_DOUBLE:
      lua_pushnumber(L, item ? r->GetRepeatedDouble(holder, f, index) : r->GetDouble(holder, f));
      return;
    case FieldDescriptor::CPPTYPE_BOOL:
      lua_pushboolean(L, (item ? r->GetRepeatedBool(holder, f, index) : r->GetBool(holder, f)) ? 1 : 0);
      return;
    case FieldDescriptor::CPPTYPE_ENUM:
      lua_pushinteger(L, item ? r->GetRepeatedEnumValue(holder, f, index) : r->GetEnumValue(holder, f));
      return;
    case FieldDescriptor::CPPTYPE_STRING: {
      std::string scratch;
      const std::string& text =
          item ? r->GetRepeatedStringReference(holder, f, index, &scratch) : r->GetStringReference(holder, f, &scratch);
      PushString(L, text);
      return;
    }
    case FieldDescriptor::CPPTYPE_MESSAGE:
      break;
  }
  lua_pushnil(L);
}

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Kind::Message:
      return "message";
    case Value::Kind::List:
      return "list";
    case Value::Kind::Dictionary:
      return "dictionary";
  }
  return "value";
}

// The argument at `index` as a value of `kind`, or LuaError naming the function.
const Value& ArgValue(lua_State* L, int index, Value::Kind kind, std::string_view function) {
  const auto* value = static_cast<const Value*>(luaL_testudata(L, index, ValueMeta));
  if (value == nullptr || value->kind != kind) {
    std::string got = value != nullptr ? KindName(value->kind) : luaL_typename(L, index);
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a " + KindName(kind) +
                   " of DataService (got a " + got + ")");
  }
  return *value;
}

// The message argument at `index`, which must be of `type`.
Message& ArgMessage(lua_State* L, int index, const Descriptor* type, bool forChange, std::string_view function) {
  Message& message = Follow(ArgValue(L, index, Value::Kind::Message, function), forChange, function);
  if (type != nullptr && message.GetDescriptor() != type) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a " + type->full_name() +
                   " (got a " + message.GetDescriptor()->full_name() + ")");
  }
  return message;
}

// A field upgrade: a DataFieldUpgrade message, or a table as pb.encode takes it.
DataFieldUpgrade ArgFieldUpgrade(lua_State* L, int index, std::string_view function) {
  DataFieldUpgrade upgrade;
  if (lua_type(L, index) == LUA_TTABLE) {
    const std::string json = LuaValueToJson(L, index).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    const Proto::JsonResult result = Proto::ParseJson(json, upgrade);
    if (!result.ok()) throw LuaError(std::string(function) + ": argument " + std::to_string(index) + ": " + result.message);
    return upgrade;
  }
  if (luaL_testudata(L, index, ValueMeta) == nullptr) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) +
                   " must be a vorn.engine.proto.DataFieldUpgrade message or a table (got a " + luaL_typename(L, index) +
                   ")");
  }
  // A copy: the upgrade may lie inside the message it changes.
  upgrade.CopyFrom(ArgMessage(L, index, DataFieldUpgrade::descriptor(), false, function));
  return upgrade;
}

// Runs an upgrade, its errors as the scripts' errors.
template <class Call>
void Upgrade(std::string_view function, Call call) {
  try {
    call();
  } catch (const LuaError&) {
    throw;
  } catch (const std::exception& failure) {
    throw LuaError(std::string(function) + ": " + failure.what());
  }
}

// ---- The value's metamethods ----

int Collect(lua_State* L) {
  static_cast<Value*>(luaL_checkudata(L, 1, ValueMeta))->~Value();
  return 0;
}

void SetMetamethods(lua_State* L) {
  if (luaL_newmetatable(L, ValueMeta) == 0) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcfunction(L, &Collect);
  lua_setfield(L, -2, "__gc");
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  LuaEnv::SetFunction(L, "__index", [](lua_State* S) {
    const auto* held = static_cast<const Value*>(luaL_checkudata(S, 1, ValueMeta));
    if (held->kind == Value::Kind::List) throw LuaError("DataService: a list is read through DataService.ToList");
    if (held->kind == Value::Kind::Dictionary) {
      throw LuaError("DataService: a dictionary is read through DataService.GetFromDictionary");
    }
    const Value& value = *held;
    const std::string name = ArgString(S, 2, "DataService message field");
    const Message& message = Follow(value, false, "DataService message field");
    const FieldDescriptor* f = message.GetDescriptor()->FindFieldByName(name);
    if (f == nullptr) throw LuaError("DataService: " + message.GetDescriptor()->full_name() + " has no field " + name);
    if (Proto::IsMapField(f)) {
      PushValue(S, Value{value.root, value.way, Value::Kind::Dictionary, f});
    } else if (f->is_repeated()) {
      PushValue(S, Value{value.root, value.way, Value::Kind::List, f});
    } else if (f->cpp_type() == FieldDescriptor::CPPTYPE_MESSAGE) {
      PushValue(S, Further(value, Step{Step::Kind::Field, f, 0, {}}));
    } else {
      PushScalar(S, message, f, -1);
    }
    return 1;
  });
  LuaEnv::SetFunction(L, "__newindex", [](lua_State*) -> int {
    throw LuaError("DataService: a message changes only through the upgrade functions");
  });
  LuaEnv::SetFunction(L, "__tostring", [](lua_State* S) {
    const auto* value = static_cast<const Value*>(luaL_checkudata(S, 1, ValueMeta));
    std::string text = std::string("DataService ") + KindName(value->kind) + " ";
    if (value->kind == Value::Kind::Message) {
      if (value->root->busy > 0) {
        text += "(being upgraded)";
      } else if (!value->root->owned && value->root->lent == nullptr) {
        text += "(its loan has ended)";
      } else {
        text += Follow(*value, false, "tostring").GetDescriptor()->full_name();
      }
    } else {
      text += value->field->full_name();
    }
    PushString(S, text);
    return 1;
  });
  lua_pop(L, 1);
}


// ---- The data-file visits ----

constexpr std::string_view VisitFunction = "DataService.VisitDataFiles";

// A script's visitor: a table (or an object whose class table lends it the method) whose Visit is
// called as visitor:Visit(file, key, descriptorGetter). The getter returns the row's message type
// by its full name, as Decode takes it. Visit returns a routine handle, which is waited for
// before the next row, or nothing.
class ScriptVisitor final : public DataManager::IDataFileVisitor {
 public:
  explicit ScriptVisitor(LuaRef visitor) : m_visitor(std::move(visitor)) {}

  std::optional<Platform::Routine> Visit(std::string_view file, std::string_view key,
                                         DataManager::DescriptorGetter descriptorGetter) override {
    const std::string row = "the visit of \"" + std::string(key) + "\"";
    std::vector<LuaRef> results;
    try {
      const LuaRef method = m_visitor.Field("Visit");
      if (!method.IsFunction()) throw LuaError("the visitor has no Visit function");
      results = method.Call([this, file, key, descriptorGetter](lua_State* L) {
        m_visitor.Push(L);
        PushString(L, file);
        PushString(L, key);
        LuaEnv::PushFunction(L, [descriptorGetter](lua_State* S) {
          PushString(S, descriptorGetter()->full_name());
          return 1;
        });
        return 4;
      });
    } catch (const LuaError& failure) {
      throw LuaError(std::string(VisitFunction) + ": " + row + " failed: " + failure.what());
    }
    if (results.empty() || results[0].Type() == LUA_TNIL || results[0].Type() == LUA_TNONE) return std::nullopt;
    RoutineHandle handle = results[0].AsRoutine();
    if (!handle) {
      throw LuaError(std::string(VisitFunction) + ": " + row + " returned a " + TypeName(results[0]) +
                     " instead of a routine or nothing");
    }
    return WaitFor(std::move(handle), row);
  }

 private:
  static std::string TypeName(const LuaRef& value) {
    const int type = value.Type();
    return type == LUA_TNONE ? "gone value" : lua_typename(nullptr, type);
  }
  // The routine a visit returned, to its end; its failure is the visits' failure.
  static Platform::Routine WaitFor(RoutineHandle handle, std::string row) {
    if (!handle->done) {
      const RoutineWait wait{handle};  // a named local: the awaiter keeps a reference to it
      co_await wait;
    }
    if (!handle->error.empty()) {
      throw LuaError(std::string(VisitFunction) + ": the routine that " + row + " returned failed: " + handle->error);
    }
  }

  LuaRef m_visitor;
};

// The visits as one routine that owns its visitor.
Platform::Routine ScriptVisits(LuaRef visitor) {
  ScriptVisitor adapter(std::move(visitor));
  co_await DataManager::VisitDataFiles(adapter);
}

// ---- OperateAsDouble ----

constexpr std::string_view OperateFunction = "DataService.OperateAsDouble";

// The script's function of a fixed-point number. A fixed-point number reaches Lua as a float of
// its value (raw * 2^-32, exact while its magnitude is below 2^21, the nearest double beyond) and
// the function's number goes back through the double-to-fixed-point conversion (truncated at
// 2^-32, saturated as FP's conversion does); so the identity keeps every value a 32-bit integer
// or a single float holds.
FP CallFixedPointFunction(lua_State* L, int function, FP x) {
  const int top = lua_gettop(L);
  lua_pushvalue(L, function);
  lua_pushnumber(L, static_cast<double>(x.RawValue()) * 2.3283064365386962890625e-10);
  if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
    std::string message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(an error without a message)";
    lua_settop(L, top);
    throw LuaError(std::string(OperateFunction) + ": the function failed: " + message);
  }
  if (lua_type(L, -1) != LUA_TNUMBER) {
    const std::string got = luaL_typename(L, -1);
    lua_settop(L, top);
    throw LuaError(std::string(OperateFunction) + ": the function must return a number (got a " + got + ")");
  }
  const double result = lua_tonumber(L, -1);
  lua_settop(L, top);
  return FP(result);
}

}  // namespace

void BindDataService(lua_State* L) {
  SetMetamethods(L);
  // The level's data reaches the scripts' loading hooks as a message on loan.
  Scenes::LevelPlayer::GameController::DataFileLending() = [](lua_State* S, DataFile& data) -> std::function<void()> {
    if (luaL_getmetatable(S, ValueMeta) != LUA_TTABLE) {
      lua_pop(S, 1);
      lua_pushlightuserdata(S, &data);  // a state this binding never set up
      return {};
    }
    lua_pop(S, 1);
    auto root = std::make_shared<Root>();
    root->lent = &data;
    PushValue(S, Value{root, {}, Value::Kind::Message, nullptr});
    return [root] { root->EndLoan(); };
  };
  lua_createtable(L, 0, 11);
  LuaEnv::SetFunction(L, "Decode", [](lua_State* S) {
    const std::string type = ArgString(S, 1, "DataService.Decode");
    const std::string bytes = ArgString(S, 2, "DataService.Decode");
    auto root = std::make_shared<Root>();
    root->owned = Proto::NewMessage(type);
    if (root->owned == nullptr) throw LuaError("DataService.Decode: no message type " + type);
    if (!Proto::ParseBinary(bytes, *root->owned)) throw LuaError("DataService.Decode: the bytes are no " + type);
    PushValue(S, Value{std::move(root), {}, Value::Kind::Message, nullptr});
    return 1;
  });
  LuaEnv::SetFunction(L, "Encode", [](lua_State* S) {
    PushString(S, Proto::ToBinary(ArgMessage(S, 1, nullptr, false, "DataService.Encode")));
    return 1;
  });
  LuaEnv::SetFunction(L, "ApplyAllDataUpgrades", [](lua_State* S) {
    constexpr std::string_view function = "DataService.ApplyAllDataUpgrades";
    auto& data = static_cast<DataFile&>(ArgMessage(S, 1, DataFile::descriptor(), true, function));
    Upgrade(function, [&data] { DataManager::ApplyAllDataUpgrades(data); });
    return 0;
  });
  LuaEnv::SetFunction(L, "ApplyAllDataUpgradesInBackground", [](lua_State* S) {
    constexpr std::string_view function = "DataService.ApplyAllDataUpgradesInBackground";
    const Value& value = ArgValue(S, 1, Value::Kind::Message, function);
    auto* data = &static_cast<DataFile&>(ArgMessage(S, 1, DataFile::descriptor(), true, function));
    // The root is busy while the routine lives and until the task has run its job (the job keeps
    // the message alive, also past a routine dropped half-way; a job that never runs gives its
    // hold up when it is destroyed).
    auto taskMark = std::make_shared<BusyMark>(value.root, true);
    std::function<void()> job = [taskMark, data] {
      struct Done {
        BusyMark& mark;
        ~Done() { mark.Release(); }
      } done{*taskMark};
      DataManager::ApplyAllDataUpgrades(*data);
    };
    RoutineHandle handle = StartHosted(BackgroundPass(BusyMark(value.root, false), std::move(job)));
    LuaEnv::PushRoutine(S, std::move(handle));
    return 1;
  });
  LuaEnv::SetFunction(L, "ApplyOneDataFieldUpgradeToMessage", [](lua_State* S) {
    constexpr std::string_view function = "DataService.ApplyOneDataFieldUpgradeToMessage";
    const std::int32_t level = ArgInt32(S, 1, function);
    const DataFieldUpgrade upgrade = ArgFieldUpgrade(S, 2, function);
    ArgValue(S, 3, Value::Kind::Message, function);
    // Below level 1 nothing changes, not even the messages on the way.
    if (level < 1) return 0;
    Message& gameData = ArgMessage(S, 3, nullptr, true, function);
    Upgrade(function, [&] { DataManager::ApplyOneDataFieldUpgradeToMessage(level, upgrade, gameData); });
    return 0;
  });
  LuaEnv::SetFunction(L, "GetFromDictionary", [](lua_State* S) {
    constexpr std::string_view function = "DataService.GetFromDictionary";
    const Value& dictionary = ArgValue(S, 1, Value::Kind::Dictionary, function);
    const std::string key = ArgString(S, 2, function);
    const Message& holder = Follow(dictionary, false, function);
    const std::optional<Data::DynamicValue> found = Data::GetFromDictionary(holder, dictionary.field, key);
    if (!found) {
      lua_pushnil(S);
      return 1;
    }
    if (std::holds_alternative<const Message*>(*found)) {
      PushValue(S, Further(dictionary, Step{Step::Kind::Key, dictionary.field, 0, key}));
      return 1;
    }
    const Message& entry = holder.GetReflection()->GetRepeatedMessage(holder, dictionary.field,
                                                                      FindEntry(holder, dictionary.field, key));
    PushScalar(S, entry, dictionary.field->message_type()->FindFieldByNumber(2), -1);
    return 1;
  });
  LuaEnv::SetFunction(L, "ToList", [](lua_State* S) {
    constexpr std::string_view function = "DataService.ToList";
    const Value& list = ArgValue(S, 1, Value::Kind::List, function);
    const Message& holder = Follow(list, false, function);
    const std::vector<Data::DynamicValue> items = Data::ToList(holder, list.field);
    lua_createtable(S, static_cast<int>(items.size()), 0);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const int index = static_cast<int>(i);
      if (std::holds_alternative<const Message*>(items[i])) {
        PushValue(S, Further(list, Step{Step::Kind::Index, list.field, index, {}}));
      } else {
        PushScalar(S, holder, list.field, index);
      }
      lua_rawseti(S, -2, static_cast<lua_Integer>(i) + 1);
    }
    return 1;
  });
  LuaEnv::SetFunction(L, "VisitDataFiles", [](lua_State* S) {
    if (lua_type(S, 1) != LUA_TTABLE) {
      throw LuaError(std::string(VisitFunction) + ": argument 1 must be a visitor table with a Visit function (got a " +
                     luaL_typename(S, 1) + ")");
    }
    LuaRef visitor = LuaEnv::Of(S)->Hold(S, 1);
    if (!visitor.Field("Visit").IsFunction()) {
      throw LuaError(std::string(VisitFunction) + ": argument 1 must be a visitor table with a Visit function");
    }
    LuaEnv::PushRoutine(S, StartHosted(ScriptVisits(std::move(visitor))));
    return 1;
  });
  LuaEnv::SetFunction(L, "ConvertJsonToBytes", [](lua_State* S) {
    std::vector<std::string> kept;
    try {
      kept = DataManager::ConvertJsonToBytes();
    } catch (const std::exception& failure) {
      throw LuaError("DataService.ConvertJsonToBytes: " + std::string(failure.what()));
    }
    lua_createtable(S, static_cast<int>(kept.size()), 0);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      PushString(S, kept[i]);
      lua_rawseti(S, -2, static_cast<lua_Integer>(i) + 1);
    }
    return 1;
  });
  LuaEnv::SetFunction(L, "OperateAsDouble", [](lua_State* S) {
    // A Lua integer takes the 32-bit integer's road and stays an integer; a Lua float is a double
    // and takes the double's road.
    Data::DynamicValue value;
    if (lua_isinteger(S, 1) != 0) {
      const lua_Integer integer = lua_tointeger(S, 1);
      if (integer < std::numeric_limits<std::int32_t>::min() || integer > std::numeric_limits<std::int32_t>::max()) {
        throw LuaError(std::string(OperateFunction) + ": argument 1 must be a 32-bit integer or a float");
      }
      value = static_cast<std::int32_t>(integer);
    } else if (lua_type(S, 1) == LUA_TNUMBER) {
      value = static_cast<double>(lua_tonumber(S, 1));
    } else {
      throw LuaError(std::string(OperateFunction) + ": argument 1 must be a number (got a " + luaL_typename(S, 1) +
                     ")");
    }
    if (lua_type(S, 2) != LUA_TFUNCTION) {
      throw LuaError(std::string(OperateFunction) + ": argument 2 must be a function (got a " + luaL_typename(S, 2) +
                     ")");
    }
    const Data::DynamicValue result =
        Data::OperateAsDouble(value, [S](FP x) { return CallFixedPointFunction(S, 2, x); });
    if (const auto* integer = std::get_if<std::int32_t>(&result)) {
      lua_pushinteger(S, *integer);
    } else {
      lua_pushnumber(S, std::get<double>(result));
    }
    return 1;
  });
  LuaEnv::SetFunction(L, "LoadingWeight", [](lua_State* S) {
    lua_pushnumber(S, LiveService<DataManager>().LoadingWeight());
    return 1;
  });
  lua_setglobal(L, "DataService");
}

}  // namespace VORN::BrackMoor::Lua
