// Frame bindings and unit attachment: the binding setters, the host's watch counts of bound
// keys, the reachability sets that lead the binding pass from the roots to every bound frame,
// the per-frame pass itself, and frames that follow a unit on screen or point to it from the
// screen's edge.
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/FrameProperties.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGame/RtlText.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "Engine/Ui/State/UiFrames.h"
#include "math/FixedMathVivideExtensions.h"
#include "platform/host/Camera.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Ui {

namespace {

using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;

constexpr const char* AttachOnlyRootChildrenText = "You can only attach children of UI root to world positions.";
constexpr float RadiansToDegrees = 57.29578f;

void RequireExpression(const void* expression) {
  if (expression == nullptr) throw std::invalid_argument("a binding needs an expression (null given)");
}

// A node's rotation about z on the screen, in degrees: its own and every ancestor's.
float WorldRotationZ(const Node& node) {
  float degrees = 0.0f;
  for (const Node* at = &node; at != nullptr; at = at->Parent()) degrees += at->Transform.Rotation;
  return degrees;
}

void SetWorldRotationZ(Node& node, float degrees) {
  const float parents = node.Parent() != nullptr ? WorldRotationZ(*node.Parent()) : 0.0f;
  node.Transform.Rotation = degrees - parents;
}

// The unit's rotation as a unit quaternion; a zero one (a twin not yet written) turns nothing.
Platform::Quaternion NormalisedRotation(const Common::FixedPointMath::FQuaternion& rotation) {
  const Platform::Quaternion q = Common::FixedPointMath::FixedMathVivideExtensions::ToQuaternion(rotation);
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (!(length > 0.0f) || !std::isfinite(length)) return Platform::Host::Identity;
  return {q.x / length, q.y / length, q.z / length, q.w / length};
}

// The pass walks the reachability sets without recursion (scripts may nest frames deeper than
// the stack allows), on one scratch stack whose capacity stays between passes, so a pass over
// unchanged values allocates nothing. A nested pass works above the entries of the outer one.
std::vector<NodeHandle>& PassStack() {
  static std::vector<NodeHandle> stack;
  return stack;
}

}  // namespace

// ---- Watch counts (host)

void InGameUi::UpdateWatchCount(const Expression& expression, std::int32_t change) {
  // Counts follow the scripting engine's paths: without an engine there is nothing to keep up to
  // date, and counting anyway would register nothing once one is set.
  if (m_scriptingEngine == nullptr || change == 0) return;
  const std::string& key = expression.Key();
  const bool isLua = dynamic_cast<const LuaExpression*>(&expression) != nullptr;
  const auto found = m_watchedVariables.find(key);
  const std::int64_t old = found != m_watchedVariables.end() ? found->second : 0;
  const std::int64_t next = old + change;
  // A count never goes below 0: a decrement of a key nobody watches stores nothing, so a later
  // increment registers the key as it must.
  if (next <= 0) {
    if (found == m_watchedVariables.end()) return;
    m_watchedVariables.erase(found);
    if (isLua) m_scriptingEngine->RemoveDataBindingPath(key);
    return;
  }
  if (old == 0) {
    // Registered before the count is stored: when the engine refuses the path, nothing changed.
    if (isLua) {
      m_scriptingEngine->RegisterDataBindingPath(key);
    } else if (const auto bound = m_nameToEntities.find(key); bound != m_nameToEntities.end()) {
      RegisterEntity(bound->second);  // its status frame may have gone while nobody watched it
    }
  }
  m_watchedVariables[key] = static_cast<std::int32_t>(std::min<std::int64_t>(next, INT32_MAX));
}

void InGameUi::UpdateWatchCount(StringExpression& expression, std::int32_t change) {
  for (const auto& part : expression.Expressions()) part->UpdateWatchCount(*this, change);
}

// ---- Ordered frame sets

bool InGameUILayoutComponent::OrderedFrameSet::Add(InGameUILayoutComponent& frame) {
  Node& node = frame.GetNode();
  const auto [at, inserted] = m_index.try_emplace(&node, node.Handle());
  if (!inserted) {
    if (at->second.Get() == &node) return false;
    at->second = node.Handle();  // a frame made where a destroyed member was
  }
  m_order.push_back(node.Handle());
  return true;
}

