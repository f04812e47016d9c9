// The frame component's set-up by kind, life cycle, setters, camera and scroll frames, animation
// slots, tree operations and dirty marking.
#include "Engine/Ui/InGameUILayoutComponent.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <typeinfo>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Ui/InGame/FrameCamera.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/RtlText.h"
#include "Engine/Ui/InGame/XmlUiBuilder.h"
#include "platform/canvas/BlockCache.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {

namespace {

// Number of frame components alive in the process: the constructor adds one, the destructor takes
// one away and UICount reads it. It is a plain integer without a lock, so frames have to be made
// and destroyed on one thread.
std::int32_t g_uiCount = 0;

// The frames a walk would otherwise reach by recursion: trees built by scripts may be deep.
template <class Visit>
void ForEachFrameChild(const InGameUILayoutComponent::Node& node, Visit&& visit) {
  // Visits direct children only. A child without a frame component is passed over and its own
  // children are not looked at.
  for (std::size_t i = 0; i < node.ChildCount(); ++i) {
    if (InGameUILayoutComponent* child = InGameUILayoutComponent::Of(node.Child(i))) visit(*child);
  }
}

// A number outside the range from Linear to LastEase becomes Linear, so the cast cannot yield a
// value the enumeration lacks.
Animation::Tweening::Ease EaseOf(std::int32_t value) {
  using Animation::Tweening::Ease;
  if (value < static_cast<std::int32_t>(Ease::Linear) || value > static_cast<std::int32_t>(Animation::Tweening::LastEase)) {
    return Ease::Linear;
  }
  return static_cast<Ease>(value);
}

// The shortest-way blend of two rotations.
Platform::Quaternion Slerp(Platform::Quaternion a, Platform::Quaternion b, float t) {
  double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z +
               static_cast<double>(a.w) * b.w;
  // A quaternion and its negative stand for the same rotation. A negative dot product means the
  // blend would take the long way round, so one of the two is negated first.
  if (dot < 0) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  double wa = 1.0 - t, wb = t;
  // For nearly equal rotations the sine of the angle comes close to zero and the divisions below
  // would lose precision, so the plain linear weights stay. Otherwise the weights follow the arc:
  // with dot 0 and t 0.5 the angle is a quarter turn, its sine is 1 and both weights are about
  // 0.707.
  if (dot < 0.9995) {
    const double angle = std::acos(std::min(dot, 1.0));
    const double s = std::sin(angle);
    wa = std::sin((1.0 - t) * angle) / s;
    wb = std::sin(t * angle) / s;
  }
  Platform::Quaternion q{static_cast<float>(wa * a.x + wb * b.x), static_cast<float>(wa * a.y + wb * b.y),
                               static_cast<float>(wa * a.z + wb * b.z), static_cast<float>(wa * a.w + wb * b.w)};
  // The linear weights give a result slightly shorter than 1, and rounding adds to that, so the
  // length is brought back to 1. A zero result is left as it is rather than divided by zero.
  const double length = std::sqrt(static_cast<double>(q.x) * q.x + static_cast<double>(q.y) * q.y +
                                  static_cast<double>(q.z) * q.z + static_cast<double>(q.w) * q.w);
  if (length > 0) {
    q = {static_cast<float>(q.x / length), static_cast<float>(q.y / length), static_cast<float>(q.z / length),
         static_cast<float>(q.w / length)};
  }
  return q;
}

}  // namespace

std::int32_t InGameUILayoutComponent::UICount() noexcept { return g_uiCount; }

// Keeps the node's address without owning it. It is the node that owns this component once AddTo
// has attached it.
InGameUILayoutComponent::InGameUILayoutComponent(Node& node)
    : NodeBehaviour(/*takesPointerEnterAndExit=*/true), m_node(&node) {
  ++g_uiCount;
}

InGameUILayoutComponent::~InGameUILayoutComponent() { --g_uiCount; }

