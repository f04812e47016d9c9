// The layout, transform, callback, binding and animation functions of the script-built UI:
// size limits, paddings, spacing and alignments (lengths scaled by the UI size multiplier, the
// frame marked for layout), mirroring, rotation and drawing order, the click, pointer-down and
// pointer-up callbacks recorded as UI-action inputs, frames attached to units, the tweens of
// the animation functions with their loops, and the screen's sizes.
//
// A nil or destroyed frame fails a layout, transform, callback or binding function; the
// animations answer nil for it. Errors the functions report go through the interface's error
// reporting and the change is made anyway; a non-finite size is refused before anything changes.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Scripting/Api/ApiSupport.h"
#include "Engine/Scripting/Api/ScriptPlatform.h"
#include "Engine/Scripting/Api/ScriptSimulation.h"
#include "Engine/Scripting/Api/ScriptingApiRegistry.h"
#include "Engine/Scripting/Api/UiFrameApi.h"
#include "Engine/Scripting/Api/UnitApiSupport.h"
#include "Engine/Scripting/Lua/ScriptingApiTables.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/InGameUILayoutComponent.h"
#include "math/NumberText.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Scripting {

namespace {
using Api = ScriptingSystem::ScriptingApi;
using Float2 = ScriptingSystem::Float2;
using Float3 = ScriptingSystem::Float3;
using Layout = Ui::InGameUILayoutComponent;
using Alignment = Layout::AlignmentType;
using Kind = Layout::AnimationType;
using Node = Platform::Canvas::Node;
using Animation::Tweening::Ease;
using Animation::Tweening::Tween;
using Animation::Tweening::TweenEngine;
using UiFrameApi::Need;

float Scaled(float length) { return UiFrameApi::AdjustUiSize(length); }

// ---- Size and layout

void CheckSize(float width, float height) {
  for (const float value : {width, height})
    if (!std::isfinite(value))
      throw std::runtime_error("Invalid width " + Common::FixedPointMath::FormatSingle(value, ""));
}

// Sets the smallest and/or the largest size to the scaled width and height.
Layout& SetSizeLimits(ApiFrameNode ui, const char* function, float width, float height, bool smallest, bool largest) {
  CheckSize(width, height);
  Layout& frame = Need(ui, function);
  if (smallest) {
    frame.MinWidth = Scaled(width);
    frame.MinHeight = Scaled(height);
  }
  if (largest) {
    frame.MaxWidth = Scaled(width);
    frame.MaxHeight = Scaled(height);
  }
  frame.MarkDirty(false);
  return frame;
}
void SetMinSize(ApiFrameNode ui, float width, float height) { SetSizeLimits(ui, "SetMinSize", width, height, true, false); }
void SetMaxSize(ApiFrameNode ui, float width, float height) { SetSizeLimits(ui, "SetMaxSize", width, height, false, true); }

void SetSize(ApiFrameNode ui, float width, float height) {
  const Layout& frame = SetSizeLimits(ui, "SetSize", width, height, true, true);
  if (frame.MatchParentWidth) ApiSupport::ReportError("SetSize should not be used at the same time with MatchParentWidth.");
  if (frame.MatchParentHeight) ApiSupport::ReportError("SetSize should not be used at the same time with MatchParentHeight.");
}

void SetMatchParent(ApiFrameNode ui, bool matchWidth, bool matchHeight) {
  Layout& frame = Need(ui, "SetMatchParent");
  if (matchWidth && frame.MaxWidth && *frame.MaxWidth == frame.MinWidth)
    ApiSupport::ReportError("MatchParentWidth cannot be used on a frame with explicit width.");
  if (matchHeight && frame.MaxHeight && *frame.MaxHeight == frame.MinHeight)
    ApiSupport::ReportError("MatchParentHeight cannot be used on a frame with explicit height.");
  frame.MatchParentWidth = matchWidth;
  frame.MatchParentHeight = matchHeight;
  frame.MarkDirty(false);
}

// The frame's field `field` becomes `value`, and the frame is laid out again.
template <auto Field, class T>
void SetField(ApiFrameNode ui, const char* function, T value) {
  Layout& frame = Need(ui, function);
  frame.*Field = value;
  frame.MarkDirty(false);
}

void SetPadding(ApiFrameNode ui, float padding) {
  Layout& frame = Need(ui, "SetPadding");
  frame.PaddingLeft = frame.PaddingRight = frame.PaddingTop = frame.PaddingBottom = Scaled(padding);
  frame.MarkDirty(false);
}
void SetPaddingLeft(ApiFrameNode ui, float padding) { SetField<&Layout::PaddingLeft>(ui, "SetPaddingLeft", Scaled(padding)); }
void SetPaddingRight(ApiFrameNode ui, float padding) { SetField<&Layout::PaddingRight>(ui, "SetPaddingRight", Scaled(padding)); }
void SetPaddingTop(ApiFrameNode ui, float padding) { SetField<&Layout::PaddingTop>(ui, "SetPaddingTop", Scaled(padding)); }
void SetPaddingBottom(ApiFrameNode ui, float padding) { SetField<&Layout::PaddingBottom>(ui, "SetPaddingBottom", Scaled(padding)); }
void SetSpacing(ApiFrameNode ui, float spacing) { SetField<&Layout::Spacing>(ui, "SetSpacing", Scaled(spacing)); }

// Children inside the frame: horizontally Start is left; vertically Start is bottom.
void SetLeftAlignment(ApiFrameNode ui) { SetField<&Layout::HorizontalAlignment>(ui, "SetLeftAlignment", Alignment::Start); }
void SetRightAlignment(ApiFrameNode ui) { SetField<&Layout::HorizontalAlignment>(ui, "SetRightAlignment", Alignment::End); }
void SetTopAlignment(ApiFrameNode ui) { SetField<&Layout::VerticalAlignment>(ui, "SetTopAlignment", Alignment::End); }
void SetBottomAlignment(ApiFrameNode ui) { SetField<&Layout::VerticalAlignment>(ui, "SetBottomAlignment", Alignment::Start); }
void SetCenterAlignment(ApiFrameNode ui) {
  Layout& frame = Need(ui, "SetCenterAlignment");
  frame.HorizontalAlignment = frame.VerticalAlignment = Alignment::Center;
  frame.MarkDirty(false);
}

// The frame inside its parent.
void SetLeftAlignmentInParent(ApiFrameNode ui) {
  SetField<&Layout::HorizontalAlignmentInParent>(ui, "SetLeftAlignmentInParent", std::optional(Alignment::Start));
}
void SetRightAlignmentInParent(ApiFrameNode ui) {
  SetField<&Layout::HorizontalAlignmentInParent>(ui, "SetRightAlignmentInParent", std::optional(Alignment::End));
}
void SetTopAlignmentInParent(ApiFrameNode ui) {
  SetField<&Layout::VerticalAlignmentInParent>(ui, "SetTopAlignmentInParent", std::optional(Alignment::End));
}
void SetBottomAlignmentInParent(ApiFrameNode ui) {
  SetField<&Layout::VerticalAlignmentInParent>(ui, "SetBottomAlignmentInParent", std::optional(Alignment::Start));
}
void SetCenterAlignmentInParent(ApiFrameNode ui) {
  Layout& frame = Need(ui, "SetCenterAlignmentInParent");
  frame.HorizontalAlignmentInParent = frame.VerticalAlignmentInParent = Alignment::Center;
  frame.MarkDirty(false);
}
void SetHorizontalOffsetInParent(ApiFrameNode ui, float value) {
  SetField<&Layout::HorizontalOffset>(ui, "SetHorizontalOffsetInParent", Scaled(value));
}
void SetVerticalOffsetInParent(ApiFrameNode ui, float value) {
  SetField<&Layout::VerticalOffset>(ui, "SetVerticalOffsetInParent", Scaled(value));
}
void SetReverseLayoutOrder(ApiFrameNode ui, bool value) { SetField<&Layout::ReverseLayoutOrder>(ui, "SetReverseLayoutOrder", value); }

// ---- Transform and order (no layout)

// Mirrors the frame's picture and its children's placement; each direct child is mirrored back
// and keeps its own orientation.
void Flip(ApiFrameNode ui, const char* function, bool horizontal) {
  Node& node = Need(ui, function).GetNode();
  const auto negate = [horizontal](Node& at) {
    float& scale = horizontal ? at.Transform.LocalScale.x : at.Transform.LocalScale.y;
    scale = -scale;
  };
  negate(node);
  for (std::size_t i = 0; i < node.ChildCount(); ++i) negate(node.Child(i));
}
void FlipHorizontal(ApiFrameNode ui) { Flip(ui, "FlipHorizontal", true); }
void FlipVertical(ApiFrameNode ui) { Flip(ui, "FlipVertical", false); }

// SetRotation turns a frame about the axis facing the viewer.
void SetRotation(ApiFrameNode ui, float degrees) { Need(ui, "SetRotation").GetNode().Transform.Rotation = degrees; }
// Turns about z, then x, then y (the canvas draws the frame as the quad it then is).
void SetRotation3D(ApiFrameNode ui, float x, float y, float z) {
  Platform::Canvas::RectTransform& transform = Need(ui, "SetRotation3D").GetNode().Transform;
  transform.Rotation = z;
  transform.RotationX = x;
  transform.RotationY = y;
}

void MoveToTop(ApiFrameNode ui) { Need(ui, "MoveToTop").MoveToTop(); }
void MoveToBottom(ApiFrameNode ui) { Need(ui, "MoveToBottom").MoveToBottom(); }

Float3 GetUiPosition3D(ApiFrame ui) {
  Node& node = Need(ui, "GetUiPosition3D").GetNode();
  return GetLoggedTriggerValue<Float3>(LoggedReadKeys::GetUiPosition3D, [&node] {
    const Platform::Vector2 at = node.WorldPosition();
    const float scale = node.OwnerCanvas().ScaleFactor();
    return scale > 0.0f ? Float3{at.x / scale, at.y / scale, 0.0f} : Float3{at.x, at.y, 0.0f};
  });
}

// ---- Callbacks and buttons

// The UI action of a new callback id, dropped while the script-built UI blocks the frame's input.
std::function<void()> UiActionOf(Layout& frame, const ScriptObject& callback) {
  const std::int32_t id = ApiOwner().AddUiCallback(callback);
  Ui::InGameUi* host = frame.Host();
  const Platform::Canvas::NodeHandle handle = frame.Handle();
  return HostCallbacks::UiAction(id, [host, handle] {
    const Node* node = handle.Get();
    return host != nullptr && node != nullptr && host->IsInputBlocked(*node);
  });
}

// nil lets go of the frame's callback and unwires its action, so no click reaches a callback
// that nothing holds any more.
void SetOnClickCallback(ApiFrame ui, ScriptObject callback) {
  Layout& frame = Need(ui, "SetOnClickCallback");
  if (std::holds_alternative<std::monostate>(callback)) {
    frame.LuaButtonClickCallback() = {};
    frame.SetTriggerApiOnClickCallback({});
    return;
  }
  std::function<void()> action = UiActionOf(frame, callback);
  frame.LuaButtonClickCallback() = callback;
  frame.SetTriggerApiOnClickCallback(std::move(action));
}

// Pointer down and up reach the action only on a frame with a button that is interactable.
void SetPointerCallback(const ApiFrame& ui, const char* function, ScriptObject callback, bool down) {
  Layout& frame = Need(ui, function);
  Node& node = frame.GetNode();
  Platform::Canvas::PointerHandlers& handlers = node.Handlers ? *node.Handlers : node.Handlers.emplace();
  auto& slot = down ? handlers.Down : handlers.Up;
  ScriptObject& held = down ? frame.LuaButtonDownCallback() : frame.LuaButtonUpCallback();
  if (std::holds_alternative<std::monostate>(callback)) {
    held = {};
    slot = nullptr;
    return;
  }
  std::function<void()> action = UiActionOf(frame, callback);
  held = callback;
  slot = [handle = frame.Handle(), action = std::move(action)](const Platform::Canvas::PointerEvent&) {
    const Node* at = handle.Get();
    if (at != nullptr && at->ButtonComponent && at->ButtonComponent->Interactable) action();
  };
}
void SetOnDownCallback(ApiFrame ui, ScriptObject callback) { SetPointerCallback(ui, "SetOnDownCallback", std::move(callback), true); }
void SetOnUpCallback(ApiFrame ui, ScriptObject callback) { SetPointerCallback(ui, "SetOnUpCallback", std::move(callback), false); }

void EnableButton(ApiFrame ui, bool enable) {
  Node& node = Need(ui, "EnableButton").GetNode();
  if (node.ButtonComponent) node.ButtonComponent->Interactable = enable;
}

// The button shows the named image while it is disabled, in place of its colour tints; its
// other states keep the image's own sprite. A frame without a button is left alone; a name the
// level has no image of is logged and changes nothing.
void SetDisabledButtonBackgroundImage(ApiFrame ui, std::string name) {
  Layout& frame = Need(ui, "SetDisabledButtonBackgroundImage");
  Node& node = frame.GetNode();
  if (!node.ButtonComponent) return;
  const Ui::InGameUi* host = frame.Host();
  std::shared_ptr<const Platform::Canvas::UiSprite> sprite = host != nullptr ? host->FindImage(name) : nullptr;
  if (sprite == nullptr) {
    Platform::Log::Error("SetDisabledButtonBackgroundImage: no image named \"" + name + "\".");
    return;
  }
  node.ButtonComponent->Transition = Platform::Canvas::Button::TransitionType::SpriteSwap;
  node.ButtonComponent->DisabledSprite = std::move(sprite);
}

// The host plays the click sound; an empty path hands the button over with none, and a path
// the level has loaded no clip of is logged and changes nothing.
void SetButtonClickSound(ApiFrame ui, std::string path) {
  Layout& frame = Need(ui, "SetButtonClickSound");
  if (!path.empty()) {
    const ScriptEnvironment* environment = UnitApi::Sim().Environment;
    if (environment == nullptr || !environment->HasSoundClip(path)) {
      Platform::Log::Error("SetButtonClickSound: the level has no sound \"" + path + "\".");
      return;
    }
  }
  if (ScriptHud* hud = UnitApi::Sim().Hud) hud->SetScriptButtonClickSound(frame, path);
}

// Device state read inside the tick: through the replay log, so that a replay takes the branch
// the recording took.
bool HasUserInput() {
  return GetLoggedTriggerValue<bool>(LoggedReadKeys::HasUserInput, std::function<bool()>([] {
    const ScriptHud* hud = UnitApi::Sim().Hud;
    return hud != nullptr && hud->HasUserInput();
  }));
}

// ---- Frames attached to units

// The unit's binding name ("[e]" and the entity), bound to the unit as BindUnit binds; none when
// the unit does not resolve.
std::optional<std::string> BindAttachedUnit(const ScriptingSystem::Unit& unit) {
  Entity e;
  if (!UnitApi::Resolve(unit, e)) return std::nullopt;
  std::string name = "[e]" + e.ToString();
  UiFrameApi::UiObject().RegisterBinding(name, e);
  return name;
}

void AttachToUnit(ApiFrame ui, ScriptingSystem::Unit unit, ScriptingSystem::UnitLabelOptions options, bool useCurrentUiRoot) {
  Layout& frame = Need(ui, "AttachToUnit");
  const std::optional<std::string> name = BindAttachedUnit(unit);
  frame.SetAttachment(name, options, useCurrentUiRoot, false, nullptr);
}

void AttachOffscreenUnitIndicator(ApiFrame ui, ScriptingSystem::Unit unit, ApiFrame rotatingPointerChildFrame) {
  Layout& frame = Need(ui, "AttachOffscreenUnitIndicator");
  Entity e;
  if (!UnitApi::Resolve(unit, e)) return;
  const std::optional<std::string> name = BindAttachedUnit(unit);
  frame.SetAttachment(name, {}, false, true, rotatingPointerChildFrame.Node.Get());
}

// ---- Animations

// The ease of a name; a name of no curve is Linear, reported by the functions that report it.
Ease EaseOf(const std::string& name, bool report) {
  const std::optional<Ease> ease = UiFrameApi::EaseNamed(name);
  if (!ease && report) ApiSupport::ReportError("Invalid ease value: " + name);
  return ease.value_or(Ease::Linear);
}

// The frame of an animation and the UI's tweens; null (the function answers nil) for a nil
// frame or a UI without tweens.
struct Animated {
  Layout* frame = nullptr;
  TweenEngine* tweens = nullptr;
};
Animated AnimatedFrame(const ApiFrame& ui, const char* function) {
  if (!ui.Node.Alive()) return {};
  Layout& frame = Need(ui, function);
  TweenEngine* tweens = frame.Host() != nullptr ? frame.Host()->GetTweens() : nullptr;
  if (tweens == nullptr) return {};
  return {&frame, tweens};
}

// Stops the frame's running animation of `kind`, then starts the one `make` makes on its key.
template <class Make>
ApiTween StartAnimation(Animated at, Kind kind, Ease ease, Make make) {
  at.frame->KillAnimation(kind);
  Tween& tween = make(*at.tweens, at.frame->AnimationKey(kind));
  tween.SetEase(ease);
  at.frame->SetAnimation(kind, tween);
  return UiFrameApi::HandleOf(&tween);
}

ApiTween AnimateScale(ApiFrame ui, Float3 start, Float3 end, float duration, std::string ease) {
  const Animated at = AnimatedFrame(ui, "AnimateScale");
  if (at.frame == nullptr) return {};
  return StartAnimation(at, Kind::Scale, EaseOf(ease, false), [&](TweenEngine& tweens, const void* key) -> Tween& {
    const Platform::Canvas::NodeHandle handle = at.frame->Handle();
    at.frame->GetNode().Transform.LocalScale = {start.x, start.y};
    return tweens.To(
        key, [handle] { return handle ? handle.Get()->Transform.LocalScale : Platform::Vector2{}; },
        [handle](Platform::Vector2 value) {
          if (Node* node = handle.Get()) node->Transform.LocalScale = value;
        },
        Platform::Vector2{end.x, end.y}, duration);
  });
}

// The turn about the axis facing the viewer, the shortest way from start to end.
ApiTween AnimateRotation(ApiFrame ui, Float3 start, Float3 end, float duration, std::string ease) {
  const Animated at = AnimatedFrame(ui, "AnimateRotation");
  if (at.frame == nullptr) return {};
  const float turn = std::remainder(end.z - start.z, 360.0f);
  return StartAnimation(at, Kind::Rotation, EaseOf(ease, false), [&](TweenEngine& tweens, const void* key) -> Tween& {
    const Platform::Canvas::NodeHandle handle = at.frame->Handle();
    at.frame->GetNode().Transform.Rotation = start.z;
    return tweens.To(
        key, [handle] { return handle ? handle.Get()->Transform.Rotation : 0.0f; },
        [handle](float value) {
          if (Node* node = handle.Get()) node->Transform.Rotation = value;
        },
        start.z + turn, duration);
  });
}

ApiTween AnimateBackgroundImageFillAmount(ApiFrame ui, float start, float end, float duration, std::string ease) {
  const Animated at = AnimatedFrame(ui, "AnimateBackgroundImageFillAmount");
  if (at.frame == nullptr || !at.frame->GetNode().ImageComponent) return {};
  return StartAnimation(at, Kind::Fill, EaseOf(ease, false), [&](TweenEngine& tweens, const void* key) -> Tween& {
    Platform::Canvas::Image& image = *at.frame->GetNode().ImageComponent;
    if (image.Type != Platform::Canvas::ImageType::Filled) {
      image.Type = Platform::Canvas::ImageType::Filled;
      image.Method = Platform::Canvas::FillMethod::Horizontal;
    }
    image.FillAmount = start;
    const Platform::Canvas::NodeHandle handle = at.frame->Handle();
    return tweens.To(
        key, [handle] { return handle && handle.Get()->ImageComponent ? handle.Get()->ImageComponent->FillAmount : 0.0f; },
        [handle](float value) {
          if (Node* node = handle.Get(); node != nullptr && node->ImageComponent) node->ImageComponent->FillAmount = value;
        },
        end, duration);
  });
}

// The alpha of the frame's canvas group (added on first use); every running tween of the group
// stops first, whatever started it.
ApiTween AnimateAlpha(ApiFrame ui, float start, float end, float duration, std::string ease) {
  const Animated at = AnimatedFrame(ui, "AnimateAlpha");
  if (at.frame == nullptr) return {};
  const Ease curve = EaseOf(ease, true);
  Node& node = at.frame->GetNode();
  if (!node.Group) node.Group.emplace();
  const void* key = &*node.Group;
  at.tweens->Kill(key);
  node.Group->Alpha = start;
  const Platform::Canvas::NodeHandle handle = node.Handle();
  Tween& tween = at.tweens->To(
      key, [handle] { return handle && handle.Get()->Group ? handle.Get()->Group->Alpha : 0.0f; },
      [handle](float value) {
        if (Node* n = handle.Get(); n != nullptr && n->Group) n->Group->Alpha = value;
      },
      end, duration);
  tween.SetEase(curve);
  return UiFrameApi::HandleOf(&tween);
}

// A float the frame reads and writes through the tween setters of the interface.
template <class Get>
ApiTween AnimateValue(Animated at, Kind kind, Ease ease, float end, float duration, Get get,
                      std::function<void(float)> set) {
  return StartAnimation(at, kind, ease, [&](TweenEngine& tweens, const void* key) -> Tween& {
    return tweens.To(key, get, std::move(set), end, duration);
  });
}

ApiTween AnimateOffset(const ApiFrame& ui, const char* function, bool horizontal, float start, float end, float duration,
                       const std::string& ease) {
  const Animated at = AnimatedFrame(ui, function);
  if (at.frame == nullptr) return {};
  const Ease curve = EaseOf(ease, true);
  Layout* frame = at.frame;
  std::function<void(float)> set = horizontal ? UiTweenSetters::HorizontalOffset(*frame) : UiTweenSetters::VerticalOffset(*frame);
  set(Scaled(start));
  return AnimateValue(at, horizontal ? Kind::HorizontalOffset : Kind::VerticalOffset, curve, Scaled(end), duration,
                      [frame, horizontal] { return horizontal ? frame->HorizontalOffset : frame->VerticalOffset; }, std::move(set));
}
ApiTween AnimateHorizontalOffset(ApiFrame ui, float start, float end, float duration, std::string ease) {
  return AnimateOffset(ui, "AnimateHorizontalOffset", true, start, end, duration, ease);
}
ApiTween AnimateVerticalOffset(ApiFrame ui, float start, float end, float duration, std::string ease) {
  return AnimateOffset(ui, "AnimateVerticalOffset", false, start, end, duration, ease);
}

ApiTween AnimateScrollPosition(ApiFrame ui, float start, float end, float duration, std::string ease) {
  const Animated at = AnimatedFrame(ui, "AnimateScrollPosition");
  if (at.frame == nullptr) return {};
  const Ease curve = EaseOf(ease, true);
  Layout* frame = at.frame;
  frame->SetScrollPosition(start);
  return AnimateValue(at, Kind::ScrollPosition, curve, end, duration, [frame] { return frame->GetScrollPosition(); },
                      UiTweenSetters::ScrollPosition(*frame));
}

// A share from 0 to 1 moves the two-way position from start to end.
ApiTween AnimateScrollPosition2D(ApiFrame ui, Float2 start, Float2 end, float duration, std::string ease) {
  const Animated at = AnimatedFrame(ui, "AnimateScrollPosition2D");
  if (at.frame == nullptr) return {};
  const Ease curve = EaseOf(ease, true);
  at.frame->SetScrollPosition2D(start.x, start.y);
  return AnimateValue(at, Kind::ScrollPosition, curve, 1.0f, duration, [] { return 0.0f; },
                      UiTweenSetters::ScrollPosition2D(*at.frame, start, end));
}

// The running tween of a handle; null for nil, an ended tween or another UI's engine.
Tween* Running(const ApiTween& handle) {
  if (handle.Engine == nullptr || Api::m_inGameUi == nullptr) return nullptr;
  TweenEngine* tweens = Api::m_inGameUi->GetTweens();
  if (tweens == nullptr || tweens != handle.Engine) return nullptr;
  return tweens->Find(handle.Target, handle.Serial);
}

// Loop types by name without regard to case; any other name loops back and forth.
Animation::Tweening::LoopType LoopTypeNamed(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "restart") return Animation::Tweening::LoopType::Restart;
  if (name == "incremental") return Animation::Tweening::LoopType::Incremental;
  return Animation::Tweening::LoopType::Yoyo;
}

