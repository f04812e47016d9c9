/*
 * Turns queued device and HUD events into recorded player commands and calls on the presentation.
 * A press or release that needs picking takes two steps: the first stores its ray in Status,
 * queues a twin event and ends the update; the twin is handled in a later update, when picking has
 * results for that ray. Down flags tie a release to an accepted press, and the mode chosen at the
 * press decides what the release does. Targeting mode, also kept in Status, takes precedence over
 * selection and movement. Scripts can block input except for whitelisted targets, or override
 * buttons and touches so that they are recorded as trigger commands.
 */
#include "Engine/Host/Input/LocalInputSystem.h"

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>

#include "platform/analytics/EventLogger.h"
#include "platform/log/Log.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Host {

namespace {

namespace proto = vorn::engine::proto;
using Platform::Log;
using Mode = Simulation::SelectionMode;
using Position = Simulation::MousePositionType;
using Source = Simulation::TargetingSourceType;

// The ground plane y = 0 against a ray, in fixed point: a hit needs t > 0, so a ray that starts
// on the plane or runs parallel to it (within the tolerance) misses.
bool HitGround(const FVector& start, const FVector& direction, FVector& hit) {
  // Solves start.y + t * direction.y = 0. From (0, 10, 0) along (1, -2, 0), t is 5 and the hit is
  // (5, 0, 0). On a miss the output is left unwritten, so callers must test the result first.
  const FP denominator = direction.y;
  if (FP::Abs(denominator) <= LocalInputSystem::RayPlaneTolerance) return false;
  const FP t = (FP::Zero - start.y) / denominator;
  if (t <= FP::Zero) return false;
  hit = start + direction * t;
  return true;
}

// A target location as the analytics event reports it: "(x, y, z)" with one decimal each.
std::string LocationText(const FVector& p) {
  char text[96];
  // snprintf cuts text that would not fit and still ends it with a zero, so an extreme coordinate
  // shortens the report instead of overrunning the buffer.
  std::snprintf(text, sizeof text, "(%.1f, %.1f, %.1f)", p.x.AsDouble(), p.y.AsDouble(), p.z.AsDouble());
  return text;
}

}  // namespace

// The developer analytics event of a spell cast from the local player's input: the wave, the
// level, the ability's name and, for an aimed cast, where it was aimed. An id the ability
// catalog does not name is no spell to report (the command is still recorded).
void LocalInputSystem::LogCastSpell(std::int32_t abilityId, const FVector* location) const {
  std::string name = m_world->AbilityName(abilityId);
  if (name.empty()) return;
  std::map<std::string, Platform::AnalyticsValue> parameters{{"Wave", std::int64_t{m_world->CurrentWaveId()}},
                                                             {"Stage", m_world->StageName()},
                                                             {"Spell", std::move(name)}};
  if (location != nullptr) parameters.emplace("Location", LocationText(*location));
  Platform::EventLogger::LogEvent("Cast Spell", std::move(parameters));
}

// ---- Scripts ----

void LocalInputSystem::Block(bool value) {
  // Switching the block on or off empties both whitelists, so entries have to be added after this
  // call; earlier ones are lost.
  m_blockInput = value;
  m_blockEntityWhitelist.clear();
  m_blockPositionWhitelist.clear();
}

// Event type 0 is a press and 1 a release, so (1, 0) overrides the right button's press and (1, 1)
// its release. Each needs its own call.
void LocalInputSystem::SetMouseOverride(std::int32_t mouseButtonId, std::int32_t mouseEventType) {
  static constexpr InputEventType kDown[] = {InputEventType::MouseLeftButtonDown, InputEventType::MouseRightButtonDown,
                                             InputEventType::MouseMiddleButtonDown};
  static constexpr InputEventType kUp[] = {InputEventType::MouseLeftButtonUp, InputEventType::MouseRightButtonUp,
                                           InputEventType::MouseMiddleButtonUp};
  // Guards the index into the two tables of three entries.
  if (mouseButtonId < 0 || mouseButtonId > 2) {
    Log::Error("invalid mouse button id: " + std::to_string(mouseButtonId));
    return;
  }
  if (mouseEventType == 0) {
    m_inputOverrideFlags.insert(kDown[mouseButtonId]);
  } else if (mouseEventType == 1) {
    m_inputOverrideFlags.insert(kUp[mouseButtonId]);
  } else {
    Log::Error("invalid mouse event type: " + std::to_string(mouseEventType));
  }
}

