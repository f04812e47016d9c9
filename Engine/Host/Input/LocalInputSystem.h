#pragma once
// LocalInputSystem: the presentation-world system of the local-player group that turns the local
// player's pointer and HUD events into recorded player commands. It owns the event queue the
// input controller, the HUD and the scripts fill, the selection status the picking, targeting
// and HUD code read, the tutorial block with its whitelists, and the event kinds scripts take
// over. It changes no simulation state: every command goes through LocalInputCommands (the input
// system's recording operations).
//
// A press or release is handled over two rendered frames: the first phase stores the pointer
// state and the selection ray and queues the event's post twin; picking then runs on that ray
// and the twin acts on what it found. Events behind a first phase wait for the next update.

#include <cstdint>
#include <span>
#include <set>
#include <utility>
#include <vector>

#include "Engine/Host/Input/InputEvent.h"
#include "Engine/Host/Input/LocalInputSeams.h"
#include "Engine/Simulation/World/SlotPlaceholders.h"

namespace VORN::Engine::Host {

using Simulation::InputEvent;
using Simulation::InputEventType;
using Simulation::LeftMouseMode;
using Simulation::SelectionStatus;
using Simulation::TargetingTargetType;
using Simulation::TouchMode;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;
using Common::FixedPointMath::FVector2;
using Platform::Ecs::Entity;

// The queue of input events: first in, first out, over one vector whose storage is reused (a
// deque would allocate and free a block every few events), so a steady stream of events
// allocates nothing once the vector has reached its size.
class InputEventQueue {
 public:
  void push_back(const InputEvent& event) {
    if (m_head > 0 && m_items.size() == m_items.capacity()) {
      m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_head));
      m_head = 0;
    }
    m_items.push_back(event);
  }
  bool empty() const noexcept { return m_head == m_items.size(); }
  std::size_t size() const noexcept { return m_items.size() - m_head; }
  const InputEvent& front() const noexcept { return m_items[m_head]; }
  void pop_front() noexcept {
    if (++m_head == m_items.size()) {
      m_items.clear();
      m_head = 0;
    }
  }
  std::span<const InputEvent> View() const noexcept { return {m_items.data() + m_head, size()}; }

 private:
  std::vector<InputEvent> m_items;
  std::size_t m_head = 0;
};

class LocalInputSystem : public Simulation::LocalInputSystem {
 public:
  // Squared ground distance beyond which a Trigger touch becomes a camera drag (0.1 units).
  static constexpr FP DragThreshold = FP::FromRaw(42949672);
  static constexpr FP RayPlaneTolerance = FP::FromRaw(4294967);
  static constexpr float MinPanSquared = 0.01f;

  // The peers; both must outlive the system or be unbound first. Without them the update does
  // nothing.
  void Bind(Simulation::LocalInputCommands* commands, Simulation::LocalInputWorld* world) {
    m_commands = commands;
    m_world = world;
  }
  // Mouse kinds are handled as touches (the level source's touch simulation).
  void SetSimulateTouchInputWithMouseInput(bool value) noexcept { m_simulateTouch = value; }

  // ---- Used by the input controller and the HUD ----
  void EnqueueInputEvent(const InputEvent& eventData) { m_inputEvents.push_back(eventData); }
  std::size_t QueuedEventCount() const noexcept { return m_inputEvents.size(); }
  std::span<const InputEvent> QueuedEvents() const noexcept { return m_inputEvents.View(); }

  // What the level host's script-facing local player forwards: the events scripts ask for,
  // handled in the next update like the HUD's.
  void EnqueueActivateAbilityForUnit(std::int32_t abilityId, Entity unit) {
    InputEvent e;
    e.Type = InputEventType::ActivateAbilityForUnit;
    e.AbilityId = abilityId;
    e.AbilityEntity = unit;
    EnqueueInputEvent(e);
  }
  void EnqueueExitTargetingMode() {
    InputEvent e;
    e.Type = InputEventType::ExitTargetingMode;
    EnqueueInputEvent(e);
  }