void SetAnimationLoops(ApiTween tweener, std::int32_t loops, std::string loopType) {
  if (Tween* tween = Running(tweener)) tween->SetLoops(loops, LoopTypeNamed(std::move(loopType)));
}

void StopAnimationLoops(ApiTween tweener, bool waitAnimationComplete) {
  if (Tween* tween = Running(tweener)) Api::m_inGameUi->GetTweens()->Stop(*tween, waitAnimationComplete);
}

// ---- Screen (read live, not logged)

Platform::Canvas::Canvas& ScreenCanvas() { return UiFrameApi::UiObject().GetHostNode().OwnerCanvas(); }

Float2 GetScreenSizeInPixel() {
  const Platform::Vector2 size = ScreenCanvas().ScreenSize();
  return {size.x, size.y};
}

// The safe area is the UI host's rectangle on the screen.
Platform::Canvas::Rect SafeArea() {
  const Node& host = UiFrameApi::UiObject().GetHostNode();
  const Platform::Canvas::Rect local = host.LocalRect();
  const Platform::Canvas::Affine2D toScreen = host.LocalToScreen();
  const Platform::Vector2 a = toScreen.Apply({local.X, local.Y});
  const Platform::Vector2 b = toScreen.Apply({local.X + local.Width, local.Y + local.Height});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::fabs(b.x - a.x), std::fabs(b.y - a.y)};
}
Float2 GetScreenSafeAreaOffsetInPixel() {
  const Platform::Canvas::Rect area = SafeArea();
  return {area.X, area.Y};
}
Float2 GetScreenSafeAreaSizeInPixel() {
  const Platform::Canvas::Rect area = SafeArea();
  return {area.Width, area.Height};
}

}  // namespace

