/*
 * Carries a unit's attacks from the first test to the effect, and keeps its weapon elements in
 * line with the weapon list of its unit type. TryWeaponAttack decides whether an attack may begin
 * and passes the element to a start handle, which puts it into PreSwing or straight through its
 * damage point. On each update the stage machine steps the elements, queues animations, casts and
 * channels, and drains those queues into the action and actor systems. The weapon buffer and
 * WeaponComponent are the state both sides share. Queued commands carry an index and a weapon id,
 * because a list rebuild can move elements. Queued list changes are applied before the stages
 * move.
 */
#include "Engine/Simulation/Combat/WeaponSystem.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Actors/ActorSystem.h"
#include "Engine/Simulation/Combat/TurningSystem.h"
#include "Engine/Simulation/Evaluation/BlobWorldView.h"
#include "Engine/Simulation/Grid/GridPartitionSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/Units/UnitCombatData.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/ecs/ScratchVector.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Simulation {

using Components::PositionComponent;
using Components::RotationComponent;
using Components::UnitComponent;
using Components::UnitStatsComponent;
using Platform::Ecs::ComponentType;

namespace {

FP GroundDistanceSq(FVector a, FVector b) noexcept { return WeaponSystemExtension::GroundDistanceSq(a, b); }

// An entity without stats counts as not alive, so the callers need no separate component test.
bool IsAlive(const WorldView& view, Entity e) {
  return !e.IsNull() && view.UnitStatsData.HasComponent(e) && view.UnitStatsData[e].Alive();
}

// Suppression is a count and not a flag: at 2, one release leaves 1 and the weapons stay silent.
bool WeaponsSuppressed(const UnitStatsComponent& stats) noexcept { return stats.UnitState.SuppressWeapon.Count() > 0; }

std::string EntityText(Entity e) { return std::to_string(e.Index) + ":" + std::to_string(e.Version); }

// The snap-to-face threshold on the squared ground distance (0.01).
constexpr FP SnapToFaceDistanceSq = FP::FromRaw(42949673);

// Where the element of `weaponId` stands now: `index` while it still holds that weapon, else the
// first element with that id (the list was resynchronised and the element moved), else -1.
template <class Weapons>
std::int32_t ResolveIndex(const Weapons& weapons, std::int32_t index, std::int32_t weaponId) {
  // The stored index is usually still right. If a command holds index 2 for weapon 7 and an
  // earlier element has since been removed, the scan below finds 7 at index 1.
  if (index >= 0 && index < weapons.Length() && weapons[index].Id == weaponId) return index;
  for (std::int32_t i = 0; i < weapons.Length(); ++i)
    if (weapons[i].Id == weaponId) return i;
  return -1;
}

}  // namespace

// --- Action-queue events

void ActionWeaponEvents::EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target) {
  m_actions.EnqueueEffect(effectId, caster, source, target);
}
void ActionWeaponEvents::EnqueueEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, FVector location) {
  m_actions.EnqueueEffect(effectId, caster, source, location);
}
void ActionWeaponEvents::EnqueueChannelingEffect(std::int32_t effectId, const EffectCaster& caster, Entity source, Entity target,
                                                 std::int32_t channelingWeaponId) {
  m_actions.EnqueueChannelingEffect(effectId, caster, source, target, channelingWeaponId);
}
void ActionWeaponEvents::EnqueueOnUnitUseWeaponEvent(Entity attacker, std::int32_t weaponId, Entity target, FVector targetPosition) {
  m_actions.EnqueueOnUnitUseWeaponEvent(attacker, weaponId, target, targetPosition);
}
// An attacker without a UnitComponent yields a default one, so its event can still be sent.
Components::UnitComponent ActionWeaponEvents::UnitOf(Entity unit) const {
  const EntityManager& manager = m_actions.EntityManager();
  return manager.HasComponent<UnitComponent>(unit) ? manager.GetComponentData<UnitComponent>(unit) : UnitComponent{};
}
// The actor system is optional. When it is null, the start, stop and damage point events are
// dropped, while effects and weapon-use events still go to the action system.
void ActionWeaponEvents::UnitWeaponStart(Entity attacker, std::int32_t weaponId, Entity defender, FVector direction, FP duration,
                                         bool isCriticalHit) {
  if (m_actors != nullptr)
    m_actors->EnqueueUnitWeaponStartEvent(attacker, weaponId, UnitOf(attacker), defender, direction, duration, isCriticalHit);
}
void ActionWeaponEvents::UnitWeaponStop(Entity attacker, std::int32_t weaponId) {
  if (m_actors != nullptr) m_actors->EnqueueUnitWeaponStopEvent(attacker, weaponId, UnitOf(attacker));
}
void ActionWeaponEvents::UnitWeaponDamagePoint(Entity attacker, std::int32_t weaponId) {
  if (m_actors != nullptr) m_actors->EnqueueUnitWeaponDamagePointEvent(attacker, weaponId, UnitOf(attacker));
}

// --- The stage machine

void WeaponStageMachine::Update(const Data::DataView& data, const WorldView& view, std::span<const Entity> units,
                                FP scaledDeltaTime) {
  // Every unit's stage step, then the last known positions of the targets of every enabled
  // weapon of a live unit. One walk does both for each unit in turn, which gives what two walks
  // would: a stage step reads and writes only its own unit's weapon records and never reads a
  // target position, and the target positions come from records no stage step writes (the
  // targets' stats and positions).
  for (const Entity unit : units) {
    UpdateUnit(view, unit, scaledDeltaTime);
    // A dead unit has already been stepped above, which is what cancels its attack; only the
    // refresh of target positions is skipped for it.
    if (!IsAlive(view, unit) || !view.WeaponBufferData.HasBuffer(unit)) continue;
    auto weapons = view.WeaponBufferData[unit];
    for (std::int32_t i = 0; i < weapons.Length(); ++i) {
      WeaponBufferElement& weapon = weapons.ElementAt(i);
      // When the target dies or vanishes, TargetPosition keeps its last value. DrainCastEffects
      // measures against that point, and EnqueueWeaponEffect aims there.
      if (weapon.Enabled && IsAlive(view, weapon.Target) && view.PositionData.HasComponent(weapon.Target))
        weapon.TargetPosition = view.PositionData[weapon.Target].Value;
    }
  }
  DrainAnimations(view);
  DrainCastEffects(data, view);
  // Channels come last because DrainCastEffects can cancel an element that entered Channeling in
  // this very update. Its entry is then seen as over and dropped at once.
  UpdateChanneling(data, view);
}