// The rarely needed parts are allocated at the first call, so a frame that never uses them pays
// for one pointer only.
InGameUILayoutComponent::RareParts& InGameUILayoutComponent::Rare() {
  if (m_rare == nullptr) m_rare = std::make_unique<RareParts>();
  return *m_rare;
}

namespace {
using FrameBlocks = Platform::Canvas::BlockCache<sizeof(InGameUILayoutComponent), alignof(InGameUILayoutComponent)>;
}  // namespace

void* InGameUILayoutComponent::operator new(std::size_t size) {
  // A class made from this one has a size of its own and goes to the system allocator.
  return size == sizeof(InGameUILayoutComponent) ? FrameBlocks::Allocate() : ::operator new(size);
}

void InGameUILayoutComponent::operator delete(void* pointer, std::size_t size) noexcept {
  // Has to be the same test as in operator new, so that each block returns to the allocator it
  // came from. When a frame is deleted through a base pointer, the size is that of the real class
  // only because the destructor is virtual.
  if (size == sizeof(InGameUILayoutComponent)) {
    FrameBlocks::Free(pointer);
  } else {
    ::operator delete(pointer);
  }
}

InGameUILayoutComponent& InGameUILayoutComponent::AddTo(Node& node) { return AddTo(node, node.ActiveInHierarchy()); }

// The caller states whether the node is active in the hierarchy, which saves the look-up the
// shorter overload makes.
InGameUILayoutComponent& InGameUILayoutComponent::AddTo(Node& node, bool activeInHierarchy) {
  auto component = std::make_unique<InGameUILayoutComponent>(node);
  // The reference is taken before the move, which leaves the local pointer empty. The object
  // itself stays where it is.
  InGameUILayoutComponent& added = *component;
  node.AttachBehaviour(std::move(component), activeInHierarchy);
  return added;
}

// Null for a node without behaviour and for one whose behaviour is no frame, so callers can use
// the result as a test.
InGameUILayoutComponent* InGameUILayoutComponent::Of(const Node& node) noexcept {
  Platform::Canvas::NodeBehaviour* behaviour = node.Behaviour.get();
  if (behaviour == nullptr) return nullptr;
  // Nearly every behaviour met is a frame itself: its exact type is checked first, which costs
  // far less than the cast's walk over the class hierarchy.
  if (typeid(*behaviour) == typeid(InGameUILayoutComponent)) return static_cast<InGameUILayoutComponent*>(behaviour);
  // Reached by classes made from the frame component, which the exact type check turns down, and
  // by foreign behaviours, which give null.
  return dynamic_cast<InGameUILayoutComponent*>(behaviour);
}

InGameUILayoutComponent* InGameUILayoutComponent::Of(const NodeHandle& node) noexcept {
  const Node* at = node.Get();
  return at != nullptr ? Of(*at) : nullptr;
}

// ---- Set-up

