/*
 * Builds the home page from scene JSON and canvas XML, all read once in the constructor, and keeps
 * scene objects and canvas nodes in step. The world calls Build through the scene registration;
 * Build makes models, camera and pages first and attaches scripts last, because those are named by
 * object path. Mirror pairs nodes with objects in m_shown: activity is copied from node to object
 * once, then Frame copies it from object to node. Frame also moves the clouds and refreshes
 * translated texts. Draw and CurrentCamera give nothing unless the home page is the active scene.
 */
#include "apps/vorn/ShellHome.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "Shell/Components/LuaBinder.h"
#include "Shell/Components/WorldObjectButton.h"
#include "Shell/Home/HomepageInput.h"
#include "Shell/Launch/LaunchUi.h"
#include "Shell/Launch/RestartManager.h"
#include "Shell/Lua/LuaEnv.h"
#include "Shell/Lua/SceneBinding.h"
#include "Shell/Services/QuarneManager.h"
#include "Shell/Ui/ZendoAdapters.h"
#include "platform/canvas/CanvasXml.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "platform/scene/SceneCollider.h"

namespace VORN::App {
namespace {

namespace Canvas = Platform::Canvas;
namespace Host = Platform::Host;
namespace ZENDO = BrackMoor::ZENDO;
using Platform::SceneObjectId;
using Platform::Vector3;
using nlohmann::json;

// Throws unless the value is an array of exactly three numbers, so [1, 2] and [1, 2, "3"] are both
// refused; `what` only names the field in the message.
Vector3 ReadVector(const json& value, std::string_view what) {
  if (!value.is_array() || value.size() != 3 || !value[0].is_number() || !value[1].is_number() || !value[2].is_number())
    throw std::runtime_error("Homepage.json: \"" + std::string(what) + "\" must be three numbers");
  return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
}

// The scene file gives no alpha; it is fixed at 1, so [1, 0.5, 0] becomes (1, 0.5, 0, 1).
Platform::Vector4 ReadColor(const json& value) {
  const Vector3 rgb = ReadVector(value, "color");
  return {rgb.x, rgb.y, rgb.z, 1.0f};
}

// A missing key, a value that is not text and an empty text all throw, so callers can use the
// result without checking it.
std::string ReadName(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string() || found->get<std::string>().empty())
    throw std::runtime_error(std::string("Homepage.json: every entry needs a text \"") + key + "\"");
  return found->get<std::string>();
}

// The match is exact and case-sensitive: "button" gives none, which Build turns into an error for
// that binding.
std::optional<ZENDO::ComponentType> ComponentTypeNamed(std::string_view name) {
  using T = ZENDO::ComponentType;
  if (name == "Text") return T::Text;
  if (name == "InputField") return T::InputField;
  if (name == "Button") return T::Button;
  if (name == "Dropdown") return T::Dropdown;
  return std::nullopt;
}

// Text shares the default branch, so a component type without a case of its own is also treated as
// a text element.
ZENDO::UiElement ElementOf(ZENDO::ComponentType type) {
  using T = ZENDO::ComponentType;
  using E = ZENDO::UiElement;
  switch (type) {
    case T::InputField:
      return E::InputField;
    case T::Button:
      return E::Button;
    case T::Dropdown:
      return E::Dropdown;
    default:
      return E::Text;
  }
}

// A unit cube about the origin: 24 vertices (flat faces), white.
Host::MeshData UnitBox() {
  // Corners are not shared between faces, since each vertex carries the normal of its own face.
  Host::MeshData data;
  const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vector3& n : normals) {
    // Two axes across the face.
    const Vector3 u = n.x != 0.0f ? Vector3{0, 1, 0} : Vector3{1, 0, 0};
    // v = n x u, which makes u x v = n on each face, so all six wind the same way. For n = (0, 0,
    // 1): u = (1, 0, 0), v = (0, 1, 0), and the first corner (-1, -1) lands at (-0.5, -0.5, 0.5).
    const Vector3 v{n.y * u.z - n.z * u.y, n.z * u.x - n.x * u.z, n.x * u.y - n.y * u.x};
    // Index of this face's first vertex, taken before its four are added: 0, 4, 8 and so on up to
    // 20.
    const auto base = static_cast<std::uint32_t>(data.Positions.size());
    for (const auto& [a, b] : {std::pair{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}}) {
      data.Positions.push_back({0.5f * (n.x + a * u.x + b * v.x), 0.5f * (n.y + a * u.y + b * v.y),
                                0.5f * (n.z + a * u.z + b * v.z)});
      data.Normals.push_back(n);
      data.Uv0.push_back({0.0f, 0.0f});
      data.Colors.push_back({1.0f, 1.0f, 1.0f, 1.0f});
    }
    // Two triangles sharing the diagonal from corner 0 to corner 2; the second face, with base 4,
    // gives 4 5 6 and 4 6 7.
    for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) data.Indices.push_back(base + i);
  }
  return data;
}