// Each element makes at most one stage change per call, so passing through OnDamagePoint,
// OnFinished and Cooldown takes a tick each.
void WeaponStageMachine::UpdateUnit(const WorldView& view, Entity unit, FP deltaTime) {
  if (!view.WeaponBufferData.HasBuffer(unit) || !view.UnitStatsData.HasComponent(unit) || !view.WeaponData.HasComponent(unit)) return;
  const UnitStatsComponent& stats = view.UnitStatsData[unit];
  const bool down = WeaponsSuppressed(stats) || stats.Dead();
  WeaponComponent& unitWeapons = view.WeaponData.GetRefRW(unit);
  auto weapons = view.WeaponBufferData[unit];
  for (std::int32_t index = 0; index < weapons.Length(); ++index) {
    // Stepped in place: nothing in the step reads or writes the buffer but this element.
    WeaponBufferElement& weapon = weapons.ElementAt(index);
    // Timers hold unscaled time and the speed is applied as they run down, so a speed change in
    // the middle of a swing takes effect on the next tick.
    const FP speed = weapon.WeaponModifiers.AttackSpeedModifier.Apply(FP::One);
    // An ability blocks only weapons without IndependentPreBackSwing. Suppression and death stop
    // every weapon.
    const bool interrupted = down || (!weapon.IndependentPreBackSwing && unitWeapons.BlockedByAbility);
    const bool stop = interrupted || !weapon.Enabled;
    // The cooldown starts at the damage point and runs on through the back swing: with a period of
    // 2 and a back swing of 0.5, about 1.5 is left on entering Cooldown. A channel holds the timer
    // still, so its cooldown counts only once the channel has ended.
    if (weapon.CooldownTimer > FP::Zero && weapon.Stage != WeaponStage::Channeling) weapon.CooldownTimer -= deltaTime * speed;
    // A timed stage ends on the first tick that finds its timer at or below zero.
    const auto advance = [&](WeaponStage next) {
      // The test comes before the subtraction. A timer of 0.5 at speed 2 and a tick of 0.1 goes to
      // 0.3, 0.1 and -0.1, and the fourth tick changes the stage.
      if (weapon.StageTimer <= FP::Zero) {
        weapon.StageTimer = FP::Zero;
        weapon.Stage = next;
      } else {
        weapon.StageTimer -= deltaTime * speed;
      }
    };
    switch (weapon.Stage) {
      case WeaponStage::PreSwing:
        // Stopping here starts no new cooldown, because that timer is set only when the effect is
        // cast.
        if (stop)
          weapon.Stage = WeaponStage::OnCanceled;
        else
          advance(WeaponStage::OnDamagePoint);
        break;
      case WeaponStage::OnDamagePoint:
        // Tested again, so an interruption on the very tick of the damage point still prevents the
        // effect.
        if (stop) {
          weapon.Stage = WeaponStage::OnCanceled;
          break;
        }
        // The cast waits for DrainCastEffects. By then Update has refreshed this element's
        // TargetPosition, which happens only after the unit's step.
        m_castEffectQueue.push_back(CastEffectCmd{unit, weapon.Id, index});
        if (weapon.Channeled) {
          // Channeling has no timer. It ends through a stop here, through CancelWeaponAttack, or
          // through UpdateChanneling when the target is no longer valid.
          weapon.Stage = WeaponStage::Channeling;
          m_channelCmdQueue.push_back(ChannelingCmd{unit, weapon.Target, index, weapon.Id});
        } else {
          weapon.SetToBackSwing();
        }
        break;
      case WeaponStage::Channeling:
        if (stop) weapon.Stage = WeaponStage::OnCanceled;
        break;
      case WeaponStage::BackSwing:
        if (stop)
          weapon.Stage = WeaponStage::OnCanceled;
        else
          advance(WeaponStage::OnFinished);
        break;
      case WeaponStage::OnCanceled:
      case WeaponStage::OnFinished:
        // Only the weapon that occupies the unit may release it; a weapon with an independent
        // swing can finish while another one is still firing.
        if (unitWeapons.CurrentFiringWeaponId == weapon.Id) unitWeapons.CurrentFiringWeaponId = 0;
        weapon.Stage = WeaponStage::Cooldown;
        // Finished and cancelled attacks leave through the same step, so either ending releases
        // the unit and queues a stop event.
        m_playAnimationQueue.push_back(
            PlayAnimationCmd{ActorWeaponEventType::UnitWeaponStop, unit, Entity::Null(), weapon.Id, FP::Zero, FVector::zero(), false});
        break;
      case WeaponStage::Cooldown:
        // No stop test here: weapons of a suppressed unit go on cooling down. A cancelled weapon
        // with no cooldown left also passes through this stage before it is Ready.
        if (weapon.CooldownTimer <= FP::Zero) weapon.Stage = WeaponStage::Ready;
        break;
      // Nothing moves a Ready weapon on from here; that is left to StartWeapon.
      case WeaponStage::None:
      case WeaponStage::Ready:
        break;
    }
  }
}

