// The frame functions of the scripting interface: the UI object and its roots, making frames of
// every kind and from the level's UI.xml, walking and reordering the tree, activity and
// lifetime, the UI size multiplier, camera frames and grid cells, and the few text, size and
// click functions the level scripts need with them.
//
// Frames cross to scripts as weak handles. A destroyed frame reads as nil: every function that
// needs a live frame raises for both, Destroy and UiExists take both quietly. The sizes a
// script reads inside the tick differ between devices, so they pass through the replay log.
#include "Engine/Scripting/Api/UiFrameApi.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGame/FrameProperties.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/MiniMapCamera.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "Terrain/Loader/TerrainIo.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;
using Float2 = ScriptingSystem::Float2;
using Layout = Ui::InGameUILayoutComponent;
using Node = Platform::Canvas::Node;
using Ui::FrameType;

using UiFrameApi::UiObject;
using UiFrameApi::Need;

// Turns a node pointer into the value scripts hold. A null pointer becomes an empty handle, which
// a script sees as nil, so functions whose lookup may find nothing can return its result through
// here without a check of their own.
ApiFrame FrameValue(Node* node) { return node != nullptr ? ApiFrame{node->Handle()} : ApiFrame{}; }
ApiFrame FrameValue(Node& node) { return ApiFrame{node.Handle()}; }


// The makers pass an error string by reference and hand it here afterwards. An empty string means
// nothing went wrong. A message is reported rather than raised by this function, and the callers
// then go on to return whatever frame they got.
void Report(const std::string& error) {
  if (!error.empty()) ApiSupport::ReportError(error);
}

// ---- The UI object, roots and sizes

ApiFrame InGameUiObject() { return FrameValue(UiObject().GetHostNode()); }
ApiFrame GetUiRoot() { return FrameValue(UiObject().GetRoot()); }
ApiFrame GetUiRootForPlayer(std::int32_t player) { return FrameValue(UiObject().GetRootForPlayer(player)); }

Float2 GetUiCanvasSize(bool ignoreSafeArea) {
  return GetLoggedTriggerValue<Float2>(LoggedReadKeys::GetUiCanvasSize, [ignoreSafeArea] {
    // The rectangle is read only inside the lambda given to the logged read, so the
    // device-dependent size has no way to the script except through the log.
    const Platform::Canvas::Rect rect = UiObject().GetRect(ignoreSafeArea);
    return Float2{rect.Width, rect.Height};
  });
}

float SetUiSizeMultiplier(float multiplier) { return Ui::FrameProperties::SetUiSizeMultiplier(multiplier); }
float AdjustUiSizeFunction(float size) { return UiFrameApi::AdjustUiSize(size); }

float GetFrameWidth(ApiFrame ui) {
  // The frame is resolved before the logged read begins, so a nil or destroyed frame raises under
  // this function's name and the lambda can rely on a live layout.
  Layout& frame = Need(ui, "GetFrameWidth");
  return GetLoggedTriggerValue<float>(LoggedReadKeys::GetFrameWidth,
                                      [&frame] { return frame.GetNode().LocalRect().Width; });
}
float GetFrameHeight(ApiFrame ui) {
  Layout& frame = Need(ui, "GetFrameHeight");
  return GetLoggedTriggerValue<float>(LoggedReadKeys::GetFrameHeight,
                                      [&frame] { return frame.GetNode().LocalRect().Height; });
}

// ---- Making frames

template <Node& (Ui::InGameUi::*Make)(Node&, std::string&)>
ApiFrame NewOf(ApiFrame parent) {
  // One body serves the plain makers: the template argument is the InGameUi member to call, and
  // each instantiation is a separate function that can be registered. The parent only has to be a
  // live node. It is not passed through Need, so it does not have to carry a layout.
  Node* node = parent.Node.Get();
  if (node == nullptr) throw std::runtime_error("A new UI frame needs a live parent frame.");
  std::string error;
  // The member returns a reference, so there is a frame to hand back even when it also filled in
  // an error. NewUiFromXml differs here, because its maker returns a pointer that may be null.
  Node& made = (UiObject().*Make)(*node, error);
  Report(error);
  return FrameValue(made);
}