// "A/B/C" below `from` (from the top-level objects when none), active or not; none when a step
// is missing.
SceneObjectId FindPath(const Platform::SceneWorld& world, SceneObjectId from, std::string_view path) {
  // An empty path returns `from` itself.
  SceneObjectId at = from;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view step = path.substr(0, slash);
    // Cuts off the step just taken: "A/B/C" leaves "B/C", and a last step without a slash leaves
    // nothing, which ends the loop.
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    SceneObjectId next;
    // Can only hold on the first step, because a step that finds nothing returns below. Among
    // top-level objects of the same name the first one wins.
    if (at.IsNone()) {
      for (const SceneObjectId root : world.RootObjects()) {
        if (world.Graph().Get(root)->Name == step) {
          next = root;
          break;
        }
      }
    } else {
      next = world.FindChild(at, step);
    }
    if (next.IsNone()) return {};
    at = next;
  }
  return at;
}

}  // namespace

// A drawn box of the scene: its object (its placement) and its colour.
struct ShellHome::Model {
  // The world owns the object and may destroy it before this entry is dropped, so Draw checks that
  // it is alive.
  SceneObjectId Object;
  Platform::Vector4 Color;
};

ShellHome::ShellHome(Platform::SceneWorld& world, Canvas::Canvas& canvas, Canvas::EventSystem& events,
                     const Platform::AssetCatalog& catalog, const Host::HostBackend& screen)
    : m_world(world), m_canvas(canvas), m_events(events), m_screen(screen) {
  // Reading everything here makes a missing file fail at start-up rather than in the middle of a
  // scene load.
  m_sceneJson = catalog.ReadFileNow(SceneAddress);
  m_uiRootXml = catalog.ReadFileNow(UIRootAddress);
  m_settingsXml = catalog.ReadFileNow(SettingsMenuAddress);
  m_communityXml = catalog.ReadFileNow(CommunityMenuAddress);  // the "Community levels" menu
  m_storeXml = catalog.ReadFileNow(StoreMenuAddress);          // the store menu
  // ---- The play pages
  for (const std::string_view address : {PlayMenuAddress, ResultPageAddress}) m_playPagesXml.push_back(catalog.ReadFileNow(address));
  // ---- end of the play pages
  m_loadingXml = catalog.ReadFileNow(LoadingPageAddress);
  m_cloudXml = catalog.ReadFileNow(CloudCanvasAddress);
  // Checks the syntax only, with parse exceptions turned off, and throws the result away. Build
  // parses the text again and reports missing or misshapen entries.
  if (json::parse(m_sceneJson, nullptr, false).is_discarded()) throw std::runtime_error("Homepage.json is not JSON");
  world.RegisterScene(std::string(SceneName), [this](Platform::SceneWorld& w) { Build(w); });
  // The hook captures this, so the destructor has to clear it.
  BrackMoor::RestartManager::CloudCanvas() = [this](Platform::SceneWorld&, SceneObjectId parent) {
    return AddCloudCanvas(parent);
  };
}

ShellHome::~ShellHome() { BrackMoor::RestartManager::CloudCanvas() = nullptr; }