// Changes only the element passed in. When that is a copy, as in TryWeaponAttack, the caller must
// store it in the buffer afterwards.
void WeaponStageMachine::StartWeapon(const WorldView& view, Entity unit, Entity target, const WeaponInfoBlob& weaponInfo,
                                     std::int32_t weaponIndex, WeaponBufferElement& weapon, FP scaledDeltaTime) {
  weapon.Target = target;
  weapon.Stage = WeaponStage::PreSwing;
  const FP delayMin(weaponInfo.Stats.RandomPreswingDelayMin);
  const FP delayMax(weaponInfo.Stats.RandomPreswingDelayMax);
  FP delay = delayMin;
  // Equal bounds take no draw. The generator comes from the shared data system, so adding or
  // leaving out a draw changes the numbers every later user receives.
  if (delayMin != delayMax) delay = m_random->Next(delayMin, delayMax);
  const FP preSwing(weaponInfo.Stats.PreSwing);
  weapon.StageTimer = delay + preSwing;
  const FP speed = weapon.WeaponModifiers.AttackSpeedModifier.Apply(FP::One);
  const FP critChance = weapon.WeaponModifiers.CriticalChanceModifier.Apply(FP(weaponInfo.CriticalChance));
  const FP roll = m_random->NextFP();
  // A delay of 0.1, pre-swing of 0.3, back swing of 0.5 and tick of 0.1 at speed 2 last 1.0 / 2 =
  // 0.5. At speed zero the division is impossible and -1 is sent instead.
  const FP duration =
      speed == FP::Zero ? -FP::One : (delay + preSwing + weapon.BackSwingDuration + scaledDeltaTime) / speed;
  const FVector unitPosition = view.PositionData.HasComponent(unit) ? view.PositionData[unit].Value : FVector::zero();
  // Without a target position the unit's own is used, which makes the direction zero;
  // DrainAnimations passes such a direction on without normalising it.
  const FVector targetPosition = view.PositionData.HasComponent(target) ? view.PositionData[target].Value : unitPosition;
  weapon.TargetDirection = targetPosition - unitPosition;
  m_playAnimationQueue.push_back(PlayAnimationCmd{ActorWeaponEventType::UnitWeaponStart, unit, weapon.Target, weapon.Id, duration,
                                                  weapon.TargetDirection, roll < critChance});
  // With time left on the timer, UpdateUnit takes over from PreSwing and the effect follows
  // through DrainCastEffects.
  if (weapon.StageTimer > FP::Zero) return;
  // No pre-swing and no delay: the damage point is reached at once.
  weapon.CooldownTimer = weapon.Cooldown;
  // The effect is sent directly and skips the follow-through and buffer range tests of
  // DrainCastEffects, as no time has passed in which the target could die or move away.
  EnqueueWeaponEffect(view, weaponInfo, weapon, unit, roll < critChance);
  if (weapon.Channeled) {
    weapon.Stage = WeaponStage::Channeling;
    // The entry is first examined in the next UpdateChanneling, so the caller must have stored the
    // element in its Channeling stage by then.
    m_channelCmdQueue.push_back(ChannelingCmd{unit, target, weaponIndex, weapon.Id});
  } else {
    weapon.SetToBackSwing();
  }
}

void WeaponStageMachine::EnqueueWeaponEffect(const WorldView& view, const WeaponInfoBlob& weaponInfo, const WeaponBufferElement& weapon,
                                             Entity attacker, bool isCriticalHit) {
  // A CriticalEffect of 0 means there is no separate one: the normal effect is used, and the
  // caster still carries the critical flag.
  const std::int32_t effect = isCriticalHit && weaponInfo.CriticalEffect != 0 ? weaponInfo.CriticalEffect : weaponInfo.Effect;
  EffectCaster caster = EffectCaster::WeaponCaster(attacker, weapon.Id, *view.EntityManager);
  caster.IsCriticalHit = isCriticalHit;
  const bool targetExists = !weapon.Target.IsNull() && view.EntityManager->Exists(weapon.Target);
  if (!weapon.Channeled) {
    // A target that exists but is dead gets the effect at its last known position, the same as one
    // that is gone.
    if (targetExists && IsAlive(view, weapon.Target))
      m_events->EnqueueEffect(effect, caster, attacker, weapon.Target);
    else
      m_events->EnqueueEffect(effect, caster, attacker, weapon.TargetPosition);
  } else if (targetExists) {
    m_events->EnqueueChannelingEffect(effect, caster, attacker, weapon.Target, weapon.Id);
  }
  // Sent whichever branch was taken above, even when a channel found no target.
  m_events->EnqueueOnUnitUseWeaponEvent(attacker, weapon.Id, weapon.Target, weapon.TargetPosition);
  m_events->UnitWeaponDamagePoint(attacker, weapon.Id);
}

void WeaponStageMachine::DrainAnimations(const WorldView& view) {
  // The queue's records are taken out and its storage swapped for a scratch vector's, so that
  // neither allocates once both have grown.
  Platform::Ecs::ScratchVector<PlayAnimationCmd> scratch;
  std::vector<PlayAnimationCmd>& commands = *scratch;
  // After the swap, commands queued while the loop runs land in the member queue and wait for the
  // next drain; the list being walked does not change.
  commands.swap(m_playAnimationQueue);
  for (const PlayAnimationCmd& command : commands) {
    // The attacker may have been destroyed since the command was queued; its event is then
    // dropped.
    if (!view.EntityManager->Exists(command.Attacker)) continue;
    switch (command.Type) {
      case ActorWeaponEventType::UnitWeaponStop:
        m_events->UnitWeaponStop(command.Attacker, command.WeaponId);
        break;
      case ActorWeaponEventType::UnitWeaponStart: {
        // Height is removed, so the actors get a direction along the ground. A near-zero vector
        // stays as it is, because it has no usable length to divide by.
        FVector direction(command.Direction.x, FP::Zero, command.Direction.z);
        if (!direction.IsNearlyZero()) direction = FVector::Normalize(direction);
        m_events->UnitWeaponStart(command.Attacker, command.WeaponId, command.Defender, direction, command.Duration,
                                  command.IsCriticalHit);
        break;
      }
      default:
        Platform::Log::Error("Unknown command <" + std::to_string(static_cast<std::int32_t>(command.Type)) +
                             "> to play animation for weapon <" + std::to_string(command.WeaponId) + ">.");
    }
  }
}