ApiFrame NewMiniMapFrame(ApiFrame parent, bool hideTerrain) {
  // The default size stands unless the simulation has shared data, a terrain service and a loaded
  // tile map. Width and height are replaced together, so the two never mix a default with a map
  // value.
  std::int32_t w = Ui::DefaultMiniMapSize, h = Ui::DefaultMiniMapSize;
  if (ScriptSimulation::Current().Shared != nullptr) {
    const Terrain::TerrainIo* terrain = ScriptSimulation::Current().Shared->Services().TerrainIo;
    if (terrain != nullptr && terrain->TerrainData().TileMapData) {
      w = terrain->TerrainData().TileMapData->MapWidth;
      h = terrain->TerrainData().TileMapData->MapHeight;
    }
  }
  // A minimap is an ordinary camera frame that is then set up for the map. A dead parent therefore
  // raises with the message from NewOf, before any minimap setup happens.
  ApiFrame made = NewOf<&Ui::InGameUi::NewCamera>(parent);
  Ui::SetUpMiniMapCamera(Need(made, "NewMiniMapFrame"), w, h, hideTerrain);
  return made;
}

// ---- Building from XML

ApiFrame NewUiFromXml(ApiFrame parent, std::string name) {
  Node* node = parent.Node.Get();
  if (node == nullptr) throw std::runtime_error("NewUiFromXml needs a live parent frame.");
  std::string error;
  // A null result becomes nil for the script. A failed build thus shows up as a reported error and
  // a nil frame, while a dead parent raises.
  Node* made = UiObject().NewUiFromNamedXml(*node, name, error);
  Report(error);
  return FrameValue(made);
}

// Lists and callbacks both need the interpreter, so the missing-engine check sits here once and
// callers can use the reference directly.
ScriptingEngine& Engine() {
  ScriptingEngine* engine = ApiOwner().GetScriptingEngine();
  if (engine == nullptr) throw std::runtime_error("The level has no scripting engine.");
  return *engine;
}

// Builds one row of the lists below. The key of the first field is chosen by the caller, the
// second is fixed: NameAndType("id", "ok", "Button") gives a record with id = "ok" and frame_type
// = "Button". Scripts read these keys, so renaming one changes what they see.
ScriptRecord NameAndType(const char* nameKey, std::string name, std::string type) {
  ScriptRecord record;
  record.Fields.emplace_back(nameKey, std::move(name));
  record.Fields.emplace_back("frame_type", std::move(type));
  return record;
}

ApiObject GetXmlFrames() {
  std::vector<ScriptArgument> items;
  // Here frame_type holds the tag stored with the XML entry, as no frame has to exist yet.
  // GetXmlUiChildrenFrames fills the same key from the type of a live frame instead.
  for (auto& [name, tag] : UiObject().GetXmlUiBuilder().GetUiXmls()) items.emplace_back(NameAndType("name", name, tag));
  return ApiObject{Engine().ToLuaTable(items)};
}

ApiObject GetXmlUiChildrenFrames(ApiFrame ui) {
  Layout& frame = Need(ui, "GetXmlUiChildrenFrames");
  // XmlChildren is set only on the root of a tree built from XML. For any other live frame the
  // result is an empty object and not an error, whereas a root that has no listed children gives
  // an empty table.
  if (!frame.XmlChildren) return ApiObject{};
  std::vector<ScriptArgument> items;
  for (const auto& [id, child] : *frame.XmlChildren) {
    const Layout* layout = Layout::Of(child);
    // An entry whose child no longer yields a layout is left out, so the list can be shorter than
    // the map it comes from.
    if (layout == nullptr) continue;
    items.emplace_back(NameAndType("id", id, std::string(Ui::FrameTypeName(layout->GetFrameType()))));
  }
  return ApiObject{Engine().ToLuaTable(items)};
}