SceneObjectId ShellHome::AddCloudCanvas(SceneObjectId parent) {
  Canvas::Node& node = Canvas::ReadNodeTree(m_cloudXml, m_canvas.Root());
  // Mirror appends the top object first and its descendants after it, so the entries from `first`
  // to the end are exactly this canvas.
  const std::size_t first = m_shown.size();
  const SceneObjectId canvas = Mirror(node, parent, false);
  auto& size = m_world.AddComponent<BrackMoor::UiCanvas>(canvas);
  const Host::ScreenSize screen = m_screen.Size();
  // Taken once; a later change of screen size does not reach this component.
  size.PixelWidth = static_cast<float>(screen.Width);
  size.PixelHeight = static_cast<float>(screen.Height);
  // Every object below the top one follows its placement; the images their alpha.
  for (std::size_t i = first + 1; i < m_shown.size(); ++i) {
    const Shown& shown = m_shown[i];
    Canvas::Node* cloud = shown.Node.Get();
    // The object starts at its node's place because Frame copies the position back to the node
    // each time; left at the origin, the clouds would jump there on the first frame.
    m_world.Graph().Get(shown.Object)->LocalPosition = {cloud->Transform.AnchoredPosition.x,
                                                        cloud->Transform.AnchoredPosition.y, 0.0f};
    // Starts from the image's own alpha for the same reason. A node without an image gets no
    // UiImage, and Frame then leaves its alpha alone.
    if (cloud->ImageComponent) m_world.AddComponent<BrackMoor::UiImage>(shown.Object).Alpha = cloud->ImageComponent->Color.a;
    m_clouds.push_back(shown);
  }
  return canvas;
}

// Walks the tree depth first, parent before children, so an object's parent exists when it is
// created. `keep` marks only the top object; the recursion passes false.
SceneObjectId ShellHome::Mirror(Canvas::Node& node, SceneObjectId parent, bool keep) {
  const SceneObjectId object = m_world.CreateObject(node.Name(), parent);
  if (keep) m_world.DontDestroyOnLoad(object);
  m_world.AddComponent<ZENDO::UiView>(object, node.Handle());
  // The node decides only here. A page that should start hidden must be made inactive before it is
  // mirrored.
  m_world.SetActive(object, node.ActiveSelf());
  m_shown.push_back({object, node.Handle()});
  // Must see the text as the XML gave it, since that text is the term being looked up.
  Translate(node);
  for (std::size_t i = 0; i < node.ChildCount(); ++i) Mirror(node.Child(i), object, false);
  return object;
}

// ---- texts shown in the current language ----
// A text naming a term shows the term in the current language.
void ShellHome::Translate(Canvas::Node& node) {
  if (!node.TextComponent) return;
  // A copy, because showing the translation overwrites the value the term is read from.
  const std::string term = node.TextComponent->Value;
  const auto text = Platform::LocalizationManager::GetTranslation(term);
  // Text that is no known term stays as written and is not tracked for language changes.
  if (!text) return;
  BrackMoor::ZENDO::ShowText(*node.TextComponent, *text);
  // The value is read back from the component rather than taken from the translation, so the
  // comparison in FollowLanguage is with what the node really holds.
  m_termTexts.push_back({node.Handle(), term, node.TextComponent->Value});
  m_language = Platform::LocalizationManager::CurrentLanguage();
}

void ShellHome::FollowLanguage() {
  const std::string language = Platform::LocalizationManager::CurrentLanguage();
  if (language == m_language) return;
  m_language = language;
  std::erase_if(m_termTexts, [](TermText& shown) {
    Canvas::Node* node = shown.Node.Get();
    // Returning true drops the entry: the node is gone or no longer has a text.
    if (node == nullptr || node->Destroyed() || !node->TextComponent) return true;
    // A text the scripts have set since is theirs now.
    if (node->TextComponent->Value != shown.Shown) return true;
    // If the new language lacks the term, the old text stays and so does the entry, so a later
    // language change can still translate it.
    if (auto text = Platform::LocalizationManager::GetTranslation(shown.Term)) {
      BrackMoor::ZENDO::ShowText(*node->TextComponent, *text);
      shown.Shown = node->TextComponent->Value;
    }
    return false;
  });
}
// ---- end of texts shown in the current language ----