void WeaponStageMachine::DrainCastEffects(const Data::DataView& data, const WorldView& view) {
  Platform::Ecs::ScratchVector<CastEffectCmd> scratch;  // as in DrainAnimations
  std::vector<CastEffectCmd>& commands = *scratch;
  commands.swap(m_castEffectQueue);
  for (const CastEffectCmd& command : commands) {
    if (!view.EntityManager->Exists(command.Attacker) || !view.WeaponBufferData.HasBuffer(command.Attacker)) continue;
    auto weapons = view.WeaponBufferData[command.Attacker];
    const std::int32_t index = ResolveIndex(weapons, command.WeaponIndex, command.WeaponId);
    if (index < 0) continue;  // the weapon was taken from the unit
    // A copy, so each path that changes it must write it back with Set before leaving.
    WeaponBufferElement weapon = weapons[index];
    const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(data, command.WeaponId);
    if (info == nullptr) continue;
    // With a dead target the attack is cancelled, unless ForceCastFollowthrough is set; then the
    // effect goes to the last known position.
    const bool followThrough = IsAlive(view, weapon.Target) || info->ForceCastFollowthrough;
    if (!followThrough) {
      // The stage step has already moved the element on to BackSwing or Channeling; this overrides
      // it, and the next step sends the stop event and frees the unit.
      weapon.Stage = WeaponStage::OnCanceled;
      weapon.Target = Entity::Null();
      weapons.Set(index, weapon);
      continue;
    }
    const FP range = WeaponSystemExtension::ExtendedRange(WeaponSystemExtension::ModifiedRange(info->Stats, weapon), command.Attacker,
                                                          weapon.Target, view.UnitStatsData,
                                                          static_cast<DistanceCheckModes>(info->DistanceCheckMode),
                                                          static_cast<DistanceExtendModes>(info->DistanceExtendMode));
    const FP bufferRange(info->Stats.BufferRange);
    // A negative BufferRange turns this test off, while 0 demands that the target is still within
    // plain range. With a range of 6 and a buffer of 1, a target that has moved to 7 is still hit
    // and one beyond that cancels the attack.
    if (bufferRange >= FP::Zero && view.PositionData.HasComponent(command.Attacker)) {
      const FP reach = range + bufferRange;
      if (reach * reach < GroundDistanceSq(weapon.TargetPosition, view.PositionData[command.Attacker].Value)) {
        weapon.Stage = WeaponStage::OnCanceled;
        weapons.Set(index, weapon);
        continue;
      }
    }
    // Set only after all tests have passed, so an attack cancelled above does not cost its
    // cooldown.
    weapon.CooldownTimer = weapon.Cooldown;
    const FP chance = weapon.WeaponModifiers.CriticalChanceModifier.Apply(FP(info->CriticalChance));
    const FP roll = m_random->NextFP();
    // The comparison is strict: a chance of 0.25 is met by a roll of 0.2 and missed by a roll of
    // 0.25.
    EnqueueWeaponEffect(view, *info, weapon, command.Attacker, roll < chance);
    weapons.Set(index, weapon);
  }
}

void WeaponStageMachine::UpdateChanneling(const Data::DataView& data, const WorldView& view) {
  // New channels join the list before the checks, so they are tested in the same update in which
  // they begin.
  for (const ChannelingCmd& command : m_channelCmdQueue) m_channelingEntityList.push_back(command);
  m_channelCmdQueue.clear();
  std::size_t i = 0;
  std::size_t count = m_channelingEntityList.size();
  while (i < count) {
    ChannelingCmd entry = m_channelingEntityList[i];
    bool drop = false;
    bool finish = false;
    const bool attackerThere = view.EntityManager->Exists(entry.Attacker) && view.WeaponBufferData.HasBuffer(entry.Attacker);
    // An element that moved when the unit's list was resynchronised is followed by its id.
    const std::int32_t index = attackerThere ? ResolveIndex(view.WeaponBufferData[entry.Attacker], entry.WeaponIndex, entry.WeaponId) : -1;
    if (index < 0) {
      drop = true;
    } else {
      // The corrected index is stored in the list too, so the next update starts from the
      // element's present place.
      m_channelingEntityList[i].WeaponIndex = entry.WeaponIndex = index;
      const WeaponBufferElement weapon = view.WeaponBufferData[entry.Attacker][entry.WeaponIndex];
      const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(data, weapon.Id);
      if (weapon.Stage != WeaponStage::Channeling || weapon.Id != entry.WeaponId || info == nullptr) {
        // The attack this entry stood for is over (cancelled, or the slot holds another weapon):
        // finishing it now would cut short whatever the element does next.
        drop = true;
      } else if (!IsAlive(view, entry.Target) ||
                 WeaponSystem::TargetIsOutOfWeaponRange(data, view, entry.Attacker, entry.Target, entry.WeaponIndex) ||
                 !WeaponSystem::FilterIncludes(view, *info, entry.Attacker, entry.Target)) {
        // A lost target ends the channel the regular way, through the back swing and OnFinished,
        // and not as a cancelled attack.
        finish = drop = true;
      }
    }
    if (finish) {
      auto weapons = view.WeaponBufferData[entry.Attacker];
      WeaponBufferElement weapon = weapons[entry.WeaponIndex];
      weapon.SetToBackSwing();
      weapons.Set(entry.WeaponIndex, weapon);
    }
    if (drop) {
      // The last live entry fills the gap and `i` stays put, so that entry is examined next.
      // Dropping A from A, B, C leaves C, B with a count of 2, and C is looked at on the next
      // pass; the order of entries is not kept.
      m_channelingEntityList[i] = m_channelingEntityList[count - 1];
      --count;
    } else {
      ++i;
    }
  }
  m_channelingEntityList.resize(count);
}

// The handle refers to the machine and to the caller's view and copies neither, so it must not
// outlive them.
StartWeaponHandle WeaponStageMachine::Handle(const WorldView& view, FP scaledDeltaTime) {
  return [this, &view, scaledDeltaTime](Entity unit, Entity target, const WeaponInfoBlob& info, std::int32_t index,
                                        WeaponBufferElement& weapon) {
    StartWeapon(view, unit, target, info, index, weapon, scaledDeltaTime);
  };
}