ApiFrame FindXmlUiById(ApiFrame ui, std::string id) {
  Layout& frame = Need(ui, "FindXmlUiById");
  if (!frame.XmlChildren)
    throw std::runtime_error("FindXmlUiById can only be called on the root UI frame created from NewUiFromXml.");
  // An unknown id is an ordinary outcome and gives nil, while asking a frame that is not an XML
  // root raises above. The stored handle is returned without a check that its frame is still
  // alive, so a script that may have destroyed the child should ask UiExists.
  const auto found = frame.XmlChildren->find(id);
  return found != frame.XmlChildren->end() ? ApiFrame{found->second} : ApiFrame{};
}

// Raises on a frame that is not an XML root, unlike GetXmlUiChildrenFrames, so a script that is
// unsure should call IsXmlUiRoot first.
ApiObject GetXmlUiState(ApiFrame ui) {
  Layout& frame = Need(ui, "GetXmlUiState");
  if (!frame.XmlChildren)
    throw std::runtime_error("GetXmlUiState can only be called on the root UI frame created from NewUiFromXml.");
  return ApiObject{frame.GetState()};
}

// Uses the same XmlChildren test as the functions above, so a true answer means FindXmlUiById and
// GetXmlUiState will accept the frame. A nil frame raises here instead of reading as false.
bool IsXmlUiRoot(ApiFrame ui) { return Need(ui, "IsXmlUiRoot").XmlChildren != nullptr; }

// ---- Tree, activity and lifetime

ApiFrame GetParentFrame(ApiFrame item) { return FrameValue(Need(item, "GetParentFrame").GetParentFrame()); }
std::int32_t GetFrameIndexInParent(ApiFrame item) { return Need(item, "GetFrameIndexInParent").GetFrameIndexInParent(); }
void SetFrameIndexInParent(ApiFrame item, std::int32_t index) {
  Need(item, "SetFrameIndexInParent").SetFrameIndexInParent(index);
}
std::int32_t GetChildrenFrameCount(ApiFrame parent) { return Need(parent, "GetChildrenFrameCount").GetChildrenFrameCount(); }
void SetActive(ApiFrame ui, bool value) { Need(ui, "SetActive").SetActive(value); }
// Answers for the whole chain of ancestors, not just the frame's own switch. After SetActive(ui,
// true) under an inactive parent this still returns false.
bool IsActive(ApiFrame ui) { return Need(ui, "IsActive").GetNode().ActiveInHierarchy(); }
bool UiExists(ApiFrame ui) { return ui.Node.Alive(); }

void Destroy(ApiFrame ui) {
  Node* node = ui.Node.Get();
  if (node == nullptr) return;
  // The frame is deactivated while it is still in the tree. A node without a layout skips this
  // step and is destroyed directly.
  if (Layout* layout = Layout::Of(*node)) layout->SetActive(false);
  // Deactivating may have run script-visible handlers that destroyed it already.
  if (Node* still = ui.Node.Get()) still->OwnerCanvas().Destroy(*still);
}

// Runs `run` while `frame` and all its ancestors are active, then restores their activity:
// ancestors are switched back before the frame itself.
template <class Run>
void WhileActive(Node& frame, Run& run) {
  // Remembers whether this level did the switching, so a frame that was already on is not turned
  // off at the end. Example: frame F is on, its parent P is off and the root is on. F is left
  // alone, the call recurses to P, P is switched on, the callback runs, and P is switched off
  // again.
  const bool activated = !frame.ActiveSelf();
  Layout* layout = Layout::Of(frame);
  // A UI frame is switched through its layout, the same route the script's SetActive takes. An
  // ancestor that is a bare node has only its own switch.
  const auto setActive = [&](bool value) {
    if (layout != nullptr) layout->SetActive(value);
    else frame.SetActive(value);
  };
  if (activated) setActive(true);
  // Once the chain up to the top is active the callback runs, at whichever level that happens, so
  // it runs at most once. If the topmost node is reached and the hierarchy is still inactive, the
  // callback is not run at all.
  if (frame.ActiveInHierarchy()) {
    run();
  } else if (Node* parent = frame.Parent()) {
    WhileActive(*parent, run);
  }
  // Each level undoes its own change after the recursion returns, which is what gives the restore
  // order stated above.
  if (activated) setActive(false);
}

