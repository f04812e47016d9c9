// The scripts' network clients from a script in the Lua host's real environment (made by the
// kernel's Lua service from an asset catalogue) against the loopback stand-ins: a guest login,
// the profile saved and loaded, and a push received by the scripts' network manager after the
// TCP client's login, on the keep-alive road and over HTTPS; then the refusals scripts meet.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "Shell/Lua/BindNet.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Net/PushTcpClient.h"
#include "Shell/Net/RpcKeepAlive.h"
#include "Shell/Services/GameKernel.h"
#include "Shell/Services/NetworkManager.h"
#include "Shell/Services/QuarneManager.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/prefs/PersistentData.h"
#include "platform/servers/GameServer.h"
#include "platform/servers/PushServer.h"
#include "tests/Shell/ShellTesting.h"
#include "tests/platform/servers/ServersTesting.h"

namespace VORN::BrackMoor {
namespace {

namespace fs = std::filesystem;

// Makes the parent folders first, because an ofstream does not create them. Binary mode keeps the
// bytes as given, and the temporary stream closes at the end of the statement, so the file is
// complete before the catalogue reads the folder.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The scripts' network manager, keeping what is pushed to it.
const char* NetworkManagerScript = R"lua(
NetworkManager = { instance = nil }
NetworkManager.__index = NetworkManager
function NetworkManager:GetRawInstance()
  if NetworkManager.instance == nil then NetworkManager.instance = setmetatable({ received = {} }, NetworkManager) end
  return NetworkManager.instance
end
function NetworkManager:Update() end
function NetworkManager:OnReceiveNotification(bytes) self.received[#self.received + 1] = bytes end
return NetworkManager
)lua";

// Logs in as a guest, saves and loads the profile, then opens the push channel and says hello.
const char* SessionScript = R"lua(
local server, pushPort = ...
Session = { step = "start" }
local function await(start)
  local result
  start(function(...) result = table.pack(...) end)
  while not result do coroutine.yield() end
  return table.unpack(result, 1, result.n)
end
Routine.Start(function()
  local client = RpcClient(server)
  local code, reply, always, message = await(function(f) client:CallBinaryWithPublicKey("account/guest", "", f) end)
  assert(code == 0, message)
  assert(always == "")
  local hex = reply:match('"access_token"%s*:%s*"(%x+)"')
  Session.player = reply:match('"player_id"%s*:%s*(%d+)')
  client:SetAccessToken((hex:gsub("..", function(h) return string.char(tonumber(h, 16)) end)))
  local profile = "\255\0 profile " .. string.rep("x", 3000)
  code, reply, message = await(function(f) client:CallBinary("profile/save", profile, f) end)
  assert(code == 0, message)
  code, reply, message = await(function(f) client:CallBinary("profile/load", "", f) end)
  assert(code == 0, message)
  Session.profileKept = reply == profile
  assert(client:GetPendingRequests() == 0)

  local tcp = TcpClient.Create("127.0.0.1", pushPort, "login " .. Session.player)
  tcp:ConnectAsync()
  while not tcp.Connected do coroutine.yield() end
  tcp:SendAsync("hello")
  Session.tcp = tcp
  Session.step = "connected"
  client:Dispose()
end)
)lua";

class BindNetTest : public ::testing::Test {
 protected:
  // The initialisers build the servers. The body then writes the asset folder, makes its catalogue
  // current, sets the network defaults and only then creates the kernel, whose Lua service loads
  // its scripts from that catalogue. Until() uses both m_catalog and m_world, so it can run only
  // once the two are set.
  BindNetTest()
      : m_facts([] {
          // The lambda is called on the spot, so the facts are in place before the servers and the
          // kernel are made.
          Platform::DeviceFacts facts;
          facts.IsDevelopmentBuild = true;
          return facts;
        }()),
        certificates(Platform::Servers::MakeLocalCertificates(state.Root())),
        game(certificates, {}),
        push(PushOptions(*this)) {
    const fs::path assets = Platform::PersistentData::Folder() / "assets";
    // A stub is enough here: its bind does nothing.
    Write(assets / "Framework/ZENDO/zendo.lua.txt", "return {bind = function() end}");
    Write(assets / "Manager/NetworkManager.lua.txt", NetworkManagerScript);
    // The main script only requires the manager, which leaves the global NetworkManager that the
    // pushes and the tests use. The dotted name corresponds to the catalogue's
    // Manager/NetworkManager.lua.txt.
    Write(assets / "Common/main.lua.txt", "require 'Manager.NetworkManager'");
    Write(assets / "catalog.json",
          R"({"assets": [)"
          R"({"address": "Assets/Bundles/Lua/Framework/ZENDO/zendo.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": "Framework/ZENDO/zendo.lua.txt"},)"
          R"({"address": "Assets/Bundles/Lua/Common/main.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": "Common/main.lua.txt"},)"
          R"({"address": "Assets/Bundles/Lua/Manager/NetworkManager.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": "Manager/NetworkManager.lua.txt"}]})");
    m_catalog = Platform::AssetCatalog::FromFolder(assets);
    Platform::AssetCatalog::SetCurrent(m_catalog.get());
    // This factory and the certificate path on the next line are shared by the whole process, so
    // the destructor puts both back. The path matters for the HTTPS round, whose server uses the
    // certificates generated for this fixture.
    Rpc::RpcClient::DefaultConnectionFactory = Rpc::KeepAliveConnectionFactory();
    Lua::ScriptRpcEnvironment().caCertificatePath = certificates.caCertificate.string();
    GameKernel::Create(*m_world);
    quarne = QuarneManager::Instance();
    network = NetworkManager::Instance();
    bool done = false;
    // Wraps a routine so that `done` turns true when it has finished. The coroutine reaches `done`
    // through the lambda object's capture, so both locals must be alive when it resumes, and the
    // wait below has to stay inside the constructor.
    auto watch = [&done](Platform::Routine routine) -> Platform::Routine {
      co_await routine;
      done = true;
    };
    quarne->StartRoutine(watch(quarne->Initialize(nullptr)));
    // Started but not awaited: `done` follows only the QuarneManager routine.
    network->StartRoutine(network->Initialize(nullptr));
    Until([&] { return done; });
    EXPECT_TRUE(done);
  }
  // The world is destroyed by hand, while the catalogue is still current and both servers still
  // exist. Left to the member order, it would go only after the catalogue had been unset. The
  // quarne and network pointers must not be used after the reset.
  ~BindNetTest() override {
    Rpc::RpcClient::DefaultConnectionFactory = nullptr;
    Lua::ScriptRpcEnvironment() = {};
    m_world.reset();  // the kernel and its services, the Lua host and the clients it holds
    Platform::AssetCatalog::SetCurrent(nullptr);
  }