void ShellHome::AddLoadingPage() {
  // After a soft restart the page from the first hand-over is still there (it survives scene
  // loads): it is hidden again for the scripts to show, not added a second time.
  if (m_world.IsAlive(m_loadingPages)) {
    // Only the objects are switched off here; their nodes follow in the next Frame.
    for (const SceneObjectId page : m_world.Graph().Children(m_loadingPages)) m_world.SetActive(page, false);
    return;
  }
  Canvas::Node& page = Canvas::ReadNodeTree(m_loadingXml, m_canvas.Root());
  // Hidden before mirroring, so that the object starts inactive too.
  page.SetActive(false);
  m_loadingPages = m_world.CreateObject("ScriptPages");
  // The parent object carries the page across scene loads, which is why Mirror is told not to keep
  // the page itself.
  m_world.DontDestroyOnLoad(m_loadingPages);
  Mirror(page, m_loadingPages, false);
}

void ShellHome::Build(Platform::SceneWorld& world) {
  const json scene = json::parse(m_sceneJson);
  // The scene can be built again; models of the earlier build refer to objects of that build.
  m_models.clear();
  // The models and their buttons.
  const SceneObjectId root = world.CreateObject("Homepage");
  const auto modelsOf = scene.find("models");
  if (modelsOf == scene.end() || !modelsOf->is_array()) throw std::runtime_error("Homepage.json: no \"models\" list");
  // Gathered now and given their click handlers at the end of Build.
  std::vector<std::pair<SceneObjectId, std::string>> buttons;
  for (const json& entry : *modelsOf) {
    const SceneObjectId object = world.CreateObject(ReadName(entry, "name"), root);
    Platform::SceneObject* transform = world.Graph().Get(object);
    // Position, size and colour are optional: an entry with only a name is a white unit cube at
    // the origin of "Homepage".
    transform->LocalPosition = ReadVector(entry.value("position", json::array({0, 0, 0})), "position");
    transform->LocalScale = ReadVector(entry.value("size", json::array({1, 1, 1})), "size");
    m_models.push_back(std::make_unique<Model>(Model{object, ReadColor(entry.value("color", json::array({1, 1, 1})))}));
    // Only an entry with a text "menu" becomes clickable; the ground, for one, can simply leave it
    // out.
    if (const auto menu = entry.find("menu"); menu != entry.end() && menu->is_string()) {
      world.AddComponent<Platform::SceneCollider>(object, Vector3{}, Vector3{1.0f, 1.0f, 1.0f});
      buttons.emplace_back(object, menu->get<std::string>());
    }
  }

  // The camera rig, starting over the middle of the ground, and the input it follows.
  const json& rig = scene.at("camera");
  const Vector3 focus = ReadVector(rig.at("focus"), "focus");
  const float pitch = rig.value("pitch", 50.0f);
  const float yaw = rig.value("yaw", 45.0f);
  const float distance = rig.value("distance", 20.0f);
  Host::Camera camera;
  camera.Rotation = Host::Euler(pitch, yaw, 0.0f);
  camera.FieldOfView = rig.value("fieldOfView", 40.0f);
  const Host::ScreenSize screen = m_screen.Size();
  camera.PixelWidth = screen.Width;
  camera.PixelHeight = screen.Height;
  const Vector3 forward = camera.Forward();
  // Steps back from the focus along the view direction, so the focus stays in the centre of the
  // view. With distance 20 and a forward of (0, -1, 0), the camera would stand 20 above it.
  camera.Position = {focus.x - forward.x * distance, focus.y - forward.y * distance, focus.z - forward.z * distance};
  const SceneObjectId rigObject = world.CreateObject("CameraRig", root);
  world.Graph().Get(rigObject)->LocalPosition = {focus.x, 0.0f, focus.z};
  // The input controller's callback below keeps this reference, so the component must stay at its
  // address for as long as that callback can run.
  auto& controller = world.AddComponent<BrackMoor::HomepageCameraController>(rigObject, camera);
  world.AddComponent<BrackMoor::HomepageInputController>(world.CreateObject("HomepageInput", root),
                                                         [&controller] { return controller.CurrentCamera(); });
  // The rig follows the drags of the input controller it finds.
  controller.Start();

  // The canvas root and its pages.
  if (m_uiRoot.Get() != nullptr) m_canvas.Destroy(*m_uiRoot.Get());
  Canvas::Node& uiRoot = Canvas::ReadNodeTree(m_uiRootXml, m_canvas.Root());
  m_uiRoot = uiRoot.Handle();
  Canvas::Node* menuLayer = uiRoot.Find("MenuLayer");
  if (menuLayer == nullptr) throw std::runtime_error("UIRoot.xml has no node MenuLayer");
  // The menus are added to the tree before it is mirrored, because Mirror walks it once and a node
  // added later would get no object.
  Canvas::ReadNodeTree(m_settingsXml, *menuLayer).SetActive(false);
  Canvas::ReadNodeTree(m_communityXml, *menuLayer).SetActive(false);  // the "Community levels" menu
  Canvas::ReadNodeTree(m_storeXml, *menuLayer).SetActive(false);      // the store menu
  // ---- The play pages, hidden until the scripts open them.
  for (const std::string& xml : m_playPagesXml) Canvas::ReadNodeTree(xml, *menuLayer).SetActive(false);
  // ---- end of the play pages
  Mirror(uiRoot, {}, false);

  // The scripts' classes, then the view bindings they bind.
  const auto classes = scene.find("classes");
  if (classes != scene.end() && classes->is_array()) {
    for (const json& entry : *classes) {
      // The path starts at the top-level objects, so it can name a mirrored page such as
      // "UIRoot/MenuLayer" as well as "Homepage".
      const SceneObjectId object = FindPath(world, {}, ReadName(entry, "object"));
      if (object.IsNone()) throw std::runtime_error("Homepage.json: no object " + ReadName(entry, "object"));
      if (const auto bindings = entry.find("bindings"); bindings != entry.end() && bindings->is_array()) {
        auto& view = world.AddComponent<ZENDO::ViewBinding>(object);
        for (const json& binding : *bindings) {
          const auto type = ComponentTypeNamed(ReadName(binding, "type"));
          // Binding paths start at the class's own object, not at the top of the scene.
          const SceneObjectId target = FindPath(world, object, ReadName(binding, "path"));
          if (!type || target.IsNone()) throw std::runtime_error("Homepage.json: a binding names no element: " + binding.dump());
          view.Bindings.push_back({*type, ZENDO::UiComponentRef{target, ElementOf(*type)}, ReadName(binding, "bind"), false});
        }
      }
      // Added after the view binding is filled, so the binder's object already carries its
      // complete list.
      world.AddComponent<BrackMoor::LuaBinder>(object, ReadName(entry, "script"), entry.value("interval", 1.0f));
    }
  }

  // The world-object buttons hand their menu to the home page's class.
  const SceneObjectId homeObject = root;
  for (const auto& [object, menu] : buttons) {
    auto& button = world.AddComponent<BrackMoor::WorldObjectButton>(
        object, [this](std::int32_t pointer) { return m_events.IsPointerOverUi(pointer); });
    // The handler outlives the local `buttons` list, so it needs its own copy of the menu name.
    const std::string opened = menu;
    button.onClick.AddListener([&world, homeObject, opened] {
      // Looked up at each click instead of being captured. Without a binder, a valid instance or
      // the function, the click does nothing.
      auto* binder = world.GetComponent<BrackMoor::LuaBinder>(homeObject);
      if (binder == nullptr) return;
      const BrackMoor::Lua::LuaRef instance = binder->GetLuaTable();
      const BrackMoor::Lua::LuaRef open = instance.IsValid() ? instance.Field("OnWorldObjectClicked") : BrackMoor::Lua::LuaRef();
      if (!open.IsFunction()) return;
      open.CallLogged("OnWorldObjectClicked", [&instance, &opened](lua_State* S) {
        instance.Push(S);
        BrackMoor::Lua::PushString(S, opened);
        // The number of arguments pushed: the instance as self, then the menu name.
        return 2;
      });
    });
  }
}