// ---- Queries ----

std::int32_t LocalInputSystem::GetTargetingAbility(Entity e) const {
  // Zero means that the entity is not aiming. When unit A aims ability 42, A gets 42 and others
  // get 0; with another source type, each selected unit gets 42.
  if (!InTargeting()) return 0;
  if (Status.TargetingSourceType == Source::Unit) return e == Status.TargetingEntity ? Status.TargetingAbility : 0;
  return m_world != nullptr && m_world->IsSelected(e) ? Status.TargetingAbility : 0;
}

bool LocalInputSystem::CanBeSelected(Entity e) const { return m_world->CanBeSelected(e); }

void LocalInputSystem::Select(Entity e) {
  // A unit that cannot be selected is passed over silently. That covers the null entity of a click
  // on nothing.
  if (CanBeSelected(e)) m_commands->SelectUnit(e);
}

bool LocalInputSystem::IsTouchMoveable(Entity e) const { return m_world->IsTouchMoveable(e); }

// A troop is not ordered directly: its parent structure gets the order, preferably through a rally
// ability. True means that a rally was started and the caller need not order the rest of the
// selection.
bool LocalInputSystem::MoveToLocation(Entity e, FVector position) {
  const Entity parent = m_world->Parent(e);
  if (m_world->Exists(parent)) {
    for (const auto& ability : m_world->Abilities(parent)) {
      if (ability.Enabled && ability.IsRally) {
        // The target type is Location, so the null unit passed along is not used.
        UseAbility(ability.Id, parent, TargetingTargetType::Location, Entity::Null(), position);
        return true;
      }
    }
    // Without an enabled rally ability the parent gets a plain move, and false lets the caller go
    // on to the next selected unit.
    m_commands->MoveToLocation(parent, position);
    return false;
  }
  // A unit whose move speed is zero gets neither a command nor the move marker.
  if (m_world->CanMove(e)) {
    m_commands->MoveToLocation(e, position);
    m_world->ShowCommandMove(position);
  }
  return false;
}

void LocalInputSystem::UseAbility(std::int32_t abilityId, Entity source, TargetingTargetType targetType,
                                  Entity targetEntity, FVector targetLocation) {
  // UnitOrLocation is settled at the moment of the cast, by whether targeting has a valid unit
  // right then.
  const bool toUnit = targetType == TargetingTargetType::Unit ||
                      (targetType == TargetingTargetType::UnitOrLocation && m_world->Targeting().TargetUnitValid);
  if (toUnit) {
    m_world->PreAbilityCastTargeted(targetEntity, abilityId);
    m_commands->StartAbility(abilityId, source, targetEntity);
  } else {
    // Only a cast aimed at a location reports the event; one of UnitOrLocation that found no
    // unit is recorded the same way without it.
    if (targetType == TargetingTargetType::Location && Platform::EventLogger::LogDevEvents) {
      LogCastSpell(abilityId, &targetLocation);
    }
    m_commands->StartAbility(abilityId, source, targetLocation);
  }
}

void LocalInputSystem::EnterTargetingMode(Entity e, std::int32_t ability) {
  // Leaves an earlier aim first, while Status still holds its entity and ability; overwritten
  // sooner, the old pair would get no deactivation.
  ExitTargetingMode();
  Status.Mode = Mode::TargetSelection;
  Status.TargetingSourceType = Source::Unit;
  Status.TargetingAbility = ability;
  // Derived once from the ability's effect and kept, so the whitelist test and the cast judge the
  // target by the same type.
  Status.TargetingTargetType = GetAbilityTargetType(ability);
  Status.TargetingEntity = e;
  m_world->UnitAbilityTargetingOn(e, ability);
  m_commands->ActivateAbility(e, ability);
}

void LocalInputSystem::ExitTargetingMode() {
  // Makes the call harmless outside targeting mode, so event handlers need not test for it.
  if (!InTargeting()) return;
  if (m_world != nullptr) m_world->UnitAbilityTargetingOff(Status.TargetingEntity, Status.TargetingAbility);
  Status.Mode = Mode::PreSelection;
  // The source may have disappeared while the player was aiming. The presentation is switched off
  // either way, but the command is recorded only for a unit that still exists.
  if (m_world != nullptr && m_world->Exists(Status.TargetingEntity)) {
    m_commands->DeactivateAbility(Status.TargetingEntity, Status.TargetingAbility);
  }
}