  // Called while the fixture is still being built, so it only stores a reference to it. The
  // handler touches framesMutex and frames, which are declared before push and therefore already
  // exist. The lock allows it to run on another thread than the test's.
  static Platform::Servers::PushServerOptions PushOptions(BindNetTest& test) {
    Platform::Servers::PushServerOptions options;
    options.onFrame = [&test](std::uint64_t, const std::string& payload) {
      std::lock_guard lock(test.framesMutex);
      test.frames.push_back(payload);
    };
    return options;
  }
  // Returns a copy taken under the lock, so a caller compares a list that cannot change meanwhile.
  std::vector<std::string> Frames() {
    std::lock_guard lock(framesMutex);
    return frames;
  }

  // Runs frames until `done` holds; two minutes of real time only catch a hang.
  bool Until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // The condition is tested before the deadline and before any frame, so one that already holds
    // returns true without advancing anything. A timeout returns false, which callers have to
    // check.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // One round advances the device clock by 0.02, lets the catalogue deliver and then runs the
      // world's frame. The short real sleep leaves time for the sockets and the servers' threads.
      Platform::Device::AdvanceFrame(0.02f);
      m_catalog->Pump();
      m_world->Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Throws when there is no environment, so a failed start shows up as a message in the test and
  // not as a null dereference.
  Lua::LuaEnv& Env() {
    if (quarne->LuaEnv() == nullptr) throw std::runtime_error("the Lua host made no environment");
    return *quarne->LuaEnv();
  }
  // Evaluates a Lua expression and returns its tostring() form, so nil comes back as "nil" and a
  // boolean as "true" or "false". An empty string stands for no result or one that is not a
  // string.
  std::string Text(const std::string& expression) {
    const auto results = Env().DoString("return tostring(" + expression + ")", "chunk");
    return results.empty() ? "" : results[0].AsString().value_or("");
  }
  // Starts the session and leaves it to the caller to run frames, as the script waits by yielding
  // in a routine. Clearing Session first stops a second round from seeing the "connected" of the
  // round before. The script reads its arguments from `...`, so it is wrapped in a function that
  // the chunk returns and that is then called.
  void RunSession(const std::string& server) {
    Env().DoString("Session = nil", "chunk");
    auto chunk = Env().DoString(std::string("return function(...) ") + SessionScript + " end", "chunk");
    ASSERT_FALSE(chunk.empty());
    // Pushes the arguments in the order the script unpacks them, server then port, and returns how
    // many there are.
    chunk[0].Call([&](lua_State* L) {
      Lua::PushString(L, server);
      lua_pushinteger(L, push.Port());
      return 2;
    });
  }