void InGameUILayoutComponent::SetFrameType(InGameUi* inGameUi, InGameUILayoutComponent* parent, FrameType type) {
  // Host, parent and kind are stored before any check, because the error text below reads the
  // kind. They therefore stay set when a missing part makes this function throw.
  m_inGameUi = inGameUi;
  m_parent = parent;
  m_frameType = type;
  // Builds the exception and leaves the throw to the caller. An Input frame named "Name" without
  // its part gives: the Input frame "Name" has no input field.
  const auto missing = [this](const std::string& what) {
    return std::runtime_error("the " + std::string(FrameTypeName(m_frameType)) + " frame \"" + m_node->Name() + "\" has no " +
                              what);
  };
  // Turns the node at the path into a frame of its own, with this frame as parent, and keeps it as
  // the scroll content. The nested SetFrameType call goes one level deep, since VStack, HStack and
  // Frame all end in the default case.
  const auto setUpContent = [&](const char* path, FrameType contentType) {
    Node* content = m_node->Find(path);
    if (content == nullptr) throw missing(std::string("child \"") + path + "\"");
    InGameUILayoutComponent& component = AddTo(*content);
    component.Player = Player;
    m_content = &component;
    component.SetFrameType(inGameUi, this, contentType);
  };
  switch (type) {
    case FrameType::Text:
      if (!m_node->TextComponent) throw missing("text element");
      // Points into the node's own text element, so it is valid only as long as the node keeps
      // that element. SetText throws while this pointer is null.
      m_text = &*m_node->TextComponent;
      break;
    case FrameType::Input: {
      if (!m_node->InputComponent) throw missing("input field");
      break;
    }
    case FrameType::VScroll:
      setUpContent("Viewport/VStack", FrameType::VStack);
      break;
    case FrameType::HScroll:
      setUpContent("Viewport/HStack", FrameType::HStack);
      break;
    case FrameType::Scroll:
      setUpContent("Viewport/Frame", FrameType::Frame);
      break;
    case FrameType::Camera: {
      if (!m_node->RawImageComponent) throw missing("raw image");
      auto camera = std::make_unique<FrameCamera>();
      camera->Name = m_node->Name() + " Camera";
      camera->Background = {0.0f, 0.0f, 0.0f, 0.0f};
      // Starts as a 1 x 1 texture with depth; SetCameraFrameSize gives it a real size. The camera
      // draws into this texture and the raw image shows it, so both must refer to the same one.
      camera->Target = Platform::Canvas::NewRenderTexture(1, 1, 24);
      camera->Camera.PixelWidth = camera->Target->Width;
      camera->Camera.PixelHeight = camera->Target->Height;
      // OnEnable runs on attaching, when there is no camera yet, so the first state is read from
      // the node here. Later changes come through OnEnable and OnDisable.
      camera->Active = m_node->ActiveInHierarchy();
      m_node->RawImageComponent->Texture = camera->Target;
      m_cameraFrameCamera = std::move(camera);
      break;
    }
    case FrameType::UserInputText: {
      // The text sits on a child named "Text" here, not on the frame's own node as it does for a
      // Text frame.
      Node* text = m_node->Find("Text");
      if (text == nullptr || !text->TextComponent) throw missing("child \"Text\" with a text element");
      break;
    }
    case FrameType::StencilMask:
      if (!m_node->MaskComponent) throw missing("mask");
      break;
    default:
      break;
  }
}

// ---- Life cycle

void InGameUILayoutComponent::OnEnable() {
  if (m_cameraFrameCamera) m_cameraFrameCamera->Active = true;
  // A frame just attached has no host yet, hence nothing to watch: the call is saved.
  if (m_inGameUi != nullptr) UpdateAllWatchedVariables(1);
  // Becoming visible changes the layout of the frames above too, which MarkDirty reaches by
  // walking up the parents.
  MarkDirty(false);
}

void InGameUILayoutComponent::OnDisable() {
  // A frame disabled under the pointer takes its tooltip down itself and does not wait for an exit
  // event.
  if (m_showTooltip && m_inGameUi != nullptr) m_inGameUi->HideTooltip();
  if (m_cameraFrameCamera) m_cameraFrameCamera->Active = false;
  UpdateAllWatchedVariables(-1);
}

void InGameUILayoutComponent::OnDestroy() {
  // Running tweens write to this frame's camera: they end with it.
  while (m_animations && !m_animations->empty()) KillAnimation(m_animations->begin()->first);
  // Must come after the loop, because the tweens hold plain pointers to this camera. The loop ends
  // because KillAnimation removes the slot it is given, even when there is no host.
  m_cameraFrameCamera.reset();
}

void InGameUILayoutComponent::OnPointerEnter() {
  // Without a text the flag stays unset, so the matching exit event does nothing either.
  if (!Tooltip || Tooltip->empty()) return;
  m_showTooltip = true;
  if (m_inGameUi != nullptr) m_inGameUi->ShowTooltip(*m_node, *Tooltip);
}