void LocalInputSystem::UseAbilityAndExitTargetingMode() {
  const auto targeting = m_world->Targeting();
  // An invalid target shows the failure marker and keeps targeting mode on, so the player can aim
  // again.
  if (!targeting.TargetValid) {
    m_world->ShowCommandFail(targeting.TargetPosition);
    return;
  }
  if (Status.TargetingSourceType == Source::Unit) {
    UseAbility(Status.TargetingAbility, Status.TargetingEntity, Status.TargetingTargetType, targeting.TargetEntity,
               targeting.TargetPosition);
  } else {
    // SelectedEntities returns a reference, so the loop walks a copy that stays put whatever the
    // casts do to the selection.
    m_selectedCopy = m_world->SelectedEntities();
    for (const Entity source : m_selectedCopy) {
      UseAbility(Status.TargetingAbility, source, Status.TargetingTargetType, targeting.TargetEntity,
                 targeting.TargetPosition);
    }
  }
  ExitTargetingMode();
  DeselectAll();
  if (m_world->OutputDebugLog()) Log::Info("Exiting targeting mode because ability is used on a target");
}

// Values other than UNIT and LOCATION, unknown ones included, accept both kinds of target.
TargetingTargetType LocalInputSystem::GetTargetTypeFromEffectTargetType(std::int32_t type) {
  switch (type) {
    case proto::EffectTargetType::UNIT: return TargetingTargetType::Unit;
    case proto::EffectTargetType::LOCATION: return TargetingTargetType::Location;
    default: return TargetingTargetType::UnitOrLocation;
  }
}

// Whose unit or location it is makes no difference here, only whether the effect is placed on a
// unit or at a point.
TargetingTargetType LocalInputSystem::GetTargetTypeFromEffectTarget(std::int32_t type) {
  switch (type) {
    case proto::EffectTarget::TARGET_UNIT:
    case proto::EffectTarget::SOURCE_UNIT:
    case proto::EffectTarget::CASTER_UNIT: return TargetingTargetType::Unit;
    case proto::EffectTarget::TARGET_LOCATION:
    case proto::EffectTarget::SOURCE_LOCATION:
    case proto::EffectTarget::CASTER_LOCATION: return TargetingTargetType::Location;
    default: return TargetingTargetType::UnitOrLocation;
  }
}

TargetingTargetType LocalInputSystem::GetAbilityTargetType(std::int32_t abilityId) const {
  const proto::Effect* effect = m_world->AbilityEffect(abilityId);
  // An ability without a catalog effect is aimed at a unit, as are the effect kinds the switch
  // does not list.
  if (effect == nullptr) return TargetingTargetType::Unit;
  // The effect kinds store their target in two different enums, hence the two converters. A spawn
  // effect located at TARGET_LOCATION, for instance, gives Location.
  switch (effect->oneof_effect_type_case()) {
    case proto::Effect::kSet: return GetTargetTypeFromEffectTargetType(effect->set().target_type());
    case proto::Effect::kLaunchMissile: return GetTargetTypeFromEffectTargetType(effect->launch_missile().target_type());
    case proto::Effect::kAreaSearch: return GetTargetTypeFromEffectTarget(effect->area_search().location());
    case proto::Effect::kPersistent: return GetTargetTypeFromEffectTarget(effect->persistent().location());
    case proto::Effect::kSpawn: return GetTargetTypeFromEffectTarget(effect->spawn().location());
    case proto::Effect::kSwitchEffect: return GetTargetTypeFromEffectTargetType(effect->switch_effect().target_type());
    case proto::Effect::kSetRallyPoint: return TargetingTargetType::Location;
    case proto::Effect::kEnumerateUnitList:
      return GetTargetTypeFromEffectTargetType(effect->enumerate_unit_list().target_type());
    default: return TargetingTargetType::Unit;
  }
}

bool LocalInputSystem::IsEntityWhitelisted(Entity e) const {
  for (const Entity listed : m_blockEntityWhitelist) {
    if (listed == e) return true;
  }
  return false;
}