std::optional<Ease> UiFrameApi::EaseNamed(const std::string& name) {
  struct Named {
    std::string_view Name;
    Ease Curve;
  };
  static constexpr Named curves[] = {
      {"Linear", Ease::Linear},         {"InSine", Ease::InSine},         {"OutSine", Ease::OutSine},
      {"InOutSine", Ease::InOutSine},   {"InQuad", Ease::InQuad},         {"OutQuad", Ease::OutQuad},
      {"InOutQuad", Ease::InOutQuad},   {"InCubic", Ease::InCubic},       {"OutCubic", Ease::OutCubic},
      {"InOutCubic", Ease::InOutCubic}, {"InQuart", Ease::InQuart},       {"OutQuart", Ease::OutQuart},
      {"InOutQuart", Ease::InOutQuart}, {"InQuint", Ease::InQuint},       {"OutQuint", Ease::OutQuint},
      {"InOutQuint", Ease::InOutQuint}, {"InExpo", Ease::InExpo},         {"OutExpo", Ease::OutExpo},
      {"InOutExpo", Ease::InOutExpo},   {"InCirc", Ease::InCirc},         {"OutCirc", Ease::OutCirc},
      {"InOutCirc", Ease::InOutCirc},   {"InElastic", Ease::InElastic},   {"OutElastic", Ease::OutElastic},
      {"InOutElastic", Ease::InOutElastic}, {"InBack", Ease::InBack},     {"OutBack", Ease::OutBack},
      {"InOutBack", Ease::InOutBack},   {"InBounce", Ease::InBounce},     {"OutBounce", Ease::OutBounce},
      {"InOutBounce", Ease::InOutBounce}, {"Flash", Ease::Flash},         {"InFlash", Ease::InFlash},
      {"OutFlash", Ease::OutFlash},     {"InOutFlash", Ease::InOutFlash}};
  const auto same = [&name](std::string_view candidate) {
    return candidate.size() == name.size() &&
           std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  for (const Named& curve : curves)
    if (same(curve.Name)) return curve.Curve;
  return std::nullopt;
}

ApiTween UiFrameApi::HandleOf(const Tween* tween) {
  if (tween == nullptr || Api::m_inGameUi == nullptr || Api::m_inGameUi->GetTweens() == nullptr) return {};
  return {Api::m_inGameUi->GetTweens(), tween->Target(), tween->Serial()};
}

void RegisterUiLayoutFunctions(ScriptingApiRegistry& r) {
  // The size functions refuse a size that is not finite with their own message.
  r.Add("SetMinSize", {"ui", "width", "height"}, &SetMinSize).TakesNonFinite = true;
  r.Add("SetMaxSize", {"ui", "width", "height"}, &SetMaxSize).TakesNonFinite = true;
  r.Add("SetSize", {"ui", "width", "height"}, &SetSize).TakesNonFinite = true;
  r.Add("SetMatchParent", {"ui", "matchWidth", "matchHeight"}, &SetMatchParent);
  r.Add("SetPadding", {"ui", "padding"}, &SetPadding);
  r.Add("SetPaddingLeft", {"ui", "padding"}, &SetPaddingLeft);
  r.Add("SetPaddingRight", {"ui", "padding"}, &SetPaddingRight);
  r.Add("SetPaddingTop", {"ui", "padding"}, &SetPaddingTop);
  r.Add("SetPaddingBottom", {"ui", "padding"}, &SetPaddingBottom);
  r.Add("SetSpacing", {"ui", "spacing"}, &SetSpacing);
  r.Add("SetLeftAlignment", {"ui"}, &SetLeftAlignment);
  r.Add("SetRightAlignment", {"ui"}, &SetRightAlignment);
  r.Add("SetTopAlignment", {"ui"}, &SetTopAlignment);
  r.Add("SetBottomAlignment", {"ui"}, &SetBottomAlignment);
  r.Add("SetCenterAlignment", {"ui"}, &SetCenterAlignment);
  r.Add("SetLeftAlignmentInParent", {"ui"}, &SetLeftAlignmentInParent);
  r.Add("SetRightAlignmentInParent", {"ui"}, &SetRightAlignmentInParent);
  r.Add("SetTopAlignmentInParent", {"ui"}, &SetTopAlignmentInParent);
  r.Add("SetBottomAlignmentInParent", {"ui"}, &SetBottomAlignmentInParent);
  r.Add("SetCenterAlignmentInParent", {"ui"}, &SetCenterAlignmentInParent);
  r.Add("SetHorizontalOffsetInParent", {"ui", "value"}, &SetHorizontalOffsetInParent);
  r.Add("SetVerticalOffsetInParent", {"ui", "value"}, &SetVerticalOffsetInParent);
  r.Add("SetReverseLayoutOrder", {"ui", "value"}, &SetReverseLayoutOrder);
  r.Add("FlipHorizontal", {"ui"}, &FlipHorizontal);
  r.Add("FlipVertical", {"ui"}, &FlipVertical);
  r.Add("SetRotation", {"ui", "degrees"}, &SetRotation);
  r.Add("SetRotation3D", {"ui", "x", "y", "z"}, &SetRotation3D);
  r.Add("MoveToTop", {"ui"}, &MoveToTop);
  r.Add("MoveToBottom", {"ui"}, &MoveToBottom);
  r.Add("GetUiPosition3D", {"ui"}, &GetUiPosition3D);
  r.Add("SetOnClickCallback", {"ui", "callback"}, &SetOnClickCallback);
  r.Add("SetOnDownCallback", {"ui", "callback"}, &SetOnDownCallback);
  r.Add("SetOnUpCallback", {"ui", "callback"}, &SetOnUpCallback);
  r.Add("EnableButton", {"ui", "enable"}, &EnableButton);
  r.Add("SetDisabledButtonBackgroundImage", {"ui", "name"}, &SetDisabledButtonBackgroundImage);
  r.Add("SetButtonClickSound", {"ui", "path"}, &SetButtonClickSound);
  r.Add("HasUserInput", {}, &HasUserInput);
  r.Add("AttachToUnit", {"ui", "unit", "options", "useCurrentUiRoot"}, &AttachToUnit);
  r.Add("AttachOffscreenUnitIndicator", {"ui", "unit", "rotatingPointerChildFrame"}, &AttachOffscreenUnitIndicator);
  r.Add("AnimateScale", {"ui", "start", "end", "duration", {"ease", std::string("Linear")}}, &AnimateScale);
  r.Add("AnimateRotation", {"ui", "start", "end", "duration", {"ease", std::string("Linear")}}, &AnimateRotation);
  r.Add("AnimateBackgroundImageFillAmount", {"ui", "start", "end", "duration", {"ease", std::string("Linear")}},
        &AnimateBackgroundImageFillAmount);
  r.Add("AnimateAlpha", {"ui", "start", "end", "duration", {"ease", std::string("Linear")}}, &AnimateAlpha);
  r.Add("AnimateHorizontalOffset", {"ui", "start", "end", "duration", {"ease", std::string("Linear")}}, &AnimateHorizontalOffset);
  r.Add("AnimateVerticalOffset", {"ui", "start", "end", "duration", {"ease", std::string("Linear")}}, &AnimateVerticalOffset);
  r.Add("AnimateScrollPosition", {"ui", "start", "end", "duration", {"ease", std::string("Linear")}}, &AnimateScrollPosition);
  r.Add("AnimateScrollPosition2D", {"ui", "start", "end", "duration", {"ease", std::string("Linear")}}, &AnimateScrollPosition2D);
  r.Add("SetAnimationLoops", {"tweener", "loops", "loopType"}, &SetAnimationLoops);
  r.Add("StopAnimationLoops", {"tweener", "waitAnimationComplete"}, &StopAnimationLoops);
  r.Add("GetScreenSizeInPixel", {}, &GetScreenSizeInPixel);
  r.Add("GetScreenSafeAreaOffsetInPixel", {}, &GetScreenSafeAreaOffsetInPixel);
  r.Add("GetScreenSafeAreaSizeInPixel", {}, &GetScreenSafeAreaSizeInPixel);
}

}  // namespace VORN::Engine::Scripting