// --- Attacks

InitiateAttackResult WeaponSystem::TryWeaponAttack(const Data::DataView& data, const WorldView& view, Data::ValidateValidatorJob* job,
                                                   const StartWeaponHandle& startWeapon, Entity unit, Entity target,
                                                   std::int32_t weaponIndex, bool rotate, bool ignoreArc) {
  // The order of the tests decides which result the caller sees: a weapon that is cooling down
  // with its target too far away reports OutOfRange and not NotReady. Up to the start handle the
  // only thing changed is the turn order given to a unit outside its arc.
  auto& manager = *view.EntityManager;
  if (!manager.Exists(unit)) {
    Platform::Log::Error("Trying to use weapon on an non-existing entity <" + EntityText(unit) + ">, to attack <" + EntityText(target) +
                         ">");
    return InitiateAttackResult::InternalError;
  }
  // Targets can vanish between the decision and the attack, so this is reported by result alone
  // and not logged.
  if (target.IsNull() || !manager.Exists(target)) return InitiateAttackResult::InvalidTarget;
  const std::int32_t length = UnitWeaponCount(view, unit);
  if (weaponIndex < 0 || weaponIndex >= length) {
    Platform::Log::Error("Weapon System Error: Weapon index out of range. index " + std::to_string(weaponIndex) + " >= length " +
                         std::to_string(length));
    return InitiateAttackResult::InternalError;
  }
  if (!view.UnitStatsData.HasComponent(unit) || !view.PositionData.HasComponent(unit) || !view.PositionData.HasComponent(target) ||
      !view.WeaponData.HasComponent(unit))
    return InitiateAttackResult::InternalError;
  const UnitStatsComponent& stats = view.UnitStatsData[unit];
  if (WeaponsSuppressed(stats)) return InitiateAttackResult::UnitWeaponSuppressed;
  // Works on a copy that is stored only after a successful start; a refused attack leaves the
  // element untouched.
  WeaponBufferElement weapon = view.WeaponBufferData[unit][weaponIndex];
  const WeaponInfoBlob* info = GetWeaponInfo(data, weapon.Id);
  if (info == nullptr) {
    Platform::Log::Error("Weapon " + std::to_string(weapon.Id) + " has no definition.");
    return InitiateAttackResult::InternalError;
  }
  if (TargetIsOutOfWeaponRange(data, view, unit, target, weaponIndex)) return InitiateAttackResult::OutOfRange;
  if (!weapon.Enabled) return InitiateAttackResult::Disabled;
  if (weapon.Stage != WeaponStage::Ready) return InitiateAttackResult::NotReady;

  const FVector unitPosition = view.PositionData[unit].Value;
  const FVector targetPosition = view.PositionData[target].Value;
  const FP arc(info->Stats.Arc);
  // A weapon with an arc is always tested, even with `ignoreArc`. One with no arc is skipped when
  // `ignoreArc` is set and otherwise tested against an arc of 5.
  if (arc > FP::Zero || !ignoreArc) {
    const FP testedArc = arc > FP::Zero ? arc : FP(5);
    const RotationComponent rotation = view.RotationData.HasComponent(unit) ? view.RotationData[unit] : RotationComponent{};
    if (!TurningSystem::IsUnitFacingTargetLocation(view.PositionData[unit], rotation, targetPosition, testedArc, true)) {
      // The unit is turned so that a later attempt can succeed. Weapons with
      // IndependentTargetAcquisition or NoTurnOutsideOfArc leave its facing alone.
      if (!info->IndependentTargetAcquisition && !info->NoTurnOutsideOfArc) TurningSystem::TurnTowardTarget(view, unit, target, true);
      return InitiateAttackResult::OutOfArc;
    }
  }
  // A weapon with an independent swing neither waits for the unit to be free nor occupies it
  // further down.
  if (!info->IndependentPreAndBackSwing && !view.WeaponData[unit].CanFire()) return InitiateAttackResult::UnitIsBusy;
  if (!CheckValidators(view, job, weapon.Id, *info, unit, target)) return InitiateAttackResult::ValidatorFailed;
  const FP minimal(info->Stats.MinimalRange);
  if (minimal > FP::Zero) {
    const FP m = WeaponSystemExtension::ExtendedMinRange(minimal, unit, target, view.UnitStatsData,
                                                         static_cast<DistanceCheckModes>(info->DistanceCheckMode),
                                                         static_cast<DistanceExtendModes>(info->DistanceExtendMode));
    // With a minimum of 3, a target radius of 1 and CHECK_CLOSEST_EDGE, the limit is 2: a distance
    // of 1.5 is refused (2.25 < 4), and exactly 2 is allowed.
    if (GroundDistanceSq(unitPosition, targetPosition) < m * m) return InitiateAttackResult::OutOfMinimalRange;
  }
  if (!FilterIncludes(view, *info, unit, target)) return InitiateAttackResult::FilterFailed;
  if (!stats.Alive()) {
    Platform::Log::Error("Weapon used on dead unit.");
    return InitiateAttackResult::InternalError;
  }
  // GetStartWeaponHandle returns an empty handle until the stage machine exists; calling that
  // would throw.
  if (!startWeapon) return InitiateAttackResult::InternalError;
  startWeapon(unit, target, *info, weaponIndex, weapon);
  // Stores the stage, timers and target set by the handle. Without this the swing would never
  // advance.
  view.WeaponBufferData[unit].Set(weaponIndex, weapon);
  // Marks the unit as occupied. UpdateUnit clears the mark when the weapon with this same id
  // finishes or is cancelled.
  if (!info->IndependentPreAndBackSwing) view.WeaponData.GetRefRW(unit).CurrentFiringWeaponId = weapon.Id;
  if (rotate) {
    FVector direction = targetPosition - unitPosition;
    direction.y = FP::Zero;
    // The threshold is squared, so it stands for a ground distance of 0.1. Nearer than that the
    // direction is too short to give a dependable facing, and the unit keeps its rotation.
    if (direction.sqrMagnitude() >= SnapToFaceDistanceSq) {
      const FQuaternion facing = FQuaternion::LookRotation(direction, FVector::up());
      if (view.RotationData.HasComponent(unit)) view.RotationData.GetRefRW(unit).SetValue(facing);
      // The turning target gets the same facing, so that no earlier turn order stays in place
      // against the snap.
      if (view.TurningData.HasComponent(unit)) view.TurningData.GetRefRW(unit).SetTargetRotation(facing);
    }
  }
  return InitiateAttackResult::Success;
}