bool LocalInputSystem::IsPositionWhitelisted(FVector p) const {
  for (const auto& [centre, radius] : m_blockPositionWhitelist) {
    const FVector d = p - centre;
    // Compares squares and so needs no root. The edge counts as inside and height counts too: with
    // radius 3, an offset of (2, 1, 2) gives 9 <= 9 and passes.
    if (FVector::Dot(d, d) <= radius * radius) return true;
  }
  return false;
}

bool LocalInputSystem::IsTargetWhitelisted(TargetingTargetType targetType, Entity targetEntity, FVector p) const {
  switch (targetType) {
    case TargetingTargetType::Location: return IsPositionWhitelisted(p);
    case TargetingTargetType::Unit: return IsEntityWhitelisted(targetEntity);
    default:
      // An unlisted unit does not settle the matter: the target still passes when the point lies
      // in a whitelisted area.
      if (m_world->Targeting().TargetUnitValid && IsEntityWhitelisted(targetEntity)) return true;
      return IsPositionWhitelisted(p);
  }
}

// The three buttons all become the same single touch. The conversion runs before dispatch, so a
// simulated press uses the touch flag and the touch modes instead of the mouse ones.
void LocalInputSystem::ConvertMouseInputToTouchInput(InputEvent& event) {
  switch (event.Type) {
    case InputEventType::MouseMove: event.Type = InputEventType::TouchMove; break;
    case InputEventType::MouseLeftButtonDown:
    case InputEventType::MouseRightButtonDown:
    case InputEventType::MouseMiddleButtonDown: event.Type = InputEventType::TouchDown; break;
    case InputEventType::MouseLeftButtonUp:
    case InputEventType::MouseRightButtonUp:
    case InputEventType::MouseMiddleButtonUp: event.Type = InputEventType::TouchUp; break;
    // Other kinds leave before the position is copied, so a real touch event keeps its own
    // position.
    default: return;
  }
  event.TouchPosition = event.MousePosition;
}

// ---- Helpers of the update ----

void LocalInputSystem::DeselectAll() {
  m_selectedCopy = m_world->SelectedEntities();
  for (const Entity e : m_selectedCopy) m_commands->DeselectUnit(e);
}

void LocalInputSystem::DeselectOthers(Entity keep) {
  m_selectedCopy = m_world->SelectedEntities();
  for (const Entity e : m_selectedCopy) {
    // With the null entity as the one to keep, the whole selection is dropped, which is how a
    // click on nothing clears it.
    if (e != keep) m_commands->DeselectUnit(e);
  }
}

void LocalInputSystem::MoveSelection(bool deselectEach) {
  const FVector target = m_world->Picking().TargetPosition;
  m_movingCopy = m_world->SelectedEntities();
  bool handled = false;
  for (const Entity e : m_movingCopy) {
    // Plain moves return false, so each unit gets its own order until one starts a rally. If A of
    // A, B and C does, B and C get no order, but all three are still deselected when that is asked
    // for.
    if (!handled) handled = MoveToLocation(e, target);
    if (deselectEach) m_commands->DeselectUnit(e);
  }
}

// Callers pass 0 for the left button, 1 for the right and 2 for the middle one.
void LocalInputSystem::MouseCommand(std::int32_t button, bool down) {
  const auto picking = m_world->Picking();
  const std::int32_t player = m_world->CurrentPlayerId();
  if (down) {
    m_commands->MouseButtonDown(button, picking.PreSelectedEntity, picking.TargetPosition, player);
  } else {
    m_commands->MouseButtonUp(button, picking.PreSelectedEntity, picking.TargetPosition, player);
  }
}

void LocalInputSystem::TouchCommand(bool down) {
  const auto picking = m_world->Picking();
  const std::int32_t player = m_world->CurrentPlayerId();
  if (down) {
    m_commands->TouchDown(picking.PreSelectedEntity, picking.TargetPosition, player);
  } else {
    m_commands->TouchUp(picking.PreSelectedEntity, picking.TargetPosition, player);
  }
}

// The twin goes behind the events already waiting, which keeps a quick click in order. With left
// down and up queued, the first update leaves up, post-down; the second leaves post-down, post-up;
// the third handles both.
void LocalInputSystem::FirstPhase(const InputEvent& event, bool& flag) {
  flag = true;
  Status.MousePositionType = Position::InBound;
  Status.SelectionRayStart = event.RayStart;
  Status.SelectionRayDirection = event.RayDirection;
  // A full copy, so the touch position reaches the second step along with the ray.
  InputEvent twin = event;
  twin.Type = Simulation::PostTwin(event.Type);
  m_inputEvents.push_back(twin);
}