void ActivateUiFrameAndRunCallback(ApiFrame ui, ScriptObject callback) {
  Node& node = Need(ui, "ActivateUiFrameAndRunCallback").GetNode();
  // Validated before anything is switched on, so a bad callback raises while the tree is still as
  // it was.
  const ValidatedCallback validated = ApiOwner().ValidateCallback(callback);
  // The callback is called directly, within this function, because the frames are only guaranteed
  // to be active until WhileActive unwinds.
  auto run = [&validated] { Engine().CallDirect(validated); };
  // Held for the call: the callback may destroy the frame.
  const std::shared_ptr<Node> keep = node.shared_from_this();
  WhileActive(node, run);
}

void UpdateUi(ApiFrame ui, ScriptObject callback) {
  // This check comes before the frame is looked at, so when both arguments are bad the script gets
  // the callback message. Past it, the function is the same as ActivateUiFrameAndRunCallback.
  if (!Engine().IsLuaFunction(callback)) throw std::runtime_error("Trigger callback is not a lua function.");
  ActivateUiFrameAndRunCallback(std::move(ui), std::move(callback));
}

void UseImageSizeRatio(ApiFrame ui, float ratio) { Need(ui, "UseImageSizeRatio").SetFrameBackgroundImageSizeRatio(ratio); }

void SetFrameAlpha(ApiFrame ui, float alpha) {
  Node& node = Need(ui, "SetFrameAlpha").GetNode();
  // The group that carries the alpha is created on first use, so a frame whose alpha was never set
  // has none.
  if (!node.Group) node.Group.emplace();
  // NaN is replaced first because std::clamp would let it through: its comparisons with NaN are
  // all false. So NaN gives 1, 1.7 gives 1 and -0.2 gives 0.
  node.Group->Alpha = std::clamp(std::isnan(alpha) ? 1.0f : alpha, 0.0f, 1.0f);
}

// ---- Camera frames: nothing on a frame without a second camera

Layout* CameraFrame(const ApiFrame& ui, const char* function) {
  // Separates two cases: a nil or destroyed frame raises under the caller's name, while a live
  // frame without a camera returns null and the setters below quietly do nothing.
  Layout& frame = Need(ui, function);
  return frame.GetFrameCamera() != nullptr ? &frame : nullptr;
}

// A camera frame's picture is a texture the drawn game allocates: a level (outside input)
// cannot ask for more than a device is sure to give.
constexpr std::int32_t MaxCameraFramePixels = 4096;

