// The host's creation over the HUD asset, its roots, the frame factory, the binding registry,
// the per-frame passes and the inspector overlay; the standalone host of a game without a window.
#include "Engine/Ui/InGame/InGameUi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <stdexcept>

#include <pugixml.hpp>

#include "Engine/Ui/InGame/BundledHudAsset.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasXml.h"
#include "platform/canvas/SpriteAtlasXml.h"
#include "platform/text/TextEngine.h"

namespace VORN::Engine::Ui {

namespace {

using Platform::Canvas::Node;

constexpr std::int32_t MaxInactiveParentMessages = 100;
constexpr float DebugInfoRefreshSeconds = 0.125f;

Node& Required(Node& from, const std::string& path, const std::string& shownFrom) {
  Node* node = from.Find(path);
  if (node == nullptr) throw std::runtime_error("the HUD asset has no node \"" + shownFrom + path + "\"");
  return *node;
}

Platform::Canvas::Text& RequiredText(Node& from, const std::string& path, const std::string& shownFrom) {
  Node& node = Required(from, path, shownFrom);
  if (!node.TextComponent) throw std::runtime_error("the HUD asset's node \"" + shownFrom + path + "\" has no text element");
  return *node.TextComponent;
}

// Frame names only help debugging: a number from a generator of their own, seeded from the
// device, so neither the simulation's nor the scripts' random streams move.
// A xorshift step (never zero from a seed that is not) costs a handful of instructions, and
// every frame made takes one.
// The seed is read once, out of line, so that the step itself stays small enough to inline.
[[gnu::noinline]] std::uint32_t NameNumberSeed() { return std::random_device{}() | 1u; }

inline std::uint32_t NameNumber() {
  static std::uint32_t state = NameNumberSeed();
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state >> 24;
}

// A new frame's name, "<type> XX" (the number as two upper-case hexadecimal digits), written
// into a buffer of the caller's: the node's own copy is the only string made of it.
struct FrameNameBuffer {
  char Text[32];
  std::size_t Size = 0;
  std::string_view View() const noexcept { return {Text, Size}; }
};

// The type names padded to a fixed width, so that a name's copy is one of known size (two
// moves, no call); an index outside the kinds has the empty name.
struct PaddedTypeName {
  char Text[16]{};
  std::size_t Size = 0;
};
constexpr std::array<PaddedTypeName, FrameTypeCount + 1> PaddedTypeNames = [] {
  std::array<PaddedTypeName, FrameTypeCount + 1> names{};
  for (std::size_t i = 0; i < FrameTypeCount; ++i) {
    const std::string_view name = FrameTypeNames[i];
    if (name.size() > sizeof(names[i].Text)) throw "a frame type name longer than the padded width";
    for (std::size_t c = 0; c < name.size(); ++c) names[i].Text[c] = name[c];
    names[i].Size = name.size();
  }
  return names;
}();

FrameNameBuffer FrameName(FrameType type) {
  constexpr char Hex[] = "0123456789ABCDEF";
  const std::uint32_t number = NameNumber();
  const auto index = static_cast<std::size_t>(static_cast<std::uint32_t>(type));
  const PaddedTypeName& typeName = PaddedTypeNames[index < FrameTypeCount ? index : FrameTypeCount];
  FrameNameBuffer name;
  static_assert(sizeof(name.Text) >= sizeof(typeName.Text) + 3, "room for the longest type name, a space and two digits");
  std::memcpy(name.Text, typeName.Text, sizeof(typeName.Text));
  name.Size = typeName.Size;
  name.Text[name.Size++] = ' ';
  name.Text[name.Size++] = Hex[(number >> 4) & 0xFu];
  name.Text[name.Size++] = Hex[number & 0xFu];
  return name;
}

}  // namespace

// ---- Creation

InGameUi::InGameUi(Node& host) : m_host(&host), m_hostHandle(host.Handle()), m_rectTransform(&host.Transform) {
  Node* parent = host.Parent();
  if (parent == nullptr) throw std::runtime_error("the script-built UI's host node has no parent");
  const std::string hostPath = host.Name() + "/";
  m_worldUiContainer = &Required(*parent, "CustomWorldUi", "");
  m_debugInfo = &Required(*parent, "DebugUi/InGameUIDebugInfo", "");
  m_debugInfoText = &RequiredText(*m_debugInfo, "Text", "DebugUi/InGameUIDebugInfo/");

  m_root = &Required(host, "Root", hostPath);
  m_rootLayout = &MakeRoot(*m_root, 0);

  m_rootTemplate = &Required(host, "RootTemplate", hostPath);
  Node& worldRoot = m_root->OwnerCanvas().Instantiate(*m_rootTemplate, *m_worldUiContainer);
  worldRoot.SetName("WorldRoot");
  worldRoot.SetActive(true);
  m_rootLayout->WorldRoot = &MakeRoot(worldRoot, 0);
  worldRoot.SetAsFirstSibling();
  m_rootNodes = {m_root->Handle(), worldRoot.Handle()};

  const auto templ = [&](const char* name) { return &Required(host, std::string("Template/") + name, hostPath); };
  m_templates.Frame = templ("Frame");
  m_templates.Button = templ("Button");
  m_templates.Text = templ("Text");
  m_templates.Input = templ("Input");
  m_templates.VStack = templ("VStack");
  m_templates.HStack = templ("HStack");
  m_templates.VScroll = templ("VScroll");
  m_templates.HScroll = templ("HScroll");
  m_templates.Scroll = templ("Scroll");
  m_templates.TextWithoutOutline = templ("TextWithoutOutline");
  m_templates.Mask = templ("Mask");
  m_templates.ReverseMask = templ("ReverseMask");
  m_templates.Highlight = templ("Highlight");
  m_templates.Camera = templ("Camera");
  m_templates.UserInputText = templ("UserInputText");

  // Font materials: the text template's style with outline and shadow, each switched off alone,
  // and the style of the text template without either.
  m_fontMaterial = RequiredText(host, "Template/Text", hostPath).Style;
  m_fontWithoutOutlineOnlyMaterial = m_fontMaterial;
  m_fontWithoutOutlineOnlyMaterial.OutlineWidth = 0.0f;
  m_fontWithoutShadowOnlyMaterial = m_fontMaterial;
  m_fontWithoutShadowOnlyMaterial.UnderlayColor.a = 0.0f;
  m_fontWithoutOutlineAndShadowMaterial = RequiredText(host, "Template/TextWithoutOutline", hostPath).Style;
  if (!Required(host, "Template/FrameGrayScale", hostPath).ImageComponent) {
    throw std::runtime_error("the HUD asset's node \"" + hostPath + "Template/FrameGrayScale\" has no image");
  }
  Required(host, "Template", hostPath).SetActive(false);

  m_tooltip = &Required(host, "Tooltip", hostPath);
  m_tooltipFrame = &Required(host, "Tooltip/Frame", hostPath);
  m_tooltipText = &RequiredText(host, "Tooltip/Frame/Text", hostPath);
  m_tooltip->SetActive(false);
  m_tooltip->SetAsLastSibling();

  m_xmlUiBuilder = std::make_unique<XmlUiBuilder>(*this);
}

InGameUi::~InGameUi() {
  // Frames outlive a host whose canvas is someone else's: they no longer reach it.
  if (!m_hostHandle.Alive()) return;
  for (InGameUILayoutComponent* root : RootsInPassOrder()) {
    if (root == nullptr) continue;
    root->GetNode().ForEachInChildren(true, [](Node& node) {
      if (InGameUILayoutComponent* frame = InGameUILayoutComponent::Of(node)) frame->m_inGameUi = nullptr;
      return true;
    });
  }
}

InGameUILayoutComponent& InGameUi::MakeRoot(Node& node, std::int32_t player) {
  InGameUILayoutComponent& root = InGameUILayoutComponent::AddTo(node);
  root.MatchParentWidth = true;
  root.MatchParentHeight = true;
  root.IsRoot = true;
  root.Player = player;
  root.SetFrameType(this, nullptr, FrameType::Frame);
  return root;
}

std::unique_ptr<InGameUi> InGameUi::CreateStandalone() { return CreateStandalone(BundledHud::HudXml); }

std::unique_ptr<InGameUi> InGameUi::CreateStandalone(std::string_view hudXml) {
  // The canvas and the measurer live as long as the host; the host is destroyed first.
  struct Resources {
    Platform::Text::DeterministicTextDrawer Texts;
    std::vector<std::shared_ptr<Platform::Canvas::UiSprite>> Sprites;
    Platform::Canvas::Canvas Canvas{Platform::Canvas::LandscapeReference};
  };
  auto resources = std::make_shared<Resources>();
  resources->Canvas.SetTextDrawer(&resources->Texts);

  // The sprites by name, with their sizes and borders, the in-game atlas's first; nothing is
  // drawn, so no texture.
  for (const auto& [file, listing] : {std::pair{"HudInGame.atlas.xml", BundledHud::InGameAtlasXml},
                                      std::pair{"HudBase.atlas.xml", BundledHud::BaseAtlasXml}}) {
    Platform::Canvas::SpriteAtlasListing atlas;
    try {
      atlas = Platform::Canvas::ReadSpriteAtlas(listing);
    } catch (const Platform::Canvas::CanvasXmlError& error) {
      throw std::runtime_error(std::string("the bundled HUD sprite listing ") + file + " does not read: " + error.what());
    }
    for (Platform::Canvas::UiSprite& sprite : atlas.Sprites)
      resources->Sprites.push_back(std::make_shared<Platform::Canvas::UiSprite>(std::move(sprite)));
  }
  const Platform::Canvas::SpriteResolver sprites = [&resources](std::string_view name) -> std::shared_ptr<const Platform::Canvas::UiSprite> {
    for (const auto& sprite : resources->Sprites)
      if (sprite->Name == name) return sprite;
    return nullptr;
  };

  // Only the host's node and the two siblings it uses, under a node standing for the HUD's
  // canvas node.
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(hudXml.data(), hudXml.size());
  if (!parsed) throw std::runtime_error(std::string("the HUD asset does not parse: ") + parsed.description());
  const pugi::xml_node hudCanvas = document.document_element().child("Node");
  if (!hudCanvas) throw std::runtime_error("the HUD asset has no canvas node");
  pugi::xml_document subset;
  pugi::xml_node top = subset.append_child("Node");
  top.append_attribute("name") = hudCanvas.attribute("name").value();
  if (const pugi::xml_node transform = hudCanvas.child("RectTransform")) top.append_copy(transform);
  for (const char* name : {"InGameUI", "CustomWorldUi", "DebugUi"}) {
    const pugi::xml_node child = hudCanvas.find_child_by_attribute("Node", "name", name);
    if (!child) throw std::runtime_error(std::string("the HUD asset has no node \"") + name + "\"");
    top.append_copy(child);
  }
  std::ostringstream text;
  subset.save(text, "", pugi::format_raw | pugi::format_no_declaration);
  Node& canvasNode = Platform::Canvas::ReadNodeTree(text.str(), resources->Canvas.Root(), sprites);
  Node& host = Required(canvasNode, "InGameUI", "");
  host.SetActive(true);
  auto inGameUi = std::make_unique<InGameUi>(host);
  inGameUi->m_ownedResources = std::move(resources);
  return inGameUi;
}

// ---- Set-up and accessors

void InGameUi::SetUiManager(InGameUiHud* manager, const Platform::Host::Camera* camera) {
  m_manager = manager;
  m_camera = camera;
}

void InGameUi::SetUiXmls(const std::vector<std::string>& xmls) { m_xmlUiBuilder->LoadUiXmls(xmls); }

void InGameUi::SetUiXmls(const std::vector<std::pair<std::string, std::string>>& namedXmls) {
  m_xmlUiBuilder->LoadUiXmls(namedXmls);
}

Platform::Canvas::Rect InGameUi::GetRect(bool ignoreSafeArea) const {
  return ignoreSafeArea ? m_worldUiContainer->LocalRect() : m_host->LocalRect();
}

Node& InGameUi::GetRootForPlayer(std::int32_t player) {
  for (std::size_t i = 0; i < m_playerRoots.size(); ++i) {
    if (m_playerRoots[i].first != player) continue;
    const NodeHandle screen = m_rootNodes[2 + 2 * i], world = m_rootNodes[3 + 2 * i];
    if (screen && world) return *screen.Get();
    // A script destroyed one of the pair: the player gets a new pair.
    if (Node* left = screen ? screen.Get() : world.Get()) m_host->OwnerCanvas().Destroy(*left);
    m_playerRoots.erase(m_playerRoots.begin() + static_cast<std::ptrdiff_t>(i));
    m_rootNodes.erase(m_rootNodes.begin() + static_cast<std::ptrdiff_t>(2 + 2 * i),
                      m_rootNodes.begin() + static_cast<std::ptrdiff_t>(4 + 2 * i));
    break;
  }
  Platform::Canvas::Canvas& canvas = m_host->OwnerCanvas();
  const auto makeRoot = [&](Node& parent, const std::string& name) -> InGameUILayoutComponent& {
    Node& node = canvas.Instantiate(*m_rootTemplate, parent);
    node.SetName(name);
    node.SetActive(true);
    if (player != m_currentPlayer) node.Group = Platform::Canvas::CanvasGroup{0.0f, false, false};
    return MakeRoot(node, player);
  };
  InGameUILayoutComponent& screenRoot = makeRoot(*m_host, "Root" + std::to_string(player));
  m_playerRoots.emplace_back(player, &screenRoot);
  InGameUILayoutComponent& worldRoot = makeRoot(*m_worldUiContainer, "WorldRoot" + std::to_string(player));
  worldRoot.GetNode().SetAsFirstSibling();
  screenRoot.WorldRoot = &worldRoot;
  m_rootNodes.push_back(screenRoot.GetNode().Handle());
  m_rootNodes.push_back(worldRoot.GetNode().Handle());
  m_tooltip->SetAsLastSibling();
  return screenRoot.GetNode();
}

Platform::Canvas::TextStyle InGameUi::GetFontMaterial(bool outline, bool shadow) const {
  if (outline) return shadow ? m_fontMaterial : m_fontWithoutShadowOnlyMaterial;
  return shadow ? m_fontWithoutOutlineOnlyMaterial : m_fontWithoutOutlineAndShadowMaterial;
}

bool InGameUi::IsInScreen(Platform::Vector2 center, Platform::Vector2 size) const {
  const Platform::Vector2 screen = m_host->OwnerCanvas().ScreenSize();
  const float halfWidth = size.x * 0.5f, halfHeight = size.y * 0.5f;
  return center.x - halfWidth >= 0.0f && center.y - halfHeight >= 0.0f && center.x + halfWidth <= screen.x &&
         center.y + halfHeight <= screen.y;
}

// ---- Frame factory

Node& InGameUi::NewObject(Node& frameTemplate, Node& parent, FrameType type, std::string& error) {
  return NewComponent(frameTemplate, parent, InGameUILayoutComponent::Of(parent), type, parent.ActiveInHierarchy(), error)
      .GetNode();
}

InGameUILayoutComponent& InGameUi::NewComponent(Node& frameTemplate, Node& parent, InGameUILayoutComponent* parentFrame,
                                                FrameType type, bool parentActive, std::string& error) {
  if (parentFrame == nullptr) {
    throw std::invalid_argument("a new frame's parent \"" + parent.Name() + "\" is not a frame of the script-built UI");
  }
  if (!parentActive) {
    if (m_newFrameErrorCount < INT32_MAX) ++m_newFrameErrorCount;
    if (m_newFrameErrorCount <= MaxInactiveParentMessages) error = InactiveParentMessage;
  }
  Platform::Canvas::Canvas& canvas = parent.OwnerCanvas();
  Node& node = canvas.Instantiate(frameTemplate, parent, FrameName(type).View());
  node.SetLocalPosition({0.0f, 0.0f});
  try {
    InGameUILayoutComponent& frame = InGameUILayoutComponent::AddTo(node, parentActive && node.ActiveSelf());
    frame.Player = parentFrame->Player;
    frame.SetFrameType(this, parentFrame, type);
    frame.MarkDirty(true);
    frame.MarkScrollDirty();
    return frame;
  } catch (...) {
    canvas.Destroy(node);  // no half-made frame stays in the tree
    throw;
  }
}

void InGameUi::SetUpButton(InGameUILayoutComponent& frame, const std::string& error) {
  Node& node = frame.GetNode();
  frame.PaddingLeft = frame.PaddingRight = frame.PaddingTop = frame.PaddingBottom = 12.0f;
  if (!error.empty() || !node.ButtonComponent) return;
  node.ButtonComponent->DisabledColor = {0.5f, 0.5f, 0.5f, 1.0f};
  // The listener lives in the node's own button, which is clicked only while the node exists:
  // a plain pointer (held by the function without an allocation) reaches it; a click that comes
  // after the node was destroyed, from a listener before this one, does nothing.
  node.ButtonComponent->AddListener([button = &node] {
    if (button->Destroyed()) return;
    if (InGameUILayoutComponent* clicked = InGameUILayoutComponent::Of(*button)) clicked->ButtonOnclickCallback();
  });
}

Node& InGameUi::NewFrame(Node& parent, std::string& error) { return NewOfType(FrameType::Frame, parent, error); }
Node& InGameUi::NewButton(Node& parent, std::string& error) { return NewOfType(FrameType::Button, parent, error); }
Node& InGameUi::NewJoystick(Node& frameTemplate, Node& parent, std::string& error) {
  return NewObject(frameTemplate, parent, FrameType::Joystick, error);
}
Node& InGameUi::NewText(Node& parent, std::string& error) { return NewOfType(FrameType::Text, parent, error); }
Node& InGameUi::NewInput(Node& parent, std::string& error) { return NewOfType(FrameType::Input, parent, error); }
Node& InGameUi::NewVStack(Node& parent, std::string& error) { return NewOfType(FrameType::VStack, parent, error); }
Node& InGameUi::NewHStack(Node& parent, std::string& error) { return NewOfType(FrameType::HStack, parent, error); }
Node& InGameUi::NewVScroll(Node& parent, std::string& error) { return NewOfType(FrameType::VScroll, parent, error); }
Node& InGameUi::NewHScroll(Node& parent, std::string& error) { return NewOfType(FrameType::HScroll, parent, error); }
Node& InGameUi::NewScroll(Node& parent, std::string& error) { return NewOfType(FrameType::Scroll, parent, error); }
Node& InGameUi::NewMask(Node& parent, std::string& error) { return NewOfType(FrameType::Mask, parent, error); }
Node& InGameUi::NewReverseMask(Node& parent, std::string& error) { return NewOfType(FrameType::StencilMask, parent, error); }
Node& InGameUi::NewHighlight(Node& parent, std::string& error) { return NewOfType(FrameType::Highlight, parent, error); }
Node& InGameUi::NewCamera(Node& parent, std::string& error) { return NewOfType(FrameType::Camera, parent, error); }
Node& InGameUi::NewUserInputText(Node& parent, std::string& error) {
  return NewOfType(FrameType::UserInputText, parent, error);
}
Node& InGameUi::NewGrid(Node& parent, std::string& error) { return NewOfType(FrameType::Grid, parent, error); }

Node& InGameUi::NewOfType(FrameType type, Node& parent, std::string& error) {
  return NewOfType(type, parent, parent.ActiveInHierarchy(), error);
}

Node& InGameUi::NewOfType(FrameType type, Node& parent, bool parentActive, std::string& error) {
  return NewFrameOf(type, parent, InGameUILayoutComponent::Of(parent), parentActive, error).GetNode();
}

InGameUILayoutComponent& InGameUi::NewFrameOf(FrameType type, Node& parent, InGameUILayoutComponent* parentFrame,
                                              bool parentActive, std::string& error) {
  Node* frameTemplate = nullptr;
  switch (type) {
    case FrameType::Frame: frameTemplate = m_templates.Frame; break;
    case FrameType::Button: frameTemplate = m_templates.Button; break;
    case FrameType::Text: frameTemplate = m_templates.Text; break;
    case FrameType::Input: frameTemplate = m_templates.Input; break;
    case FrameType::VStack: frameTemplate = m_templates.VStack; break;
    case FrameType::HStack: frameTemplate = m_templates.HStack; break;
    case FrameType::VScroll: frameTemplate = m_templates.VScroll; break;
    case FrameType::HScroll: frameTemplate = m_templates.HScroll; break;
    case FrameType::Scroll: frameTemplate = m_templates.Scroll; break;
    case FrameType::Mask: frameTemplate = m_templates.Mask; break;
    case FrameType::Highlight: frameTemplate = m_templates.Highlight; break;
    case FrameType::Camera: frameTemplate = m_templates.Camera; break;
    case FrameType::UserInputText: frameTemplate = m_templates.UserInputText; break;
    case FrameType::StencilMask: frameTemplate = m_templates.ReverseMask; break;
    case FrameType::Grid: frameTemplate = m_templates.Frame; break;  // a frame laid out as a grid
    case FrameType::Joystick:
      throw std::invalid_argument("no frame of kind " + std::to_string(static_cast<std::int32_t>(type)) +
                                  " is made without a template of its own");
  }
  if (frameTemplate == nullptr) {
    throw std::logic_error("the UI host has no template for " + std::string(FrameTypeName(type)) + " frames");
  }
  InGameUILayoutComponent& frame = NewComponent(*frameTemplate, parent, parentFrame, type, parentActive, error);
  if (type == FrameType::Button) SetUpButton(frame, error);
  return frame;
}

Node* InGameUi::NewUiFromNamedXml(Node& parent, const std::string& xml, std::string& error) {
  return m_xmlUiBuilder->Build(parent, xml, error);
}

Node* InGameUi::NewUiFromRawXml(Node& parent, const std::string& xml, std::string& error) {
  return m_xmlUiBuilder->BuildRaw(parent, xml, error);
}

// ---- Binding registry

void InGameUi::RegisterBinding(const std::string& variable, Entity entity) {
  if (const auto bound = m_nameToEntities.find(variable); bound != m_nameToEntities.end()) {
    const Entity previous = bound->second;
    m_nameToEntities.erase(bound);
    if (const auto names = m_entityToNames.find(previous); names != m_entityToNames.end()) {
      names->second.erase(variable);
      if (names->second.empty()) m_entityToNames.erase(names);
    }
    // The status frame of the unit the name leaves must not keep serving it.
    if (previous != entity) m_bindingFrames.erase(variable);
  } else {
    m_bindingFrames.erase(variable);
  }
  if (entity.IsNull()) return;
  m_nameToEntities[variable] = entity;
  m_entityToNames[entity].insert(variable);
  RegisterEntity(entity);
}

void InGameUi::RegisterBinding(const std::string& variable, const Scripting::ScriptObject& value) {
  if (m_scriptingEngine == nullptr) throw std::logic_error("a data-binding variable needs a running level's scripting engine");
  m_scriptingEngine->RegisterDataBindingVariable(variable, value);
  m_dataBindingVariables.insert(variable);
}

void InGameUi::RegisterEntity(Entity entity) {
  if (m_manager != nullptr) m_manager->RegisterEntityForUiBinding(entity);
}

void InGameUi::UpdateUnitWatchCount(const std::string& name, std::int32_t change) {
  const auto found = m_watchedVariables.find(name);
  const std::int64_t old = found != m_watchedVariables.end() ? found->second : 0;
  const std::int64_t next = old + change;
  // A count never goes below 0: a decrement of a key nobody watches stores nothing.
  if (next <= 0) {
    if (found != m_watchedVariables.end()) m_watchedVariables.erase(found);
    return;
  }
  m_watchedVariables[name] = static_cast<std::int32_t>(std::min<std::int64_t>(next, INT32_MAX));
  if (old == 0) {
    if (const auto bound = m_nameToEntities.find(name); bound != m_nameToEntities.end()) RegisterEntity(bound->second);
  }
}

std::int32_t InGameUi::GetWatchCount(const std::string& key) const {
  const auto found = m_watchedVariables.find(key);
  return found != m_watchedVariables.end() ? found->second : 0;
}

UnitStatusFrame* InGameUi::GetBindingFrame(const std::string& name) const {
  const auto found = m_bindingFrames.find(name);
  return found != m_bindingFrames.end() ? found->second : nullptr;
}

bool InGameUi::GetDataBindingValue(const std::string& path, ScriptValue& value) const {
  if (m_dataBindingValues != nullptr) {
    if (const auto found = m_dataBindingValues->find(path); found != m_dataBindingValues->end()) {
      value = found->second;
      return true;
    }
  }
  value = ScriptValue{};
  return false;
}

// ---- Passes

void InGameUi::PreUpdate() {
  // The status frames belong to the HUD's UI state, which frees one whose unit went away between
  // two late steps; each late step hands every live frame back through UpdateUnitStatus before
  // the binding pass, so none is kept past the step that was given it. The entries stay (a null
  // frame reads as none), so a steady pass allocates no map node.
  for (auto& entry : m_bindingFrames) entry.second = nullptr;
}

bool InGameUi::UpdateUnitStatus(UnitStatusFrame& frame) {
  const auto names = m_entityToNames.find(frame.BoundEntity);
  if (names == m_entityToNames.end()) return false;
  bool served = false;
  for (const std::string& name : names->second) {
    if (GetWatchCount(name) > 0) {
      m_bindingFrames[name] = &frame;
      served = true;
    }
  }
  return served;
}

std::vector<InGameUILayoutComponent*> InGameUi::RootsInPassOrder() const {
  std::vector<InGameUILayoutComponent*> roots;
  roots.reserve(m_rootNodes.size());
  for (const NodeHandle& node : m_rootNodes) {
    if (InGameUILayoutComponent* root = InGameUILayoutComponent::Of(node)) roots.push_back(root);
  }
  return roots;
}

void InGameUi::UpdateBinding() {
  // Each root's pass visits only the frames recorded as having expressions below it. The roots
  // are read in place: a pass over unchanged values allocates nothing.
  for (std::size_t i = 0; i < m_rootNodes.size(); ++i) {
    if (InGameUILayoutComponent* root = InGameUILayoutComponent::Of(m_rootNodes[i])) root->UpdateBinding();
  }
}

void InGameUi::UpdateLayout() {
  // World roots are laid out in the host's size too, not in that of "CustomWorldUi".
  // The roots are read in place, as by the binding pass, so the per-frame layout allocates nothing.
  const Platform::Canvas::Rect rect = m_host->LocalRect();
  for (std::size_t i = 0; i < m_rootNodes.size(); ++i) {
    if (InGameUILayoutComponent* root = InGameUILayoutComponent::Of(m_rootNodes[i]))
      root->UpdateLayoutIfDirty(rect.Width, rect.Height);
  }
  ForceLayout = false;
}

// ---- Host's per-frame step

void InGameUi::Update() {
  UpdateTooltip();
  if (!m_inspectorOn) {
    if (m_debugInfo->ActiveSelf()) m_debugInfo->SetActive(false);
    return;
  }
  if (!m_debugInfo->ActiveSelf()) m_debugInfo->SetActive(true);
  m_debugInfoUpdateCooldown -= m_input != nullptr ? m_input->DeltaTime() : 0.0f;
  if (m_debugInfoUpdateCooldown > 0.0f) return;
  m_debugInfoUpdateCooldown = DebugInfoRefreshSeconds;
  m_debugInfoHits.clear();
  if (m_input != nullptr) {
    if (const auto pointer = m_input->PointerPosition()) HitTest(*pointer, m_debugInfoHits);
    if (m_debugInfoHits.empty()) {
      const std::vector<Platform::Vector2> touches = m_input->TouchPositions();
      if (!touches.empty()) HitTest(touches.front(), m_debugInfoHits);
    }
  }
  m_debugInfoText->Value = m_debugInfoHits.empty() ? std::string(NoFrameUnderPointerText) : FormatDebugInfo(m_debugInfoHits);
}

// ---- Debug switches

void InGameUi::SetTextHighlight(bool value) {
  HighlightText = value;
  ForceLayout = true;
}

void InGameUi::SetLongTextTest(bool value) {
  LongTextTest = value ? 1 : -1;
  ForceLayout = true;
}

std::string InGameUi::FormatDebugInfo(const std::vector<InGameUILayoutComponent*>& hits) const {
  std::string text;
  for (const InGameUILayoutComponent* frame : hits) {
    if (frame != nullptr) frame->FormatDebugInfo(text);
  }
  return text;
}

}  // namespace VORN::Engine::Ui