// ---- The update ----

void LocalInputSystem::OnPresentationUpdate() {
  if (m_commands == nullptr || m_world == nullptr) return;
  // Without an event system the waiting events stay in the queue.
  if (m_inputEvents.empty() || !m_world->HasEventSystem()) return;
  while (!m_inputEvents.empty()) {
    InputEvent event = m_inputEvents.front();
    m_inputEvents.pop_front();
    if (m_simulateTouch) ConvertMouseInputToTouchInput(event);
    // True means that a new ray was stored. The remaining events wait, so that picking can run for
    // this ray before a later event replaces it.
    if (Dispatch(event)) return;
  }
}

bool LocalInputSystem::Dispatch(InputEvent event) {
  switch (event.Type) {
    case InputEventType::MouseMove: OnMouseMove(event); return false;
    case InputEventType::MouseLeftButtonDown:
    case InputEventType::MouseRightButtonDown:
    case InputEventType::MouseMiddleButtonDown: {
      bool& flag = event.Type == InputEventType::MouseLeftButtonDown    ? m_leftMouseDown
                   : event.Type == InputEventType::MouseRightButtonDown ? m_rightMouseDown
                                                                         : m_middleMouseDown;
      // A repeated press, or one that begins on the UI, leaves the flag as it is, so a press begun
      // on the UI has its release ignored as well.
      if (flag || event.InputOnUi) return false;
      FirstPhase(event, flag);
      return true;
    }
    case InputEventType::MouseLeftButtonPostDown: OnMouseLeftPostDown(); return false;
    case InputEventType::MouseLeftButtonUp: {
      if (!m_leftMouseDown) return false;
      // Letting go over the UI abandons the press: the flag is cleared and no post-up follows, so
      // nothing gets selected.
      if (event.InputOnUi) {
        m_leftMouseDown = false;
        return false;
      }
      // Takes the write that FirstPhase makes. The real flag has to stay set until the post-up
      // step, which checks and clears it.
      bool unused = false;
      FirstPhase(event, unused);
      return true;
    }
    case InputEventType::MouseLeftButtonPostUp: OnMouseLeftPostUp(); return false;
    case InputEventType::MouseRightButtonPostDown: OnMouseRightPostDown(); return false;
    case InputEventType::MouseRightButtonUp:
      if (!m_rightMouseDown) return false;
      // The right and middle releases have no second step and use the picking results as they
      // stand.
      if (IsOverridden(InputEventType::MouseRightButtonUp)) MouseCommand(1, false);
      m_rightMouseDown = false;
      return false;
    case InputEventType::MouseMiddleButtonPostDown:
      if (m_middleMouseDown && IsOverridden(InputEventType::MouseMiddleButtonDown)) MouseCommand(2, true);
      return false;
    case InputEventType::MouseMiddleButtonUp:
      if (!m_middleMouseDown) return false;
      if (IsOverridden(InputEventType::MouseMiddleButtonUp)) MouseCommand(2, false);
      m_middleMouseDown = false;
      return false;
    case InputEventType::TouchDown:
      if (m_touchDown || event.InputOnUi) return false;
      FirstPhase(event, m_touchDown);
      return true;
    case InputEventType::TouchPostDown: OnTouchPostDown(event); return false;
    case InputEventType::TouchMove: OnTouchMove(event); return false;
    case InputEventType::TouchUp: {
      if (!m_touchDown) return false;
      if (event.InputOnUi) {
        m_touchDown = false;
        return false;
      }
      bool unused = false;
      FirstPhase(event, unused);
      return true;
    }
    case InputEventType::TouchPostUp: OnTouchPostUp(event); return false;
    // Clearing the flag also disarms a post event of this touch still in the queue, since those
    // return when it is false.
    case InputEventType::TouchCancel: m_touchDown = false; return false;
    case InputEventType::ActivateAbilityForUnit:
      if (m_world->Exists(event.AbilityEntity)) EnterTargetingMode(event.AbilityEntity, event.AbilityId);
      // The aim does not depend on the selection, because Status remembers the casting entity.
      DeselectAll();
      if (m_world->OutputDebugLog()) {
        Log::Info("Entity " + event.AbilityEntity.ToString() + " entering targeting mode with ability: " +
                  std::to_string(event.AbilityId));
      }
      return false;
    case InputEventType::ExitTargetingMode:
      ExitTargetingMode();
      DeselectAll();
      return false;
    case InputEventType::UseAbilityForUnit:
      if (Platform::EventLogger::LogDevEvents) {
        const std::string name = m_world->AbilityName(event.AbilityId);
        // Tower morphs and enhancements start through this event too, but are not reported as
        // spells.
        if (name.find("TowerMorph") == std::string::npos && name.find("Enhance") == std::string::npos) {
          LogCastSpell(event.AbilityId, nullptr);
        }
      }
      if (m_world->Exists(event.AbilityEntity)) {
        m_commands->StartAbility(event.AbilityId, event.AbilityEntity, event.AbilityEntity);
      }
      // Deselecting would close the menu, so abilities flagged to preserve it keep the selection.
      if (!m_world->AbilityPreservesMenu(event.AbilityId)) DeselectAll();
      return false;
    case InputEventType::SelectUnit:
      if (m_world->Exists(event.AbilityEntity)) m_commands->SelectUnit(event.AbilityEntity);
      DeselectOthers(event.AbilityEntity);
      ExitTargetingMode();
      return false;
    case InputEventType::UnselectUnit:
      if (m_world->Exists(event.AbilityEntity)) m_commands->DeselectUnit(event.AbilityEntity);
      return false;
    default: return false;  // Invalid and unknown kinds are dropped
  }
}