void InGameUILayoutComponent::OnPointerEnter(const Platform::Canvas::PointerEvent& /*event*/) { OnPointerEnter(); }
void InGameUILayoutComponent::OnPointerExit(const Platform::Canvas::PointerEvent& /*event*/) { OnPointerExit(); }

void InGameUILayoutComponent::OnPointerExit() {
  // The flag is tested as well as the text: if the text is emptied while the tooltip is showing,
  // the exit event must still hide it.
  if (!m_showTooltip && (!Tooltip || Tooltip->empty())) return;
  m_showTooltip = false;
  if (m_inGameUi != nullptr) m_inGameUi->HideTooltip();
}

// ---- Text

void InGameUILayoutComponent::SetText(const std::string& text) {
  if (m_text == nullptr) throw std::logic_error("the frame \"" + m_node->Name() + "\" has no text element");
  if (text.size() > XmlUiBuilder::MaxTextBytes) {
    // Cut at a character's start, so that the text stays UTF-8.
    std::size_t cut = XmlUiBuilder::MaxTextBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    // The cut has moved back over continuation bytes by now. If a three-byte character starts one
    // byte before the limit, the byte at the limit is its second, so the cut drops to the limit
    // minus one and the whole character goes.
    Platform::Log::Warning("The text of frame \"" + m_node->Name() + "\" is cut to " +
                           std::to_string(XmlUiBuilder::MaxTextBytes) + " bytes (MaxTextBytes) from " +
                           std::to_string(text.size()));
    // Calls itself once at most, since the shortened text is within the limit.
    SetText(text.substr(0, cut));
    return;
  }
  // The text is kept as it was given, apart from what the element receives. Right-to-left
  // treatment needs both the global mode and a frame that has not switched it off.
  m_textContent = text;
  VivideUiExtensions::SetTextContent(*m_text, text, !DisableRtlSupport && VivideUiExtensions::IsRightToLeft());
}

Platform::Canvas::Text* InGameUILayoutComponent::GetTextElement() const noexcept { return m_text; }

// ---- Camera frames

void InGameUILayoutComponent::ReplaceCameraTexture(int width, int height, bool discardDepth, std::optional<bool> bilinear) {
  // Does not test for a camera; each caller does so before calling.
  FrameCamera& camera = *m_cameraFrameCamera;
  auto texture = Platform::Canvas::NewRenderTexture(width, height, discardDepth ? 0 : 24);
  // Without a value the new texture keeps the filtering it was made with; the setting of the old
  // texture is not carried over.
  if (bilinear) texture->Bilinear = *bilinear;
  camera.Target = texture;  // the old texture goes with its last reference
  // Read back from the texture and not from the arguments, so that the camera matches what was
  // really made.
  camera.Camera.PixelWidth = texture->Width;
  camera.Camera.PixelHeight = texture->Height;
  // The pointer is moved here, so this has to remain its last use.
  if (m_node->RawImageComponent) m_node->RawImageComponent->Texture = std::move(texture);
}

void InGameUILayoutComponent::SetCameraFrameSize(std::int32_t x, std::int32_t y, bool discardDepth) {
  if (!m_cameraFrameCamera) return;
  ReplaceCameraTexture(x, y, discardDepth, std::nullopt);
}

void InGameUILayoutComponent::SetCameraFrameDiscardDepth(bool discardDepth) {
  if (!m_cameraFrameCamera) return;
  const auto& current = m_cameraFrameCamera->Target;
  // The old size is read into the arguments before the texture is replaced. A camera without a
  // texture gets 1 x 1.
  ReplaceCameraTexture(current ? current->Width : 1, current ? current->Height : 1, discardDepth, std::nullopt);
}

void InGameUILayoutComponent::SetCameraFrameType(bool discardDepth, bool useBilinear) {
  if (!m_cameraFrameCamera) return;
  const auto& current = m_cameraFrameCamera->Target;
  ReplaceCameraTexture(current ? current->Width : 1, current ? current->Height : 1, discardDepth, useBilinear);
}