void InGameUILayoutComponent::OrderedFrameSet::Remove(const InGameUILayoutComponent& frame) {
  const Node* node = &frame.GetNode();
  const auto at = m_index.find(node);
  if (at == m_index.end() || at->second.Get() != node) return;
  m_index.erase(at);
  std::erase_if(m_order, [node](const NodeHandle& member) { return member.Get() == node; });
}

bool InGameUILayoutComponent::OrderedFrameSet::Contains(const InGameUILayoutComponent& frame) const {
  return InGameUILayoutComponent::Contains(m_index, frame.GetNode());
}

bool InGameUILayoutComponent::OrderedFrameSet::Empty() const {
  for (const NodeHandle& member : m_order) {
    if (member.Alive()) return false;
  }
  return true;
}

const std::vector<NodeHandle>& InGameUILayoutComponent::OrderedFrameSet::Members() {
  if (std::any_of(m_order.begin(), m_order.end(), [](const NodeHandle& member) { return !member.Alive(); })) {
    std::erase_if(m_order, [](const NodeHandle& member) { return !member.Alive(); });
    std::erase_if(m_index, [](const auto& entry) { return !entry.second.Alive(); });
  }
  return m_order;
}

// ---- Binding setters

void InGameUILayoutComponent::ReplaceBinding(std::shared_ptr<Expression>& field, std::shared_ptr<Expression> expression) {
  RequireExpression(expression.get());
  if (m_node->ActiveInHierarchy()) {
    // The new binding is counted before the old one is let go, so replacing a binding by one of
    // the same key never releases the key in between (its value would vanish until the next
    // tick) and a key the engine refuses leaves everything as it was.
    UpdateWatchCount(*expression, 1);
    if (field) UpdateWatchCount(*field, -1);
  }
  if (m_parent != nullptr) m_parent->AddChildExpression(*this);
  field = std::move(expression);
}

void InGameUILayoutComponent::SetBackgroundImageExpression(std::shared_ptr<Expression> expression) {
  ReplaceBinding(Bound().m_backgroundImageExpression, std::move(expression));
}

void InGameUILayoutComponent::SetBackgroundImageGrayScaleExpression(std::shared_ptr<Expression> expression) {
  ReplaceBinding(Bound().m_backgroundImageGrayScaleExpression, std::move(expression));
}

void InGameUILayoutComponent::SetEnableButtonExpression(std::shared_ptr<Expression> expression) {
  ReplaceBinding(Bound().m_enabledButtonExpression, std::move(expression));
}

void InGameUILayoutComponent::SetBackgroundImageFillAmountExpression(std::shared_ptr<Expression> expression) {
  ReplaceBinding(Bound().m_backgroundImageFillAmountExpression, std::move(expression));
}

void InGameUILayoutComponent::SetWidthExpression(std::shared_ptr<Expression> expression) {
  ReplaceBinding(Bound().m_widthExpression, std::move(expression));
}

void InGameUILayoutComponent::SetHeightExpression(std::shared_ptr<Expression> expression) {
  ReplaceBinding(Bound().m_heightExpression, std::move(expression));
}

void InGameUILayoutComponent::SetTextExpression(std::shared_ptr<StringExpression> expression) {
  BoundProperties& bound = Bound();
  RequireExpression(expression.get());
  if (m_node->ActiveInHierarchy() && m_inGameUi != nullptr) {
    m_inGameUi->UpdateWatchCount(*expression, 1);
    if (bound.m_textExpression) m_inGameUi->UpdateWatchCount(*bound.m_textExpression, -1);
  }
  if (m_parent != nullptr) m_parent->AddChildExpression(*this);
  bound.m_textExpression = std::move(expression);
}

void InGameUILayoutComponent::SetBackgroundImageColorExpression(const std::vector<std::shared_ptr<Expression>>& expressions) {
  BoundProperties& bound = Bound();
  for (const auto& expression : expressions) RequireExpression(expression.get());
  if (m_node->ActiveInHierarchy()) {
    for (const auto& expression : expressions) UpdateWatchCount(*expression, 1);
    if (bound.m_backgroundImageColorExpressions) {
      for (const auto& expression : *bound.m_backgroundImageColorExpressions) UpdateWatchCount(*expression, -1);
    }
  }
  if (m_parent != nullptr) m_parent->AddChildExpression(*this);
  bound.m_backgroundImageColorExpressions = std::make_unique<std::vector<std::shared_ptr<Expression>>>(expressions);
}