void SetCameraFrameSize(ApiFrame ui, std::int32_t x, std::int32_t y, bool discardDepth) {
  // Tested before the frame is looked up, so too large a size raises even for a frame that has no
  // camera. The limit itself is allowed: 4096 passes, 4097 in either direction raises.
  if (x > MaxCameraFramePixels || y > MaxCameraFramePixels)
    throw std::runtime_error("SetCameraFrameSize: a camera frame may be at most " + std::to_string(MaxCameraFramePixels) +
                             " x " + std::to_string(MaxCameraFramePixels) + " pixels, not " + std::to_string(x) + " x " +
                             std::to_string(y) + ".");
  if (Layout* frame = CameraFrame(ui, "SetCameraFrameSize")) frame->SetCameraFrameSize(x, y, discardDepth);
}
void SetCameraFramePosition(ApiFrame ui, float x, float y, float z) {
  if (Layout* frame = CameraFrame(ui, "SetCameraFramePosition")) frame->SetCameraFramePosition(x, y, z);
}
void SetCameraFrameRotation(ApiFrame ui, float x, float y, float z) {
  if (Layout* frame = CameraFrame(ui, "SetCameraFrameRotation")) frame->SetCameraFrameRotation(x, y, z);
}
void SetCameraFrameCullingMask(ApiFrame ui, std::int32_t mask) {
  if (Layout* frame = CameraFrame(ui, "SetCameraFrameCullingMask")) frame->SetCameraFrameCullingMask(mask);
}
void SetUiCameraBackgroundColor(ApiFrame ui, float r, float g, float b, float alpha) {
  if (Layout* frame = CameraFrame(ui, "SetUiCameraBackgroundColor")) frame->SetCameraBackgroundColor({r, g, b, alpha});
}
void SetCameraFrameOrthographic(ApiFrame ui, bool set) {
  if (Layout* frame = CameraFrame(ui, "SetCameraFrameOrthographic")) frame->SetCameraOrthographic(set);
}
void SetCameraFrameOrthographicSize(ApiFrame ui, float size) {
  Layout* frame = CameraFrame(ui, "SetCameraFrameOrthographicSize");
  // The size is taken only while the camera is already orthographic and is otherwise dropped, not
  // kept for later. A script has to call SetCameraFrameOrthographic with true first.
  if (frame != nullptr && frame->GetFrameCamera()->Camera.Orthographic) frame->SetCameraOrthographicSize(size);
}
void SetCameraFrameEffect(ApiFrame ui, float r, float g, float b, float saturation, float contrast, float brightness) {
  if (Layout* frame = CameraFrame(ui, "SetCameraFrameEffect"))
    frame->SetCameraFramePostEffect({r, g, b, 1}, saturation, contrast, brightness);
}

// The animations take nil quietly; an ease that names no curve is Linear.
Layout* AnimatedCameraFrame(const ApiFrame& ui, const char* function) {
  // This test must come before CameraFrame, which raises for a nil or destroyed frame. With it, an
  // animation on a dead frame returns null here and an empty tween to the script.
  if (!ui.Node.Alive()) return nullptr;
  return CameraFrame(ui, function);
}
std::int32_t EaseValue(const std::string& name) {
  // EaseNamed gives an optional, and the fallback is applied here for the three camera animations,
  // so a misspelled ease still animates. The result is passed on as the integer value of the enum.
  return static_cast<std::int32_t>(UiFrameApi::EaseNamed(name).value_or(Animation::Tweening::Ease::Linear));
}
ApiTween AnimateCameraFramePosition(ApiFrame ui, float x, float y, float z, float duration, std::string ease) {
  Layout* frame = AnimatedCameraFrame(ui, "AnimateCameraFramePosition");
  // A live frame without a camera also gives the empty tween, so a script cannot tell from the
  // result which of the two cases it hit.
  return frame != nullptr ? UiFrameApi::HandleOf(frame->AnimateCameraFramePosition(x, y, z, duration, EaseValue(ease)))
                          : ApiTween{};
}
ApiTween AnimateCameraFrameRotation(ApiFrame ui, float x, float y, float z, float duration, std::string ease) {
  Layout* frame = AnimatedCameraFrame(ui, "AnimateCameraFrameRotation");
  return frame != nullptr ? UiFrameApi::HandleOf(frame->AnimateCameraFrameRotation(x, y, z, duration, EaseValue(ease)))
                          : ApiTween{};
}
ApiTween AnimateCameraFrameOrthographicSize(ApiFrame ui, float size, float duration, std::string ease) {
  Layout* frame = AnimatedCameraFrame(ui, "AnimateCameraFrameOrthographicSize");
  return frame != nullptr ? UiFrameApi::HandleOf(frame->AnimateCameraFrameOrthographicSize(size, duration, EaseValue(ease)))
                          : ApiTween{};
}