void InGameUILayoutComponent::SetCameraOrthographic(bool orthographic) {
  if (m_cameraFrameCamera) m_cameraFrameCamera->Camera.Orthographic = orthographic;
}

void InGameUILayoutComponent::SetCameraFrameCullingMask(std::int32_t mask) {
  if (m_cameraFrameCamera) m_cameraFrameCamera->CullingMask = mask;
}

void InGameUILayoutComponent::SetCameraBackgroundColor(Platform::Host::Color color) {
  if (m_cameraFrameCamera) m_cameraFrameCamera->Background = color;  // always cleared to a solid colour
}

void InGameUILayoutComponent::SetCameraFramePostEffect(Platform::Host::Color tint, float saturation, float contrast,
                                                       float brightness) {
  // Works on the raw image alone and does not need the camera.
  if (!m_node->RawImageComponent) return;
  Platform::Canvas::RawImage& image = *m_node->RawImageComponent;
  // The material is made once and then kept, so later calls only change its values.
  if (!image.Material) {
    image.Material = std::make_shared<Platform::Canvas::MaterialSettings>();
    image.Material->Shader = "UI/UI_Amplify";
  }
  for (const char* keyword : {"ADJUST_SATURATION", "ADJUST_CONTRAST", "ADJUST_BRIGHTNESS"}) image.Material->EnableKeyword(keyword);
  // The tint goes into the material because the image's own colour is taken up by the three
  // adjustments.
  image.Material->Color = tint;
  // The three adjustments travel to the shader in the red, green and blue channels.
  image.Color = {saturation, contrast, brightness, 1.0f};
}

void InGameUILayoutComponent::SetCameraOrthographicSize(float x) {
  // The camera stores half the size given: 10 becomes 5. The call is ignored unless the camera is
  // orthographic already, so SetCameraOrthographic(true) has to come first.
  if (m_cameraFrameCamera && m_cameraFrameCamera->Camera.Orthographic) m_cameraFrameCamera->Camera.OrthographicSize = x * 0.5f;
}

void InGameUILayoutComponent::SetCameraFramePosition(float x, float y, float z) {
  if (m_cameraFrameCamera) m_cameraFrameCamera->Camera.Position = {x, y, z};
}

void InGameUILayoutComponent::SetCameraFrameRotation(float x, float y, float z) {
  if (m_cameraFrameCamera) m_cameraFrameCamera->Camera.Rotation = Platform::Host::Euler(x, y, z);
}

// Live components never overlap in memory, so the keys of different frames differ, and within one
// frame the slot number tells them apart.
const void* InGameUILayoutComponent::AnimationKey(AnimationType id) const noexcept {
  // An address inside this component per slot: tween targets are keys, never dereferenced.
  return reinterpret_cast<const char*>(this) + static_cast<std::ptrdiff_t>(id);
}

InGameUILayoutComponent::Tween* InGameUILayoutComponent::StartCameraTween(
    AnimationType slot, std::int32_t easeValue,
    const std::function<Tween&(Animation::Tweening::TweenEngine&, const void* key, FrameCamera&)>& start) {
  Animation::Tweening::TweenEngine* tweens = m_inGameUi != nullptr ? m_inGameUi->GetTweens() : nullptr;
  // Null tells the caller that nothing was started: the frame has no camera, no host, or a host
  // without tween engine.
  if (!m_cameraFrameCamera || tweens == nullptr) return nullptr;
  // The old tween must end before the new one starts. Both use the same key, so a kill made
  // afterwards would end the new tween as well.
  KillAnimation(slot);
  Tween& tween = start(*tweens, AnimationKey(slot), *m_cameraFrameCamera);
  tween.SetEase(EaseOf(easeValue));
  SetAnimation(slot, tween);
  // For setting up the tween right after the call. It should not be stored, because the storage of
  // an ended tween is used again.
  return &tween;
}