void InGameUILayoutComponent::SetBackgroundImageColorExpression(std::int32_t index, std::shared_ptr<Expression> expression) {
  BoundProperties& bound = Bound();
  RequireExpression(expression.get());
  const bool active = m_node->ActiveInHierarchy();
  if (!bound.m_backgroundImageColorExpressions) {
    // The first bound channel drives all four until the others are bound.
    constexpr std::size_t Channels = 4;
    if (active) {
      for (std::size_t i = 0; i < Channels; ++i) UpdateWatchCount(*expression, 1);
    }
    if (m_parent != nullptr) m_parent->AddChildExpression(*this);
    bound.m_backgroundImageColorExpressions = std::make_unique<std::vector<std::shared_ptr<Expression>>>(Channels, expression);
    return;
  }
  auto& channels = *bound.m_backgroundImageColorExpressions;
  if (index < 0 || static_cast<std::size_t>(index) >= channels.size()) {
    throw std::out_of_range("colour channel " + std::to_string(index) + " is outside the frame's " +
                            std::to_string(channels.size()) + " bound channels");
  }
  std::shared_ptr<Expression>& channel = channels[static_cast<std::size_t>(index)];
  if (active) {
    UpdateWatchCount(*expression, 1);
    UpdateWatchCount(*channel, -1);
  }
  if (m_parent != nullptr) m_parent->AddChildExpression(*this);
  channel = std::move(expression);
}

// ---- Watch counts (frame)

void InGameUILayoutComponent::UpdateWatchCount(const Expression& expression, std::int32_t change) {
  if (m_inGameUi != nullptr) m_inGameUi->UpdateWatchCount(expression, change);
}

void InGameUILayoutComponent::UpdateAllWatchedVariables(std::int32_t change) {
  if (m_inGameUi == nullptr) return;
  InGameUi& ui = *m_inGameUi;
  if (m_attachmentName) ui.UpdateUnitWatchCount(*m_attachmentName, change);
  const BoundProperties* bound = m_bound.get();
  if (bound == nullptr) return;
  if (bound->m_textExpression) ui.UpdateWatchCount(*bound->m_textExpression, change);
  if (bound->m_backgroundImageExpression) ui.UpdateWatchCount(*bound->m_backgroundImageExpression, change);
  if (bound->m_backgroundImageGrayScaleExpression) ui.UpdateWatchCount(*bound->m_backgroundImageGrayScaleExpression, change);
  if (bound->m_enabledButtonExpression) ui.UpdateWatchCount(*bound->m_enabledButtonExpression, change);
  if (bound->m_backgroundImageColorExpressions) {
    for (const auto& channel : *bound->m_backgroundImageColorExpressions) ui.UpdateWatchCount(*channel, change);
  }
  if (bound->m_backgroundImageFillAmountExpression) ui.UpdateWatchCount(*bound->m_backgroundImageFillAmountExpression, change);
  if (bound->m_widthExpression) ui.UpdateWatchCount(*bound->m_widthExpression, change);
  if (bound->m_heightExpression) ui.UpdateWatchCount(*bound->m_heightExpression, change);
}

// ---- Reachability

void InGameUILayoutComponent::AddChildExpression(InGameUILayoutComponent& child) {
  InGameUILayoutComponent* at = this;
  InGameUILayoutComponent* added = &child;
  // Up to the first frame that already reached the child's branch.
  while (at != nullptr) {
    if (!at->m_childrenWithExpressions) at->m_childrenWithExpressions.emplace();
    if (!at->m_childrenWithExpressions->Add(*added)) break;
    added = at;
    at = at->m_parent;
  }
}