void SetStencilMaskOnlyAffectChildren(ApiFrame ui, bool apply) {
  Node& node = Need(ui, "SetStencilMaskOnlyAffectChildren").GetNode();
  // The reverse mask sits on the frame or on one of its own parts.
  node.ForEachInChildren(true, [apply](Node& at) {
    // Nodes with no mask, or with an ordinary one, are passed over and left unchanged. If no
    // reverse mask is found the call has no effect and raises nothing.
    if (!at.MaskComponent || !at.MaskComponent->Reverse) return true;
    at.MaskComponent->OnlyAffectChildren = apply;
    return false;
  });
}

void SetGridCellWidth(ApiFrame ui, float width) { Need(ui, "SetGridCellWidth").SetGridCellWidth(width); }
void SetGridCellHeight(ApiFrame ui, float height) { Need(ui, "SetGridCellHeight").SetGridCellHeight(height); }

// ---- Text

void SetText(ApiFrame ui, std::string content) {
  Layout& frame = Need(ui, "SetText");
  // The test is for a text element, not for a frame type, and the message names the frame so that
  // the level's author can find it.
  if (frame.GetTextElement() == nullptr) throw std::runtime_error("SetText: " + frame.GetNode().Name() + " is not a text frame.");
  frame.SetText(content);
  frame.MarkDirty(false);
}

}  // namespace

// The makers and lookups reach the UI host through here, so a game without a script-built UI gives
// a readable script error and not a null dereference. The pointer is read afresh on each call and
// is not cached.
Ui::InGameUi& UiFrameApi::UiObject() {
  if (Api::m_inGameUi == nullptr) throw std::runtime_error("This game has no script-built UI.");
  return *Api::m_inGameUi;
}

// Resolves the weak handle once and leaves the checks to the overload below. Nil and destroyed
// frames both arrive there as a null pointer, which is why they share one message.
Layout& UiFrameApi::Need(const ApiFrame& frame, const char* function) { return Need(ApiFrameNode{frame.Node.Get()}, function); }

// The returned reference does not keep the frame alive. Code that runs script handlers while using
// it has to hold the node itself, as ActivateUiFrameAndRunCallback does, or read the handle again,
// as Destroy does.
Layout& UiFrameApi::Need(ApiFrameNode frame, const char* function) {
  Node* node = frame.Node;
  if (node == nullptr) throw std::runtime_error(std::string(function) + ": the frame is nil or destroyed.");
  Layout* layout = Layout::Of(*node);
  if (layout == nullptr) throw std::runtime_error(std::string(function) + ": " + node->Name() + " is not a UI frame.");
  return *layout;
}

float UiFrameApi::UiSizeMultiplier() noexcept { return Ui::FrameProperties::UiSizeMultiplier(); }
float UiFrameApi::AdjustUiSize(float size) noexcept { return Ui::FrameProperties::AdjustUiSize(size); }

const std::set<std::string>& UiFrameApi::UiOnlyFunctionNames() {
  // Built once, on the first call, and kept for the life of the program, so callers may hold on to
  // the reference.
  static const std::set<std::string> names = [] {
    // A throwaway registry is filled by the real registration functions, so the set follows them
    // without a second list to maintain. The consequence is that a newly registered function
    // counts as UI-only by default: if it can affect the simulation or its result is logged, its
    // name must be added to the exclusions below. The binding functions are not registered here.
    ScriptingApiRegistry registry;
    RegisterUiFrameFunctions(registry);
    RegisterUiTextFunctions(registry);
    RegisterUiLayoutFunctions(registry);
    const std::vector<std::string> all = registry.Names();
    std::set<std::string> ui(all.begin(), all.end());
    // These reach the simulation: a click callback runs in the tick, and the sizes, scroll
    // positions and input texts read there are logged for the replay.
    for (const char* name : {"SetOnClickCallback", "GetUiCanvasSize", "GetFrameWidth", "GetFrameHeight", "UpdateUi",
                             "ActivateUiFrameAndRunCallback", "SetUiSizeMultiplier", "GetScrollPosition",
                             "GetScrollPosition2D", "GetInputText", "SetOnDownCallback", "SetOnUpCallback",
                             "GetUiPosition3D", "AttachToUnit", "AttachOffscreenUnitIndicator"})
      ui.erase(name);
    // Erasing a name that was never registered does nothing, so a misspelled exclusion gives no
    // error and leaves the real function in the set.
    return ui;
  }();
  return names;
}