InGameUILayoutComponent::Tween* InGameUILayoutComponent::AnimateCameraFramePosition(float x, float y, float z, float duration,
                                                                                     std::int32_t easeValue) {
  return StartCameraTween(AnimationType::CameraFramePosition, easeValue, [&](auto& tweens, const void* key, FrameCamera& camera) -> Tween& {
    // The functions hold the camera's address. Replacing its texture does not move the camera, so
    // a resize during the animation does no harm.
    return tweens.To(
        key, [c = &camera] { return c->Camera.Position; }, [c = &camera](Platform::Vector3 value) { c->Camera.Position = value; },
        Platform::Vector3{x, y, z}, duration);
  });
}

InGameUILayoutComponent::Tween* InGameUILayoutComponent::AnimateCameraFrameRotation(float x, float y, float z, float duration,
                                                                                     std::int32_t easeValue) {
  return StartCameraTween(AnimationType::CameraFrameRotation, easeValue, [&](auto& tweens, const void* key, FrameCamera& camera) -> Tween& {
    // A share from 0 to 1 of the shortest turn from the rotation the tween starts from.
    auto from = std::make_shared<Platform::Quaternion>();
    const Platform::Quaternion to = Platform::Host::Euler(x, y, z);
    // The tween runs a plain number from 0 to 1. Its getter records the rotation at the start and
    // returns 0, and the setter blends from there, so a share of 0.5 is half of the turn. The
    // start rotation is shared because getter and setter are separate function objects.
    return tweens.To(
        key,
        [c = &camera, from] {
          *from = c->Camera.Rotation;
          return 0.0f;
        },
        [c = &camera, from, to](float share) { c->Camera.Rotation = Slerp(*from, to, share); }, 1.0f, duration);
  });
}

InGameUILayoutComponent::Tween* InGameUILayoutComponent::AnimateCameraFrameOrthographicSize(float size, float duration,
                                                                                            std::int32_t easeValue) {
  return StartCameraTween(AnimationType::CameraFrameSize, easeValue, [&](auto& tweens, const void* key, FrameCamera& camera) -> Tween& {
    // The target is halved as in SetCameraOrthographicSize, while the getter reads the stored half
    // size, so both ends are in the same unit.
    return tweens.To(
        key, [c = &camera] { return c->Camera.OrthographicSize; }, [c = &camera](float value) { c->Camera.OrthographicSize = value; },
        size * 0.5f, duration);
  });
}

// ---- Animation slots

void InGameUILayoutComponent::KillAnimation(AnimationType id) {
  if (!m_animations) return;
  const auto it = m_animations->find(id);
  if (it == m_animations->end()) return;
  // The slot keeps the tween's target key, never the tween: an ended tween's storage is reused.
  const void* key = it->second;
  // The key is copied out first because erasing destroys the entry. The slot is emptied even when
  // there is no tween engine to tell.
  m_animations->erase(it);
  if (m_inGameUi != nullptr && m_inGameUi->GetTweens() != nullptr) m_inGameUi->GetTweens()->Kill(key);
}

void InGameUILayoutComponent::SetAnimation(AnimationType id, Tween& tween) {
  // The map is made with the first animation. An entry already in the slot is overwritten without
  // ending its tween, so KillAnimation has to run first, as it does in StartCameraTween.
  if (!m_animations) m_animations = std::make_unique<std::map<AnimationType, const void*>>();
  (*m_animations)[id] = tween.Target();
}

// ---- Scroll frames

float InGameUILayoutComponent::GetScrollPosition() const {
  if (m_content == nullptr) return 0;
  const Platform::Vector2 at = m_content->GetNode().Transform.AnchoredPosition;
  if (m_frameType == FrameType::VScroll) return at.y;
  // Content scrolled to the right has moved left, so the sign is turned: an x of -120 reads as
  // position 120. The vertical position needs no change of sign.
  if (m_frameType == FrameType::HScroll) return -at.x;
  return 0;
}