void InGameUILayoutComponent::RemoveChildExpression(InGameUILayoutComponent& child) {
  InGameUILayoutComponent* at = this;
  const InGameUILayoutComponent* removed = &child;
  while (at != nullptr) {
    auto& children = at->m_childrenWithExpressions;
    if (children) children->Remove(*removed);
    if ((children && !children->Empty()) || at->HasBindings() || at->m_parent == nullptr) return;
    removed = at;
    at = at->m_parent;
  }
}

const InGameUILayoutComponent::OrderedFrameSet& InGameUILayoutComponent::ChildrenWithExpressions() const noexcept {
  static const OrderedFrameSet none;
  return m_childrenWithExpressions ? *m_childrenWithExpressions : none;
}

bool InGameUILayoutComponent::HasBindings() const noexcept {
  if (m_attachmentName) return true;
  const BoundProperties* bound = m_bound.get();
  return bound != nullptr && (bound->m_backgroundImageExpression || bound->m_backgroundImageGrayScaleExpression ||
                              bound->m_enabledButtonExpression || bound->m_backgroundImageColorExpressions ||
                              bound->m_backgroundImageFillAmountExpression || bound->m_textExpression ||
                              bound->m_widthExpression || bound->m_heightExpression);
}

InGameUILayoutComponent::BoundProperties& InGameUILayoutComponent::Bound() {
  if (m_bound == nullptr) m_bound = std::make_unique<BoundProperties>();
  return *m_bound;
}

// ---- The binding pass

void InGameUILayoutComponent::UpdateBinding() {
  std::vector<NodeHandle>& stack = PassStack();
  const std::size_t base = stack.size();
  struct Unwind {
    std::vector<NodeHandle>& Stack;
    std::size_t Base;
    ~Unwind() { Stack.resize(Base); }
  } unwind{stack, base};
  stack.push_back(m_node->Handle());
  while (stack.size() > base) {
    InGameUILayoutComponent* frame = Of(stack.back());
    stack.pop_back();
    // A frame switched off is not evaluated, nor is anything below it.
    if (frame == nullptr || !frame->m_node->ActiveSelf()) continue;
    try {
      frame->UpdateOwnBindings();
    } catch (const std::exception& error) {
      // One frame's failure (a bad format, a value that does not convert) costs only that
      // frame's bindings in this rendered frame; the others still update.
      Platform::Log::Error("Binding of UI frame \"" + frame->m_node->Name() + "\" failed: " + error.what());
    }
    // Children in the set's order: pushed last to first.
    if (!frame->m_childrenWithExpressions) continue;
    const std::vector<NodeHandle>& children = frame->m_childrenWithExpressions->Members();
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(*child);
  }
}

Platform::Canvas::Image& InGameUILayoutComponent::BindingImage() {
  // The cached element is the node's own as long as the node keeps one; one added here is
  // added as every image a script gives a frame.
  if (m_cachedImage == nullptr || !m_node->ImageComponent || m_cachedImage != &*m_node->ImageComponent) {
    m_cachedImage = &FrameProperties::BackgroundImage(*this);
  }
  return *m_cachedImage;
}

