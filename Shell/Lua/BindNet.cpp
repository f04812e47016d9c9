/*
 * Exposes the RPC and TCP clients to Lua as userdata and, in the other direction, wraps the
 * scripts' own network manager in C++ callbacks. Each binder first fills a metatable in the Lua
 * registry with an object's methods, then publishes a global class table whose constructor makes
 * userdata carrying that metatable. A method call checks the userdata in slot 1, converts the
 * other arguments, and passes script functions on as held references, so that they can run after
 * the call has returned. The class switches are pointers to static C++ flags, shared by every
 * script environment. RegisterNetBindings hands the binders to QuarneManager and installs the
 * manager lookup.
 */
#include "Shell/Lua/BindNet.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Shell/Lua/LuaEnv.h"
#include "Shell/Net/PushTcpClient.h"
#include "Shell/Services/NetworkManager.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/log/Log.h"

namespace VORN::BrackMoor::Lua {
namespace {

constexpr const char* RpcClientMeta = "VORN.RpcClient";
constexpr const char* TcpClientMeta = "VORN.TcpClient";

// A script-held object: the shared client, none once disposed.
template <class T>
struct Box {
  // Shared ownership: Lua's garbage collector decides when this share goes, while C++ code may
  // still hold others.
  std::shared_ptr<T> object;
};

template <class T>
void PushBox(lua_State* L, std::shared_ptr<T> object, const char* meta) {
  // Lua owns this memory and knows nothing of the C++ object in it, so the box is built by
  // placement new and needs a __gc that runs its destructor. The metatable goes on last: a
  // collection can then never run __gc on a block that holds no box yet.
  void* block = lua_newuserdatauv(L, sizeof(Box<T>), 0);
  new (block) Box<T>{std::move(object)};
  luaL_setmetatable(L, meta);
}

template <class T>
Box<T>* ToBox(lua_State* L, int index, const char* meta) {
  // luaL_testudata gives null for a value of another type or with another metatable, which lets
  // the callers throw a LuaError with their own text. The check on `meta` is what makes the cast
  // valid, so `T` and `meta` must always be paired the same way.
  return static_cast<Box<T>*>(luaL_testudata(L, index, meta));
}

// The live object `self` (argument 1) holds; throws for anything else.
template <class T>
T& Self(lua_State* L, const char* meta, std::string_view function) {
  Box<T>* box = ToBox<T>(L, 1, meta);
  if (box == nullptr) throw LuaError(std::string(function) + ": call it with ':' on a client");
  if (!box->object) throw LuaError(std::string(function) + ": the client is disposed");
  return *box->object;
}

std::int32_t ArgInt(lua_State* L, int index, std::string_view function) {
  const double value = ArgNumber(L, index, function);
  // The range test is written negated so that NaN, which fails every comparison, is refused as
  // well. It must come before the cast, since converting an out-of-range double to an integer is
  // undefined behaviour. For example, 30 passes, 2.5 fails because its floor is 2, and 2147483648
  // fails the upper bound.
  if (!(value >= -2147483648.0 && value <= 2147483647.0) || std::floor(value) != value) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a 32-bit integer");
  }
  return static_cast<std::int32_t>(value);
}

// Returns a held reference instead of a stack index, because the function is called after the
// stack slots of this call are gone.
LuaRef ArgFunction(lua_State* L, int index, std::string_view function) {
  if (lua_type(L, index) != LUA_TFUNCTION) {
    throw LuaError(std::string(function) + ": argument " + std::to_string(index) + " must be a function");
  }
  return LuaEnv::Of(L)->Hold(L, index);  // L may be a routine's thread
}

void PushOptional(lua_State* L, const std::optional<std::string>& text) {
  if (text) {
    PushString(L, *text);
  } else {
    lua_pushnil(L);
  }
}

// A boolean switch of a class, read and set through its table's metatable.
struct Switch {
  const char* name;
  bool* value;
};

// Gives the table on top of the stack a metatable whose __index and __newindex reach `switches`
// and whose __call (when given) makes an object.
void SetSwitches(lua_State* L, std::vector<Switch> switches, const char* className, HostFunction call) {
  // Both closures below outlive this call, so they share one list on the heap. The flags behind
  // the `value` pointers must live as long as the Lua state; the callers pass static members.
  auto shared = std::make_shared<std::vector<Switch>>(std::move(switches));
  lua_createtable(L, 0, 3);
  // Lua consults __index only for keys the class table does not hold itself. A switch must
  // therefore never be stored as a plain field, or reads would return that field and no longer the
  // C++ flag.
  LuaEnv::SetFunction(L, "__index", [shared](lua_State* S) {
    if (lua_type(S, 2) == LUA_TSTRING) {
      const std::string_view key = lua_tostring(S, 2);
      for (const Switch& item : *shared) {
        if (key == item.name) {
          lua_pushboolean(S, *item.value ? 1 : 0);
          return 1;
        }
      }
    }
    // An unknown key reads as nil, as it would on an ordinary table.
    lua_pushnil(S);
    return 1;
  });
  const std::string where = className;
  LuaEnv::SetFunction(L, "__newindex", [shared, where](lua_State* S) {
    if (lua_type(S, 2) == LUA_TSTRING) {
      const std::string_view key = lua_tostring(S, 2);
      for (const Switch& item : *shared) {
        if (key == item.name) {
          // Only a real boolean is accepted. In Lua every value but nil and false counts as true,
          // so without this test setting a switch to 0 would turn it on.
          if (lua_type(S, 3) != LUA_TBOOLEAN) throw LuaError(where + "." + item.name + " must be a boolean");
          *item.value = lua_toboolean(S, 3) != 0;
          return 0;
        }
      }
    }
    // Reached for an unknown name and for a key that is not a string, so a misspelt switch is
    // reported and not silently stored.
    throw LuaError(where + " holds no field to set but its switches");
  });
  // Without a `call` function no __call is set, and calling the class table is then an ordinary
  // Lua error.
  if (call) LuaEnv::SetFunction(L, "__call", std::move(call));
  lua_setmetatable(L, -2);
}

// ---- RpcClient

int NewRpcClient(lua_State* L, int serverIndex) {
  // `serverIndex` differs by the way of calling: RpcClient.New(server) has the server at 1, while
  // RpcClient(server) goes through __call, where Lua puts the table itself at 1 and the server at
  // 2.
  const std::string server = ArgString(L, serverIndex, "RpcClient");
  PushBox(L, std::make_shared<Rpc::RpcClient>(server, ScriptRpcEnvironment()), RpcClientMeta);
  return 1;
}

Rpc::RpcClient::Callback TokenCallback(LuaRef function) {
  return [function = std::move(function)](int code, std::optional<std::string> reply, std::optional<std::string> message) {
    // The lambda pushes the arguments and returns how many there are. An absent reply or message
    // is pushed as nil, so the later arguments keep their positions.
    function.CallLogged("RpcClient callback", [&](lua_State* L) {
      lua_pushinteger(L, code);
      PushOptional(L, reply);
      PushOptional(L, message);
      return 3;
    });
  };
}

Rpc::RpcClient::PublicKeyCallback PlainCallback(LuaRef function) {
  return [function = std::move(function)](int code, std::optional<std::string> reply, std::string always,
                                          std::optional<std::string> message) {
    function.CallLogged("RpcClient callback", [&](lua_State* L) {
      lua_pushinteger(L, code);
      PushOptional(L, reply);
      PushString(L, always);
      PushOptional(L, message);
      return 4;
    });
  };
}

// client:<call>(key, data[, cacheKey], f): the token form when `Token`, with a cache key when `Cache`.
template <bool Token, bool Cache>
HostFunction CallBinding(const char* name) {
  // Slot 1 is the client, so CallBinary(key, data, f) has f at 4, and the cached form has the
  // cache key at 4 and f at 5. All arguments are read before the client is called, so a bad one
  // throws with no request started. `name` is kept as a bare pointer and must be a string literal.
  return [name](lua_State* S) {
    Rpc::RpcClient& client = Self<Rpc::RpcClient>(S, RpcClientMeta, name);
    const std::string key = ArgString(S, 2, name);
    std::string data = ArgString(S, 3, name);
    const std::string cacheKey = Cache ? ArgString(S, 4, name) : std::string();
    LuaRef function = ArgFunction(S, Cache ? 5 : 4, name);
    if constexpr (Token) {
      client.CallBinaryWithCache(key, std::move(data), cacheKey, TokenCallback(std::move(function)));
    } else {
      client.CallBinaryWithPublicKeyAndCache(key, std::move(data), cacheKey, PlainCallback(std::move(function)));
    }
    return 0;
  };
}

void BindRpcClient(lua_State* L) {
  using Rpc::RpcClient;
  // The objects' methods.
  luaL_newmetatable(L, RpcClientMeta);
  lua_createtable(L, 0, 14);
  LuaEnv::SetFunction(L, "SetServer", [](lua_State* S) {
    Self<RpcClient>(S, RpcClientMeta, "RpcClient:SetServer").SetServer(ArgString(S, 2, "RpcClient:SetServer"));
    return 0;
  });
  LuaEnv::SetFunction(L, "SetTimeout", [](lua_State* S) {
    RpcClient& client = Self<RpcClient>(S, RpcClientMeta, "RpcClient:SetTimeout");
    client.SetTimeout(ArgInt(S, 2, "RpcClient:SetTimeout"));
    return 0;
  });
  LuaEnv::SetFunction(L, "SetAccessToken", [](lua_State* S) {
    RpcClient& client = Self<RpcClient>(S, RpcClientMeta, "RpcClient:SetAccessToken");
    client.SetAccessToken(ArgString(S, 2, "RpcClient:SetAccessToken"));
    return 0;
  });
  LuaEnv::SetFunction(L, "GetPendingRequests", [](lua_State* S) {
    lua_pushinteger(S, Self<RpcClient>(S, RpcClientMeta, "RpcClient:GetPendingRequests").GetPendingRequests());
    return 1;
  });
  LuaEnv::SetFunction(L, "CallBinary", CallBinding<true, false>("RpcClient:CallBinary"));
  LuaEnv::SetFunction(L, "CallBinaryWithCache", CallBinding<true, true>("RpcClient:CallBinaryWithCache"));
  LuaEnv::SetFunction(L, "CallBinaryWithPublicKey", CallBinding<false, false>("RpcClient:CallBinaryWithPublicKey"));
  LuaEnv::SetFunction(L, "CallBinaryWithPublicKeyAndCache",
                      CallBinding<false, true>("RpcClient:CallBinaryWithPublicKeyAndCache"));
  LuaEnv::SetFunction(L, "Ping", [](lua_State* S) {
    constexpr const char* name = "RpcClient:Ping";
    RpcClient& client = Self<RpcClient>(S, RpcClientMeta, name);
    const std::string url = ArgString(S, 2, name);
    // The capture takes argument 3 while the lambda is being built, before Ping is entered, so a
    // missing function throws without a ping being sent.
    client.Ping(url, [function = ArgFunction(S, 3, name)](int code, int milliseconds) {
      function.CallLogged("RpcClient ping callback", [&](lua_State* T) {
        lua_pushinteger(T, code);
        lua_pushinteger(T, milliseconds);
        return 2;
      });
    });
    return 0;
  });
  LuaEnv::SetFunction(L, "ReportAndResetLatencyRecord", [](lua_State* S) {
    Self<RpcClient>(S, RpcClientMeta, "RpcClient:ReportAndResetLatencyRecord").ReportAndResetLatencyRecord();
    return 0;
  });
  LuaEnv::SetFunction(L, "IsWebGL", [](lua_State* S) {
    lua_pushboolean(S, RpcClient::IsWebGL() ? 1 : 0);
    return 1;
  });
  LuaEnv::SetFunction(L, "Dispose", [](lua_State* S) {
    // Uses ToBox and not Self, because Self throws for an emptied box; this way a second Dispose
    // does nothing.
    Box<RpcClient>* box = ToBox<RpcClient>(S, 1, RpcClientMeta);
    if (box == nullptr) throw LuaError("RpcClient:Dispose: call it with ':' on a client");
    if (box->object) {
      // The client is told to stop before this share is dropped, since a reset alone would leave
      // it running if something else still held a share. The empty box is what Self later reports
      // as disposed.
      box->object->Dispose();
      box->object.reset();
    }
    return 0;
  });
  // Takes the methods table off the stack and makes it the metatable's __index, so client:Ping
  // finds its function there with the client as argument 1.
  lua_setfield(L, -2, "__index");
  // Runs only the box's destructor, which gives up this share; the block itself is freed by Lua
  // and must not be deleted here.
  LuaEnv::SetFunction(L, "__gc", [](lua_State* S) {
    if (Box<RpcClient>* box = ToBox<RpcClient>(S, 1, RpcClientMeta)) box->~Box<RpcClient>();
    return 0;
  });
  // The registry still holds the metatable under its name, where PushBox looks it up.
  lua_pop(L, 1);

  // The class table.
  lua_createtable(L, 0, 10);
  LuaEnv::SetFunction(L, "New", [](lua_State* S) { return NewRpcClient(S, 1); });
  LuaEnv::SetFunction(L, "Gzip", [](lua_State* S) {
    PushString(S, RpcClient::Gzip(ArgString(S, 1, "RpcClient.Gzip")));
    return 1;
  });
  LuaEnv::SetFunction(L, "Gunzip", [](lua_State* S) {
    const std::string data = ArgString(S, 1, "RpcClient.Gunzip");
    // A StreamError from bad data is turned into a LuaError here, so the script gets an error that
    // names the function it called.
    try {
      PushString(S, RpcClient::Gunzip(data));
    } catch (const Platform::Codec::StreamError& error) {
      throw LuaError(std::string("RpcClient.Gunzip: ") + error.what());
    }
    return 1;
  });
  LuaEnv::SetFunction(L, "HttpStatusCodeToErrorCode", [](lua_State* S) {
    lua_pushinteger(S, RpcClient::HttpStatusCodeToErrorCode(ArgInt(S, 1, "RpcClient.HttpStatusCodeToErrorCode")));
    return 1;
  });
  LuaEnv::SetFunction(L, "IsWebGL", [](lua_State* S) {
    lua_pushboolean(S, RpcClient::IsWebGL() ? 1 : 0);
    return 1;
  });
  const std::pair<const char*, int> codes[] = {
      {"TimeoutSeconds", RpcClient::TimeoutSeconds},
      {"ErrorCodeHttpStatusCodeBase", RpcClient::ErrorCodeHttpStatusCodeBase},
      {"ErrorCodeParseFailure", RpcClient::ErrorCodeParseFailure},
      {"ErrorCodeNoAccessToken", RpcClient::ErrorCodeNoAccessToken},
      {"ErrorCodeNetworkFailure", RpcClient::ErrorCodeNetworkFailure},
  };
  // These are stored as plain fields, copied once at binding, so reading them never reaches the
  // switches' __index.
  for (const auto& [name, value] : codes) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
  }
  // Needs the class table on top of the stack, and leaves it there for lua_setglobal.
  SetSwitches(L,
              {{"UseVivideWebRequest", &RpcClient::UseVivideWebRequest},
               {"DisableAndroidHttpClient", &RpcClient::DisableAndroidHttpClient},
               {"DisableHttpConnection", &RpcClient::DisableHttpConnection}},
              "RpcClient", [](lua_State* S) { return NewRpcClient(S, 2); });  // argument 1 is the table
  lua_setglobal(L, "RpcClient");
}