  // Members are built from top to bottom and destroyed in reverse. The certificates need the
  // scratch folder, the game server needs the certificates, and the push server's handler needs
  // the mutex and the list, so each stands below what it uses.
  Testing::ShellFixture m_shell;
  Platform::ScopedDeviceFacts m_facts;
  VORN::Testing::ScratchFolder state;
  Platform::Servers::LocalCertificates certificates;
  Platform::Servers::GameServer game;
  std::mutex framesMutex;
  std::vector<std::string> frames;  // the frames the push server received after each login
  Platform::Servers::PushServer push;
  std::unique_ptr<Platform::AssetCatalog> m_catalog;
  std::unique_ptr<Platform::SceneWorld> m_world = std::make_unique<Platform::SceneWorld>();
  QuarneManager* quarne = nullptr;
  NetworkManager* network = nullptr;
};

// Both rounds share one fixture, so what is received adds up: in round 2 the push server must have
// seen two "hello" frames and the script must hold two pushes. The number of logged-in connections
// stays 1, because each round ends by disconnecting.
TEST_F(BindNetTest, AScriptLogsInKeepsItsProfileAndReceivesAPushOnEachRoad) {
  const std::string servers[] = {game.PlainHttpBaseUrl(), game.BaseUrl()};
  int round = 0;
  for (const std::string& server : servers) {
    SCOPED_TRACE(server);
    ++round;
    RunSession(server);
    // A logged error also ends the wait, so a failed assert in the script is reported at once by
    // the next check and does not use up the deadline.
    ASSERT_TRUE(Until([&] { return Text("Session.step") == "connected" || !m_shell.Errors().empty(); }))
        << Text("Session.step");
    ASSERT_TRUE(m_shell.Errors().empty()) << m_shell.Errors().front();
    EXPECT_EQ(Text("Session.profileKept"), "true");
    ASSERT_TRUE(Until([&] { return push.LoggedInConnections() == 1 && Frames() == std::vector<std::string>(round, "hello"); }));
    EXPECT_EQ(push.Logins().back(), "login " + Text("Session.player"));

    // The zero byte and the 0xff show that a push travels as counted bytes, neither cut at a
    // terminator nor treated as text. In round 1 this is "news 1" plus two bytes, eight in all.
    const std::string news = "news " + std::to_string(round) + std::string(1, '\0') + "\xff";
    EXPECT_EQ(push.PushToAll(news), 1u);
    ASSERT_TRUE(Until([&] { return Text("#NetworkManager:GetRawInstance().received") == std::to_string(round); }))
        << ::testing::PrintToString(m_shell.log.Messages(Platform::LogLevel::Exception))
        << ::testing::PrintToString(m_shell.log.Messages(Platform::LogLevel::Warning));
    const auto received = Env().DoString("local r = NetworkManager:GetRawInstance().received return r[#r]", "chunk");
    EXPECT_EQ(received[0].AsString(), news);
    EXPECT_EQ(Text("Session.tcp.Connected"), "true");
    // Both ends must notice the close before the next round starts. Otherwise the old connection
    // could satisfy that round's check for one logged-in connection.
    push.DisconnectAll();
    ASSERT_TRUE(Until([&] { return push.LoggedInConnections() == 0 && Text("Session.tcp.Connected") == "false"; }));
  }
}

TEST_F(BindNetTest, ScriptsMeetClearErrorsAndTheSwitchesReachTheClasses) {
  struct Case {
    const char* script;
    const char* error;  // part of the message
  };
  // Argument numbers include the implicit first one. RpcClient(42) goes through Lua's __call,
  // which passes the class itself as argument 1, so 42 is argument 2. In c:CallBinary('k', '', f)
  // the client is argument 1 and the callback argument 4.
  const Case cases[] = {
      {"RpcClient(42)", "RpcClient: argument 2 must be a string"},
      {"RpcClient.New('http://127.0.0.1:1/').CallBinary(1, 'k', '', function() end)", "call it with ':'"},
      {"local c = RpcClient.New('http://127.0.0.1:1/') c:CallBinary('k', '', 'not a function')", "argument 4 must be a function"},
      {"local c = RpcClient.New('http://127.0.0.1:1/') c:Dispose() c:Dispose() c:GetPendingRequests()", "disposed"},
      {"local c = RpcClient.New('http://127.0.0.1:1/') c:SetTimeout(1.5)", "32-bit integer"},
      {"RpcClient.Gunzip('not gzip')", "RpcClient.Gunzip:"},
      {"RpcClient.UseVivideWebRequest = 1", "must be a boolean"},
      {"RpcClient.Anything = true", "no field to set"},
      {"TcpClient.Create('127.0.0.1', 70000, 'login')", "port from 1 to 65535"},
      {"TcpClient.Create('127.0.0.1', 1, 'login').SendAsync('x')", "call it with ':'"},
  };
  for (const Case& c : cases) {
    // Caught case by case, so one script that raises nothing or raises the wrong text does not
    // hide the results of the rest.
    try {
      Env().DoString(c.script, "chunk");
      ADD_FAILURE() << c.script << " raised nothing";
    } catch (const Lua::LuaError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << c.script << ": " << error.what();
    }
  }
  // The doubled backslash leaves \0 for Lua to read, so the round trip covers a zero byte inside
  // the data.
  EXPECT_EQ(Text("RpcClient.Gunzip(RpcClient.Gzip('a\\0b')) == 'a\\0b'"), "true");
  EXPECT_EQ(Text("RpcClient.HttpStatusCodeToErrorCode(404)"), "10404");
  EXPECT_EQ(Text("RpcClient.ErrorCodeNoAccessToken"), "11001");
  // The switches are static and outlive this test, so they are set back to false below. They are
  // checked from both sides: written by a script, read in C++, then read again by a script.
  Env().DoString("RpcClient.DisableHttpConnection = true TcpClient.DisableAndroidTcpClient = true", "chunk");
  EXPECT_TRUE(Rpc::RpcClient::DisableHttpConnection);
  EXPECT_TRUE(TcpClient::DisableAndroidTcpClient);
  EXPECT_EQ(Text("RpcClient.DisableHttpConnection"), "true");
  Env().DoString("RpcClient.DisableHttpConnection = false TcpClient.DisableAndroidTcpClient = false", "chunk");
  EXPECT_FALSE(Rpc::RpcClient::DisableHttpConnection);

  // A token call without a token answers at once; an error in a callback is logged, not raised.
  Env().DoString(R"(
    local c = RpcClient('http://127.0.0.1:1/')
    c:CallBinary('profile/load', '', function(code, reply, message) NoToken = code .. ' ' .. tostring(reply) .. ' ' .. message end)
    c:CallBinary('profile/load', '', function() error('callback failed') end)
  )", "chunk");
  // Read without running a frame in between, which is what shows that the answer came during the
  // call. The reply is nil, hence the tostring() in the callback.
  EXPECT_EQ(Text("NoToken"), "11001 nil No access token.");
  // Exactly one error means that the ten refusals above were raised to their caller without also
  // being logged.
  ASSERT_EQ(m_shell.Errors().size(), 1u);
  EXPECT_NE(m_shell.Errors()[0].find("callback failed"), std::string::npos);

  // A callback handed over from inside a routine (on the routine's own thread) is the one kept.
  Env().DoString("Routine.Start(function() local x = 'kept' QuarneManager.SetFocusChangeCallback(function(f) Focus = x .. tostring(f) end) end)",
                 "chunk");
  // The callback joins the routine's local x to the focus value, so "keptfalse" shows that the
  // closure is still usable after the routine that made it has ended.
  quarne->OnApplicationFocus(false);
  EXPECT_EQ(Text("Focus"), "keptfalse");
}

}  // namespace
}  // namespace VORN::BrackMoor
