/*
 * Exercises the adapters that join UI components on a canvas to Lua view models, from both the C++
 * side and the scripts. A fixture builds one menu on a canvas, mirrors it with scene objects,
 * starts the kernel and publishes the objects as Lua globals. A test then adds bindings or creates
 * adapters, runs script code, and reads the canvas nodes and Lua variables back. Adapters come in
 * three groups: consumers take values from the view model, producers report the user's changes,
 * emitters report clicks. The last test drives the canvas drop-down directly, without the fixture
 * or Lua.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <lua.hpp>

#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Components/WorldObjectButton.h"
#include "Shell/Ui/ZendoAdapters.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/canvas/CanvasDrawer.h"
#include "platform/canvas/EventSystem.h"
#include "tests/Shell/ShellTesting.h"

namespace fs = std::filesystem;

namespace VORN::BrackMoor {
namespace {

namespace Canvas = Platform::Canvas;
using Platform::SceneObjectId;
using ZENDO::UiElement;

// A menu drawn on a canvas and shown by scene objects, with the kernel's Lua host running the
// app's own scripts from content/shell/Lua:
//   Menu  (ViewBinding)
//     Name    an input field (its text node and placeholder below it)
//     Ok      a button
//     Title   a text
//     Choice  a drop-down of three options (its caption below it)
//     Icon    an image
class ZendoTest : public ::testing::Test {
 protected:
  // The order matters: the catalog has to be current and the world has to exist before the kernel
  // initializes, because Run pumps both while the initialization routine is under way. The Lua
  // environment is fetched after that.
  ZendoTest() {
    m_catalog = Platform::AssetCatalog::FromFolder(fs::path(VORN_SOURCE_DIR) / "content/shell/Lua");
    Platform::AssetCatalog::SetCurrent(m_catalog.get());
    m_world = std::make_unique<Platform::SceneWorld>();
    GameKernel::Create(*m_world);
    Run(QuarneManager::Instance()->Initialize({}));
    env = QuarneManager::Instance()->LuaEnv();

    Canvas::Node& menu = m_canvas.Root().CreateChild("Menu");
    Canvas::Node& name = menu.CreateChild("Name");
    name.InputComponent.emplace();
    Canvas::Node& text = name.CreateChild("Text");
    text.TextComponent.emplace();
    Canvas::Node& placeholder = name.CreateChild("Placeholder");
    placeholder.TextComponent.emplace().Value = "Your name";
    // The input field refers to its text and placeholder by node handle, so both children have to
    // be created before these two assignments.
    name.InputComponent->TextNode = text.Handle();
    name.InputComponent->Placeholder = placeholder.Handle();
    Canvas::Node& ok = menu.CreateChild("Ok");
    ok.ImageComponent.emplace();
    ok.ButtonComponent.emplace();
    menu.CreateChild("Title").TextComponent.emplace();
    Canvas::Node& choice = menu.CreateChild("Choice");
    choice.DropdownComponent.emplace();
    // Three options give the indices 0 to 2, so a view model with choice = 2 selects "c".
    for (const char* option : {"a", "b", "c"}) choice.DropdownComponent->AddOption(option);
    Canvas::Node& caption = choice.CreateChild("Label");
    caption.TextComponent.emplace();
    choice.DropdownCaption = caption.Handle();
    menu.CreateChild("Icon").ImageComponent.emplace();

    menuObject = Show("Menu", menu);
    view = &m_world->AddComponent<ZENDO::ViewBinding>(menuObject);
    // Each name serves three times: as the canvas child to look up, as the key Bind uses, and as
    // the Lua global set below. A new child has to be added to the canvas and to this list under
    // the same name.
    for (const char* child : {"Name", "Ok", "Title", "Choice", "Icon"}) objects[child] = Show(child, *menu.Find(child), menuObject);
    Global("Menu", menuObject);
    for (const auto& [key, id] : objects) Global(key, id);
  }
  ~ZendoTest() override {
    // The world goes first, while the canvas and the catalog still exist. The kernel and its Lua
    // state go with it, so env must not be used afterwards. The current-catalog pointer is cleared
    // before the member that owns the catalog is destroyed.
    m_world.reset();
    Platform::AssetCatalog::SetCurrent(nullptr);
  }

  // Ties a new scene object to a canvas node through a UiView. The object's name and the node's
  // name are independent, and several objects may show the same node, as the tests with "Panel"
  // and "Other" do.
  SceneObjectId Show(const std::string& name, Canvas::Node& node, SceneObjectId parent = {}) {
    const SceneObjectId id = m_world->CreateObject(name, parent);
    m_world->AddComponent<ZENDO::UiView>(id, node.Handle());
    return id;
  }
  void Global(const std::string& name, SceneObjectId id) {
    // lua_setglobal pops the value pushed here, which leaves the Lua stack as it was.
    Lua::PushObject(env->State(), id);
    lua_setglobal(env->State(), name.c_str());
  }
  // Drives a coroutine to its end by wrapping it in another one that sets a flag after the inner
  // one finishes. It returns void because ASSERT_TRUE needs that.
  void Run(Platform::Routine routine) {
    bool done = false;
    // The lambda is a named local for a reason: a coroutine made from a lambda reads its captures
    // through the lambda object, so that object has to stay alive across the frames below.
    auto watch = [&done](Platform::Routine inner) -> Platform::Routine {
      co_await inner;
      done = true;
    };
    QuarneManager::Instance()->StartRoutine(watch(std::move(routine)));
    // At most 20 rounds, so a routine that never finishes fails the assertion instead of hanging
    // the test run.
    for (int i = 0; i < 20 && !done; ++i) {
      m_catalog->Pump();
      m_world->Frame();
    }
    ASSERT_TRUE(done);
  }
  void Bind(UiElement element, const std::string& object, const std::string& key) {
    // ComponentType::Text is passed whatever the element is; the element decides the adapter, as
    // the first test shows by getting a RawInputFieldAdapter from such a binding. Bind before the
    // first GetAdapters call on the view, since the groups it builds are kept. An unknown object
    // name throws from at().
    view->Bindings.push_back({ZENDO::ComponentType::Text, ZENDO::UiComponentRef{objects.at(object), element}, key, false});
  }
  // A script error leaves here as a Lua::LuaError exception; use ErrorOf where the error is what
  // the test expects.
  std::vector<Lua::LuaRef> Lua(const std::string& code) { return env->DoString(code, "test"); }
  // The error message of running `code`, or "no error".
  std::string ErrorOf(const std::string& code) {
    try {
      Lua(code);
    } catch (const Lua::LuaError& error) {
      return error.what();
    }
    return "no error";
  }
  // Goes through the Lua global Result, overwriting it on each call. lua_tonumber reads a value
  // that is neither a number nor a numeric string as 0.
  double Number(const std::string& expression) {
    lua_State* L = env->State();
    Lua("Result = " + expression);
    lua_getglobal(L, "Result");
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return value;
  }
  // Takes the first returned value, so the expression has to yield at least one. A value without
  // text gives "(no text)"; wrap nil or booleans in tostring to compare them.
  std::string Text(const std::string& expression) { return Lua("return " + expression)[0].AsString().value_or("(no text)"); }
  // The path is relative to Menu, for example "Name/Text". The result of Find is dereferenced at
  // once, so the node has to exist.
  Canvas::Node& Node(const std::string& path) { return *m_canvas.Root().Find("Menu/" + path); }

  // Members are destroyed in reverse order, so the canvas outlives the world whose components hold
  // handles into it.
  Testing::ShellFixture m_shell;
  Canvas::Canvas m_canvas;
  std::unique_ptr<Platform::AssetCatalog> m_catalog;
  std::unique_ptr<Platform::SceneWorld> m_world;
  // Borrowed from the kernel and valid as long as m_world is; a test that resets the world sets
  // this to null.
  Lua::LuaEnv* env = nullptr;
  SceneObjectId menuObject;
  ZENDO::ViewBinding* view = nullptr;
  std::map<std::string, SceneObjectId> objects;
};

TEST_F(ZendoTest, AViewsGroupsFollowItsBindingsAndAreKept) {
  Bind(UiElement::InputField, "Name", "name");
  Bind(UiElement::Button, "Ok", "ok");
  const ZENDO::AdapterGroups& groups = view->GetAdapters();
  ASSERT_EQ(groups.size(), 3u);
  ASSERT_EQ(groups[0].size(), 1u);
  ASSERT_EQ(groups[1].size(), 1u);
  ASSERT_EQ(groups[2].size(), 1u);
  // An input field both takes and reports values, so the same adapter object sits in groups 0 and
  // 1. The button is in group 2 alone.
  EXPECT_EQ(groups[0][0], groups[1][0]);
  EXPECT_EQ(groups[0][0]->TypeName(), "RawInputFieldAdapter");
  EXPECT_EQ(groups[2][0]->TypeName(), "RawButtonAdapter");
  EXPECT_EQ(&view->GetAdapters(), &groups);

  // The scripts see the same groups, one Lua value per adapter, whichever way they ask.
  const auto seen = Lua(R"(
    local g = ZENDO.ViewBinding.GetAdapters(Menu)
    local c = ZENDO.Collector.Collect(Menu)
    return #g, #g[1], #g[2], #g[3], rawequal(g[1][1], g[2][1]), rawequal(g[1][1], c[1][1]), g[1][1].BindTo,
           g[3][1].BindTo, g[3][1].target == Ok)");
  ASSERT_EQ(seen.size(), 9u);
  // Pushed in order, so the group count ends up at index -4 and the size of the third group at -1.
  for (int i : {0, 1, 2, 3}) seen[i].Push(env->State());
  EXPECT_EQ(lua_tointeger(env->State(), -4), 3);
  EXPECT_EQ(lua_tointeger(env->State(), -3), 1);
  EXPECT_EQ(lua_tointeger(env->State(), -2), 1);
  EXPECT_EQ(lua_tointeger(env->State(), -1), 1);
  lua_pop(env->State(), 4);
  EXPECT_EQ(Text("tostring(ZENDO.ViewBinding.GetAdapters(Menu)[1][1] == ZENDO.ViewBinding.GetAdapters(Menu)[2][1])"), "true");
  EXPECT_EQ(seen[6].AsString(), "name");
  EXPECT_EQ(seen[7].AsString(), "ok");
  EXPECT_EQ(Number("ZENDO.ComponentType.Dropdown"), 4);
  EXPECT_TRUE(m_shell.Errors().empty());
}

TEST_F(ZendoTest, NoBindingsGiveNoGroupsAndAnUnservedComponentIsNamed) {
  // Without bindings the outer list itself is empty. As soon as there is one binding it has three
  // groups, some of which may be empty.
  EXPECT_TRUE(view->GetAdapters().empty());
  EXPECT_EQ(Number("#ZENDO.ViewBinding.GetAdapters(Menu)"), 0);

  const SceneObjectId other = m_world->CreateObject("Other");
  auto& second = m_world->AddComponent<ZENDO::ViewBinding>(other);
  // The first binding is fine and the second is not: one unserved component fails the whole call,
  // and no partial groups are returned.
  second.Bindings.push_back({ZENDO::ComponentType::Text, ZENDO::UiComponentRef{objects["Name"], UiElement::InputField}, "name", false});
  second.Bindings.push_back({ZENDO::ComponentType::Text, ZENDO::UiComponentRef{objects["Icon"], UiElement::Image}, "icon", false});
  Global("Other", other);
  for (int attempt = 0; attempt < 2; ++attempt) {  // not kept: the next call tries again
    try {
      second.GetAdapters();
      ADD_FAILURE() << "no error";
    } catch (const ZENDO::InvalidOperation& error) {
      EXPECT_STREQ(error.what(), "no adatper for Icon (Image)");
    }
  }
  // The C++ exception reaches the script as a Lua error with the same text in it. It is searched
  // for as a substring, so a position or prefix added around it does no harm.
  EXPECT_NE(ErrorOf("ZENDO.ViewBinding.GetAdapters(Other)").find("no adatper for Icon (Image)"), std::string::npos);
  EXPECT_NE(ErrorOf("ZENDO.Collector.Collect(Other)").find("no adatper for Icon (Image)"), std::string::npos);
  // A binding with no component at all is refused with the same exception type.
  second.Bindings[1].Component.reset();
  EXPECT_THROW(second.GetAdapters(), ZENDO::InvalidOperation);
  second.Bindings[1] = {ZENDO::ComponentType::Text, ZENDO::UiComponentRef{objects["Title"], UiElement::Text}, "title", false};
  // After the repair the same view succeeds, which works because the failed attempts left nothing
  // behind. Name and Title are both consumers, hence two entries in group 0, while the emitter
  // group exists but is empty.
  EXPECT_EQ(second.GetAdapters().size(), 3u);
  EXPECT_EQ(second.GetAdapters()[0].size(), 2u);
}

TEST_F(ZendoTest, TheScriptsBindWiresTheViewModelBothWays) {
  Bind(UiElement::InputField, "Name", "name");
  Bind(UiElement::Button, "Ok", "ok");
  Bind(UiElement::Text, "Title", "title");
  Bind(UiElement::Dropdown, "Choice", "choice");
  Bind(UiElement::GlyphonText, "Title", "subtitle");
  // The context is disposed right after it is made, yet the checks below still see values travel
  // both ways: disposing it does not undo the wiring.
  Lua(R"(
    VM = {name = "Ann", title = "Hello", subtitle = "Hi", choice = 2, pressed = 0}
    function VM.ok(vm) vm.pressed = vm.pressed + 1 end
    ZENDO.Context(VM, Menu):Dispose()
  )");
  EXPECT_EQ(Node("Name").InputComponent->Value, "Ann");
  EXPECT_EQ(Node("Name/Text").TextComponent->Value, "Ann");
  EXPECT_FALSE(Node("Name/Placeholder").ActiveSelf());
  EXPECT_EQ(Node("Title").TextComponent->Value, "Hi");  // the later binding of the same text
  EXPECT_EQ(Node("Choice").DropdownComponent->Value(), 2);
  EXPECT_EQ(Node("Choice/Label").TextComponent->Value, "c");

  // The user's changes reach the view model.
  Canvas::EventSystem events(m_canvas);
  events.FocusInput(Node("Name"));
  events.TextInput("e");
  // The typed "e" lands after the bound "Ann", and the producer side writes "Anne" back to the
  // view model.
  EXPECT_EQ(Text("VM.name"), "Anne");
  Node("Ok").ButtonComponent->Click();
  Node("Ok").ButtonComponent->Click();
  EXPECT_EQ(Number("VM.pressed"), 2);
  // SetValue stands for the user's choice: moving from 2 to 0 is a change, so the listeners are
  // told.
  Node("Choice").DropdownComponent->SetValue(0);
  EXPECT_EQ(Number("VM.choice"), 0);
  // A value set by the scripts is no user change.
  Lua("VM.choice = 9 ZENDO.ViewBinding.GetAdapters(Menu)[1][3].Value = 1");
  // The 9 is a marker. Consumers follow the order of the bindings without the button, so entry 3
  // is the drop-down; had setting it to 1 notified the producer side, the marker would have become
  // 1.
  EXPECT_EQ(Number("VM.choice"), 9);
  EXPECT_EQ(Node("Choice").DropdownComponent->Value(), 1);

  // None empties the field; the placeholder shows again.
  Lua("ZENDO.ViewBinding.GetAdapters(Menu)[1][1].Value = nil");
  EXPECT_EQ(Node("Name").InputComponent->Value, "");
  EXPECT_TRUE(Node("Name/Placeholder").ActiveSelf());
  // The bind function the host fetched is the same one.
  EXPECT_TRUE(QuarneManager::Instance()->LuaUiBinder.IsFunction());
  EXPECT_TRUE(m_shell.Errors().empty());
}

TEST_F(ZendoTest, ComponentAdaptersWithoutAViewAreCollectedInHierarchyOrder) {
  const SceneObjectId panel = m_world->CreateObject("Panel");
  auto show = [&](const char* name, const char* node) { return Show(name, Node(node), panel); };
  const SceneObjectId a = show("A", "Title");
  m_world->AddComponent<ZENDO::TextAdapter>(a).BindTo = "title";
  const SceneObjectId b = show("B", "Name");
  // An inactive object is still collected: "name" is expected in both lists below.
  m_world->SetActive(b, false);
  m_world->AddComponent<ZENDO::InputFieldAdapter>(b).BindTo = "name";
  const SceneObjectId c = show("C", "Choice");
  m_world->AddComponent<ZENDO::DropdownAdapter>(c).BindTo = "choice";
  // Two adapters on one object come out in the order they were added, "choice" before "choices".
  m_world->AddComponent<ZENDO::DropdownOptionsAdapter>(c).BindTo = "choices";
  // One level deeper than its siblings, so the collector has to descend past the panel's direct
  // children.
  const SceneObjectId d = m_world->CreateObject("D", c);
  m_world->AddComponent<ZENDO::UiView>(d, Node("Ok").Handle());
  m_world->AddComponent<ZENDO::ButtonAdapter>(d).BindTo = "ok";
  // Subscribed before the first frame, not at creation.
  EXPECT_EQ(Node("Ok").ButtonComponent->ListenerCount(), 0u);
  m_world->Frame();
  EXPECT_EQ(Node("Ok").ButtonComponent->ListenerCount(), 1u);

  Global("Panel", panel);
  Lua(R"(
    local g = ZENDO.Collector.Collect(Panel)
    local function keys(list) local out = {} for i, a in ipairs(list) do out[i] = a.BindTo end return table.concat(out, ",") end
    Consumers, Producers, Emitters = keys(g[1]), keys(g[2]), keys(g[3])
    Options = g[1][4]
  )");
  EXPECT_EQ(Text("Consumers"), "title,name,choice,choices");
  // The options adapter takes values but reports none, so "choices" is missing here.
  EXPECT_EQ(Text("Producers"), "name,choice");
  EXPECT_EQ(Text("Emitters"), "ok");
  // A missing ViewBinding is logged as an error, yet the component adapters are still collected.
  EXPECT_EQ(m_shell.Errors(), std::vector<std::string>{"Panel doesn't have ViewBinding component."});

  // Options in the table's traversal order; the selection stays.
  Node("Choice").DropdownComponent->SetValueWithoutNotify(1);
  Lua("Options.Value = {'x', 'y', 'z'}");
  EXPECT_EQ(Node("Choice").DropdownComponent->Options(), (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(Node("Choice").DropdownComponent->Value(), 1);
  EXPECT_EQ(Node("Choice/Label").TextComponent->Value, "y");
  // A bad entry changes nothing.
  EXPECT_NE(ErrorOf("Options.Value = {'p', q = 'r'}").find("takes integer keys with texts, got a string key"), std::string::npos);
  EXPECT_NE(ErrorOf("Options.Value = {'p', 7}").find("got a number key with a number value"), std::string::npos);
  EXPECT_EQ(Node("Choice").DropdownComponent->Options().size(), 3u);
  Lua("Options.Value = {}");
  EXPECT_TRUE(Node("Choice").DropdownComponent->Options().empty());
  EXPECT_EQ(Node("Choice/Label").TextComponent->Value, "");
}

TEST_F(ZendoTest, WrongTypesAndMissingObjectsRaiseNamedErrors) {
  Lua(R"(
    local T = ZENDO.ComponentType
    Tx = ZENDO.ViewBinding.createAdapter(Title, T.Text, 'title')
    In = ZENDO.ViewBinding.createAdapter(Name, T.InputField, 'name')
    Dd = ZENDO.ViewBinding.createAdapter(Choice, T.Dropdown, 'choice')
    Bt = ZENDO.ViewBinding.createAdapter(Ok, T.Button, 'ok')
    Gl = ZENDO.ViewBinding.createAdapter(Title, T.GlyphonVexo, 'title')
    NoButton = ZENDO.ViewBinding.createAdapter(Icon, T.Button, 'k')
    NoWorldButton = ZENDO.ViewBinding.createAdapter(Ok, T.WorldObjectButton, 'k')
  )");
  EXPECT_EQ(Text("tostring(Gl)"), "RawQRTTextAdapter(title)");
  // Asking for an adapter the object has no component for gives nil rather than an error. Icon has
  // no button, and Ok is a canvas button, not a world-object one.
  EXPECT_EQ(Text("tostring(NoButton) .. tostring(NoWorldButton)"), "nilnil");
  const SceneObjectId dead = m_world->CreateObject("Dead");
  // The global is set while the object lives, so after Destroy the script holds an id of a dead
  // object. It counts as dead at once, without a frame in between.
  Global("Dead", dead);
  m_world->Destroy(dead);
  // Each message is matched as a substring, so later rows can leave out the common start. The
  // drop-down refuses a wrong type and a wrong size differently: 1.5 is no integer, while 1 << 40
  // is an integer but too large for a 32-bit index.
  const struct {
    const char* code;
    const char* message;
  } cases[] = {
      {"Tx.Value = 5", "ZENDO: Value of RawTextAdapter 'title' takes a text or nil, got number"},
      {"Tx.Value = {}", "takes a text or nil, got table"},
      {"Dd.Value = 'x'", "ZENDO: Value of RawDropdownAdapter 'choice' takes an integer, got string"},
      {"Dd.Value = 1.5", "takes an integer, got number"},
      {"Dd.Value = nil", "takes an integer, got nil"},
      {"Dd.Value = 1 << 40", "ZENDO: Value of RawDropdownAdapter 'choice' is out of range"},
      {"In.OnValueChange = 3", "ZENDO: OnValueChange of RawInputFieldAdapter 'name' takes a function or nil, got number"},
      {"Bt.OnAction = 'f'", "ZENDO: OnAction of RawButtonAdapter 'ok' takes a function or nil, got string"},
      {"Tx.OnAction = print", "ZENDO: RawTextAdapter has no member OnAction"},
      {"Bt.Value = 'x'", "ZENDO: RawButtonAdapter has no member Value"},
      {"local v = Tx.Value", "ZENDO: Value of RawTextAdapter 'title' is write-only"},
      {"local v = Bt.Nope", "ZENDO: RawButtonAdapter has no member Nope"},
      {"Tx.BindTo = 'x'", "ZENDO: BindTo of RawTextAdapter 'title' is read-only"},
      {"local v = Tx[1]", "argument 2"},
      {"ZENDO.Collector.Collect(nil)", "ZENDO.Collector.Collect: argument 1 is no live object"},
      {"ZENDO.Collector.Collect(Dead)", "ZENDO.Collector.Collect: argument 1 is no live object"},
      {"ZENDO.ViewBinding.GetAdapters(Title)", "ZENDO.ViewBinding.GetAdapters: Title has no ViewBinding"},
      {"ZENDO.ViewBinding.createAdapter(Title, 99, 'k')", "ZENDO.ViewBinding.createAdapter: 99 is no ComponentType"},
      {"ZENDO.ViewBinding.createAdapter(Title, 'Text', 'k')", "argument 2 must be a ComponentType"},
      {"ZENDO.ViewBinding.createAdapter(Title, 0)", "argument 3"},
      {"ZENDO.Context({}, nil)", "ZENDO.Context: argument 2 is no live object"},
      {"ZENDO.Context(nil, Menu)", "zendo.bind: the view model must be a table"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf(c.code);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.code << " gave: " << error;
  }
  // Nothing changed on the way.
  EXPECT_EQ(Node("Title").TextComponent->Value, "");
  EXPECT_EQ(Node("Choice").DropdownComponent->Value(), 0);
  EXPECT_TRUE(m_shell.Errors().empty());

  // A failing callback is logged; the click goes on to the next listener.
  Lua("Calls = 0 Bt.OnAction = function() error('boom') end "
      "Bt2 = ZENDO.ViewBinding.createAdapter(Ok, ZENDO.ComponentType.Button, 'ok') Bt2.OnAction = function() Calls = Calls + 1 end");
  Node("Ok").ButtonComponent->Click();
  EXPECT_EQ(Number("Calls"), 1);
  ASSERT_EQ(m_shell.Errors().size(), 1u);
  EXPECT_NE(m_shell.Errors()[0].find("boom"), std::string::npos);
}

TEST_F(ZendoTest, AWorldObjectButtonsClickReachesItsAdapterWhileTheAdapterLives) {
  // A 3D object with a world-object button beside the menu (its first frame is never run, so it
  // looks for no input controller).
  const SceneObjectId ship = m_world->CreateObject("Ship");
  WorldObjectButton& button = m_world->AddComponent<WorldObjectButton>(ship);
  Global("Ship", ship);
  // Wb stays reachable through its global, while Gone is dropped and collected, which has to take
  // its callback off the button. In Lua, one full collection runs the finalizers of dropped values
  // and a second can free them.
  Lua(R"(
    local T = ZENDO.ComponentType
    Calls = {}
    Wb = ZENDO.ViewBinding.createAdapter(Ship, T.WorldObjectButton, 'ship')
    Wb.OnAction = function() Calls[#Calls + 1] = 'wb' end
    Gone = ZENDO.ViewBinding.createAdapter(Ship, T.WorldObjectButton, 'gone')
    Gone.OnAction = function() Calls[#Calls + 1] = 'gone' end
    Gone = nil
    collectgarbage() collectgarbage()
    NotOnMenu = ZENDO.ViewBinding.createAdapter(Ok, T.WorldObjectButton, 'k')
  )");
  EXPECT_EQ(Text("tostring(Wb)"), "RawWorldObjectButtonAdapter(ship)");
  EXPECT_EQ(Text("tostring(NotOnMenu)"), "nil");
  EXPECT_NE(ErrorOf("local v = Wb.Value").find("RawWorldObjectButtonAdapter has no member Value"), std::string::npos);
  button.onClick.Invoke();
  button.onClick.Invoke();
  // Two clicks give two entries, and none comes from the collected adapter.
  EXPECT_EQ(Text("table.concat(Calls, ',')"), "wb,wb");

  // Through a view's bindings: grouped as an emitter only; the unserved kinds still name the
  // component, now with its element.
  view->Bindings.push_back({ZENDO::ComponentType::WorldObjectButton, ZENDO::UiComponentRef{ship, UiElement::WorldObjectButton}, "ship", false});
  const ZENDO::AdapterGroups& groups = view->GetAdapters();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_TRUE(groups[0].empty());
  EXPECT_TRUE(groups[1].empty());
  ASSERT_EQ(groups[2].size(), 1u);
  EXPECT_EQ(groups[2][0]->TypeName(), "RawWorldObjectButtonAdapter");
  EXPECT_EQ(ZENDO::ComponentText(*m_world, ZENDO::UiComponentRef{ship, UiElement::WorldObjectButton}), "Ship (WorldObjectButton)");

  // The button destroyed first: the adapter stays usable and is never called again.
  m_world->Destroy(ship);
  // For a destroyed object the C++ call returns a null pointer instead of throwing.
  EXPECT_EQ(ZENDO::ViewBinding::createAdapter(*m_world, ZENDO::UiComponentRef{ship, UiElement::WorldObjectButton}, "x"), nullptr);
  // The script's adapter has outlived its button, so clearing the callback must not reach for it.
  Lua("Wb.OnAction = nil");
  EXPECT_TRUE(m_shell.Errors().empty());
}

TEST_F(ZendoTest, NoCallbackAfterItsViewOrItsLuaStateIsGone) {
  Bind(UiElement::Button, "Ok", "ok");
  Bind(UiElement::InputField, "Name", "name");
  // The button belongs to the canvas, not to the scene object that shows it, so this reference
  // stays valid when Menu and later the whole world are destroyed.
  Canvas::Button& button = *Node("Ok").ButtonComponent;
  Lua(R"(
    Calls = 0
    local g = ZENDO.ViewBinding.GetAdapters(Menu)
    Held = g[3][1]
    Held.OnAction = function() Calls = Calls + 1 Scene.Destroy(Menu) end  -- destroys its own view
    g[2][1].OnValueChange = function() Calls = Calls + 100 end
  )");
  button.Click();
  // The callback destroys its own view while it is running, and has to finish normally.
  EXPECT_EQ(Number("Calls"), 1);
  button.Click();
  Canvas::EventSystem events(m_canvas);
  events.FocusInput(Node("Name"));
  events.TextInput("x");
  // Still 1: the second click added nothing, and a call from the input field would have made it
  // 101.
  EXPECT_EQ(Number("Calls"), 1);
  // The listener is gone as soon as the view is destroyed, before the frame that frees the
  // component.
  EXPECT_EQ(button.ListenerCount(), 0u);
  EXPECT_NE(ErrorOf("Held.OnAction = nil").find("ZENDO: the adapter is gone (its view was destroyed)"), std::string::npos);
  m_world->Frame();  // the destroyed components are freed
  EXPECT_NE(ErrorOf("local v = Held.BindTo").find("the adapter is gone"), std::string::npos);

  // An adapter held by C++ outlives the Lua state: its callback is never called again, and the
  // adapters the scripts owned leave the button when the state closes.
  const SceneObjectId other = m_world->CreateObject("Other");
  m_world->AddComponent<ZENDO::UiView>(other, Node("Ok").Handle());
  auto& second = m_world->AddComponent<ZENDO::ViewBinding>(other);
  second.Bindings.push_back({ZENDO::ComponentType::Button, ZENDO::UiComponentRef{other, UiElement::Button}, "ok", false});
  Global("Other", other);
  // Sharing ownership of the raw adapter keeps it, and its subscription to the button, alive after
  // its view is freed.
  std::shared_ptr<ZENDO::RawAdapterBase> kept = second.GetAdapters()[2][0];
  Lua(R"(
    ZENDO.ViewBinding.GetAdapters(Other)[3][1].OnAction = function() Calls = Calls + 1 end
    Owned = ZENDO.ViewBinding.createAdapter(Other, ZENDO.ComponentType.Button, 'ok')
    Owned.OnAction = function() Calls = Calls + 1 end
  )");
  button.Click();
  // 1 from before plus one call each from the kept adapter and from Owned.
  EXPECT_EQ(Number("Calls"), 3);
  EXPECT_EQ(button.ListenerCount(), 2u);
  m_world.reset();  // the kernel, the Lua state and the view go
  env = nullptr;
  // Of the two listeners, Owned left with the Lua state; the kept adapter is still subscribed.
  EXPECT_EQ(button.ListenerCount(), 1u);
  button.Click();  // the kept adapter's function belongs to a closed state: not called
  // Dropping the last reference unsubscribes the adapter.
  kept.reset();
  EXPECT_EQ(button.ListenerCount(), 0u);
  EXPECT_TRUE(m_shell.Errors().empty());
}

TEST_F(ZendoTest, TextThatIsNotUtf8IsShownWithReplacementCharacters) {
  Lua(R"(
    local T = ZENDO.ComponentType
    ZENDO.ViewBinding.createAdapter(Title, T.Text, 'title').Value = "\xff\xfe ok"
    ZENDO.ViewBinding.createAdapter(Name, T.InputField, 'name').Value = "a\x80\xe2\x82"
  )");
  // One replacement character, EF BF BD in UTF-8, for each bad byte: ff and fe give two. In the
  // name below, the stray 80 and the two bytes of the cut-off sequence e2 82 give three.
  EXPECT_EQ(Node("Title").TextComponent->Value, "\xEF\xBF\xBD\xEF\xBF\xBD ok");
  EXPECT_EQ(Node("Name").InputComponent->Value, "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // An embedded zero byte stays part of the text.
  Lua("ZENDO.ViewBinding.createAdapter(Title, ZENDO.ComponentType.Text, 'title').Value = 'a\\0b'");
  // The length 3 is passed explicitly, because a string built from the bare literal would end at
  // the zero byte.
  EXPECT_EQ(Node("Title").TextComponent->Value, std::string("a\0b", 3));

  const SceneObjectId panel = m_world->CreateObject("Panel");
  m_world->AddComponent<ZENDO::UiView>(panel, Node("Choice").Handle());
  m_world->AddComponent<ZENDO::DropdownOptionsAdapter>(panel).BindTo = "choices";
  m_world->AddComponent<ZENDO::ViewBinding>(m_world->CreateObject("Unused", panel));
  Global("Panel", panel);
  Lua("ZENDO.Collector.Collect(Panel)[1][1].Value = {'\\xc3', 'b'}");
  // A lead byte with nothing to follow it becomes one replacement character, and the valid option
  // beside it is untouched.
  EXPECT_EQ(Node("Choice").DropdownComponent->Options(), (std::vector<std::string>{"\xEF\xBF\xBD", "b"}));
}

TEST_F(ZendoTest, TenThousandCallbacksOnOneButton) {
  Canvas::Button& button = *Node("Ok").ButtonComponent;
  Lua(R"(
    Count = 0
    Keep = {}
    for i = 1, 10000 do
      local a = ZENDO.ViewBinding.createAdapter(Ok, ZENDO.ComponentType.Button, 'k' .. i)
      a.OnAction = function() Count = Count + 1 end
      Keep[i] = a
    end
  )");
  EXPECT_EQ(button.ListenerCount(), 10000u);
  button.Click();
  EXPECT_EQ(Number("Count"), 10000);
  Lua("Keep = nil collectgarbage() collectgarbage()");
  // Keep held the adapters; once they are collected, each one has removed its own listener.
  EXPECT_EQ(button.ListenerCount(), 0u);

  // Replacing one callback 10,000 times keeps one registry reference, not 10,000.
  lua_State* L = env->State();
  Lua("One = ZENDO.ViewBinding.createAdapter(Ok, ZENDO.ComponentType.Button, 'one') One.OnAction = function() end");
  // Registry references use integer keys, so the raw length grows when references pile up. It is
  // measured after the first callback is stored, so that callback's own reference is part of the
  // baseline.
  const auto before = lua_rawlen(L, LUA_REGISTRYINDEX);
  Lua("for i = 1, 10000 do One.OnAction = function() Count = i end end");
  EXPECT_LE(lua_rawlen(L, LUA_REGISTRYINDEX), before + 2);
  button.Click();
  EXPECT_EQ(Number("Count"), 10000);
}

// The drop-down list itself.
TEST(CanvasDropdown, ClampsNotifiesOnChangeAndClonesWithoutRunTimeListeners) {
  Canvas::Canvas canvas;
  Canvas::Node& node = canvas.Root().CreateChild("List");
  Canvas::Node& label = node.CreateChild("Label");
  label.TextComponent.emplace();
  node.DropdownCaption = label.Handle();
  Canvas::Dropdown& list = node.DropdownComponent.emplace();
  std::vector<int> told;
  list.AddListener([&told](int index) { told.push_back(index); });
  list.SetValue(3);  // no options: stays 0, no change
  for (const char* option : {"one", "two", "three"}) list.AddOption(option);
  list.SetValue(7);
  list.SetValue(2);
  list.SetValue(-4);
  // 7 is clamped to 2 and reported; setting 2 again is no change; -4 is clamped to 0 and reported.
  EXPECT_EQ(told, (std::vector<int>{2, 0}));
  list.SetValueWithoutNotify(1);
  EXPECT_EQ(told.size(), 2u);
  Canvas::CanvasDrawer drawer(Canvas::GeometryImageSink());
  Canvas::UiDrawList out;
  drawer.Draw(canvas, out);
  // Index 1 was set without a notification, and the caption node still shows the matching option
  // after the draw.
  EXPECT_EQ(label.TextComponent->Value, "two");

  Canvas::Node& copy = canvas.Instantiate(node, canvas.Root());
  ASSERT_TRUE(copy.DropdownComponent);
  EXPECT_EQ(copy.DropdownComponent->Options(), list.Options());
  EXPECT_EQ(copy.DropdownComponent->Value(), 1);
  EXPECT_EQ(copy.DropdownComponent->ListenerCount(), 0u);
  // The copy's caption handle points to the copy's own Label, not to the original's.
  EXPECT_EQ(copy.DropdownCaption.Get(), copy.Find("Label"));
  // Removing the options resets the index from 1 to 0, and with nothing to show the caption is
  // empty.
  list.ClearOptions();
  EXPECT_EQ(list.Value(), 0);
  EXPECT_EQ(list.ShownCaption(), "");
}

}  // namespace
}  // namespace VORN::BrackMoor