// ---- TcpClient

void BindTcpClient(lua_State* L) {
  luaL_newmetatable(L, TcpClientMeta);
  lua_createtable(L, 0, 2);
  LuaEnv::SetFunction(L, "ConnectAsync", [](lua_State* S) {
    Self<TcpClient>(S, TcpClientMeta, "TcpClient:ConnectAsync").ConnectAsync();
    return 0;
  });
  LuaEnv::SetFunction(L, "SendAsync", [](lua_State* S) {
    TcpClient& client = Self<TcpClient>(S, TcpClientMeta, "TcpClient:SendAsync");
    const std::string data = ArgString(S, 2, "TcpClient:SendAsync");
    // The span covers the string's full length, so zero bytes are sent too. It only borrows
    // `data`, which lives until this function returns.
    client.SendAsync(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    return 0;
  });
  // Methods, and the field Connected read live.
  const int methods = lua_absindex(L, -1);
  // __index has to be a function here to compute Connected, so the methods cannot be found through
  // a plain table. The held reference keeps them alive once they are popped, which also brings the
  // metatable back to the top for the next SetFunction.
  LuaRef methodTable = LuaEnv::Of(L)->Hold(L, methods);
  lua_pop(L, 1);
  LuaEnv::SetFunction(L, "__index", [methodTable](lua_State* S) {
    if (lua_type(S, 2) == LUA_TSTRING && std::string_view(lua_tostring(S, 2)) == "Connected") {
      lua_pushboolean(S, Self<TcpClient>(S, TcpClientMeta, "TcpClient.Connected").Connected() ? 1 : 0);
      return 1;
    }
    methodTable.Push(S);
    lua_pushvalue(S, 2);
    // A raw read, so an unknown name gives nil and no metamethod runs. Only the top value is
    // returned; the methods table beneath it is discarded by Lua.
    lua_rawget(S, -2);
    return 1;
  });
  LuaEnv::SetFunction(L, "__gc", [](lua_State* S) {
    if (Box<TcpClient>* box = ToBox<TcpClient>(S, 1, TcpClientMeta)) box->~Box<TcpClient>();
    return 0;
  });
  lua_pop(L, 1);

  lua_createtable(L, 0, 1);
  LuaEnv::SetFunction(L, "Create", [](lua_State* S) {
    constexpr const char* name = "TcpClient.Create";
    const std::string address = ArgString(S, 1, name);
    const std::int32_t port = ArgInt(S, 2, name);
    // ArgInt has already ensured a whole number, so only the port range is left to test: 0 and
    // 70000 both pass ArgInt and are refused here.
    if (port < 1 || port > 65535) throw LuaError(std::string(name) + ": argument 2 must be a port from 1 to 65535");
    const std::string login = ArgString(S, 3, name);
    std::shared_ptr<TcpClient> client =
        TcpClient::Create(address, port, std::span(reinterpret_cast<const std::uint8_t*>(login.data()), login.size()));
    // A failed creation becomes nil, so a TcpClient box never starts out empty.
    if (!client) {
      lua_pushnil(S);
    } else {
      PushBox(S, std::move(client), TcpClientMeta);
    }
    return 1;
  });
  SetSwitches(L,
              {{"ForceAndroidTcpClient", &TcpClient::ForceAndroidTcpClient},
               {"DisableAndroidTcpClient", &TcpClient::DisableAndroidTcpClient}},
              "TcpClient", {});
  lua_setglobal(L, "TcpClient");
}

// ---- The scripts' network manager

std::optional<NetworkManager::ScriptNetworkManager> ScriptNetworkManagerOfLuaHost() {
  // Each missing stage, from the host to the table itself, gives nullopt and not an error, because
  // the scripts may simply not have got that far.
  QuarneManager* quarne = QuarneManager::Instance();
  if (quarne == nullptr || quarne->LuaEnv() == nullptr) return std::nullopt;
  LuaEnv& env = *quarne->LuaEnv();
  // Tested first because the chunk below calls a method on this global, and indexing nil would
  // raise a Lua error.
  if (!env.Global("NetworkManager").IsValid()) return std::nullopt;  // the scripts have not made it yet
  // The table, then its functions looked up as scripts see them (through its metatable).
  std::vector<LuaRef> results = env.DoString("return NetworkManager:GetRawInstance()", "chunk");
  if (results.empty() || results[0].Type() != LUA_TTABLE) return std::nullopt;
  const LuaRef table = results[0];
  NetworkManager::ScriptNetworkManager manager;
  // The function is looked up once, when the manager is made, so a later replacement in the table
  // is not seen. The captured references keep both alive. `table` is pushed as the first argument
  // because the scripts' function expects self, as in manager:Update().
  manager.Update = [table, update = table.Field("Update")] {
    if (update.IsFunction()) update.Call([&](lua_State* L) {
      table.Push(L);
      return 1;
    });
  };
  manager.OnReceiveNotification = [table, receive = table.Field("OnReceiveNotification")](const std::vector<std::uint8_t>& message) {
    // A manager without this function ignores the message. Otherwise the bytes become one Lua
    // string by length, so zero bytes survive.
    if (receive.IsFunction()) receive.Call([&](lua_State* L) {
      table.Push(L);
      PushString(L, std::string_view(reinterpret_cast<const char*>(message.data()), message.size()));
      return 2;
    });
  };
  return manager;
}

}  // namespace

Rpc::RpcClientEnvironment& ScriptRpcEnvironment() {
  // Built on the first call and then shared, so settings made through the returned reference apply
  // to the same object that NewRpcClient passes on.
  static Rpc::RpcClientEnvironment environment;
  return environment;
}

void RegisterNetBindings() {
  QuarneManager::RegisterBinder("RpcClient", &BindRpcClient);
  QuarneManager::RegisterBinder("TcpClient", &BindTcpClient);
  // A source that is already set is kept, whether it comes from an earlier call or from elsewhere.
  if (!NetworkManager::ScriptSource()) {
    NetworkManager::ScriptSource() = []() -> std::optional<NetworkManager::ScriptNetworkManager> {
      // Running the chunk can throw if the scripts' code fails. The error stops here, so the
      // network service sees only that there is no manager.
      try {
        return ScriptNetworkManagerOfLuaHost();
      } catch (const LuaError& error) {
        Platform::Log::Error(std::string("the scripts' network manager: ") + error.what());
        return std::nullopt;
      }
    };
  }
}

}  // namespace VORN::BrackMoor::Lua