// Only marks the elements. The stop event, the release of the unit and the move to Cooldown follow
// in the next UpdateUnit.
void WeaponSystem::CancelWeaponAttack(const Data::DataView& data, const WorldView& view, Entity attacker, bool ignoreIndependentWeapon,
                                      bool ignoreWeaponsCanBeUsedWhileMoving) {
  if (!view.WeaponBufferData.HasBuffer(attacker)) return;
  auto weapons = view.WeaponBufferData[attacker];
  for (std::int32_t i = 0; i < weapons.Length(); ++i) {
    WeaponBufferElement weapon = weapons[i];
    if (!weapon.Enabled) continue;
    const WeaponInfoBlob* info = GetWeaponInfo(data, weapon.Id);
    // The two exemptions are read from the definition, so a weapon without one is cancelled
    // whatever the flags say.
    if (info != nullptr) {
      if (ignoreWeaponsCanBeUsedWhileMoving && info->CanFireWhileMoving) continue;
      if (ignoreIndependentWeapon && info->IndependentTargetAcquisition) continue;
    }
    // These are the stages of an attack under way. In BackSwing the effect has already been cast,
    // so cancelling cuts short the swing and leaves the running cooldown as it is.
    switch (weapon.Stage) {
      case WeaponStage::PreSwing:
      case WeaponStage::Channeling:
      case WeaponStage::BackSwing:
      case WeaponStage::OnDamagePoint:
        weapon.Stage = WeaponStage::OnCanceled;
        weapons.Set(i, weapon);
        break;
      default:
        break;
    }
  }
}

bool WeaponSystem::GetWeaponById(const WorldView& view, Entity unit, std::int32_t weaponId, WeaponBufferElement& weapon) {
  // Reset first, so after a false result the caller holds a default element and not an old one. On
  // success it holds a copy of the first match, and changes to it do not reach the buffer.
  weapon = WeaponBufferElement{};
  if (weaponId <= 0 || !view.WeaponBufferData.HasBuffer(unit)) return false;
  for (const WeaponBufferElement& element : view.WeaponBufferData[unit]) {
    if (element.Id == weaponId) {
      weapon = element;
      return true;
    }
  }
  return false;
}

WeaponBufferElement WeaponSystem::NewElement(std::int32_t weaponId, const WeaponInfoBlob& weaponInfo) {
  WeaponBufferElement weapon;
  weapon.Id = weaponId;
  weapon.BackSwingDuration = FP(weaponInfo.Stats.BackSwing);
  weapon.Channeled = weaponInfo.Channeled;
  weapon.Enabled = !weaponInfo.Disabled;
  weapon.IndependentPreBackSwing = weaponInfo.IndependentPreAndBackSwing;
  weapon.FamilyId = weaponInfo.FamilyId;
  weapon.UseCooldownOnEnable = weaponInfo.Stats.UseCooldownOnEnable;
  weapon.Cooldown = FP(weaponInfo.Stats.Period);
  // With an initial cooldown the weapon first waits a full period: at a period of 2 and normal
  // speed, about 2 passes before it is Ready.
  if (weaponInfo.Stats.UseInitialCooldown) {
    weapon.Stage = WeaponStage::Cooldown;
    weapon.CooldownTimer = weapon.Cooldown;
  } else {
    weapon.Stage = WeaponStage::Ready;
  }
  return weapon;
}

// --- Weapon lists of unit types

