/*
 * Google Tests that drive the script service, the Lua environment beneath it and the scene and
 * message bindings with small scripts, and then with the app's own scripts. The fixture tests
 * write scripts and a catalog to a folder, build a world and kernel from them, and step frames by
 * hand until a watched routine ends. Order matters there: scripts are added before Start, which
 * writes the catalog, while kernel state such as patches is set after Start, which makes a new
 * kernel, and before Initialise, which runs the loading. The environment tests need no world and
 * call DoString, Require and Tick directly. The catalog, the encode parameters and the event sink
 * are process-wide, so tests set them before use, and the catalog and sink are put back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <fstream>

#include <httplib.h>
#include <lua.hpp>

#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/LuaPb.h"
#include "Shell/Lua/SceneBinding.h"
#include "Engine/Host/GameController/LevelGameController.h"
#include "Engine/Host/SceneManager.h"
#include "Engine/Scripting/Lua/BundledLuaFiles.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/deployment/Deployment.h"
#include "platform/device/Device.h"
#include "tests/Shell/ShellTesting.h"

namespace fs = std::filesystem;

namespace VORN::BrackMoor {
namespace {

using Platform::LogLevel;

// The temporary stream closes at the end of its statement, so the text is on disk when Write
// returns and a catalog or service can read it at once. Binary mode keeps line ends as given, and
// an existing file is replaced.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Both entry functions return a routine with one yield in the middle, so tests can tell what
// happens at once from what needs another frame. The back-button callback is registered while the
// script loads, not in Init, so it is in place without InitLua being run.
const char* MainScript = R"(
GameMain = {}
Loaded = {}
function GameMain.Init(progress)
  return Routine.Start(function() progress(0.5) coroutine.yield() progress(1) end)
end
function GameMain.Start(startPage, afterPage)
  return Routine.Start(function() startPage() coroutine.yield() afterPage() end)
end
Backs = 0
QuarneManager.SetBackButtonCallback(function() Backs = Backs + 1 end)
)";

// A folder of app-level scripts as the asset system serves them, and a world with the kernel.
class QuarneTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so m_shell and the development-build facts are already
  // in place when this body asks for the data folder. The three scripts are the least a test gets;
  // a test adds its own before it calls Start.
  QuarneTest() : m_facts(Facts(true)) {
    m_assets = Platform::PersistentData::Folder() / "assets";
    AddScript("Common/main", MainScript);
    AddScript("Framework/ZENDO/zendo", "return {bind = function() end}");
    AddScript("Value", "return 'asset'");
  }
  ~QuarneTest() override {
    // The world goes first, while the catalog its service loads from is still current. The current
    // pointer is then cleared, because m_catalog itself is destroyed only after this body and
    // would leave that pointer dangling.
    m_world.reset();
    Platform::AssetCatalog::SetCurrent(nullptr);
  }

  static Platform::DeviceFacts Facts(bool development) {
    Platform::DeviceFacts facts;
    facts.IsDevelopmentBuild = development;
    return facts;
  }
  // The path has slashes and no extension: "Common/main" becomes the file Common/main.lua.txt. The
  // entry only reaches the catalog at the next Start.
  void AddScript(const std::string& path, const std::string& text) {
    Write(m_assets / (path + ".lua.txt"), text);
    m_entries.push_back(path);
  }
  // Builds one catalog row per script, with a comma before every row but the first. "Value" gets
  // the address Assets/Bundles/Lua/Value.lua.txt and the file Value.lua.txt. Names go into the
  // JSON unescaped, so they must hold no quotes or backslashes. The reference returned is good
  // only until the next Start replaces the world.
  QuarneManager& Start() {
    std::string json = R"({"assets": [)";
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      json += (i ? "," : "") + std::string(R"({"address": "Assets/Bundles/Lua/)") + m_entries[i] +
              R"(.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": ")" + m_entries[i] + R"(.lua.txt"})";
    }
    Write(m_assets / "catalog.json", json + "]}");
    m_world.reset();  // a fresh world, kernel and service each time
    m_world = std::make_unique<Platform::SceneWorld>();
    m_catalog = Platform::AssetCatalog::FromFolder(m_assets);
    Platform::AssetCatalog::SetCurrent(m_catalog.get());
    // A test may call Start more than once; a leftover true would end the next Initialise loop
    // before its first frame.
    m_done = false;
    m_progress.clear();
    m_kernel = GameKernel::Create(*m_world);
    return *QuarneManager::Instance();
  }
  // Runs the service's initialisation frame by frame at `step` seconds a frame.
  void Initialise(QuarneManager& manager, float step = 0.5f, std::function<void(int)> eachFrame = {}) {
    // Watch sets m_done when the service's routine ends, which is the loop's only early exit. The
    // cap of 200 frames turns a routine that hangs into a failed test.
    manager.StartRoutine(Watch(manager.Initialize([this](float p) { m_progress.push_back(p); })));
    for (int frame = 0; frame < 200 && !m_done; ++frame) {
      // The clock moves first and eachFrame runs before the world does, so a change made for frame
      // n is already seen by the world's step in frame n. Pump comes before Frame so that finished
      // loads are there for the routines to pick up.
      Platform::Device::AdvanceFrame(step);
      if (eachFrame) eachFrame(frame);
      m_catalog->Pump();
      m_world->Frame();
    }
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_TRUE(m_done);
  }
  // The routine is taken by value so that it lives in this coroutine's own frame for as long as it
  // is awaited.
  Platform::Routine Watch(Platform::Routine routine) {
    co_await routine;
    m_done = true;
  }
  // Tells which source won for the "Value" script: the fixture's asset returns the text 'asset'.
  // The script must return a string, since the result is dereferenced unchecked.
  std::string Value(QuarneManager& manager) { return *manager.LuaRequire("Value", "chunk")[0].AsString(); }

  Testing::ShellFixture m_shell;
  Platform::ScopedDeviceFacts m_facts;
  fs::path m_assets;
  std::vector<std::string> m_entries;
  std::unique_ptr<Platform::AssetCatalog> m_catalog;
  std::unique_ptr<Platform::SceneWorld> m_world;
  // Taken anew at each Start, because it was created in the world that Start replaces.
  GameKernel* m_kernel = nullptr;
  std::vector<float> m_progress;
  bool m_done = false;
};

TEST_F(QuarneTest, ModulePathsAndTheMissingModuleWarning) {
  // Dots become slashes between a fixed prefix and the .lua.txt ending.
  EXPECT_EQ(QuarneManager::ModulePath("Framework.ZENDO.zendo"), "Assets/Bundles/Lua/Framework/ZENDO/zendo.lua.txt");
  EXPECT_EQ(QuarneManager::ModulePath("Common.main"), "Assets/Bundles/Lua/Common/main.lua.txt");
  QuarneManager& manager = Start();
  Initialise(manager);
  std::string name = "No.Such";
  // The loader takes the name by reference and rewrites it to the path it tried, even on a miss.
  // The warning names that same path, while LuaRequire turns the miss into an exception.
  EXPECT_FALSE(manager.CustomLoader(name));
  EXPECT_EQ(name, "Assets/Bundles/Lua/No/Such.lua.txt");
  const auto warnings = m_shell.log.Messages(LogLevel::Warning);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Assets/Bundles/Lua/No/Such.lua.txt can not be found"),
            warnings.end());
  EXPECT_THROW(manager.LuaRequire("No.Such", "chunk"), Lua::LuaError);
}

TEST_F(QuarneTest, ProgressHalfAfterThePreloadThenOneAndTheEntryRoutines) {
  QuarneManager& manager = Start();
  Initialise(manager);
  // Only the last two reports are pinned, so preloading may report any number of steps before
  // them.
  ASSERT_GE(m_progress.size(), 2u);
  EXPECT_FLOAT_EQ(m_progress[m_progress.size() - 2], 0.5f);
  EXPECT_FLOAT_EQ(m_progress.back(), 1.0f);
  EXPECT_TRUE(manager.LuaUiBinder.IsFunction());

  std::vector<float> scripts;
  bool ended = false;
  // A coroutine lambda's captures stay in the lambda object, not in the coroutine's frame. It is
  // therefore a named local that outlives the routines it starts; a temporary would leave the
  // captures dangling after the first suspension.
  auto run = [&](Platform::Routine routine) -> Platform::Routine {
    co_await routine;
    ended = true;
  };
  manager.StartRoutine(run(manager.InitLua([&](float p) { scripts.push_back(p); })));
  // No frame has run yet: starting the routine already carries the script as far as its first
  // yield, after progress(0.5). The 1.0 needs a later frame.
  EXPECT_EQ(scripts, std::vector<float>({0.5f}));
  for (int i = 0; i < 3 && !ended; ++i) m_world->Frame();
  EXPECT_TRUE(ended);
  EXPECT_EQ(scripts, std::vector<float>({0.5f, 1.0f}));

  int start = 0, after = 0;
  ended = false;
  manager.StartRoutine(run(manager.LaunchLuaEntry([&] { ++start; }, [&] { ++after; })));
  // The same split holds for the entry: startPage runs during the start call, and afterPage only
  // once a frame resumes the script.
  EXPECT_EQ(start, 1);
  EXPECT_EQ(after, 0);
  for (int i = 0; i < 3 && !ended; ++i) m_world->Frame();
  EXPECT_TRUE(ended);
  EXPECT_EQ(after, 1);
}

TEST_F(QuarneTest, TheBackKeyRunsItsCallbackOncePerFrame) {
  QuarneManager& manager = Start();
  Initialise(manager);
  // Reads the script's own counter and pops it again, so that repeated calls leave the Lua stack
  // balanced.
  auto count = [&] {
    lua_State* L = manager.LuaEnv()->State();
    lua_getglobal(L, "Backs");
    const auto n = lua_tointeger(L, -1);
    lua_pop(L, 1);
    return n;
  };
  // Two key presses before one frame count as a single press, so Backs goes to 1, not 2. The
  // second frame has no new press and leaves it at 1, which shows that the press is used up when
  // handled.
  manager.OnBackKeyDown();
  manager.OnBackKeyDown();
  m_world->Frame();
  EXPECT_EQ(count(), 1);
  m_world->Frame();
  EXPECT_EQ(count(), 1);
  // An empty function takes the callback away; the next press is then accepted and does nothing.
  manager.SetBackButtonCallback({});
  manager.OnBackKeyDown();
  m_world->Frame();
  EXPECT_EQ(count(), 1);

  // Focus changes reach the script's callback; low memory sets the flag the scripts read.
  manager.LuaEnv()->DoString("Focus = {} QuarneManager.SetFocusChangeCallback(function(f) Focus[#Focus+1] = tostring(f) end)", "c");
  // Unlike the back key, focus changes reach the script without a frame in between, each in the
  // order it came.
  manager.OnApplicationFocus(false);
  manager.OnApplicationFocus(true);
  EXPECT_EQ(manager.LuaEnv()->DoString("return table.concat(Focus, ',')", "c")[0].AsString(), "false,true");
  manager.OnLowMemory();
  // The script reads the flag and then clears it; the C++ field checked next shows that both sides
  // share one flag.
  EXPECT_EQ(manager.LuaEnv()->DoString("local f = QuarneManager.GetMemoryWarningFlag() QuarneManager.SetMemoryWarningFlag(false) return tostring(f)", "c")[0].AsString(), "true");
  EXPECT_FALSE(manager.MemoryWarningFlag);
  // A callback that fails is logged and the frame goes on.
  manager.LuaEnv()->DoString("QuarneManager.SetBackButtonCallback(function() error('back failed') end)", "c");
  manager.OnBackKeyDown();
  m_world->Frame();
  // Exactly one error is expected, so the focus and memory steps above must not have logged any
  // either.
  EXPECT_EQ(m_shell.Errors().size(), 1u);
}

TEST_F(QuarneTest, ALuaUrlThatIsNeitherHttpsNorLoopbackIsRefused) {
  VivideUtil::Logging::EnableDebugLog().SetValue(true);
  Write(Platform::PersistentData::Folder() / "lua.url", "http://example.com/lua");
  QuarneManager& manager = Start();
  Initialise(manager);
  // Refusing the URL does not stop start-up: the service falls back to the asset version of the
  // script.
  EXPECT_EQ(Value(manager), "asset");
  const auto warnings = m_shell.log.Messages(LogLevel::Warning);
  // A result of 0 from find means the line begins with the text. The count of 1 also rules out a
  // warning repeated for every script.
  EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                          [](const std::string& line) { return line.find("lua.url must name") == 0; }),
            1);
}

TEST_F(QuarneTest, ThePatchWaitEndsWhenThePatchDoesOrAfterTwoSeconds) {
  // Each pair is the frame in which the patch ends and the number of timeout events expected. In
  // the first, the flag clears in frame 2, at 1.5 s, before the limit, so no event is sent. No
  // frame has the number -1, so in the second the flag stays set and the wait must end by itself
  // with one event.
  for (const auto& [clearFrame, events] : std::vector<std::pair<int, int>>{{2, 0}, {-1, 1}}) {
    const int clearAt = clearFrame;  // clang 14: lambdas cannot capture structured bindings
    SCOPED_TRACE(clearAt);
    int timeouts = 0;
    // The sink counts only the report named here and lets others pass, as the service may log
    // more. It captures locals of this loop pass by reference, so the previous sink has to be put
    // back before the pass ends.
    const auto previous = Platform::EventLogger::SetSink([&](const Platform::AnalyticsReport& report) {
      if (report.Name != "Application Error") return;
      ++timeouts;
      EXPECT_EQ(std::get<std::string>(report.Parameters.at("type")), "DownloadPatchTimeout");
      EXPECT_EQ(std::get<std::string>(report.Parameters.at("stringValue")), "p7");
    });
    QuarneManager& manager = Start();
    // Set between Start and Initialise: Start makes a new kernel, and the initialisation must find
    // the flag already up.
    m_kernel->IsWaitingPatching = true;
    m_kernel->PatchVersion = "p7";
    // Frames of 0.5 s: the timer stands at 0.5 in the first frame, 1.5 in the third.
    Initialise(manager, 0.5f, [&](int frame) {
      if (frame == clearAt) m_kernel->IsWaitingPatching = false;
    });
    EXPECT_EQ(timeouts, events);
    Platform::EventLogger::SetSink(previous);
  }
}

TEST_F(QuarneTest, OverridesAssetThenPatchThenLocalFileThenRemote) {
  AddScript("Patched", "return 'asset'");
  AddScript("Local", "return 'asset'");
  AddScript("Remote", "return 'asset'");
  httplib::Server server;
  // The handler runs on the server's thread while the test reads the count, hence the atomic.
  std::atomic<int> requests{0};
  server.Get(R"(/lua/.*)", [&requests](const httplib::Request& request, httplib::Response& response) {
    ++requests;
    if (request.path == "/lua/Assets/Bundles/Lua/Remote.lua.txt") response.set_content("return 'remote'", "text/plain");
    else response.status = 404;
  });
  // Binding before the thread starts gives the port number in time to write it into lua.url below.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  const fs::path data = Platform::PersistentData::Folder();
  // Local has an asset, a patch and a local file; Remote has an asset, a local file and a remote
  // one. Each name thus tests one more step of the order.
  Write(data / "Assets/Bundles/Lua/Local.lua.txt", "return 'local'");
  Write(data / "Assets/Bundles/Lua/Remote.lua.txt", "return 'local'");
  // The spaces, the newline and the closing slash are deliberate. The handler compares the whole
  // path with a single slash after "/lua", so an untrimmed address would get a 404 and Remote
  // would not come out as 'remote'.
  Write(data / "lua.url", "  http://127.0.0.1:" + std::to_string(port) + "/lua/ \n");
  VivideUtil::Logging::EnableDebugLog().SetValue(true);

  for (const bool development : {true, false}) {
    SCOPED_TRACE(development);
    // Replaces the fixture's development facts for this pass, and must stand before Start so that
    // the service is built under them.
    Platform::ScopedDeviceFacts facts(Facts(development));
    QuarneManager& manager = Start();
    // The patch text is "return 1", a number where the other sources return strings, so the
    // result's type gives the patch away.
    m_kernel->PatchFiles["Assets/Bundles/Lua/Patched.lua.txt"] = {'r', 'e', 't', 'u', 'r', 'n', ' ', '1'};
    m_kernel->PatchFiles["Assets/Bundles/Lua/Local.lua.txt"] = {'r', 'e', 't', 'u', 'r', 'n', ' ', '1'};
    // The server answers in real time while the device clock is stepped by hand, so each frame
    // also sleeps for 5 ms to let replies arrive.
    Initialise(manager, 0.1f, [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });
    auto text = [&](const char* name) {
      const auto value = manager.LuaRequire(name, "chunk")[0];
      // AsString holds nothing for a number, so the fallback reads the type: a number means the
      // patch, and "?" means a result no source here would give.
      return value.AsString().value_or(value.Type() == LUA_TNUMBER ? "patch" : "?");
    };
    EXPECT_EQ(text("Value"), "asset");
    EXPECT_EQ(text("Patched"), "patch");
    // A release build ignores both the local files and the server: Local falls back to its patch,
    // and Remote, which has no patch, to its asset.
    EXPECT_EQ(text("Local"), development ? "local" : "patch");
    EXPECT_EQ(text("Remote"), development ? "remote" : "asset");
    // A release build never asks: every file of the table once in a development build.
    EXPECT_EQ(requests.exchange(0) > 0, development);
  }
  // stop makes listen_after_bind return; without it the join would wait forever.
  server.stop();
  thread.join();
}

TEST(QuarneEncodeTest, RoundTripsPlainBytesPassAndOpensslReadsIt) {
  Testing::ShellFixture shell;
  // The accessor hands out a reference to shared parameters, which Encode and MaybeDecode read, so
  // the pair must be set before either call.
  QuarneManager::EncodeParameters() = QuarneManager::DevelopmentEncodeParameters();
  const std::string text = "patch bytes \x01\x02 and more patch bytes";
  const std::string encoded = QuarneManager::Encode(text);
  EXPECT_NE(encoded, text);
  EXPECT_EQ(QuarneManager::MaybeDecode(encoded), text);
  // The literal is split because a, b and c are hex digits and would otherwise be read as part of
  // the \x03 escape. The length is 2 + 3 = 5 bytes. Data that was never encoded must come back
  // unchanged.
  const std::string plain("\x0a\x03" "abc", 5);  // a small message, stored plain
  EXPECT_EQ(QuarneManager::MaybeDecode(plain), plain);
  EXPECT_EQ(QuarneManager::MaybeDecode(""), "");

  const fs::path file = Platform::PersistentData::Folder() / "patch.dat";
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << encoded;
  const auto& [key, iv] = QuarneManager::EncodeParameters();
  auto hex = [](const std::string& bytes) {
    std::string out;
    // Going through unsigned char keeps bytes above 0x7f from turning negative, and the zero
    // padding keeps two digits a byte: 0x0f gives "0f".
    for (const unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
  };
  const fs::path out = file.string() + ".txt";
  // Decrypting with the bare key and iv and then unzipping pins the stored format: gzip first,
  // then AES-256-CBC. The test needs openssl and gunzip on the path. A shell pipeline reports the
  // status of its last command, so the text comparison below is what proves the content.
  const std::string command = "openssl enc -d -aes-256-cbc -K " + hex(key) + " -iv " + hex(iv) + " -in " +
                              file.string() + " | gunzip > " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream read(out, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), text);
}

TEST(QuarneEncodeTest, TheFileKeyComesFromTheDeployment) {
  Testing::ShellFixture shell;
  Platform::DeploymentSettings settings;
  // With no file key in the settings, false leaves the parameters empty, so Encode throws while
  // MaybeDecode still lets plain data through. The same settings with true select the development
  // pair.
  QuarneManager::ApplyDeployment(settings, false);
  EXPECT_TRUE(QuarneManager::EncodeParameters()[0].empty());
  EXPECT_THROW(QuarneManager::Encode("x"), std::exception);
  EXPECT_EQ(QuarneManager::MaybeDecode("x"), "x");
  QuarneManager::ApplyDeployment(settings, true);
  EXPECT_EQ(QuarneManager::EncodeParameters(), QuarneManager::DevelopmentEncodeParameters());
  // Two parts joined by a colon: the first becomes the key, 32 bytes long, and the second the iv,
  // whose byte 15 is checked below.
  settings.FileKey = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=:AAECAwQFBgcICQoLDA0ODw==";
  QuarneManager::ApplyDeployment(settings, false);
  EXPECT_EQ(QuarneManager::EncodeParameters()[0].size(), 32u);
  EXPECT_EQ(QuarneManager::EncodeParameters()[1][15], '\x0f');
  // The kernel's reading of the deployment settings passes the key on.
  QuarneManager::EncodeParameters() = {};
  // The parameters were emptied just before, so the 32 bytes checked next can only come from this
  // call.
  GameKernel::ApplyDeployment(settings);
  EXPECT_EQ(QuarneManager::EncodeParameters()[0].size(), 32u);
  // Among the rejected forms are a part with no colon, a good first part with a second that is too
  // short, and a lone colon. A malformed key raises an error even though the flag is false.
  for (const char* bad : {"", "AAEC", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=:AAEC", ":"}) {
    settings.FileKey = bad;
    EXPECT_THROW(QuarneManager::ApplyDeployment(settings, false), Platform::DeploymentError) << bad;
  }
}

// ---- The environment

struct EnvCase {
  const char* script;
  // False stands for a chunk that throws as well as for one whose first result is nil or false.
  bool succeeds;
};

TEST(AppLuaEnvTest, TheSandboxRefusesFilesDebugAndBinaryChunks) {
  Testing::ShellFixture shell;
  Lua::LuaEnv env;
  // The two ways of refusing both appear here: a removed function makes the call itself throw,
  // while load on a binary chunk returns nil and a message.
  const EnvCase cases[] = {
      {"return dofile == nil and loadfile == nil and io == nil and debug == nil", true},
      {"return os.execute == nil and os.remove == nil and os.getenv == nil and os.time() > 0 and os.clock() >= 0", true},
      {"return string.dump == nil and package.loadlib == nil and require ~= nil", true},
      {"return type(os.date('%Y')) == 'string' and utf8.char(72) == 'H' and coroutine.wrap ~= nil", true},
      {"return load('return 1')() == 1", true},
      {"return load('\\27Lua', 'x', 'b')", false},
      {"dofile('x')", false},
      {"io.open('x')", false},
  };
  for (const EnvCase& c : cases) {
    SCOPED_TRACE(c.script);
    bool ok = false;
    try {
      const auto results = env.DoString(c.script, "case");
      // A false result is still a valid value, so validity alone would let it pass; booleans are
      // therefore pushed and read through the Lua API below.
      ok = results.empty() || results[0].IsValid();
      if (!results.empty() && results[0].Type() == LUA_TBOOLEAN) {
        lua_State* L = env.State();
        results[0].Push(L);
        ok = lua_toboolean(L, -1) != 0;
        lua_pop(L, 1);
      }
    } catch (const Lua::LuaError&) {
      ok = false;
    }
    EXPECT_EQ(ok, c.succeeds);
  }
  // print writes one line to the engine log.
  env.DoString("print('a', 1, nil)", "c");
  const auto lines = shell.log.Messages(LogLevel::Info);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "a\t1\tnil"), lines.end());
  // Bytecode made outside (lua_dump) is refused by load and by the module loader.
  lua_State* L = env.State();
  // Compiles the text without running it, so Ran stays unset unless one of the attempts below
  // really executes the bytecode.
  luaL_loadstring(L, "Ran = true return 1");
  std::string bytecode;
  // lua_dump may deliver the chunk in several pieces, so the writer appends; returning 0 tells it
  // to go on. The function stays on the stack afterwards, hence the pop.
  lua_dump(L, [](lua_State*, const void* p, size_t size, void* out) {
    static_cast<std::string*>(out)->append(static_cast<const char*>(p), size);
    return 0;
  }, &bytecode, 0);
  lua_pop(L, 1);
  // Bytecode can contain zero bytes, so it is pushed with its length and not as a C string.
  lua_pushlstring(L, bytecode.data(), bytecode.size());
  lua_setglobal(L, "Bytes");
  EXPECT_FALSE(env.DoString("return load(Bytes, 'b', 'b')", "c")[0].IsValid());
  EXPECT_THROW(env.DoString(bytecode, "c"), Lua::LuaError);
  // The loader returns a view into the local string, which has to stay alive and unchanged through
  // the Require below.
  env.AddLoader([&bytecode](std::string&) { return std::optional<std::string_view>(bytecode); });
  EXPECT_THROW(env.Require("Anything", "c"), Lua::LuaError);
  EXPECT_EQ(env.Global("Ran").Type(), LUA_TNONE);
}

TEST(AppLuaEnvTest, ANameWithAQuoteRunsNothing) {
  Testing::ShellFixture shell;
  Lua::LuaEnv env;
  std::vector<std::string> asked;
  env.AddLoader([&asked](std::string& name) -> std::optional<std::string_view> {
    asked.push_back(name);
    return std::nullopt;
  });
  // If the name were pasted into Lua source, its quote would end the string and the rest would run
  // and set Hacked. The loader must instead see the whole name once, character for character.
  EXPECT_THROW(env.Require("x' ; Hacked = true ; local y = '", "chunk"), Lua::LuaError);
  EXPECT_FALSE(env.Global("Hacked").IsValid());
  EXPECT_EQ(asked, std::vector<std::string>({"x' ; Hacked = true ; local y = '"}));
}

TEST(AppLuaEnvTest, RoutinesWaitAFrameOrForAnotherRoutine) {
  Testing::ShellFixture shell;
  Lua::LuaEnv env;
  env.DoString(R"(
    Steps = {}
    Inner = Routine.Start(function() Steps[#Steps+1] = 'i1' coroutine.yield() Steps[#Steps+1] = 'i2' coroutine.yield() end)
    Outer = Routine.Start(function() Steps[#Steps+1] = 'o1' coroutine.yield(Inner) Steps[#Steps+1] = 'o2' end)
    Bad = Routine.Start(function() coroutine.yield() error('boom') end)
  )", "chunk");
  const Lua::RoutineHandle outer = env.Global("Outer").AsRoutine();
  const Lua::RoutineHandle bad = env.Global("Bad").AsRoutine();
  ASSERT_TRUE(outer && bad);
  // Starting a routine runs it to its first yield, so Steps already holds i1 and o1. This tick
  // adds i2 and makes Bad raise, which ends it with its message in error and neither throws from
  // Tick nor stops the others. Outer still waits, because Inner has yielded again.
  env.Tick();
  EXPECT_FALSE(outer->done);
  EXPECT_TRUE(bad->done);
  EXPECT_NE(bad->error.find("boom"), std::string::npos);
  // Inner ends in the second tick and Outer can then go on. Checking only after the third leaves
  // open in which of the two Outer resumes.
  env.Tick();
  env.Tick();
  EXPECT_TRUE(outer->done);
  EXPECT_EQ(*env.DoString("return table.concat(Steps, ',')", "c")[0].AsString(), "i1,o1,i2,o2");
  // The failed routine is dropped from the running ones just as the finished ones are.
  EXPECT_EQ(env.RunningRoutines(), 0u);
}

TEST(AppLuaEnvTest, FieldFollowsIndexReportsAFailingMetamethodAndNilHoldsNothing) {
  Testing::ShellFixture shell;
  Lua::LuaEnv env;
  const auto results = env.DoString(R"(
    local Base = {}
    Base.__index = Base
    function Base.Name() return 'base' end
    local Derived = setmetatable({Own = 1}, Base)
    Derived.__index = Derived
    local instance = setmetatable({}, Derived)
    local raising = setmetatable({}, {__index = function(_, key) error('no ' .. key) end})
    local computed = setmetatable({}, {__index = function(_, key) return key .. '!' end})
    return instance, raising, computed, nil, 'text'
  )", "chunk");
  // The nil in fourth place counts as a result and does not cut the list short.
  ASSERT_EQ(results.size(), 5u);
  const Lua::LuaRef& instance = results[0];
  // Two levels of inheritance, an inherited plain value, and a miss at the end of the chain.
  const Lua::LuaRef name = instance.Field("Name");
  ASSERT_TRUE(name.IsFunction());
  EXPECT_EQ(name.Call()[0].AsString(), "base");
  EXPECT_EQ(instance.Field("Own").Type(), LUA_TNUMBER);
  EXPECT_FALSE(instance.Field("Missing").IsValid());
  // Both lengths are explicit because of the zero byte inside: a 3-byte key plus "!" makes 4
  // bytes, so neither key nor value may be handled as a C string.
  EXPECT_EQ(results[2].Field(std::string_view("a\0b", 3)).AsString(), std::string("a\0b!", 4));
  // A raising __index comes back as LuaError with its message; the stack is left as it was.
  lua_State* L = env.State();
  const int top = lua_gettop(L);
  try {
    results[1].Field("Key");
    ADD_FAILURE() << "no error";
  } catch (const Lua::LuaError& error) {
    EXPECT_NE(std::string(error.what()).find("no Key"), std::string::npos) << error.what();
  }
  EXPECT_EQ(lua_gettop(L), top);
  // A held nil is no value: invalid, pushed as nil, not callable; a field of it or of a
  // string is nothing.
  const Lua::LuaRef& nil = results[3];
  EXPECT_FALSE(nil.IsValid());
  EXPECT_EQ(nil.Type(), LUA_TNONE);
  EXPECT_FALSE(nil.Field("x").IsValid());
  EXPECT_THROW(nil.Call(), Lua::LuaError);
  // Plain Lua would find string.len here through the metatable that strings share; Field gives
  // nothing for a string.
  EXPECT_FALSE(results[4].Field("len").IsValid());
  EXPECT_TRUE(results[4].IsValid());
  EXPECT_EQ(lua_gettop(L), top);
}

// An app script environment with the "pb" module.
struct PbScripts {
  Testing::ShellFixture shell;
  Lua::LuaEnv env;
  // Registered as a builtin, the module is opened when a script requires "pb", with no loader
  // involved.
  PbScripts() { env.AddBuiltin("pb", [](lua_State* L) { return Lua::OpenPb(L); }); }
};

TEST(AppLuaEnvTest, PbRoundTripsACompiledInMessageByName) {
  PbScripts scripts;
  // A decoded message is read-only, so setting tag.name raises and ok is false, yet it can be
  // encoded again as it is. The other four pcalls cover an unknown type, bytes that end inside a
  // varint, a value that is no table and a field of the wrong type; each raises a Lua error that
  // the script can catch.
  const auto results = scripts.env.DoString(R"(
    local pb = require 'pb'
    local bytes = pb.encode('vorn.engine.proto.Tag', {name = 'tower'})
    local tag = pb.decode('vorn.engine.proto.Tag', bytes)
    local ok = pcall(function() tag.name = 'x' end)
    local again = pb.decode('vorn.engine.proto.Tag', pb.encode('vorn.engine.proto.Tag', tag))
    local unknown = pcall(pb.decode, 'no.Such', bytes)
    local broken = pcall(pb.decode, 'vorn.engine.proto.Tag', '\255\255\255')
    local notTable = pcall(pb.encode, 'vorn.engine.proto.Tag', 'text')
    local badField = pcall(pb.encode, 'vorn.engine.proto.Tag', {name = {1, 2}})
    return table.concat({tag.name, tostring(ok), type(bytes), again.name, tostring(unknown), tostring(broken),
                         tostring(notTable), tostring(badField)}, ',')
  )", "chunk");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].AsString(), "tower,false,string,tower,false,false,false,false");
}

// Whole-valued doubles reach the scripts as numbers of the same value and encode back to the
// same message, also where they lie outside the 64-bit integer range.
TEST(AppLuaEnvTest, PbKeepsWholeValuedDoublesBeyondTheIntegerRange) {
  PbScripts scripts;
  // 2^63 is one more than the largest 64-bit integer, and -2^63 is the smallest. Since -0.0 == 0.0
  // in Lua, the reciprocals are compared too: 1 / -0.0 is minus infinity, so a lost sign shows up.
  // Nine loop values and the two checks after them make the eleven results.
  const auto results = scripts.env.DoString(R"(
    local pb = require 'pb'
    local type = 'vorn.engine.proto.SpawnWave'
    local out = {}
    for _, seconds in ipairs({1.79e19, 2^63, 2^64, -2^63, -1.79e19, 1e300, 4096.0, 0.5, -0.0}) do
      local bytes = pb.encode(type, {callWaveCountdown = seconds})
      local wave = pb.decode(type, bytes)
      local again = pb.encode(type, wave)
      out[#out + 1] = tostring(wave.callWaveCountdown == seconds and 1 / wave.callWaveCountdown == 1 / seconds and
                               again == bytes)
    end
    -- The bytes the fuzzer found: field 5 holding 0x43EF29B8000A0200, about 1.79e19.
    local found = pb.decode(type, '\41\0\2\10\0\184\41\239\67')
    out[#out + 1] = tostring(found.callWaveCountdown > 0 and pb.encode(type, found) == '\41\0\2\10\0\184\41\239\67')
    -- Text that only looks like a negative zero stays as it is.
    local name = 'a\\"-0}-0,-0'
    out[#out + 1] = tostring(pb.decode('vorn.engine.proto.Tag', pb.encode('vorn.engine.proto.Tag', {name = name})).name == name)
    return table.concat(out, ',')
  )", "chunk");
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].AsString(), "true,true,true,true,true,true,true,true,true,true,true");
}

}  // namespace
}  // namespace VORN::BrackMoor

namespace VORN::BrackMoor {
namespace {

// The app's own scripts from content/shell/Lua, run through the service as the launch flow does.
TEST(QuarneContentTest, TheAppsScriptsReachTheHomePageAndTheLevelEngineSeesTheirTable) {
  Testing::ShellFixture shell;
  auto catalog = Platform::AssetCatalog::FromFolder(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua");
  Platform::AssetCatalog::SetCurrent(catalog.get());
  {
    Platform::SceneWorld world;
    // GameMain.Start loads the home page scene (`vorn shell` builds it; here it is empty).
    world.RegisterScene("Homepage", [](Platform::SceneWorld&) {});
    GameKernel::Create(world);
    QuarneManager& manager = *QuarneManager::Instance();
    bool done = false;
    // A named local for its capture's sake: done is reached through the lambda object, which has
    // to outlive the routines.
    auto watch = [&done](Platform::Routine routine) -> Platform::Routine {
      co_await routine;
      done = true;
    };
    auto run = [&](Platform::Routine routine) {
      // One flag serves all the runs, so it is cleared before each; otherwise a later run would
      // count as finished before its first frame.
      done = false;
      manager.StartRoutine(watch(std::move(routine)));
      for (int i = 0; i < 20 && !done; ++i) {
        catalog->Pump();
        world.Frame();
      }
      ASSERT_TRUE(done);
    };
    run(manager.Initialize({}));
    ASSERT_NE(manager.LuaEnv(), nullptr);
    std::vector<float> progress;
    run(manager.InitLua([&progress](float p) { progress.push_back(p); }));
    EXPECT_EQ(progress, std::vector<float>({0.5f, 1.0f}));
    int pages = 0;
    run(manager.LaunchLuaEntry([&pages] { pages += 1; }, [&pages] { pages += 10; }));
    // One call of each gives 1 + 10 = 11, while a missing call would leave 10 or 1.
    EXPECT_EQ(pages, 11);
    EXPECT_EQ(manager.LuaEnv()->DoString("return SceneManager:GetInstance().current_scene.name", "c")[0].AsString(),
              "HomePage");
    // A level's Save.Commit and Save.SetMapEntry reach the scripts' data manager through the
    // level controller, which the shell hands this environment.
    Engine::QVBridge::SceneManager scenes;
    // The controller borrows the service's Lua state, and as a later local of this block it is
    // gone before the world and the service are.
    Scenes::LevelPlayer::AppShell app;
    app.LuaEnv = manager.LuaEnv()->State();
    Scenes::LevelPlayer::GameController controller(scenes, app);
    controller.OnSetMapSaveData("", "{\"a\":1}");
    controller.OnSetMapEntry("", "entry");
    EXPECT_EQ(controller.OnGetMapSaveData(""), "{\"a\":1}");
    EXPECT_EQ(manager.LuaEnv()->DoString("return DataManager:GetInstance().map_entries['']", "c")[0].AsString(), "entry");
    // The level-side engine reads the same table, with the engine's json library below it.
    const auto* files = Scenes::LevelPlayer::BundledLuaEngineHost().LuaFiles();
    // Compares addresses: the engine must read the service's own table, not a copy. The ASSERT
    // also guards the dereferences below.
    ASSERT_EQ(files, &manager.LuaFiles());
    EXPECT_TRUE(files->contains("Assets/Bundles/Lua/Common/main.lua.txt"));
    EXPECT_TRUE(files->contains(Scenes::LevelPlayer::JsonLibraryPath));
    EXPECT_TRUE(shell.Errors().empty());
  }
  // The block above has destroyed the world and with it the service. The pointer to the app's
  // table must be null by now and not left dangling, while the host still has a table to offer.
  EXPECT_NE(Scenes::LevelPlayer::BundledLuaEngineHost().LuaFiles(), nullptr);
  EXPECT_EQ(Scenes::LevelPlayer::BundledLuaEngineHost::AppLuaFiles, nullptr);
  Platform::AssetCatalog::SetCurrent(nullptr);
}

// A row of the "Community levels" and store menus shows a server's text (a project's name, a
// product's title) on one line: control characters, which could break the row or reach a log or
// terminal as commands, become spaces; bytes that are no UTF-8 become "?"; and a text longer than
// the row's limit is cut there with an ellipsis.
TEST(QuarneContentTest, AMenuRowShowsOutsideTextOnOneLineCutAtItsLimit) {
  Lua::LuaEnv env;
  std::ifstream file(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua/Home/MenuRows.lua.txt");
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The file returns its table, so it is wrapped in a function whose result becomes the global.
  // The newline before "end" keeps a comment on the file's last line from swallowing it.
  env.DoString("MenuRows = (function() " + text + "\nend)()", "MenuRows");
  std::string accents;
  // 130 characters of two bytes each. The limit of 120 counts characters, so the cut falls after
  // 240 bytes and never inside a character.
  for (int i = 0; i < 130; ++i) accents += "\xC3\xA9";  // é
  const std::string limit(120, 'x');
  struct Case {
    std::string in, out;
  };
  // Each control character becomes its own space, so \r\t gives two, and only the escape byte of a
  // terminal sequence is replaced, leaving "[2J" as text. Exactly 120 characters stay whole; the
  // 121st is what brings the ellipsis, written as its three UTF-8 bytes.
  const Case cases[] = {
      {"Tower rush", "Tower rush"},
      {"a\nb\r\tc", "a b  c"},
      {"name\n[Error] FORGED\x1b[2J", "name [Error] FORGED [2J"},
      {"ab\xFF" "c\xC3", "ab?c?"},
      {limit, limit},
      {limit + "y", limit + "\xE2\x80\xA6"},
      {accents, accents.substr(0, 240) + "\xE2\x80\xA6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // The input goes in as a global and not as part of the chunk's source, so quotes, newlines and
    // stray bytes need no escaping.
    lua_pushlstring(env.State(), c.in.data(), c.in.size());
    lua_setglobal(env.State(), "Input");
    EXPECT_EQ(env.DoString("return MenuRows.OneLine(Input)", "row")[0].AsString(), c.out);
  }
  EXPECT_EQ(env.DoString("return MenuRows.OneLine(42)", "row")[0].AsString(), "42");
}

TEST(QuarneContentTest, ScriptsFindActivateInstantiateAndDestroySceneObjects) {
  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  world.RegisterScene("Home", [](Platform::SceneWorld& w) {
    const auto root = w.CreateObject("Root");
    w.CreateObject("Button", root);
  });
  Lua::LuaEnv env;
  // Holds on to the environment and the world, so it is declared after both and destroyed before
  // them.
  Lua::SceneBinding binding(env, world);
  env.DoString("Loading = Scene.Load('Home') Missing = Scene.Load('Nowhere')", "c");
  // The frame lets the world carry out the load, and Poll then passes the outcome on to the
  // waiting routines; polling first would find nothing finished. A scene that was never registered
  // ends up as an error on its routine, not as a raised one.
  world.Frame();
  binding.Poll();
  EXPECT_TRUE(env.Global("Loading").AsRoutine()->done);
  EXPECT_TRUE(env.Global("Loading").AsRoutine()->error.empty());
  EXPECT_FALSE(env.Global("Missing").AsRoutine()->error.empty());
  const auto result = env.DoString(R"(
    local root = Scene.Find('Root')
    local button = Scene.FindChild(root, 'Button')
    local copy = Scene.Instantiate(button, root)
    Scene.SetActive(button, false)
    local hidden = Scene.IsActive(button)
    Scene.Destroy(copy)
    local dead = pcall(Scene.SetActive, copy, true)
    return table.concat({Scene.Name(button), tostring(hidden), tostring(Scene.IsAlive(copy)), tostring(dead),
                         tostring(Scene.Find('Nothing')), tostring(pcall(Scene.Destroy, 'x'))}, ',')
  )", "c");
  // In order: the button's name, inactive after SetActive, the destroyed copy no longer alive, a
  // call on that copy raising, nil for an unknown name, and a raised error for an argument that is
  // no object.
  EXPECT_EQ(result[0].AsString(), "Button,false,false,false,nil,false");
}

}  // namespace
}  // namespace VORN::BrackMoor