bool ShellHome::OnHomePage() const { return m_world.ActiveSceneName() == SceneName; }

void ShellHome::Frame(const Host::InputState& input, float deltaTime) {
  FollowLanguage();
  if (OnHomePage()) {
    BrackMoor::HomepageFrame frame;
    frame.Input = &input;
    frame.IsPointerOverUi = [this](std::int32_t pointer) { return m_events.IsPointerOverUi(pointer); };
    frame.MousePointerId = Canvas::MousePointerId;
    frame.DeltaTime = deltaTime;
    // Input is handled before the rig's late update, so a drag moves the camera in the same frame.
    if (auto* controller = m_world.FindComponent<BrackMoor::HomepageInputController>()) controller->Update(frame);
    if (auto* rig = m_world.FindComponent<BrackMoor::HomepageCameraController>()) rig->LateUpdate(frame);
  }
  // The clouds' nodes follow their objects' placement and alpha.
  std::erase_if(m_clouds, [this](const Shown& shown) {
    Canvas::Node* node = shown.Node.Get();
    const Platform::SceneObject* object = m_world.Graph().Get(shown.Object);
    if (node == nullptr || node->Destroyed() || object == nullptr) return true;
    // Only x and y carry over; a canvas position has no depth.
    node->Transform.AnchoredPosition = {object->LocalPosition.x, object->LocalPosition.y};
    node->Transform.LocalScale = {object->LocalScale.x, object->LocalScale.y};
    if (node->ImageComponent) {
      // The object's alpha may leave the valid range, so it is clamped: 1.2 shows as 1 and -0.1 as
      // 0.
      if (const auto* image = m_world.GetComponent<BrackMoor::UiImage>(shown.Object))
        node->ImageComponent->Color.a = std::clamp(image->Alpha, 0.0f, 1.0f);
    }
    return false;
  });
  // Nodes follow their objects; those whose object is gone go with it.
  std::erase_if(m_shown, [this](const Shown& shown) {
    Canvas::Node* node = shown.Node.Get();
    if (node == nullptr || node->Destroyed()) return true;
    if (!m_world.IsAlive(shown.Object)) {
      // Only a node directly under the canvas root is destroyed here; for a deeper one just the
      // pair is dropped, as its node belongs to the tree above it.
      if (node->Parent() == &m_canvas.Root()) m_canvas.Destroy(*node);
      return true;
    }
    const Platform::SceneObject* object = m_world.Graph().Get(shown.Object);
    // The object's own flag is used, not its state in the hierarchy: parents are paired as well,
    // so a hidden parent already hides its children on the canvas.
    const bool active = object != nullptr && object->ActiveSelf;
    if (node->ActiveSelf() != active) node->SetActive(active);
    return false;
  });
}