void LocalInputSystem::OnMouseMove(InputEvent event) {
  // Runs of moves collapse into the newest one, but not across another event. For move a, move b,
  // press, move c, the ray of b is used and c waits behind the press.
  while (!m_inputEvents.empty() && m_inputEvents.front().Type == InputEventType::MouseMove) {
    event = m_inputEvents.front();
    m_inputEvents.pop_front();
  }
  if (event.InputOnUi) return;
  Status.MousePositionType = Position::InBound;
  Status.SelectionRayStart = event.RayStart;
  Status.SelectionRayDirection = event.RayDirection;
}

void LocalInputSystem::OnMouseLeftPostDown() {
  if (!m_leftMouseDown) return;
  if (InTargeting()) {
    // A blocked aim at an invalid or unlisted target swallows the click: its release is ignored
    // and targeting mode stays on.
    if (m_blockInput) {
      const auto targeting = m_world->Targeting();
      if (!targeting.TargetValid ||
          !IsTargetWhitelisted(Status.TargetingTargetType, targeting.TargetEntity, targeting.TargetPosition)) {
        m_leftMouseDown = false;
        return;
      }
    }
    // The mouse casts on the press. This mode leaves the release nothing to do but clear the flag,
    // so it does not select what lies under the cursor.
    m_leftMouseMode = LeftMouseMode::UseAbility;
    UseAbilityAndExitTargetingMode();
    return;
  }
  if (IsOverridden(InputEventType::MouseLeftButtonDown)) {
    MouseCommand(0, true);
    m_leftMouseMode = LeftMouseMode::Trigger;
  } else {
    m_leftMouseMode = LeftMouseMode::Select;
  }
}

void LocalInputSystem::OnMouseLeftPostUp() {
  if (!m_leftMouseDown) return;
  // The mode was fixed at the press: a release is recorded for scripts only if the press was
  // overridden as well.
  if (m_leftMouseMode == LeftMouseMode::Select) {
    const Entity picked = m_world->Picking().PreSelectedEntity;
    // While input is blocked, a click on an unlisted entity leaves the current selection as it
    // was.
    if (!m_blockInput || IsEntityWhitelisted(picked)) {
      Select(picked);
      DeselectOthers(picked);
    }
  } else if (m_leftMouseMode == LeftMouseMode::Trigger && IsOverridden(InputEventType::MouseLeftButtonUp)) {
    MouseCommand(0, false);
  }
  m_leftMouseDown = false;
}