void InGameUILayoutComponent::SetScrollPosition(float position) {
  if (m_content == nullptr) return;
  Platform::Vector2& at = m_content->GetNode().Transform.AnchoredPosition;
  // The other axis is set to zero, so any sideways offset of the content is dropped. The Scroll
  // kind is not handled here but by SetScrollPosition2D.
  if (m_frameType == FrameType::VScroll) at = {0.0f, position};
  else if (m_frameType == FrameType::HScroll) at = {-position, 0.0f};
}

InGameUILayoutComponent::Float2 InGameUILayoutComponent::GetScrollPosition2D() const {
  // For the two-way kind only; other frames give the default value.
  if (m_content == nullptr || m_frameType != FrameType::Scroll) return {};
  const Platform::Vector2 at = m_content->GetNode().Transform.AnchoredPosition;
  Float2 position;
  position.x = -at.x;
  position.y = at.y;
  return position;
}

void InGameUILayoutComponent::SetScrollPosition2D(float x, float y) {
  if (m_content == nullptr || m_frameType != FrameType::Scroll) return;
  // The reverse of GetScrollPosition2D: the position (30, 40) is stored as (-30, 40) and reads
  // back unchanged.
  m_content->GetNode().Transform.AnchoredPosition = {-x, y};
}

void InGameUILayoutComponent::SetEnableScroll(bool set) {
  // Does nothing on other kinds of frame or on a node without scroll component; the two setters
  // below follow the same rule.
  if (IsScrollType(m_frameType) && m_node->ScrollComponent) m_node->ScrollComponent->Enabled = set;
}

void InGameUILayoutComponent::SetScrollInertia(bool value) {
  if (IsScrollType(m_frameType) && m_node->ScrollComponent) m_node->ScrollComponent->Inertia = value;
}

void InGameUILayoutComponent::SetScrollDecelerationRate(float value) {
  if (IsScrollType(m_frameType) && m_node->ScrollComponent) m_node->ScrollComponent->DecelerationRate = value;
}