void ShellHome::Draw(Host::Renderer& renderer) {
  if (!OnHomePage() || m_models.empty()) return;
  // The mesh is tied to the renderer it was made with, so another renderer needs a new one.
  if (!m_box || m_meshRenderer != &renderer) {
    m_box = std::make_unique<Host::Mesh>(renderer);
    m_box->Data() = UnitBox();
    if (!m_box->Upload(true)) throw std::runtime_error("the home page's box mesh: " + m_box->Error());
    // Set only after the upload succeeded, so after a failure the next Draw tries again.
    m_meshRenderer = &renderer;
  }
  Host::Material material("Props/MobileDiffuse");
  for (const auto& model : m_models) {
    if (!m_world.IsAlive(model->Object) || !m_world.IsActiveInHierarchy(model->Object)) continue;
    Host::PropertyBlock properties;
    properties.SetVector("tintColor", model->Color);
    properties.SetVector("teamColor", {1.0f, 1.0f, 1.0f, 1.0f});
    // One unit cube serves all models; the object's scale gives the dimensions, so size [4, 1, 2]
    // draws a box 4 by 1 by 2.
    renderer.DrawMesh(m_box->Id(), material, Host::DrawPass::Main, m_world.Graph().LocalToWorld(model->Object), properties);
  }
}

std::optional<Host::Camera> ShellHome::CurrentCamera() const {
  if (!OnHomePage()) return std::nullopt;
  const auto* rig = m_world.FindComponent<BrackMoor::HomepageCameraController>();
  if (rig == nullptr) return std::nullopt;
  // A copy, so setting the screen size below does not change the rig's camera, which still has the
  // size from Build.
  Host::Camera camera = rig->CurrentCamera();
  const Host::ScreenSize screen = m_screen.Size();
  camera.PixelWidth = screen.Width;
  camera.PixelHeight = screen.Height;
  return camera;
}

}  // namespace VORN::App