void InGameUILayoutComponent::UpdateOwnBindings() {
  if (m_inGameUi == nullptr) return;  // the host is gone: nothing to read values from
  InGameUi& ui = *m_inGameUi;
  if (m_bound == nullptr) {
    if (m_attachmentName) UpdateAttachment(ui);
    return;
  }
  BoundProperties& bound = *m_bound;

  if (bound.m_backgroundImageExpression) {
    std::optional<std::string> name = bound.m_backgroundImageExpression->GetStringValue(ui);
    if (name != bound.m_backgroundImageLastName) {
      bound.m_backgroundImageLastName = std::move(name);
      std::shared_ptr<const Platform::Canvas::UiSprite> sprite;
      if (bound.m_backgroundImageLastName) sprite = ui.FindImage(*bound.m_backgroundImageLastName);
      Platform::Canvas::Image& image = BindingImage();
      if (!sprite) {
        image.Enabled = false;
        image.Sprite = nullptr;
      } else {
        image.Enabled = true;
        image.Sprite = std::move(sprite);
        if (image.Type != Platform::Canvas::ImageType::Filled) {
          image.Type = image.Sprite->BorderLeft > 0.0f ? Platform::Canvas::ImageType::Sliced : Platform::Canvas::ImageType::Simple;
        }
        MarkDirty(false);
      }
    }
  }

  if (bound.m_backgroundImageGrayScaleExpression) {
    const bool grey = bound.m_backgroundImageGrayScaleExpression->GetBooleanValue(ui);
    BindingImage();
    FrameProperties::SetBackgroundImageGrayScale(*this, grey);  // the grey-scale material or the default one
  }

  if (bound.m_enabledButtonExpression) {
    const bool enabled = bound.m_enabledButtonExpression->GetBooleanValue(ui);
    VivideUiExtensions::GetOrAddComponent<Platform::Canvas::Button>(*m_node).Interactable = enabled;
  }

  if (bound.m_backgroundImageColorExpressions) {
    float* channels[] = {&bound.m_backgroundImageColor.r, &bound.m_backgroundImageColor.g, &bound.m_backgroundImageColor.b,
                         &bound.m_backgroundImageColor.a};
    const auto& expressions = *bound.m_backgroundImageColorExpressions;
    Scripting::ScriptValue value;
    // Channels without an expression keep their values (0 at first): three expressions give a
    // transparent colour. Expressions beyond the fourth have no channel.
    for (std::size_t i = 0; i < expressions.size() && i < std::size(channels); ++i) {
      *channels[i] = expressions[i]->GetValue(ui, value) ? static_cast<float>(value.NumberValue) : 0.0f;
    }
    BindingImage().Color = bound.m_backgroundImageColor;
  }

  if (bound.m_backgroundImageFillAmountExpression) {
    const double fill = bound.m_backgroundImageFillAmountExpression->GetNumberValue(ui);
    BindingImage().FillAmount = static_cast<float>(bound.m_backgroundImageFillAmountExpressionInverse ? 1.0 - fill : fill);
  }

  if (bound.m_textExpression) {
    const std::string* text = bound.m_textExpression->Evaluate(ui);
    if (text != nullptr && (!m_textContent || *m_textContent != *text)) {
      SetText(*text);
      MarkDirty(false);
    }
  }

  if (m_attachmentName) UpdateAttachment(ui);

  if (bound.m_widthExpression) {
    const float width = static_cast<float>(bound.m_widthExpression->GetNumberValue(ui));
    if (MinWidth != width || !MaxWidth || *MaxWidth != width) {
      MinWidth = width;
      MaxWidth = width;
      MarkDirty(false);
    }
  }

  if (bound.m_heightExpression) {
    const float height = static_cast<float>(bound.m_heightExpression->GetNumberValue(ui));
    if (MinHeight != height || !MaxHeight || *MaxHeight != height) {
      MinHeight = height;
      MaxHeight = height;
      MarkDirty(false);
    }
  }
}

// ---- Unit attachment

void InGameUILayoutComponent::UpdateAttachment(InGameUi& ui) {
  // Without the unit's status frame (none made yet, or no unit under the name) or a camera to
  // project with, the frame keeps its last position.
  UnitStatusFrame* status = ui.GetBindingFrame(*m_attachmentName);
  const Platform::Host::Camera* camera = ui.GetCamera();
  if (status == nullptr || camera == nullptr) return;
  const RareParts& rare = Rare();
  const auto kind = static_cast<UnitAttachmentPosition>(rare.AttachmentOptions.GetUnitAttachmentPosition());
  const Platform::Vector3 anchor = UiStateSystemExtensions::GetPosition(kind, status->Selection(), status->UnitPosition());
  const Platform::Quaternion rotation = NormalisedRotation(status->UnitRotation().Value);
  const Scripting::ScriptingSystem::Offset& offset = rare.AttachmentOptions.offset;
  const Platform::Vector3 turned =
      rotation * Platform::Vector3{static_cast<float>(offset.right), static_cast<float>(offset.up), static_cast<float>(offset.front)};
  // A point behind the camera is projected as the projection gives it (mirrored through the
  // screen's centre), so an indicator for a unit behind the camera points the wrong way.
  const Platform::Vector3 screen = camera->WorldToScreenPoint(anchor + turned);
  m_node->SetWorldPosition({screen.x, screen.y});
  if (rare.IsOffScreenIndicator) SetOffScreenIndicatorPosition();
}