void LocalInputSystem::OnMouseRightPostDown() {
  if (!m_rightMouseDown) return;
  if (InTargeting()) {
    // A script that blocks input also keeps the player from cancelling the aim.
    if (m_blockInput) return;
    ExitTargetingMode();
    Log::Info("Targeting mode is canceled by user with right mouse click.");
    return;
  }
  if (IsOverridden(InputEventType::MouseRightButtonDown)) {
    MouseCommand(1, true);
    return;
  }
  const auto picking = m_world->Picking();
  if (!m_world->SelectedEntities().empty() && picking.TargetPositionValid &&
      (!m_blockInput || IsPositionWhitelisted(picking.TargetPosition))) {
    // The units stay selected, so further right clicks can redirect them.
    MoveSelection(false);
  }
}

// Picks the touch mode, first match wins: targeting, swipe, script overrides, moving a selected
// unit, then whatever lies under the finger. Reordering the tests changes which gesture a touch
// becomes.
void LocalInputSystem::OnTouchPostDown(const InputEvent& event) {
  if (!m_touchDown) return;
  Status.AllowPan = false;
  TouchSwipePosition = FVector2(FP(event.TouchPosition.x), FP(event.TouchPosition.y));
  const auto picking = m_world->Picking();
  const auto& selected = m_world->SelectedEntities();
  if (InTargeting()) {
    // Unlike the mouse, a touch casts on release, so the finger can still move the aim.
    m_touchMode = TouchMode::UseAbility;
    return;
  }
  if (m_enableTouchSwipe) {
    m_touchMode = TouchMode::Swipe;
    m_commands->SwipeTouchDown(TouchSwipePosition.x, TouchSwipePosition.y, m_world->CurrentPlayerId());
    return;
  }
  if (IsOverridden(InputEventType::TouchDown)) {
    TouchCommand(true);
    m_touchMode = TouchMode::Trigger;
    Status.AllowPan = false;
    m_touchDownPosition = picking.TargetPosition;
    return;
  }
  // Only the release is overridden here, so panning stays allowed: a long enough drag turns the
  // touch into a camera drag, and then no touch-up is recorded.
  if (IsOverridden(InputEventType::TouchUp)) {
    m_touchMode = TouchMode::Trigger;
    Status.AllowPan = true;
    m_touchDownPosition = picking.TargetPosition;
    return;
  }
  // One movable unit in the selection is enough to make the touch a move order, whatever is under
  // the finger.
  for (const Entity e : selected) {
    if (IsTouchMoveable(e)) {
      m_touchMode = TouchMode::MoveUnit;
      m_touchDownPosition = picking.TargetPosition;
      return;
    }
  }
  const Entity target = picking.TargetEntity;
  // Nothing selectable was touched, the null entity included. The touch clears the selection and
  // drags the camera, or is dropped while input is blocked.
  if (!CanBeSelected(target)) {
    if (m_blockInput) {
      m_touchDown = false;
      return;
    }
    Status.AllowPan = true;
    m_touchMode = TouchMode::DragCamera;
    DeselectAll();
  } else if (IsTouchMoveable(target)) {
    if (m_blockInput && !IsEntityWhitelisted(target)) {
      m_touchDown = false;
      return;
    }
    m_touchMode = TouchMode::DragUnit;
    // Selected already at the press, so that the release can order the move through the selection.
    m_commands->SelectUnit(target);
    DeselectOthers(target);
    m_touchDownPosition = picking.TargetPosition;
  } else if (!m_world->IsSelected(target)) {
    // Selection waits for the release, where the whitelist is checked too.
    m_touchMode = TouchMode::SelectUnit;
    Status.AllowPan = true;
  } else {
    if (m_blockInput && !IsEntityWhitelisted(target)) {
      m_touchDown = false;
      return;
    }
    // Touching a selected structure again deselects it. Clearing the flag makes the release do
    // nothing.
    DeselectAll();
    m_touchDown = false;
  }
}