std::int32_t WeaponSystem::SyncUnitWeapons(Platform::Ecs::EntityManager& manager, std::span<const Entity> units,
                                           const Data::CatalogSet& catalogs, std::int32_t unitTypeId, WeaponEvents* events) {
  // Brings the weapon buffers of the given units in line with their type's list and returns how
  // many were rebuilt. A `unitTypeId` of -1 takes in all types.
  if (catalogs.Units == nullptr) return 0;
  std::int32_t rebuilt = 0;
  std::vector<std::int32_t> listed;
  std::vector<std::int32_t> present;
  std::vector<WeaponBufferElement> kept;
  for (const Entity unit : units) {
    if (!manager.Exists(unit) || !manager.HasComponent<UnitComponent>(unit) || !manager.HasComponent<WeaponComponent>(unit) ||
        !manager.HasBuffer<WeaponBufferElement>(unit))
      continue;
    const UnitComponent unitData = manager.GetComponentData<UnitComponent>(unit);
    const std::int32_t typeId = unitData.TypeId();
    if (unitTypeId != -1 && typeId != unitTypeId) continue;
    // Usable type ids run from 1 to Count() - 1.
    if (typeId <= 0 || typeId >= catalogs.Units->Count()) continue;
    const Data::UnitInfo* type = catalogs.Units->Get(typeId);
    if (type == nullptr) continue;
    WeaponComponent state = manager.GetComponentData<WeaponComponent>(unit);
    // Units already at the type's revision are left alone. A change to a weapon list must
    // therefore also change Revision, or units that were synchronised before keep their old
    // weapons.
    if (state.UnitDataRevision == type->Revision) continue;

    // The listed ids, sorted for lookups: a list may name one weapon many times.
    listed.clear();
    for (const Data::DataReference& reference : type->Reference.WeaponList) listed.push_back(reference.Id());
    std::sort(listed.begin(), listed.end());
    listed.erase(std::unique(listed.begin(), listed.end()), listed.end());
    const auto isListed = [&listed](std::int32_t id) { return std::binary_search(listed.begin(), listed.end(), id); };

    auto buffer = manager.GetBuffer<WeaponBufferElement>(unit);
    kept.clear();
    present.clear();
    for (std::int32_t i = 0; i < buffer.Length(); ++i) {
      const WeaponBufferElement element = buffer[i];
      if (isListed(element.Id)) {
        // Kept elements are copied whole, so cooldown, stage, target and modifiers survive, in
        // their old order with new weapons behind them. A buffer of 3, 5, 7 and a list of 7, 3, 9
        // give 3, 7, 9, which moves weapon 7 from index 2 to 1.
        kept.push_back(element);
        present.push_back(element.Id);
        continue;
      }
      // The element is about to disappear and will never reach OnFinished, so its stop event has
      // to be sent here.
      if (element.IsCasting() && events != nullptr) events->UnitWeaponStop(unit, element.Id);
    }
    std::sort(present.begin(), present.end());
    for (const Data::DataReference& reference : type->Reference.WeaponList) {
      const std::int32_t id = reference.Id();
      const auto at = std::lower_bound(present.begin(), present.end(), id);
      if (at != present.end() && *at == id) continue;
      const Data::WeaponInfo* weapon = catalogs.Weapons != nullptr && id > 0 ? catalogs.Weapons->GetWeaponInfo(id) : nullptr;
      if (weapon == nullptr) continue;  // nothing to build the element from
      kept.push_back(NewWeaponElement(*weapon));
      // Inserting at the lower bound keeps `present` sorted, as the searches need, and makes a
      // second mention of the same id in the list add nothing.
      present.insert(at, id);
    }
    // A removed weapon whose attack occupied the unit would keep it busy for good.
    if (state.CurrentFiringWeaponId != 0 && !std::binary_search(present.begin(), present.end(), state.CurrentFiringWeaponId))
      state.CurrentFiringWeaponId = 0;
    // Cleared only now, after everything worth keeping has been copied to `kept`.
    buffer.Clear();
    for (const WeaponBufferElement& element : kept) buffer.Add(element);
    // Recorded even if a listed weapon had no catalog entry, so that weapon is not tried again
    // until the revision changes.
    state.UnitDataRevision = type->Revision;
    manager.SetComponentData(unit, state);
    ++rebuilt;
  }
  return rebuilt;
}

// Setting the flag stops OnDeterministicUpdate from replacing these catalogs with the level's own.
void WeaponSystem::SetLevel(const Data::CatalogSet& catalogs) {
  m_catalogs = catalogs;
  m_levelSet = true;
}

namespace {
// A type lists each weapon once: a repeated add would only grow the list (and the buffers of
// units created from it later) without changing any unit's weapons.
bool Lists(const Data::UnitInfo& type, std::int32_t weaponId) {
  const auto& list = type.Reference.WeaponList;
  return std::any_of(list.begin(), list.end(), [weaponId](const Data::DataReference& r) { return r.Id() == weaponId; });
}
}  // namespace

const Data::WeaponInfo* WeaponSystem::CatalogWeapon(std::int32_t weaponId) const {
  const Data::WeaponInfo* weapon =
      m_catalogs.Weapons != nullptr && weaponId > 0 ? m_catalogs.Weapons->GetWeaponInfo(weaponId) : nullptr;
  if (weapon == nullptr) Platform::Log::Error("Weapon id <" + std::to_string(weaponId) + "> is not in the weapon catalog.");
  return weapon;
}

// Takes effect at once on all units of the type, unlike EnqueueAddUnitWeapon. The type's list is
// changed first, because SyncUnitWeapons builds from it.
void WeaponSystem::AddUnitWeapon(std::int32_t unitTypeId, std::int32_t weaponId) {
  Data::UnitInfo* type = m_catalogs.Units != nullptr ? m_catalogs.Units->Get(unitTypeId) : nullptr;
  if (type == nullptr) return;
  const Data::WeaponInfo* weapon = CatalogWeapon(weaponId);
  if (weapon == nullptr || Lists(*type, weaponId)) return;
  type->AddWeapon(Data::DataReference(weapon->Name, weaponId));
  UpdateUnitWeapon(unitTypeId);
}

void WeaponSystem::RemoveUnitWeapon(std::int32_t unitTypeId, std::int32_t weaponId) {
  // The catalog lookup reports an id it does not hold; the removal goes ahead regardless.
  CatalogWeapon(weaponId);
  Data::UnitInfo* type = m_catalogs.Units != nullptr ? m_catalogs.Units->Get(unitTypeId) : nullptr;
  if (type == nullptr) return;
  type->RemoveWeapon(weaponId);
  UpdateUnitWeapon(unitTypeId);
}

// Nothing is checked here. The ids are looked up when the queue is processed, and the commands are
// applied in the order they were queued.
void WeaponSystem::EnqueueAddUnitWeapon(std::int32_t unitTypeId, std::int32_t weaponId) {
  m_updateUnitWeaponQueue.push_back({UpdateUnitWeaponCommandType::AddUnitWeapon, unitTypeId, weaponId});
}

void WeaponSystem::EnqueueRemoveUnitWeapon(std::int32_t unitTypeId, std::int32_t weaponId) {
  m_updateUnitWeaponQueue.push_back({UpdateUnitWeaponCommandType::RemoveUnitWeapon, unitTypeId, weaponId});
}

void WeaponSystem::UpdateUnitWeapon(std::int32_t unitTypeId) {
  // Called for `m_events`, so that weapons removed in the middle of an attack can send their stop
  // event. If the machine cannot be built yet, the pointer is null and the rebuild goes on without
  // events.
  EnsureMachine();
  const std::vector<Entity> units = m_weaponUpdateGroup.ToEntityArray();
  SyncUnitWeapons(EntityManager(), units, m_catalogs, unitTypeId, m_events.get());
  // The buffers have just been rewritten, so a view cached earlier must not be used again.
  WorldView::InvalidateCache();
}