// Each entry ties the name scripts call to its C++ function. The braces list the parameters in the
// order of the C++ signature, and a nested pair gives a parameter its default. UiOnlyFunctionNames
// also runs this function on a temporary registry, so it should do nothing beyond adding entries.
void RegisterUiFrameFunctions(ScriptingApiRegistry& r) {
  r.Add("InGameUi", {}, &InGameUiObject);
  r.Add("GetUiRoot", {}, &GetUiRoot);
  r.Add("GetUiRootForPlayer", {"player"}, &GetUiRootForPlayer);
  r.Add("GetUiCanvasSize", {{"ignoreSafeArea", false}}, &GetUiCanvasSize);
  r.Add("SetUiSizeMultiplier", {"multiplier"}, &SetUiSizeMultiplier);
  r.Add("AdjustUiSize", {"size"}, &AdjustUiSizeFunction);
  r.Add("GetFrameWidth", {"ui"}, &GetFrameWidth);
  r.Add("GetFrameHeight", {"ui"}, &GetFrameHeight);
  r.Add("NewFrame", {"parent"}, &NewOf<&Ui::InGameUi::NewFrame>);
  r.Add("NewButton", {"parent"}, &NewOf<&Ui::InGameUi::NewButton>);
  r.Add("NewText", {"parent"}, &NewOf<&Ui::InGameUi::NewText>);
  r.Add("NewInput", {"parent"}, &NewOf<&Ui::InGameUi::NewInput>);
  r.Add("NewUserInputText", {"parent"}, &NewOf<&Ui::InGameUi::NewUserInputText>);
  r.Add("NewVStack", {"parent"}, &NewOf<&Ui::InGameUi::NewVStack>);
  r.Add("NewHStack", {"parent"}, &NewOf<&Ui::InGameUi::NewHStack>);
  r.Add("NewVScroll", {"parent"}, &NewOf<&Ui::InGameUi::NewVScroll>);
  r.Add("NewHScroll", {"parent"}, &NewOf<&Ui::InGameUi::NewHScroll>);
  r.Add("NewScroll", {"parent"}, &NewOf<&Ui::InGameUi::NewScroll>);
  r.Add("NewGrid", {"parent"}, &NewOf<&Ui::InGameUi::NewGrid>);
  r.Add("NewMask", {"parent"}, &NewOf<&Ui::InGameUi::NewMask>);
  // The script's stencil mask is the host's reverse mask, which is why
  // SetStencilMaskOnlyAffectChildren searches for a mask with Reverse set.
  r.Add("NewStencilMask", {"parent"}, &NewOf<&Ui::InGameUi::NewReverseMask>);
  r.Add("NewHighlight", {"parent"}, &NewOf<&Ui::InGameUi::NewHighlight>);
  r.Add("NewCameraFrame", {"parent"}, &NewOf<&Ui::InGameUi::NewCamera>);
  // Registered with its own function rather than an instantiation of NewOf, because it takes a
  // second parameter and sets up the camera after making it.
  r.Add("NewMiniMapFrame", {"parent", {"hideTerrain", false}}, &NewMiniMapFrame);
  r.Add("NewUiFromXml", {"parent", "name"}, &NewUiFromXml);
  r.Add("GetXmlFrames", {}, &GetXmlFrames);
  r.Add("GetXmlUiChildrenFrames", {"ui"}, &GetXmlUiChildrenFrames);
  r.Add("FindXmlUiById", {"ui", "id"}, &FindXmlUiById);
  r.Add("GetXmlUiState", {"ui"}, &GetXmlUiState);
  r.Add("IsXmlUiRoot", {"ui"}, &IsXmlUiRoot);
  r.Add("GetParentFrame", {"item"}, &GetParentFrame);
  r.Add("GetFrameIndexInParent", {"item"}, &GetFrameIndexInParent);
  r.Add("SetFrameIndexInParent", {"item", "index"}, &SetFrameIndexInParent);
  r.Add("GetChildrenFrameCount", {"parent"}, &GetChildrenFrameCount);
  r.Add("SetActive", {"ui", "value"}, &SetActive);
  r.Add("IsActive", {"ui"}, &IsActive);
  r.Add("UiExists", {"ui"}, &UiExists);
  r.Add("Destroy", {"ui"}, &Destroy);
  r.Add("UpdateUi", {"ui", "callback"}, &UpdateUi);
  r.Add("ActivateUiFrameAndRunCallback", {"ui", "callback"}, &ActivateUiFrameAndRunCallback);
  r.Add("UseImageSizeRatio", {"ui", "ratio"}, &UseImageSizeRatio);
  r.Add("SetFrameAlpha", {"ui", "alpha"}, &SetFrameAlpha);
  r.Add("SetCameraFrameSize", {"ui", "x", "y", {"discardDepth", false}}, &SetCameraFrameSize);
  r.Add("SetCameraFramePosition", {"ui", "x", "y", "z"}, &SetCameraFramePosition);
  r.Add("SetCameraFrameRotation", {"ui", "x", "y", "z"}, &SetCameraFrameRotation);
  r.Add("SetCameraFrameCullingMask", {"ui", "mask"}, &SetCameraFrameCullingMask);
  r.Add("SetUiCameraBackgroundColor", {"ui", "r", "g", "b", "alpha"}, &SetUiCameraBackgroundColor);
  r.Add("SetCameraFrameOrthographic", {"ui", "set"}, &SetCameraFrameOrthographic);
  r.Add("SetCameraFrameOrthographicSize", {"ui", "size"}, &SetCameraFrameOrthographicSize);
  // The default is built as a std::string to match the type of the ease parameter. Leaving the
  // ease out gives the same curve as a name that is not recognised.
  r.Add("AnimateCameraFramePosition", {"ui", "x", "y", "z", "duration", {"ease", std::string("Linear")}},
        &AnimateCameraFramePosition);
  r.Add("AnimateCameraFrameRotation", {"ui", "x", "y", "z", "duration", {"ease", std::string("Linear")}},
        &AnimateCameraFrameRotation);
  r.Add("AnimateCameraFrameOrthographicSize", {"ui", "size", "duration", {"ease", std::string("Linear")}},
        &AnimateCameraFrameOrthographicSize);
  r.Add("SetCameraFrameEffect", {"ui", "r", "g", "b", "saturation", "contrast", "brightness"}, &SetCameraFrameEffect);
  r.Add("SetStencilMaskOnlyAffectChildren", {"ui", "apply"}, &SetStencilMaskOnlyAffectChildren);
  r.Add("SetGridCellWidth", {"ui", "width"}, &SetGridCellWidth);
  r.Add("SetGridCellHeight", {"ui", "height"}, &SetGridCellHeight);
  // The first parameter is listed as "text" although the C++ function calls it ui. The names here
  // are separate from the C++ ones, so renaming a C++ parameter does not change them.
  r.Add("SetText", {"text", "content"}, &SetText);
}

}  // namespace VORN::Engine::Scripting