bool InGameUILayoutComponent::IsInsideScreen(Platform::Vector2 position) const noexcept {
  const Platform::Vector2 screen = m_node->OwnerCanvas().ScreenSize();
  return position.x > 0.0f && position.x < screen.x && position.y > 0.0f && position.y < screen.y;
}

void InGameUILayoutComponent::SetOffScreenIndicatorPosition() {
  const Platform::Vector2 screen = m_node->OwnerCanvas().ScreenSize();
  const Platform::Canvas::Rect rect = m_node->LocalRect();
  const float sw = screen.x, sh = screen.y, rw = rect.Width, rh = rect.Height;
  const Platform::Vector2 position = m_node->WorldPosition();
  if (IsInsideScreen(position)) {
    // The unit is in sight: the indicator waits beyond the screen's top-right corner.
    m_node->SetWorldPosition({sw + rw, sh + rh});
    return;
  }
  const float cx = sw / 2.0f, cy = sh / 2.0f;
  const float dx = position.x - cx, dy = position.y - cy;
  const float angle = std::atan2(dy, dx);
  const float slope = std::tan(angle);
  // Where the line from the centre toward the unit leaves the screen...
  float x = dx > 0.0f ? cx : -cx;
  float y = slope * x;
  if (y > cy) {
    x = cy / slope;
    y = cy;
  } else if (y < -cy) {
    x = -cy / slope;
    y = -cy;
  }
  // ...pulled in so that the whole rectangle stays on screen.
  if (cx - x < rw / 2.0f) x = cx - rw / 2.0f;
  else if (cx + x < rw / 2.0f) x = rw / 2.0f - cx;
  if (cy - y < rh / 2.0f) y = cy - rh / 2.0f;
  else if (cy + y < rh / 2.0f) y = rh / 2.0f - cy;
  m_node->SetWorldPosition({cx + x, cy + y});
  if (!m_rare) return;
  if (Node* pointer = m_rare->RotatingPointerChildFrameRect.Get())
    SetWorldRotationZ(*pointer, angle * RadiansToDegrees + m_rare->OffsetDegree);
}

void InGameUILayoutComponent::SetAttachment(const std::optional<std::string>& name,
                                            const Scripting::ScriptingSystem::UnitLabelOptions& options, bool useCurrentUiRoot,
                                            bool isOffScreenIndicator, Node* rotatingPointerChildFrame) {
  if (m_parent == nullptr || !m_parent->IsRoot) throw std::runtime_error(AttachOnlyRootChildrenText);
  if (!useCurrentUiRoot && m_parent->WorldRoot != nullptr) {
    InGameUILayoutComponent& worldRoot = *m_parent->WorldRoot;
    m_parent->RemoveChildExpression(*this);
    const Platform::Vector2 at = m_node->WorldPosition();
    m_node->SetParent(worldRoot.GetNode());
    m_node->SetWorldPosition(at);
    m_parent = &worldRoot;
    if (m_node->ActiveInHierarchy()) MarkDirty(true);
  }
  if (m_node->ActiveInHierarchy() && m_inGameUi != nullptr) {
    // The new name first, as with the binding setters: re-attaching to the same name never lets
    // the unit's status frame go.
    if (name) m_inGameUi->UpdateUnitWatchCount(*name, 1);
    if (m_attachmentName) m_inGameUi->UpdateUnitWatchCount(*m_attachmentName, -1);
  }
  if (m_parent != nullptr) m_parent->AddChildExpression(*this);
  if (name) {
    m_attachmentName = *name;
  } else {
    m_attachmentName.reset();
  }
  RareParts& rare = Rare();
  rare.AttachmentOptions = options;
  rare.IsOffScreenIndicator = isOffScreenIndicator;
  if (isOffScreenIndicator && rotatingPointerChildFrame != nullptr) {
    rare.RotatingPointerChildFrameRect = rotatingPointerChildFrame->Handle();
    const float degrees = std::fmod(WorldRotationZ(*rotatingPointerChildFrame), 360.0f);
    rare.OffsetDegree = degrees < 0.0f ? degrees + 360.0f : degrees;
  }
}

}  // namespace VORN::Engine::Ui