bool WeaponSystem::ProcessUpdateUnitWeaponQueue() {
  if (m_updateUnitWeaponQueue.empty()) return false;
  std::vector<UpdateUnitWeaponCommand> commands;
  // The queue is emptied before the work starts, so a command added meanwhile waits for the next
  // call.
  commands.swap(m_updateUnitWeaponQueue);
  bool applied = false;
  for (const UpdateUnitWeaponCommand& command : commands) {
    Data::UnitInfo* type = m_catalogs.Units != nullptr ? m_catalogs.Units->Get(command.UnitId) : nullptr;
    if (type == nullptr) continue;
    switch (command.Type) {
      case UpdateUnitWeaponCommandType::AddUnitWeapon: {
        const Data::WeaponInfo* weapon = CatalogWeapon(command.WeaponId);
        // This leaves the switch only; the remaining commands still run. A command that changes
        // nothing does not set `applied`.
        if (weapon == nullptr || Lists(*type, command.WeaponId)) break;
        type->AddWeapon(Data::DataReference(weapon->Name, command.WeaponId));
        applied = true;
        break;
      }
      case UpdateUnitWeaponCommandType::RemoveUnitWeapon:
        type->RemoveWeapon(command.WeaponId);
        applied = true;
        break;
      default:
        break;
    }
  }
  // One pass serves the whole batch, and the revision test skips units of unchanged types. A
  // weapon added and then removed in the same batch never reaches a unit.
  if (applied) UpdateUnitWeapon(-1);
  return applied;
}

// --- The system

WeaponSystem::WeaponSystem() = default;
WeaponSystem::~WeaponSystem() = default;

void WeaponSystem::OnDestroy() {
  m_updateUnitWeaponQueue.clear();
  DeterministicJobComponentSystemWithInitializer::OnDestroy();
}

// The machine is built on first need, because the random source can be used only once the shared
// data system is initialised. Until then the result is false and callers must do without it.
bool WeaponSystem::EnsureMachine() {
  if (m_machine) return true;
  if (m_actionSystem == nullptr || m_sharedDataSystem == nullptr || !m_sharedDataSystem->IsInitialized()) return false;
  // The events object comes first because the machine is constructed on a reference to it.
  m_events = std::make_unique<ActionWeaponEvents>(*m_actionSystem, m_actorSystem);
  m_machine = std::make_unique<WeaponStageMachine>(*m_events, m_sharedDataSystem->Random());
  return true;
}

void WeaponSystem::OnCreate() {
  DeterministicJobComponentSystemWithInitializer::OnCreate();
  // Rotation and turning data are not required here, so the code tests for them wherever it uses
  // them.
  m_weaponUpdateGroup = GetEntityQuery({ComponentType::ReadOnly<PositionComponent>(), ComponentType::ReadOnly<UnitComponent>(),
                                        ComponentType::ReadOnly<UnitStatsComponent>(), ComponentType::ReadWrite<WeaponComponent>(),
                                        ComponentType::ReadWrite<WeaponBufferElement>()});
}

void WeaponSystem::InitializeCrossReferences(Bootstrap::GameWorld& world) {
  m_actionSystem = world.GetExistingSimulationSystem<ActionSystem>();
  m_sharedDataSystem = world.GetExistingSimulationSystem<SharedDataSystem>();
  m_inputSystem = world.GetExistingSimulationSystem<InputSystem>();
  m_actorSystem = world.GetExistingPresentationSystem<ActorSystem>();
  // A machine from earlier references would still point at the previous systems. It is dropped
  // before the events object it refers to, and EnsureMachine builds both anew.
  m_machine.reset();
  m_events.reset();
}

void WeaponSystem::CleanupCrossReferences() {
  // Again the machine goes before the events, and both before the system pointers they were built
  // from are cleared.
  m_machine.reset();
  m_events.reset();
  m_actionSystem = nullptr;
  m_sharedDataSystem = nullptr;
  m_inputSystem = nullptr;
  m_actorSystem = nullptr;
}

StartWeaponHandle WeaponSystem::GetStartWeaponHandle() {
  if (!m_machine) return {};
  // The tick length is fixed when the handle is made, so a handle should be fetched anew for each
  // update.
  const FP delta = m_inputSystem != nullptr ? m_inputSystem->ScaledDeltaTime() : FP::Zero;
  return [this, delta](Entity unit, Entity target, const WeaponInfoBlob& info, std::int32_t index, WeaponBufferElement& weapon) {
    // The view is looked up on each call, so a cache renewed in between is picked up. The machine
    // is read then as well, so the handle must not be called after CleanupCrossReferences.
    m_machine->StartWeapon(WorldView::GetMutableCache(*this), unit, target, info, index, weapon, delta);
  };
}

Platform::Ecs::JobHandle WeaponSystem::OnDeterministicUpdate(Platform::Ecs::JobHandle inputDeps) {
  // The update below reads and writes components directly, so jobs scheduled earlier have to be
  // finished first.
  inputDeps.Complete();
  std::shared_ptr<const SharedData> level;
  if (m_sharedDataSystem != nullptr && m_sharedDataSystem->SharedData())
    level = std::static_pointer_cast<const SharedData>(m_sharedDataSystem->SharedData());
  // The level's catalogs are taken over once, and only if SetLevel has not been called before.
  if (!m_levelSet && level) SetLevel(level->Catalogs());
  // Weapon-list changes queued since the last update, before any weapon moves.
  ProcessUpdateUnitWeaponQueue();
  // Queued list changes have been applied by now even without a level; only the stages stand still
  // until the level and the machine are there.
  if (!level || !EnsureMachine()) return inputDeps;
  // The view must be fetched after this call, so that the stages work on the current buffers and
  // not on a cached state.
  WorldView::InvalidateCache();
  const WorldView& view = WorldView::GetMutableCache(*this);
  const Data::DataView data = level->View();
  m_weaponUpdateGroup.ToEntityArray(m_unitList);
  // Without an input system the tick is zero: timers stand still, yet stages whose timer has
  // already run out still move on.
  m_machine->Update(data, view, m_unitList, m_inputSystem != nullptr ? m_inputSystem->ScaledDeltaTime() : FP::Zero);
  return inputDeps;
}

}  // namespace VORN::Engine::Simulation