  // ---- Used by level scripts ----
  void Block(bool value);
  void Whitelist(Entity e) { m_blockEntityWhitelist.push_back(e); }
  void Whitelist(FVector position, FP radius) { m_blockPositionWhitelist.emplace_back(position, radius); }
  void SetMouseOverride(std::int32_t mouseButtonId, std::int32_t mouseEventType);
  void SetTouchDownOverride() { m_inputOverrideFlags.insert(InputEventType::TouchDown); }
  void SetTouchUpOverride() { m_inputOverrideFlags.insert(InputEventType::TouchUp); }
  void EnableTouchSwipe() noexcept { m_enableTouchSwipe = true; }
  bool IsOverridden(InputEventType type) const { return m_inputOverrideFlags.count(type) != 0; }
  bool IsBlocked() const noexcept { return m_blockInput; }

  // ---- Read by others ----
  SelectionStatus Status;
  FVector2 TouchSwipePosition;
  std::int32_t GetTargetingAbility(Entity e) const;
  void ExitTargetingMode();
  TouchMode CurrentTouchMode() const noexcept { return m_touchMode; }
  LeftMouseMode CurrentLeftMouseMode() const noexcept { return m_leftMouseMode; }
  bool TouchIsDown() const noexcept { return m_touchDown; }

  // ---- Operations of the update ----
  bool CanBeSelected(Entity e) const;
  void Select(Entity e);
  bool IsTouchMoveable(Entity e) const;
  bool MoveToLocation(Entity e, FVector position);
  void UseAbility(std::int32_t abilityId, Entity source, TargetingTargetType targetType, Entity targetEntity,
                  FVector targetLocation);
  void EnterTargetingMode(Entity e, std::int32_t ability);
  void UseAbilityAndExitTargetingMode();
  TargetingTargetType GetAbilityTargetType(std::int32_t abilityId) const;
  bool IsEntityWhitelisted(Entity e) const;
  bool IsPositionWhitelisted(FVector targetLocation) const;
  bool IsTargetWhitelisted(TargetingTargetType targetType, Entity targetEntity, FVector targetLocation) const;

  static TargetingTargetType GetTargetTypeFromEffectTargetType(std::int32_t effectTargetType);
  static TargetingTargetType GetTargetTypeFromEffectTarget(std::int32_t effectTarget);
  static void ConvertMouseInputToTouchInput(InputEvent& event);

  // The per-frame processing of the queue.
  void OnPresentationUpdate() override;

 protected:
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld&) override {}
  void CleanupCrossReferences() override { Bind(nullptr, nullptr); }

 private:
  bool InTargeting() const { return Status.Mode == Simulation::SelectionMode::TargetSelection; }
  // Returns true when the event was a first phase (the update ends).
  bool Dispatch(InputEvent event);
  void FirstPhase(const InputEvent& event, bool& flag);
  void OnMouseMove(InputEvent event);
  void OnMouseLeftPostDown();
  void OnMouseLeftPostUp();
  void OnMouseRightPostDown();
  void OnTouchPostDown(const InputEvent& event);
  void OnTouchMove(const InputEvent& event);
  void OnTouchPostUp(const InputEvent& event);
  void DeselectAll();
  void DeselectOthers(Entity keep);
  void MoveSelection(bool deselectEach);
  void MouseCommand(std::int32_t button, bool down);
  // Reports "Cast Spell" (with "Location" when `location` is given).
  void LogCastSpell(std::int32_t abilityId, const FVector* location) const;
  void TouchCommand(bool down);

  Simulation::LocalInputCommands* m_commands = nullptr;
  Simulation::LocalInputWorld* m_world = nullptr;
  bool m_simulateTouch = false;

  InputEventQueue m_inputEvents;
  bool m_leftMouseDown = false;
  bool m_rightMouseDown = false;
  bool m_middleMouseDown = false;
  LeftMouseMode m_leftMouseMode = LeftMouseMode::Select;
  bool m_touchDown = false;
  TouchMode m_touchMode = TouchMode::Invalid;
  FVector m_touchDownPosition;
  bool m_blockInput = false;
  std::vector<Entity> m_blockEntityWhitelist;
  std::vector<std::pair<FVector, FP>> m_blockPositionWhitelist;
  std::set<InputEventType> m_inputOverrideFlags;
  bool m_enableTouchSwipe = false;
  // Reused copies of the selection while commands are recorded (the selection may be the
  // picking system's own list).
  std::vector<Entity> m_selectedCopy;
  std::vector<Entity> m_movingCopy;
};

}  // namespace VORN::Engine::Host
