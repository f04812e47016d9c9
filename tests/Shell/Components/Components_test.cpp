/*
 * Checks the components that connect scene objects with Lua scripts, clicks, sounds and press
 * animations, and the text command line that sets the global switches. The ComponentsTest cases
 * start the kernel over a folder of generated scripts, then advance frames by hand and compare
 * what the scripts noted in the Lua global Calls. The remaining cases need no Lua: they build a
 * small world with a camera and colliders, or run a command and read the switch back. Several of
 * the settings touched are global, so cases set a known value first or restore it at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <lua.hpp>

#include "Engine/Host/GameController/LevelGameController.h"
#include "Shell/Components/CommandLineInterpreter.h"
#include "Shell/Components/LuaAnimationPlayer.h"
#include "Shell/Components/LuaBinder.h"
#include "Shell/Components/SelectableAnimator.h"
#include "Shell/Components/WorldObjectButton.h"
#include "Shell/Launch/LaunchUi.h"
#include "Shell/Lua/SceneBinding.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/device/Device.h"
#include "platform/scene/SceneCollider.h"
#include "tests/Shell/ShellTesting.h"

namespace fs = std::filesystem;

namespace VORN::BrackMoor {
namespace {

using Platform::SceneObjectId;
using Platform::Vector2;
using Platform::Vector3;

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read straight afterwards.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A Lua class that records each call as "<tag>:<callback>" in the global Calls.
const char* ProbeClass = R"(
local Probe = {}
Probe.__index = Probe
Calls = Calls or {}
local function note(self, what) Calls[#Calls + 1] = (self.tag or "?") .. ":" .. what end
function Probe.New() return setmetatable({}, Probe) end
function Probe:Init(object) self.object = object; self.tag = Scene.Name(object); note(self, "Init") end
function Probe:Awake() note(self, "Awake") end
function Probe:Start() note(self, "Start") end
function Probe:OnEnable() note(self, "OnEnable") end
function Probe:OnDisable() note(self, "OnDisable") end
function Probe:Update()
  note(self, "Update")
  if self.tag == "Failing" then error("update broke") end
  if self.tag == "Destroyer" and Victim then Scene.Destroy(Victim) end
end
function Probe:OnDestroy() note(self, "OnDestroy") end
return Probe
)";

// Starts with an empty ui_outlets table for the host to fill. GetViewModel counts its calls in a
// global, so a test can tell that it was not called; its title "x" is what the bind function of
// the zendo module stores in BoundView.
const char* OutletClass = R"(
local Outlets = {}
Outlets.__index = Outlets
function Outlets.New() return setmetatable({ui_outlets = {}}, Outlets) end
function Outlets:Init(object) end
function Outlets:GetViewModel() ViewModelCalls = (ViewModelCalls or 0) + 1 return {title = "x"} end
return Outlets
)";

// Starts the kernel once per test, so each one begins with a loaded Lua environment, an empty
// Calls list and a world whose time moves only through Frame.
class ComponentsTest : public ::testing::Test {
 protected:
  // The scoped facts put a frame clock at zero in place, which Frame then advances, so intervals
  // depend on the test's numbers and not on real time.
  ComponentsTest() : m_frames(Platform::DeviceFacts::Detect(), Platform::FrameClock{0, 0.0f, std::nullopt}) {
    m_assets = Platform::PersistentData::Folder() / "assets";
    AddScript("Common/main", "GameMain = {}");
    AddScript("Framework/ZENDO/zendo", "return {bind = function(vm, object) BoundView = vm.title end}");
    AddScript("Test/Probe", ProbeClass);
    AddScript("Test/Outlets", OutletClass);
    AddScript("Test/NoNew", "return {}");
    // Lists the scripts added so far; one added after this loop would be on disk but not in the
    // catalog. Test/Probe becomes the address Assets/Bundles/Lua/Test/Probe.lua.txt with the file
    // Test/Probe.lua.txt, and binders name it Test.Probe.
    std::string json = R"({"assets": [)";
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      json += (i ? "," : "") + std::string(R"({"address": "Assets/Bundles/Lua/)") + m_entries[i] +
              R"(.lua.txt", "type": "TextAsset", "labels": ["lua"], "file": ")" + m_entries[i] + R"(.lua.txt"})";
    }
    Write(m_assets / "catalog.json", json + "]}");
    m_catalog = Platform::AssetCatalog::FromFolder(m_assets);
    // The catalog in use is a raw pointer, while m_catalog keeps the ownership; the destructor has
    // to take it back before the catalog dies.
    Platform::AssetCatalog::SetCurrent(m_catalog.get());
    GameKernel::Create(m_world);
    QuarneManager& manager = *QuarneManager::Instance();
    bool done = false;
    manager.StartRoutine(Watch(manager.Initialize([](float) {}), done));
    // Start-up is spread over frames, so they are pumped until the watched routine ends, with 200
    // as the limit so that a stalled start fails instead of hanging. EXPECT is used because
    // gtest's ASSERT macros cannot be used in a constructor.
    for (int frame = 0; frame < 200 && !done; ++frame) Frame(0.5f);
    EXPECT_TRUE(done);
    // The list must exist before the first Calls(), since table.concat raises on nil. Probe's own
    // "Calls or {}" then keeps this table when the module loads.
    Lua().DoString("Calls = {}", "chunk");
  }
  ~ComponentsTest() override {
    // The hook is static and one test sets it, so it is reset here or it would carry over into the
    // next test.
    LuaBinder::HasViewBindings = nullptr;
    Platform::AssetCatalog::SetCurrent(nullptr);
  }
  // Wraps a routine so that code outside any coroutine can see when it has finished.
  static Platform::Routine Watch(Platform::Routine routine, bool& done) {
    co_await routine;
    done = true;
  }
  void AddScript(const std::string& path, const std::string& text) {
    Write(m_assets / (path + ".lua.txt"), text);
    m_entries.push_back(path);
  }
  // The order matters: the clock moves first, then finished asset loads are delivered, and the
  // world runs last, so components see the new time and the loaded scripts in the same frame.
  void Frame(float seconds) {
    Platform::Device::AdvanceFrame(seconds);
    m_catalog->Pump();
    m_world.Frame();
  }
  Lua::LuaEnv& Lua() { return *QuarneManager::Instance()->LuaEnv(); }
  // Reading also empties the list, so every result holds what happened since the last read; a bare
  // Calls() is used to drop set-up noise. For "A:Init,A:Awake" the first comma is at 6, so the
  // next piece starts at 7 and runs to the end. An empty text skips the loop and gives an empty
  // list, not one empty entry.
  std::vector<std::string> Calls() {
    std::vector<std::string> calls;
    const auto results = Lua().DoString("return table.concat(Calls, ',')", "chunk");
    std::string text = *results[0].AsString();
    for (std::size_t start = 0; !text.empty();) {
      const std::size_t comma = text.find(',', start);
      calls.push_back(text.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    Lua().DoString("Calls = {}", "chunk");
    return calls;
  }
  LuaBinder& AddBinder(const std::string& name, const std::string& script = "Test.Probe", float interval = 1.0f) {
    return m_world.AddComponent<LuaBinder>(m_world.CreateObject(name), script, interval);
  }
  // Lets a script reach a scene object by a global name. lua_setglobal pops the pushed value, so
  // the Lua stack is left as it was.
  void SetGlobalObject(const char* name, SceneObjectId id) {
    lua_State* L = Lua().State();
    Lua::PushObject(L, id);
    lua_setglobal(L, name);
  }

  // The world is the last member and so is destroyed first, while the catalog, the clock and the
  // shell that its components use are still there.
  Testing::ShellFixture m_shell;
  Platform::ScopedDeviceFacts m_frames;
  fs::path m_assets;
  std::vector<std::string> m_entries;
  std::unique_ptr<Platform::AssetCatalog> m_catalog;
  Platform::SceneWorld m_world;
};

TEST_F(ComponentsTest, LifecycleRunsInOrderAndUpdateFollowsTheInterval) {
  LuaBinder& binder = AddBinder("A");
  // Init, Awake and OnEnable run inside AddComponent, before any frame; Start waits for the first
  // frame.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:Init", "A:Awake", "A:OnEnable"}));
  ASSERT_TRUE(binder.GetLuaTable().IsValid());

  // Frames of 0.25 s with an interval of 1: Update in frames 1, 4, 8, 12.
  std::vector<int> updateFrames;
  // The due times are 0, 1, 2 and 3 s and do not restart from the last call: frame 1 passes 0, and
  // frames 4, 8 and 12 land exactly on the others. Counting from the call in frame 1 would give 5
  // and 9 instead. 0.25 is exact in binary, so the sums hit the whole seconds without rounding.
  for (int frame = 1; frame <= 12; ++frame) {
    Frame(0.25f);
    for (const std::string& call : Calls()) {
      if (call == "A:Start") { EXPECT_EQ(frame, 1); }
      if (call == "A:Update") updateFrames.push_back(frame);
    }
  }
  EXPECT_EQ(updateFrames, (std::vector<int>{1, 4, 8, 12}));

  // A frame longer than the interval: the calls catch up one per frame.
  Frame(3.0f);
  // The clock went from 3 to 6 s, so the calls due at 4, 5 and 6 s are outstanding. One is made in
  // the long frame and one in each of these zero-length frames.
  Frame(0.0f);
  Frame(0.0f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:Update", "A:Update", "A:Update"}));

  m_world.SetActive(binder.Object(), false);
  Frame(0.25f);
  Frame(0.25f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:OnDisable"}));
  m_world.SetActive(binder.Object(), true);
  Frame(0.25f);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:OnEnable"}));  // the timer stood still while disabled

  m_world.Destroy(binder.Object());
  // Destroying an enabled object disables it first, and both callbacks have run by the time
  // Destroy returns.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"A:OnDisable", "A:OnDestroy"}));
  EXPECT_TRUE(m_shell.Errors().empty());
}

// An empty path is a valid, idle binder and not a failure: it has no table, is not initialized and
// stays silent through a frame.
TEST_F(ComponentsTest, EmptyScriptPathNeverCallsLua) {
  LuaBinder& binder = AddBinder("Empty", "");
  Frame(0.25f);
  EXPECT_FALSE(binder.GetLuaTable().IsValid());
  EXPECT_FALSE(binder.IsInitialized());
  EXPECT_TRUE(Calls().empty());
}

TEST_F(ComponentsTest, SetUpFailuresAreLoggedAndLeaveNoInstance) {
  // A class without New, a missing module, and a quote in the module name (nothing runs).
  for (const std::string script : {"Test.NoNew", "Test.Missing", "Test.Probe'); Hacked = true; --"}) {
    SCOPED_TRACE(script);
    // Clears the messages of the previous pass, so the count below belongs to this script alone.
    m_shell.log.Clear();
    LuaBinder& binder = AddBinder("Broken", script);
    const auto errors = m_shell.Errors();
    // Each failure is logged twice: first the cause, then the binder's own line naming the object.
    // The spelling in the expected text is the one the binder logs and has to match it.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[1].rfind("LuaBinder failed to intialize for Broken: ", 0), 0u) << errors[1];
    EXPECT_FALSE(binder.IsInitialized());
    Frame(0.25f);
    EXPECT_TRUE(Calls().empty());
  }
  // The third name closes a quoted string and then assigns Hacked. The global staying unset shows
  // that the name was not run as Lua source.
  EXPECT_FALSE(Lua().Global("Hacked").IsValid());
}

TEST_F(ComponentsTest, AnErrorInOneBinderDoesNotStopTheOthers) {
  AddBinder("Failing");
  AddBinder("B");
  // Drops the set-up calls, so the counts below cover the two frames alone.
  Calls();
  Frame(1.0f);
  Frame(1.0f);
  const auto calls = Calls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "B:Update"), 2);
  // The probe notes Update before it raises, so the failing calls are counted too. An error
  // neither disables the binder nor ends the frame for the others.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Failing:Update"), 2);  // it keeps being called
  const auto errors = m_shell.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("LuaBinder Update failed for Failing: ", 0), 0u) << errors[0];
  EXPECT_NE(errors[0].find("update broke"), std::string::npos);
}

TEST_F(ComponentsTest, DestroyDuringAnUpdate) {
  // The first binder destroys the second (later in the frame) and then itself next frame.
  LuaBinder& destroyer = AddBinder("Destroyer");
  const SceneObjectId destroyerObject = destroyer.Object();  // the binder itself is gone by the end
  LuaBinder& victim = AddBinder("Victim");
  // The probe tagged Destroyer destroys whatever this global holds, so the test picks the target
  // by changing the global between frames.
  SetGlobalObject("Victim", victim.Object());
  Calls();
  Frame(1.0f);
  // The destroyer was added first and updates first. The victim goes before its own turn, so it
  // gets neither Start nor Update, just the two closing callbacks.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Destroyer:Start", "Destroyer:Update", "Victim:OnDisable",
                                               "Victim:OnDestroy"}));
  SetGlobalObject("Victim", destroyerObject);
  Frame(1.0f);
  // The binder is destroyed from inside its own Update. That call must return cleanly into the
  // component, and the next frame must not touch it again.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Destroyer:Update", "Destroyer:OnDisable", "Destroyer:OnDestroy"}));
  Frame(1.0f);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(m_world.GetComponent<LuaBinder>(destroyerObject), nullptr);
  EXPECT_TRUE(m_shell.Errors().empty());
}

TEST_F(ComponentsTest, OutletsByKindAndViewBinding) {
  // Outlet types are looked up by registered name, so the button's type needs this line before a
  // binder resolves it.
  ComponentTypes::Register<UiButton>("VORN.BrackMoor.UiButton");
  const SceneObjectId object = m_world.CreateObject("Panel");
  const SceneObjectId target = m_world.CreateObject("Target");
  m_world.AddComponent<UiButton>(target);
  auto& outlet = m_world.AddComponent<UILuaOutlet>(object);
  // The outlets are filled before the LuaBinder is added, because the binder resolves them while
  // it sets itself up. The last two fail for different reasons, a component that the target lacks
  // and a type name nobody registered, yet both log the same kind of message.
  outlet.OutletInfos = {{"self", std::string(UILuaOutlet::SceneObjectType), target},
                        {"transform", std::string(UILuaOutlet::TransformType), target},
                        {"button", "VORN.BrackMoor.UiButton", target},
                        {"missing", "VORN.BrackMoor.TutorialButton", target},
                        {"unknown", "No.Such.Type", target}};
  // Without view bindings GetViewModel is not called.
  LuaBinder& binder = m_world.AddComponent<LuaBinder>(object, "Test.Outlets");
  ASSERT_TRUE(binder.IsInitialized());
  EXPECT_FALSE(Lua().Global("ViewModelCalls").IsValid());
  const Lua::LuaRef outlets = binder.GetLuaTable().Field("ui_outlets");
  // Whatever the outlet's kind, the script receives the target object itself; a component outlet
  // just requires that the component is present.
  for (const char* key : {"self", "transform", "button"}) {
    lua_State* L = Lua().State();
    outlets.Field(key).Push(L);
    EXPECT_EQ(Lua::ToObject(L, -1), target) << key;
    // Takes the pushed value off again, so the shared Lua stack does not grow with each key.
    lua_pop(L, 1);
  }
  EXPECT_FALSE(outlets.Field("missing").IsValid());
  EXPECT_FALSE(outlets.Field("unknown").IsValid());
  EXPECT_EQ(m_shell.Errors(),
            (std::vector<std::string>{"Missing Component VORN.BrackMoor.TutorialButton at object Target which named missing",
                                      "Missing Component No.Such.Type at object Target which named unknown"}));

  // With bindings, the view model goes to the host's binder.
  LuaBinder::HasViewBindings = [](const Platform::SceneWorld&, SceneObjectId) { return true; };
  m_world.AddComponent<LuaBinder>(m_world.CreateObject("Bound"), "Test.Outlets");
  // The value took the whole path: the hook said yes, GetViewModel returned its table, and the
  // bind function of the zendo module put the title into BoundView.
  EXPECT_EQ(*Lua().Global("BoundView").AsString(), "x");
}

TEST_F(ComponentsTest, ScriptsReachTheComponents) {
  LuaBinder& binder = AddBinder("Scripted");
  SetGlobalObject("Obj", binder.Object());
  const auto results = Lua().DoString(
      "local t = LuaBinder.GetLuaTable(Obj) return t.tag, LuaBinder.GetScriptPath(Obj), LuaBinder.GetUpdateInterval(Obj), "
      "CommandLineInterpreter.Run('lua'), CommandLineInterpreter.Run(nil), pcall(LuaBinder.GetLuaTable, 12345)",
      "chunk");
  // Three values from LuaBinder, two from Run and two from pcall make seven. Index 3 is
  // Run('lua'), and index 6 is pcall's message, which follows its false at index 5. Run(nil) has
  // to return without raising or no results would come back at all.
  ASSERT_EQ(results.size(), 7u);
  EXPECT_EQ(*results[0].AsString(), "Scripted");
  EXPECT_EQ(*results[1].AsString(), "Test.Probe");
  EXPECT_EQ(results[3].Type(), LUA_TBOOLEAN);
  EXPECT_TRUE(VivideUtil::Logging::EnableLuaLog().Value());
  EXPECT_EQ(results[6].Type(), LUA_TSTRING);  // pcall's error for an object without a binder
  // A bad aup word surfaces as a Lua error.
  EXPECT_THROW(Lua().DoString("CommandLineInterpreter.Run('aup x 2')", "chunk"), Lua::LuaError);
}

TEST_F(ComponentsTest, AnimationPlayersCallTheSingletonsFunction) {
  // AnimationDirector holds Pop as an ordinary field, while AnimationDataBase offers Fade just
  // through an __index function, so a raw table lookup would miss it. Pop keeps a count and its
  // last object for the checks below.
  Lua().DoString(R"(
    AnimationDirector = {}
    function AnimationDirector:GetInstance() return self end
    function AnimationDirector:Pop(object) Played = (Played or 0) + 1 PlayedOn = object end
    AnimationDataBase = setmetatable({}, {__index = function(t, k) if k == "Fade" then return function() Faded = true end end end})
    function AnimationDataBase:GetInstance() return self end
  )", "chunk");
  const SceneObjectId object = m_world.CreateObject("Popper");
  auto& player = m_world.AddComponent<LuaAnimationPlayer>(object, "Pop");
  EXPECT_FALSE(player.IsInitialized());
  Frame(0.1f);  // before the first frame: init and play once
  ASSERT_TRUE(player.IsInitialized());
  player.Play();
  const auto results = Lua().DoString("return Played, PlayedOn", "chunk");
  EXPECT_EQ(results[0].Type(), LUA_TNUMBER);
  lua_State* L = Lua().State();
  results[0].Push(L);
  // One play came from the first frame and one from the explicit Play call, hence 2.
  EXPECT_EQ(lua_tointeger(L, -1), 2);
  lua_pop(L, 1);
  results[1].Push(L);
  EXPECT_EQ(Lua::ToObject(L, -1), object);
  lua_pop(L, 1);

  // The other singleton, a function behind __index; and a missing function.
  m_world.AddComponent<LuaAnimationPlayer>(m_world.CreateObject("Fader"), "Fade",
                                           LuaAnimationPlayer::AniCallerType::AnimationDataBase);
  // The name does not exist in the singleton: the player logs one error and stays uninitialized.
  auto& missing = m_world.AddComponent<LuaAnimationPlayer>(m_world.CreateObject("Nothing"), "NoSuch");
  auto& quiet = m_world.AddComponent<LuaAnimationPlayer>(m_world.CreateObject("Quiet"), "Pop",
                                                         LuaAnimationPlayer::AniCallerType::AnimationDirector, false);
  // The player made with false as its last argument must not start by itself; it stays
  // uninitialized and logs nothing in this frame.
  Frame(0.1f);
  EXPECT_EQ(Lua().Global("Faded").Type(), LUA_TBOOLEAN);
  EXPECT_FALSE(missing.IsInitialized());
  EXPECT_FALSE(quiet.IsInitialized());
  EXPECT_EQ(m_shell.Errors(), (std::vector<std::string>{"Can not find function: NoSuch"}));
}

TEST_F(ComponentsTest, AClickPlaysTheButtonsSoundWhenSoundIsOn) {
  Platform::Host::Mixer mixer;
  // The sound manager gets a bare pointer to this local mixer, so it has to be cleared before the
  // test returns.
  UISoundManager::SetMixer(&mixer);
  Platform::Host::Camera camera;
  // From z = -10 the middle of the 100 by 100 screen looks straight at the house in the origin, so
  // the pixel (50, 50) hits it.
  camera.Position = {0.0f, 0.0f, -10.0f};
  camera.PixelWidth = camera.PixelHeight = 100;
  m_world.AddComponent<HomepageInputController>(m_world.CreateObject("Input"), [&camera] { return camera; });
  const SceneObjectId house = m_world.CreateObject("House");
  m_world.AddComponent<Platform::SceneCollider>(house, Vector3{}, Vector3{1.0f, 1.0f, 1.0f});
  auto& button = m_world.AddComponent<WorldObjectButton>(house);
  auto clip = std::make_shared<AudioClip>();
  clip->Name = "click";
  clip->Channels = 1;
  clip->Frequency = 48000;
  // 4800 samples at 48000 per second are 0.1 s of sound. No mixing runs between the click and the
  // check, so the source is still playing then.
  clip->Samples.assign(4800, 0.25f);
  button.SoundClip = clip;
  int clicks = 0;
  button.onClick.AddListener([&clicks] { ++clicks; });
  // The button finds the input controller during this frame, not when it is added.
  Frame(0.1f);
  using Phase = WorldObjectButton::InputEvent::Phase;
  UISoundManager& sounds = *UISoundManager::Instance();

  GameKernel::SetIsPlaySound(false);
  button.OnInputEvent({Phase::Down, {50.0f, 50.0f}, {}, 0});
  button.OnInputEvent({Phase::Up, {50.0f, 50.0f}, {}, 0});
  EXPECT_EQ(clicks, 1);
  // The click itself still counts with sound off; what is left out is the sound, and no source is
  // even created for the clip.
  EXPECT_EQ(sounds.FindSource("click"), nullptr);
  GameKernel::SetIsPlaySound(true);
  button.OnInputEvent({Phase::Down, {50.0f, 50.0f}, {}, 0});
  button.OnInputEvent({Phase::Up, {50.0f, 50.0f}, {}, 0});
  EXPECT_EQ(clicks, 2);
  ASSERT_NE(sounds.FindSource("click"), nullptr);
  EXPECT_TRUE(sounds.FindSource("click")->IsPlaying());
  m_world.Destroy(sounds.Object());  // the sources go before the mixer (freed at the frame's end)
  Frame(0.0f);
  UISoundManager::SetMixer(nullptr);
}

// ---- The command line

TEST(CommandLineInterpreter, CommandsAndSwitchValues) {
  Testing::ShellFixture shell;
  // A reference to the global flag, so reading it after a command shows what the command did.
  auto& debugLog = VivideUtil::Logging::EnableDebugLog();
  struct Case {
    const char* command;
    bool result;
    bool flag;
  };
  debugLog.SetValue(false);
  // The cases build on one another, as the flag carries over. "off" is matched exactly, so "OFF"
  // turns the log on. Two spaces make an empty second word, which is not "off" and turns it on as
  // well. Words after the second are ignored.
  for (const Case& c : {Case{"log", true, true}, Case{"log off", true, false}, Case{"log OFF", true, true},
                        Case{"log off", true, false}, Case{"log  off", true, true}, Case{"log off extra", true, false},
                        Case{"Log", false, false}, Case{"", false, false}, Case{"unknown off", false, false}}) {
    // A refused command must leave the flag alone. Starting from false, it would show if the
    // command had switched it on.
    if (!c.result) debugLog.SetValue(false);
    EXPECT_EQ(CommandLineInterpreter::Run(c.command), c.result) << c.command;
    EXPECT_EQ(debugLog.Value(), c.flag) << c.command;
  }
  for (const auto& [command, flag] : std::vector<std::pair<std::string, VivideUtil::DebugFlag*>>{
           {"lua", &VivideUtil::Logging::EnableLuaLog()},
           {"stack", &VivideUtil::Logging::EnableLuaStackTrace()},
           {"timing", &VivideUtil::Logging::EnableTimingLog()}}) {
    EXPECT_TRUE(CommandLineInterpreter::Run(command));
    EXPECT_TRUE(flag->Value()) << command;
    EXPECT_TRUE(CommandLineInterpreter::Run(command + " off"));
    EXPECT_FALSE(flag->Value()) << command;
  }
  EXPECT_TRUE(CommandLineInterpreter::Run("low-memory-mode"));
  EXPECT_TRUE(VivideUtil::EnableLowMemoryMode());
  EXPECT_TRUE(CommandLineInterpreter::Run("low-memory-mode off"));
  EXPECT_FALSE(VivideUtil::EnableLowMemoryMode());
  EXPECT_TRUE(CommandLineInterpreter::Run("engine"));
  // The argument is the opposite of the expected value here and below, so a getter that merely
  // handed it back would fail.
  EXPECT_TRUE(Scenes::LevelPlayer::GameController::GetEnableDebugLog(false));
  EXPECT_TRUE(CommandLineInterpreter::Run("engine off"));
  EXPECT_FALSE(Scenes::LevelPlayer::GameController::GetEnableDebugLog(true));
}

TEST(CommandLineInterpreter, CheatOnlyInDevelopmentBuilds) {
  Testing::ShellFixture shell;
  for (const bool development : {false, true}) {
    Platform::DeviceFacts facts;
    facts.IsDevelopmentBuild = development;
    Platform::ScopedDeviceFacts scoped(facts);
    // Reset in every pass, so a true afterwards can come only from the command. Outside a
    // development build the command reports false and the switch stays off.
    Scenes::LevelPlayer::GameController::SetEnableCheat(false);
    EXPECT_EQ(CommandLineInterpreter::Run("cheat"), development);
    EXPECT_EQ(Scenes::LevelPlayer::GameController::GetEnableCheat(false), development);
  }
}

TEST(CommandLineInterpreter, UploadSettingsAndBadInput) {
  Testing::ShellFixture shell;
  // Start values that no later command uses, so the checks cannot pass on leftovers.
  QuarneManager::SetAsyncUploadTimeSlice(7);
  QuarneManager::SetAsyncUploadBufferSize(9);
  EXPECT_TRUE(CommandLineInterpreter::Run("aup 2 16"));
  EXPECT_EQ(QuarneManager::AsyncUploadTimeSlice(), 2);
  EXPECT_EQ(QuarneManager::AsyncUploadBufferSize(), 16);
  // Wrong counts change nothing; a word that is no 32-bit integer raises before any change.
  for (const char* command : {"aup 2", "aup", "aup 1 2 3", "aup  1 2"}) EXPECT_FALSE(CommandLineInterpreter::Run(command)) << command;
  // A right count with a bad word raises instead of returning false. "aup 3 " counts as three
  // words with an empty last one, and 2147483648 is one more than a signed 32-bit integer holds.
  for (const char* command : {"aup 1 x", "aup 1 2147483648", "aup 1.5 2", "aup 3 ", "aup -- 2"}) {
    EXPECT_THROW(CommandLineInterpreter::Run(command), CommandParseError) << command;
  }
  // In "aup 1 x" the first word is valid, yet the time slice is still 2: both words are parsed
  // before either is stored.
  EXPECT_EQ(QuarneManager::AsyncUploadTimeSlice(), 2);
  EXPECT_EQ(QuarneManager::AsyncUploadBufferSize(), 16);
  // A sign in front is accepted, and negative values are stored without a range check.
  EXPECT_TRUE(CommandLineInterpreter::Run("aup -3 +4"));
  EXPECT_EQ(QuarneManager::AsyncUploadTimeSlice(), -3);

  // Bytes that are not UTF-8, NUL inside, and 10,000 arguments.
  EXPECT_FALSE(CommandLineInterpreter::Run("\xff\xfe log"));
  // The second word is not "off", whatever its bytes, so the log is turned on.
  EXPECT_TRUE(CommandLineInterpreter::Run(std::string("log \xc3\x28", 6)));
  // The explicit length keeps the NUL and what follows it in the string, so the word is seven
  // characters long and not "log".
  EXPECT_FALSE(CommandLineInterpreter::Run(std::string("log\0off", 7)));
  std::string many = "aup";
  for (int i = 0; i < 10000; ++i) many += " 1";
  // The aup command refuses the wrong count without raising, while log accepts the same tail,
  // since it looks no further than its second word.
  EXPECT_FALSE(CommandLineInterpreter::Run(many));
  EXPECT_TRUE(CommandLineInterpreter::Run("log" + many.substr(3)));
}

// ---- Colliders, world-object buttons, press animations

struct ButtonScene {
  // The controller asks for the camera through this lambda each time, so later changes to the
  // member are seen. The lambda holds this, so a ButtonScene must not be copied or moved.
  ButtonScene() {
    camera.Position = {0.0f, 0.0f, -10.0f};
    camera.PixelWidth = 100;
    camera.PixelHeight = 100;
    const SceneObjectId input = world.CreateObject("Input");
    controller = &world.AddComponent<HomepageInputController>(input, [this] { return camera; });
  }
  // The box is one unit wide and centred on the object, so its faces lie 0.5 from the position.
  // With a parent given, the position is relative to it.
  SceneObjectId AddBox(const std::string& name, Vector3 position, SceneObjectId parent = {}) {
    const SceneObjectId object = world.CreateObject(name, parent);
    world.Graph().Get(object)->LocalPosition = position;
    world.AddComponent<Platform::SceneCollider>(object, Vector3{}, Vector3{1.0f, 1.0f, 1.0f});
    return object;
  }
  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  Platform::Host::Camera camera;
  HomepageInputController* controller = nullptr;
};

TEST(SceneColliders, TheRayHitsTheNearestCollider) {
  ButtonScene scene;
  Platform::SceneWorld& world = scene.world;
  const SceneObjectId far = scene.AddBox("Far", {0.0f, 0.0f, 5.0f});
  const SceneObjectId near = scene.AddBox("Near", {0.0f, 0.0f, 0.0f});
  const SceneObjectId sphere = world.CreateObject("Sphere");
  world.Graph().Get(sphere)->LocalPosition = {3.0f, 0.0f, 0.0f};
  world.AddComponent<Platform::SceneCollider>(sphere, Vector3{}, 1.0f);
  const Platform::Host::Ray ahead{{0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 1.0f}};

  auto hit = Platform::Raycast(world, ahead);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->Object, near);
  // The ray starts at z = -10 and the near face lies at -0.5, so the distance is 9.5; the reach of
  // 9 below therefore falls short.
  EXPECT_NEAR(hit->Distance, 9.5f, 1e-4f);
  EXPECT_FALSE(Platform::Raycast(world, ahead, 9.0f));  // beyond the reach
  // An inactive object's collider is passed over, and the ray goes on to the box behind it.
  world.SetActive(near, false);
  EXPECT_EQ(Platform::Raycast(world, ahead)->Object, far);
  // A ray that starts inside a box does not hit it; one pointing away hits nothing.
  EXPECT_FALSE(Platform::Raycast(world, {{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 1.0f}}));
  EXPECT_FALSE(Platform::Raycast(world, {{0.0f, 0.0f, -10.0f}, {0.0f, 0.0f, -1.0f}}));
  auto side = Platform::Raycast(world, {{3.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 1.0f}});
  ASSERT_TRUE(side);
  EXPECT_EQ(side->Object, sphere);
  // 10 units to the centre less the radius of 1.
  EXPECT_NEAR(side->Distance, 9.0f, 1e-4f);
  // A rotated, scaled box: turned 45 degrees about y and twice as wide, its corner faces the ray.
  world.SetActive(far, false);
  const SceneObjectId turned = scene.AddBox("Turned", {-10.0f, 0.0f, 0.0f});
  world.Graph().Get(turned)->LocalRotation = Platform::Host::Euler(0.0f, 45.0f, 0.0f);
  world.Graph().Get(turned)->LocalScale = {2.0f, 1.0f, 2.0f};
  auto corner = Platform::Raycast(world, {{-10.0f, 0.0f, -10.0f}, {0.0f, 0.0f, 1.0f}});
  ASSERT_TRUE(corner);
  EXPECT_EQ(corner->Object, turned);
  // Scaled to twice its size the box has a half width of 1, and turned by 45 degrees its corner
  // reaches the square root of 2, about 1.414, towards the ray: 10 - 1.414 = 8.586.
  EXPECT_NEAR(corner->Distance, 10.0f - std::sqrt(2.0f), 1e-3f);
}

TEST(WorldObjectButtons, PressAndReleaseOnAndOffTheObject) {
  ButtonScene scene;
  Platform::SceneWorld& world = scene.world;
  const SceneObjectId object = scene.AddBox("House", {0.0f, 0.0f, 0.0f});
  scene.AddBox("Chimney", {2.0f, 0.0f, 0.0f}, object);  // a collider on a child does not count
  bool overUi = false;
  // The predicate takes the place of the real test for a pointer over the UI, so a case can switch
  // it freely.
  auto& button = world.AddComponent<WorldObjectButton>(object, [&overUi](std::int32_t) { return overUi; });
  int clicks = 0;
  button.onClick.AddListener([&clicks] { ++clicks; });
  // Registration happens in the first frame; before it the controller has no listener.
  world.Frame();
  ASSERT_TRUE(button.Registered());
  EXPECT_EQ(scene.controller->ListenerCount(), 1u);

  using Phase = WorldObjectButton::InputEvent::Phase;
  const Vector2 on{50.0f, 50.0f};
  const Vector2 off{5.0f, 5.0f};
  // Comes down to the projected x of the child with y = 50, a point that shows the chimney but not
  // the house.
  const Vector2 child = Vector2{50.0f, 50.0f} + Vector2{scene.camera.WorldToScreenPoint({2.0f, 0.0f, 0.0f}).x - 50.0f, 0.0f};
  struct Case {
    Vector2 down;
    Vector2 up;
    bool downOverUi;
    int clicks;
  };
  // A click needs both the press and the release on the object, and a press that was not over the
  // UI. The flag is cleared before the release, so the fourth case fails because of the press
  // alone.
  for (const Case& c : {Case{on, on, false, 1}, Case{on, off, false, 0}, Case{off, on, false, 0},
                        Case{on, on, true, 0}, Case{child, child, false, 0}}) {
    clicks = 0;
    overUi = c.downOverUi;
    button.OnInputEvent({Phase::Down, c.down, {}, 0});
    overUi = false;
    button.OnInputEvent({Phase::Move, off, {}, 0});  // moves change nothing
    button.OnInputEvent({Phase::Up, c.up, {}, 0});
    EXPECT_EQ(clicks, c.clicks) << c.down.x << "," << c.up.x << " ui " << c.downOverUi;
  }
  world.Destroy(object);
  // Destroying the object also takes its listener out of the controller, which would otherwise
  // keep calling a button that is gone.
  EXPECT_EQ(scene.controller->ListenerCount(), 0u);
  EXPECT_TRUE(scene.shell.Errors().empty());
}

TEST(WorldObjectButtons, WithoutControllerItStaysInert) {
  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  auto& button = world.AddComponent<WorldObjectButton>(world.CreateObject("Lonely"));
  world.Frame();
  EXPECT_FALSE(button.Registered());
  // The missing controller is reported once as an error, and the button simply never registers.
  EXPECT_EQ(shell.Errors(), (std::vector<std::string>{"Cannot find input controller."}));
}

TEST(TutorialButtons, PressOnTheOverlayAnimatesTheMirroredButtonBeneath) {
  Testing::ShellFixture shell;
  Platform::SceneWorld world;
  Animation::Tweening::TweenEngine tweens;
  const SceneObjectId real = world.CreateObject("Real");
  // A mirrored button has a negative x scale, which an animation to a plain positive scale would
  // flip.
  world.Graph().Get(real)->LocalScale = {-1.0f, 1.0f, 1.0f};
  world.AddComponent<UiButton>(real);
  auto& animator = world.AddComponent<SelectableAnimator>(real, tweens);
  // The animator takes the scale at the time it is added, so the mirroring has to be set before
  // that.
  EXPECT_EQ(animator.OriginalScale(), (Vector3{-1.0f, 1.0f, 1.0f}));
  auto& tutorial = world.AddComponent<TutorialButton>(world.CreateObject("Overlay"));

  tutorial.OnPointerDown({});  // not bound yet: nothing
  EXPECT_EQ(tweens.Count(), 0u);
  tutorial.BindButton(real);
  tutorial.OnPointerDown({1, {3.0f, 4.0f}});
  // 20 steps of 0.01 s are 0.2 s, after which the press has grown the button by a tenth of its own
  // scale: -1 becomes -1.1 and 1 becomes 1.1.
  for (int i = 0; i < 20; ++i) tweens.Update(0.01f);
  EXPECT_NEAR(world.Graph().Get(real)->LocalScale.x, -1.1f, 1e-4f);
  EXPECT_NEAR(world.Graph().Get(real)->LocalScale.y, 1.1f, 1e-4f);
  tutorial.OnPointerUp({1, {3.0f, 4.0f}});
  for (int i = 0; i < 5; ++i) {
    tweens.Update(0.05f);
    // Checked after every step, since a release that passed through positive values would flip the
    // picture even if it ended at -1.
    EXPECT_LT(world.Graph().Get(real)->LocalScale.x, 0.0f);  // mirrored throughout
  }
  EXPECT_NEAR(world.Graph().Get(real)->LocalScale.x, -1.0f, 1e-4f);

  // A shrink animator, or a hidden button, does nothing.
  animator.AniType = SelectableAnimator::AnimationType::Shrink;
  tutorial.OnPointerDown({});
  // Zero also shows that the release tween above has ended and been removed, so a tween counted
  // here could come only from this press.
  EXPECT_EQ(tweens.Count(), 0u);
  animator.AniType = SelectableAnimator::AnimationType::Enlarge;
  world.SetActive(real, false);
  tutorial.OnPointerDown({});
  EXPECT_EQ(tweens.Count(), 0u);
  // Binding an object without animator, or a destroyed one, leaves none.
  world.SetActive(real, true);
  world.Destroy(real);
  // The overlay's binding must not outlive the animator: once the object is destroyed it reads as
  // null, and the press after it has nothing to animate.
  EXPECT_EQ(tutorial.BoundAnimator(), nullptr);
  tutorial.OnPointerDown({});
}

}  // namespace
}  // namespace VORN::BrackMoor