void LocalInputSystem::OnTouchMove(const InputEvent& event) {
  if (!m_touchDown) return;
  TouchSwipePosition = FVector2(FP(event.TouchPosition.x), FP(event.TouchPosition.y));
  Status.MousePositionType = Position::InBound;
  Status.SelectionRayStart = event.RayStart;
  Status.SelectionRayDirection = event.RayDirection;
  if (!Status.AllowPan) return;
  FVector hitLast;
  FVector hitNow;
  // Both the previous and the current ray must meet the ground, otherwise this move does not pan.
  if (!HitGround(event.RayStartLast, event.RayDirectionLast, hitLast)) return;
  if (!HitGround(event.RayStart, event.RayDirection, hitNow)) return;
  if (m_touchMode == TouchMode::Trigger) {
    const FP dx = m_touchDownPosition.x - hitNow.x;
    const FP dz = m_touchDownPosition.z - hitNow.z;
    // The threshold is compared with a squared distance in the ground plane, so a slight wobble of
    // the finger stays a tap for the script.
    if (dx * dx + dz * dz > DragThreshold) m_touchMode = TouchMode::DragCamera;
  }
  if (m_touchMode != TouchMode::DragCamera) return;
  // Last minus current, so the push runs against the finger: a ground point going from (4, 0, 2)
  // to (5, 0, 2) gives (-1, 0, 0).
  const FVector pan = hitLast - hitNow;
  const float x = pan.x.AsFloat();
  const float y = pan.y.AsFloat();
  const float z = pan.z.AsFloat();
  if (x * x + y * y + z * z > MinPanSquared) m_world->AddPanMoveForce(x, y, z);
}

void LocalInputSystem::OnTouchPostUp(const InputEvent& event) {
  if (!m_touchDown) return;
  TouchSwipePosition = FVector2(FP::Zero, FP::Zero);
  const auto picking = m_world->Picking();
  const Entity target = picking.TargetEntity;
  switch (m_touchMode) {
    case TouchMode::DragCamera: break;
    case TouchMode::DragUnit:
      // A release whose ray missed the ground has no target point: nothing is sent rather
      // than a point left over from an earlier frame.
      if (!picking.TargetPositionValid) break;
      if (m_world->Exists(target)) {
        if (m_blockInput && !IsEntityWhitelisted(target)) break;
        FVector flat = picking.TargetPosition;
        flat.y = FP::Zero;
        const FVector d = flat - m_touchDownPosition;
        // A short drag ending on a selected unit counts as a tap: the unit stays selected and gets
        // no order.
        if (m_world->IsSelected(target) && FVector::Dot(d, d) <= DragThreshold) break;
        MoveSelection(true);
      } else {
        if (m_blockInput && !IsPositionWhitelisted(picking.TargetPosition)) break;
        MoveSelection(true);
      }
      break;
    case TouchMode::MoveUnit:
      if (!picking.TargetPositionValid) break;  // as for DragUnit
      // One match is enough here, the entity or the point, whereas DragUnit checks the point only
      // when no entity is under the finger.
      if (m_blockInput && !IsEntityWhitelisted(target) && !IsPositionWhitelisted(picking.TargetPosition)) break;
      MoveSelection(true);
      break;
    case TouchMode::UseAbility:
      // Targeting mode may have ended between press and release, in which case nothing is cast.
      if (InTargeting()) {
        const auto targeting = m_world->Targeting();
        // Unblocked, an invalid target still goes through, so that the failure marker is shown;
        // blocked, it is ignored without one.
        if (!m_blockInput ||
            (targeting.TargetValid &&
             IsTargetWhitelisted(Status.TargetingTargetType, targeting.TargetEntity, targeting.TargetPosition))) {
          UseAbilityAndExitTargetingMode();
        }
      }
      break;
    case TouchMode::SelectUnit:
      if (m_blockInput && !IsEntityWhitelisted(picking.PreSelectedEntity)) break;
      m_commands->SelectUnit(picking.PreSelectedEntity);
      DeselectOthers(picking.PreSelectedEntity);
      break;
    case TouchMode::Swipe:
      // Reads the event's own position, because TouchSwipePosition was already reset above.
      m_commands->SwipeTouchUp(FP(event.TouchPosition.x), FP(event.TouchPosition.y), m_world->CurrentPlayerId());
      break;
    case TouchMode::Trigger: TouchCommand(false); break;
    default:
      throw std::logic_error("Unhandled touch mode: " + std::to_string(static_cast<std::int32_t>(m_touchMode)));
  }
  // Refused actions break out to this point as well, so the touch ends and the next press is
  // accepted.
  m_touchDown = false;
  // A lifted finger points nowhere, unlike a mouse, which keeps its position after a click.
  Status.MousePositionType = Position::OutOfBound;
}

}  // namespace VORN::Engine::Host