void InGameUILayoutComponent::SetScrollContentAlignment(const std::string& value) {
  if (m_content == nullptr) throw std::logic_error("the frame \"" + m_node->Name() + "\" has no scroll content");
  // Compared in lower case, so "Top-Left" and "top-left" mean the same.
  std::string keyword = value;
  std::transform(keyword.begin(), keyword.end(), keyword.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // An axis left without value is not touched below. An unknown keyword, or one for an axis this
  // kind does not scroll, such as "left" on a VScroll, therefore changes nothing.
  std::optional<float> x, y;
  const bool horizontal = m_frameType == FrameType::HScroll || m_frameType == FrameType::Scroll;
  const bool vertical = m_frameType == FrameType::VScroll || m_frameType == FrameType::Scroll;
  const bool both = m_frameType == FrameType::Scroll;
  if (keyword == "left" && horizontal) x = 0.0f;
  else if (keyword == "right" && horizontal) x = 1.0f;
  else if (keyword == "top" && vertical) y = 1.0f;
  else if (keyword == "bottom" && vertical) y = 0.0f;
  else if (both && keyword == "top-left") x = 0.0f, y = 1.0f;
  else if (both && keyword == "top-right") x = 1.0f, y = 1.0f;
  else if (both && keyword == "bottom-left") x = 0.0f, y = 0.0f;
  else if (both && keyword == "bottom-right") x = 1.0f, y = 0.0f;
  Platform::Canvas::RectTransform& t = m_content->GetNode().Transform;
  // Pivot and both anchors get the same value, which pins that edge of the content to the same
  // edge of its parent. "top" on a Scroll frame sets the three y values to 1 and leaves x alone.
  if (x) t.Pivot.x = t.AnchorMin.x = t.AnchorMax.x = *x;
  if (y) t.Pivot.y = t.AnchorMin.y = t.AnchorMax.y = *y;
}

// ---- Tree

void InGameUILayoutComponent::SetActive(bool value) {
  // Returning early when nothing changes saves marking the parents for a new layout.
  if (m_node->ActiveSelf() == value) return;
  m_node->SetActive(value);
  // The parent is marked because showing or hiding a child can move its siblings.
  if (m_parent != nullptr) m_parent->MarkDirty(false);
}

void InGameUILayoutComponent::MoveToTop() {
  // Every ancestor is moved as well, since being last among its siblings helps little if the
  // branch above lies behind another. The topmost frame has no parent and stays in place.
  for (InGameUILayoutComponent* at = this; at != nullptr && at->m_parent != nullptr; at = at->m_parent) {
    at->m_node->SetAsLastSibling();
  }
}

void InGameUILayoutComponent::MoveToBottom() {
  for (InGameUILayoutComponent* at = this; at != nullptr && at->m_parent != nullptr; at = at->m_parent) {
    at->m_node->SetAsFirstSibling();
  }
}

// ---- Dirty marking

void InGameUILayoutComponent::MarkDirty(bool force) {
  for (InGameUILayoutComponent* at = this; at != nullptr; at = at->m_parent) {
    // The walk ends at a frame that is already dirty, on the understanding that its parents were
    // marked along with it.
    if (at->IsDirty && !force) return;
    at->IsDirty = true;
    // Force passes over the first frame only. If this frame is dirty and its parent clean, a
    // forced call still marks the parent, while an unforced one stops at once.
    force = false;
  }
}

void InGameUILayoutComponent::MarkAllDirty() {
  // Depth first without recursion; each frame is marked after its children are queued.
  std::vector<InGameUILayoutComponent*> stack{this};
  while (!stack.empty()) {
    InGameUILayoutComponent* at = stack.back();
    stack.pop_back();
    // One-way scroll frames lead straight to their content; all other kinds go through their
    // direct children. Parents of the starting frame are not marked.
    if ((at->m_frameType == FrameType::VScroll || at->m_frameType == FrameType::HScroll) && at->m_content != nullptr) {
      stack.push_back(at->m_content);
    } else {
      ForEachFrameChild(*at->m_node, [&stack](InGameUILayoutComponent& child) {
        // An inactive child is left out with everything below it. It marks itself in OnEnable when
        // it becomes active again.
        if (child.m_node->ActiveSelf()) stack.push_back(&child);
      });
    }
    at->IsDirty = true;
  }
}

void InGameUILayoutComponent::MarkScrollDirty() {
  // Unlike MarkDirty, this does not stop at a frame already marked but goes up to the topmost one
  // each time.
  for (InGameUILayoutComponent* at = this; at != nullptr; at = at->m_parent) at->IsScrollDirty = true;
}

// ---- Debug

void InGameUILayoutComponent::FormatDebugInfo(std::string& text) const {
  std::ostringstream out;
  out << FrameTypeName(m_frameType) << ": " << m_node->Name() << "\n";
  if (XmlId && !XmlId->empty()) out << "  Id: " << *XmlId << "\n";
  const Platform::Canvas::Rect rect = m_node->LocalRect();
  out << "  size: (" << rect.Width << ", " << rect.Height << ")\n";
  // The image lines appear only for a frame with a cached image, and the sprite name only if that
  // image has a sprite.
  if (m_cachedImage != nullptr) {
    if (m_cachedImage->Sprite) out << "  BackgroundImage: " << m_cachedImage->Sprite->Name << "\n";
    const Platform::Host::Color& c = m_cachedImage->Color;
    out << "  BackgroundImageColor: RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")\n";
  }
  // Appended to what the caller's string already holds, so the reports of several frames can be
  // gathered in one text.
  text += out.str();
}

}  // namespace VORN::Engine::Ui
