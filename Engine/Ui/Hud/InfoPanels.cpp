/*
 * Builds the text of the selected-unit panel and connects the hub to its read-outs and
 * screenshots. SetUpInfoPanels has to run first: it creates the objects that UpdateInfoPanels and
 * the screenshot calls use without a null check, and it puts MakeInfoPanelView in front of the
 * hub's existing view factory. On each pass SelectedUnitUi::Update sets the panel's visibility
 * and, if the panel can be seen, rebuilds the whole text through Text, Report and the Format
 * functions. Those functions only return strings and keep nothing between passes, so a missing
 * catalog, info or tag system costs a name or a number but not the report.
 */
#include "Engine/Ui/Hud/InfoPanels.h"

#include <cmath>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/UnitTypeData.h"
#include "Engine/Data/Catalogs/WaypointsData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Simulation/Tags/TagSystem.h"
#include "Engine/Ui/Hud/HudNodeHelpers.h"

namespace VORN::Engine::QVBridge {

using Common::FixedPointMath::FP;
using Platform::Canvas::Node;
using Simulation::Components::UnitStateFlags;

namespace {

// Names of the enumerations the report prints.
template <std::size_t N>
std::string_view NameOf(const std::array<std::string_view, N>& names, std::int32_t value) {
  // The sign is tested before the cast, because a negative value turned into size_t would become a
  // huge index. With the ten behavior states, 9 gives "Follow", while 10 and -1 both give
  // "Unknown".
  return value >= 0 && static_cast<std::size_t>(value) < N ? names[static_cast<std::size_t>(value)] : std::string_view("Unknown");
}
// The tables below are indexed by the enumeration's numeric value, so their order has to follow
// the enumerators. A state inserted in the middle of the enumeration without a name here shifts
// every later name without any compile error.
constexpr std::array<std::string_view, 10> BehaviorStateNames{"RandomAttack", "WaypointMove", "MoveToLocation", "TryMoveToLocation",
                                                              "MoveToTarget", "AttackTarget", "MoveAttack",     "ResetPosition",
                                                              "ProcessCastAbilityCmd", "Follow"};
constexpr std::array<std::string_view, 3> EngageStatusNames{"None", "Engaged", "DisEngaged"};
constexpr std::array<std::string_view, 9> WeaponStageNames{"None",      "Ready",        "PreSwing",   "Channeling", "BackSwing",
                                                           "Cooldown",  "OnDamagePoint", "OnCanceled", "OnFinished"};
constexpr std::array<std::string_view, 10> AbilityStageNames{"None",      "Ready",       "Casting",  "NoCharge",   "PrepTime",
                                                             "FinishTime", "Cooldown",   "OnCastBegan", "OnCanceled", "OnFinished"};
constexpr std::array<std::string_view, 5> MoveTypeNames{"Idle", "MoveToPosition", "Waypoints", "Pathfinding", "Directional"};
constexpr std::array<std::string_view, 4> WaypointsMoveStateNames{"Paused", "StartMoving", "Moving", "Finished"};

// Lets scoped enumerations, which do not convert to integers by themselves, be passed to NameOf.
template <class E>
std::int32_t Int(E value) {
  return static_cast<std::int32_t>(value);
}

std::string_view FlagName(UnitStateFlags flag) {
  switch (flag) {
    case UnitStateFlags::Dead: return "Dead";
    case UnitStateFlags::Air: return "Air";
    case UnitStateFlags::Ground: return "Ground";
    case UnitStateFlags::Selectable: return "Selectable";
    default: return "None";
  }
}

// Fixed-point values become float for display only; nothing computed from this text goes back to
// the simulation.
std::string F1(FP value) { return fmt::format("{:.1f}", value.AsFloat()); }
const char* EnabledText(bool enabled) { return enabled ? "Enabled" : "Disabled"; }
const char* BoolText(bool value) { return value ? "True" : "False"; }

// "    CriticalChance: {0} +({1})": the definition's chance and what the unit's modifier adds.
std::string CriticalChance(double base, const Data::BehaviorModifier& modifier) {
  // The modifier is applied to the chance and the chance is subtracted again, so the bracket holds
  // only the modifier's share. If a base of 0.25 becomes 0.4, about 0.15 is printed there. The
  // base itself is printed from the double, before any rounding to fixed point.
  const FP chance(base);
  return fmt::format("    CriticalChance: {} +({})", base, (modifier.Apply(chance) - chance).ToString());
}

// A label opening a line of its own: "\n<b><color=#8900FF>{label}</color></b>: ".
std::string Label(std::string_view label, bool newLine) {
  // `newLine` is for sections that follow text without a closing line break, such as the flags or
  // the tag list. State and Flags pass false because the line before them already ends with one.
  return fmt::format("{}<b><color={}>{}</color></b>: ", newLine ? "\n" : "", SelectedUnitUi::LabelColor, label);
}

}  // namespace

// ---- The hub's part

void UiManager::SetUpInfoPanels() {
  // The asset must be loaded by now, since it is dereferenced at once. A reference that is missing
  // from it leaves an empty handle, which the users of these handles test for.
  HudAsset& asset = *m_asset;
  m_selectedUnitStatusUi = HudNodes::HandleOf(asset.Reference("m_selectedUnitStatusUi"));
  m_damageStatsTemplate = HudNodes::HandleOf(asset.Reference("m_damageStatsTemplate"));
  m_pauseMenu = HudNodes::HandleOf(asset.Reference("m_pauseMenu"));
  // The node is a template for the damage labels, so it is switched off to keep it from showing as
  // a label itself.
  if (Node* label = m_damageStatsTemplate.Get()) label->SetActive(false);
  m_cardStatisticsController = std::make_unique<CardStatisticsController>(*this);
  m_miniMapView = std::make_unique<MiniMapView>(*this);
  // The capturer is made with the hub; the pause menu it asks about is the hub's.
  m_snapshots = std::make_unique<SnapshotsCapturer>(m_preferences);
  // The capturer asks through this callback each time instead of storing a state, so it sees the
  // menu as it is at that moment. The lambda holds a bare pointer to the hub, which therefore has
  // to outlive the capturer.
  m_snapshots->PauseMenuOpen = [this] { return IsPauseMenuOpen(); };
  // The damage labels and the selected-unit panel are made beside the hub's other views.
  UnitStatusViews = [others = std::move(UnitStatusViews)](UiManager& manager, Ui::UnitStatusFrame& frame, UnitStatusViewKind kind) {
    return MakeInfoPanelView(manager, frame, kind, others);
  };
}

// Needs SetUpInfoPanels to have run, as none of the three objects is tested for null.
void UiManager::UpdateInfoPanels() {
  m_cardStatisticsController->Update();
  m_miniMapView->Update();
  m_snapshots->Start();
  // A host that supplies EngineDeltaTime decides the capturer's step; otherwise the scaled
  // presentation time is used, so capture delays follow the time scale.
  m_snapshots->Update(EngineDeltaTime ? EngineDeltaTime() : PresentationScaledDeltaTime());
}

std::int32_t UiManager::TakeScreenShot(float delay) { return m_snapshots->Record(delay); }
bool UiManager::DeleteScreenShot(std::int32_t key) { return m_snapshots->Delete(key); }

// Null until a game world is bound. FormatUnitTags accepts that and prints tag numbers instead of
// names.
const Simulation::TagSystem* UiManager::BoundTagSystem() const {
  return m_gameWorld != nullptr ? m_gameWorld->GetExistingSimulationSystem<Simulation::TagSystem>() : nullptr;
}

bool UiManager::IsPauseMenuOpen() const { return PauseMenuShown(); }

// Returns null when no view can be made: for damage stats without a template in the asset, and for
// the remaining kinds when there is no earlier factory.
std::unique_ptr<UnitStatusFrameUi> MakeInfoPanelView(UiManager& manager, Ui::UnitStatusFrame& frame, UiManager::UnitStatusViewKind kind,
                                                     const UiManager::UnitStatusViewFactory& others) {
  using Kind = UiManager::UnitStatusViewKind;
  // The kind is settled here even when the template is missing; the request is not passed on to
  // `others`.
  if (kind == Kind::DamageStats) return manager.DamageStatsTemplate() != nullptr ? std::make_unique<UnitDamageStats>(manager) : nullptr;
  if (kind == Kind::SelectedUnit) return std::make_unique<SelectedUnitUi>(manager);
  return others ? others(manager, frame, kind) : nullptr;
}

// ---- Selected-unit panel

SelectedUnitUi::SelectedUnitUi(UiManager& manager)
    : UnitStatusFrameUi(manager), m_flagValues{UnitStateFlags::Dead, UnitStateFlags::Air, UnitStateFlags::Ground, UnitStateFlags::Selectable} {}

void SelectedUnitUi::Update(Ui::UnitStatusFrame& frame) {
  // The stamp comes before the early returns because a hidden or missing panel does not mean that
  // the frame is gone. Without it the hub would see a view that was not updated in the current
  // pass.
  Stamp();
  Node* panel = Manager.SelectedUnitPanel();
  if (panel == nullptr) return;
  // SetActive is called only when the switch and the panel disagree, so a pass without a change
  // leaves the node alone.
  if (panel->ActiveSelf() != Simulation::DebugToggle::ShowUnitInfo) panel->SetActive(Simulation::DebugToggle::ShowUnitInfo);
  // The panel's own switch is not enough: an inactive parent hides it too. Returning here also
  // saves building the report, which formats many strings on every pass.
  if (!panel->ActiveInHierarchy()) return;
  Node* text = panel->FirstNodeWithTextInChildren(true);
  if (text == nullptr) return;
  HudNodes::SetText(text->Handle(), Text(frame));
}

// The unit views of the frame are read only for a count of exactly one. For none or several,
// Report is not entered, so there is no need for a single unit behind the frame.
std::string SelectedUnitUi::Text(Ui::UnitStatusFrame& frame) const {
  if (frame.UnitCount == 0) return "No selection";
  if (frame.UnitCount == 1) return Report(frame);
  return fmt::format("Selected {} units.", frame.UnitCount);
}

// Joins the sections in display order. Each piece relies on how the one before it ended, so moving
// a section means checking its line breaks as well.
std::string SelectedUnitUi::Report(Ui::UnitStatusFrame& frame) const {
  const Data::UnitInfo* info = frame.Info;
  // Both `info` and its prototype may be null. The name and card name are then empty and the level
  // is 0, while the values read from the unit itself are still printed.
  const auto* proto = info != nullptr ? info->Proto : nullptr;
  std::string text;
  text += fmt::format("<b><color={0}>Name</color></b>: {1}, Entity: {2}, level:{3}\n", LabelColor, info != nullptr ? info->Name : "",
                      frame.UnitEntity.ToString(), proto != nullptr ? proto->level() : 0);
  text += fmt::format("<b><color={0}>Player</color></b>: {1}, Team: {2}\n", LabelColor, frame.Unit.PlayerId, frame.Unit.TeamId);
  // The line break is added here because the "Invalid behavior type." text has none. When a
  // behavior is enabled its text already ends with one, so a blank line follows.
  text += Label("State", false) + FormatUnitBehavior(frame) + "\n";
  const auto& health = frame.UnitHealth();
  const auto& shield = frame.UnitShield();
  const auto& mana = frame.UnitMana();
  text += fmt::format("<b><color={0}>Health</color></b>: {1}/{2} - Regen Delay {3} ", LabelColor, health.DisplayCurHealth(),
                      health.DisplayMaxHealth(), health.RegenerationDelay.ToString());
  text += fmt::format("<b><color={0}>Shield</color></b>: {1}/{2} - Regen Delay {3} ", LabelColor, shield.DisplayCurShield(),
                      shield.DisplayMaxShield(), shield.RegenerationDelay.ToString());
  text += fmt::format("<b><color={0}>Mana</color></b>: {1}/{2} - Regen Delay {3}\n", LabelColor, mana.DisplayCurMana(), mana.DisplayMaxMana(),
                      mana.RegenerationDelay.ToString());
  const auto& stats = frame.UnitStats();
  text += fmt::format("<b><color={0}>Target Priority</color></b>: {1}\n", LabelColor, stats.TargetPriority.ToString());
  text += Label("Flags", false) + FormatUnitStats(stats);
  text += Label("Global Tags", true) + FormatUnitTags(Manager.BoundTagSystem(), frame.UnitTags());
  text += Label("Behavior", true) + FormatBehaviors(frame, frame.UnitBehaviors());
  text += Label("Weapon", true) + FormatWeapons(frame, frame.UnitWeapons());
  text += Label("Ability", true) + FormatAbilities(frame, frame.UnitAbilities());
  text += Label("Movement", true) + FormatMovement(frame.UnitPosition(), frame.UnitMovement());
  // The waypoint text ends without a line break, and the Value line after it is formatted without
  // a leading one, so it is added here.
  text += Label("Waypoint", true) + FormatWaypoint(frame, frame.UnitWaypoint()) + "\n";
  const auto& value = frame.UnitValue();
  text += fmt::format("<b><color={0}>Value</color></b>: Cost: {1} ", LabelColor, value.UnitGoldCost.ToString());
  text += fmt::format("  Additional Cost: {0} ", value.AdditionalCost.ToString());
  text += fmt::format("  Bounty: {0}\n", value.Bounty.ToString());
  const auto& damage = frame.DamageStats();
  text += fmt::format("<b><color={0}>Damage</color></b>: {1}, Kill: {2}, CardName: {3}\n", LabelColor, damage.Damage.ToString(), damage.Kill,
                      proto != nullptr ? proto->card_name() : "");
  text += fmt::format("<b><color={0}>Selection</color></b>: priority {1}\n", LabelColor, stats.SelectionPriority);
  return text;
}

std::string SelectedUnitUi::FormatUnitBehavior(Ui::UnitStatusFrame& frame) const {
  std::string text;
  // The three behaviors are tested independently, not as alternatives: a unit with two of them
  // enabled gets two lines. The fallback text appears only when none is enabled.
  if (const auto& td = frame.TdBehavior(); td.Enabled)
    text += fmt::format("TD: {0}, {1}, {2}, Target:{3}\n", ::vorn::engine::proto::BehaviorComponent_BehaviorType_Name(td.TdBehaviorType),
                        NameOf(BehaviorStateNames, Int(td.BehaviorState)), NameOf(EngageStatusNames, Int(td.EngageStatus)),
                        td.TargetEntity.ToString());
  if (const auto& wander = frame.WanderBehavior(); wander.Enabled)
    text += fmt::format("Wander: {0}, Target Position: {1}, CD: {2}\n", NameOf(BehaviorStateNames, Int(wander.BehaviorState)),
                        wander.TargetPosition.ToString(), wander.ChangeLocationCd.ToString());
  if (const auto& generic = frame.GenericBehavior(); generic.Enabled)
    text += fmt::format("Generic Controllable: {0}, Target:{1}\n", NameOf(BehaviorStateNames, Int(generic.BehaviorState)),
                        generic.TargetEntity.ToString());
  return text.empty() ? "Invalid behavior type." : text;
}

std::string SelectedUnitUi::FormatUnitStats(const Simulation::Components::UnitStatsComponent& stats) const {
  std::string text;
  // Names are written in the order of m_flagValues, not in the order of the bits, so a dead ground
  // unit reads " Dead Ground". A flag added to that list also needs a case in FlagName, or it
  // prints as "None".
  for (const UnitStateFlags flag : m_flagValues)
    if (stats.UnitState[flag]) text += fmt::format(" {}", FlagName(flag));
  const auto& state = stats.UnitState;
  // These states are counters, not plain switches, so the number is shown as well. The table
  // points into `stats` and is valid only during this call.
  const std::pair<const char*, const Simulation::Components::UnitStateFlag*> counters[] = {
      {" [Stealth: {0}]", &state.Stealth},          {" [Invulnerable: {0}]", &state.Immortal},
      {" [IgnorePathing: {0}]", &state.IgnorePathing}, {" [no move: {0}]", &state.SuppressMovement},
      {" [no turn: {0}]", &state.SuppressTurning},  {" [no weapon: {0}]", &state.SuppressWeapon},
      {" [no ability: {0}]", &state.SuppressAbility}};
  // The format comes from the table at run time, so fmt cannot check it while compiling. Each
  // entry must keep exactly the one argument {0}; a malformed one would throw when the counter is
  // first set.
  for (const auto& [format, counter] : counters)
    if (*counter) text += fmt::format(fmt::runtime(format), counter->ToString());
  return text;
}

std::string SelectedUnitUi::TagDuration(float seconds) {
  // The comparison is negated so that NaN, for which every comparison is false, also prints "Inf".
  // Exactly 9999 does so too.
  if (!(std::fabs(seconds) < 9999.0f)) return "Inf";
  // The width of 5 counts the point and both decimals, so 3.5 is padded to 03.50 and 12.5 becomes
  // 12.50, which keeps short durations aligned.
  return fmt::format(" {:05.2f})", seconds);
}

std::string SelectedUnitUi::FormatUnitTags(const Simulation::TagSystem* tags,
                                           const std::vector<Simulation::Components::UnitTagBufferElement>& buffer) {
  std::string text;
  for (const auto& tag : buffer) {
    text += "[";
    // Without a tag system the raw id is printed, so the entry can still be told from the others.
    text += tags != nullptr ? tags->GetTagName(tag.TagNameId) : std::to_string(tag.TagNameId);
    text += ": ";
    text += TagDuration(tag.Duration.AsFloat());
    text += fmt::format("  {}]", tag.Count);
  }
  return text;
}

std::string SelectedUnitUi::FormatBehaviors(const Ui::UnitStatusFrame& frame, const std::vector<Simulation::PassiveBehaviorBufferElement>& buffer) {
  const Data::BehaviorData* catalog = frame.SharedData != nullptr ? frame.SharedData->Catalogs().Behaviors : nullptr;
  std::string text;
  for (const auto& behavior : buffer) {
    // Exists is asked before GetBehavior, so an id that the catalog lacks is not looked up. Its
    // line still appears, with an empty name.
    const Data::BehaviorInfo* info = catalog != nullptr && catalog->Exists(behavior.BehaviorId) ? catalog->GetBehavior(behavior.BehaviorId) : nullptr;
    const bool enabled = behavior.Enabled;
    // A duration below one raw step (zero or negative) has no end.
    const std::string duration = behavior.Duration.RawValue() < 1 ? std::string("Forever") : F1(behavior.Duration);
    // A disabled behavior shows a stack of 0 whatever its buffer element holds, so 0 here does not
    // prove that the stored count is 0.
    text += fmt::format("\n ({0}: {1},  Stack: {2}, Duration: {3}, ElapsedTime: {4})", info != nullptr ? info->Name : "", EnabledText(enabled),
                        enabled ? behavior.StackCount : 0, duration, F1(behavior.Progress));
    if (behavior.DamageResponseStatus.RemainingCooldown > FP::Zero)
      text += fmt::format(" DamageResponse: {}", F1(behavior.DamageResponseStatus.RemainingCooldown));
  }
  return text;
}

std::string SelectedUnitUi::FormatWeapons(const Ui::UnitStatusFrame& frame, const std::vector<Simulation::WeaponBufferElement>& buffer) {
  const Data::WeaponData* catalog = frame.SharedData != nullptr ? frame.SharedData->Catalogs().Weapons : nullptr;
  std::string text;
  for (const auto& weapon : buffer) {
    const Data::WeaponInfo* info = catalog != nullptr ? catalog->GetWeaponInfo(weapon.Id) : nullptr;
    const FP one = FP::One;
    // Applying the modifier to 1 and taking 1 away leaves the bonus: a modifier that turns 1 into
    // 1.25 prints "1 (+0.25)". It is relative to a speed of 1, not to the weapon's own attack
    // period.
    text += fmt::format("\n  Attack Speed: 1 (+{0})", (weapon.WeaponModifiers.AttackSpeedModifier.Apply(one) - one).ToString());
    text += fmt::format("\n  ({0}, {1}, {2}, {3}, {4})", info != nullptr ? info->Name : "", EnabledText(weapon.Enabled),
                        NameOf(WeaponStageNames, Int(weapon.Stage)), F1(weapon.StageTimer), F1(weapon.CooldownTimer));
    // Weapons hold their prototype by pointer and so need a second null test, unlike abilities,
    // whose prototype is part of the info. Without either, the base chance counts as 0.
    text += CriticalChance(info != nullptr && info->Proto != nullptr ? info->Proto->critical_chance() : 0.0,
                           weapon.WeaponModifiers.CriticalChanceModifier);
  }
  return text;
}

std::string SelectedUnitUi::FormatAbilities(const Ui::UnitStatusFrame& frame, const std::vector<Simulation::AbilityBufferElement>& buffer) {
  const Data::AbilityData* catalog = frame.SharedData != nullptr ? frame.SharedData->Catalogs().Abilities : nullptr;
  std::string text;
  for (const auto& ability : buffer) {
    const Data::AbilityInfo* info = catalog != nullptr && catalog->Exists(ability.Id) ? catalog->GetAbility(ability.Id) : nullptr;
    // The fields are, in order: name, enabled, visibility, stage, current and maximum charges,
    // stage timer and cooldown. An ability at 1 of 3 charges shows "1/3" directly before its stage
    // timer.
    text += fmt::format("\n  ({0}, {1}, {2}, {3}, {4}/{5},{6}, {7})", info != nullptr ? info->Name : "", EnabledText(ability.Enabled),
                        ability.Hide ? "Hide" : "Show", NameOf(AbilityStageNames, Int(ability.Stage)), ability.CurrentCharge, ability.MaxCharge,
                        F1(ability.StageTimer), F1(ability.Cooldown));
    text += CriticalChance(info != nullptr ? info->Proto.critical_chance() : 0.0, ability.AbilityModifiers.CriticalChanceModifier);
  }
  return text;
}

std::string SelectedUnitUi::FormatMovement(const Presentation::InterpolatedPosition& position,
                                           const Simulation::Movement::MovementComponent& movement) {
  // The speed is the modified one, with the unit's current modifiers applied. The Direction line
  // shows the present position and the target position, not a direction vector.
  return fmt::format("\n  Type: {0}{1} Speed: {2}, Height: {3}", NameOf(MoveTypeNames, Int(movement.MoveType)), movement.Blocked ? " Blocked" : "",
                     movement.ModifiedMoveSpeed().ToString(), movement.Height.ToString()) +
         fmt::format(" BlockedByRVO: {0}, Reached Destination: {1}", BoolText(movement.BlockedByRVO), BoolText(movement.ReachDestination)) +
         fmt::format("\n  Direction: {0} -> {1}", position.Value.ToString(), movement.TargetPosition.ToString());
}

std::string SelectedUnitUi::FormatWaypoint(const Ui::UnitStatusFrame& frame, const Simulation::Movement::WaypointsMoveComponent& waypoint) {
  const Data::WaypointsData* routes = frame.SharedData != nullptr ? frame.SharedData->Catalogs().Waypoints : nullptr;
  // A missing catalog and an id that is not in it read the same: the unit is not on a route. The
  // check also guards the lookup below.
  if (routes == nullptr || !routes->Exists(waypoint.WaypointsId)) return "\n  not on waypoint.";
  const Data::Waypoints* route = routes->Get(waypoint.WaypointsId);
  return fmt::format("\n  {0}, {1}, {2}, RD: {3}", NameOf(WaypointsMoveStateNames, Int(waypoint.WaypointsMoveState)),
                     route != nullptr ? route->Name : "", waypoint.WaypointsNodeIndex, waypoint.RemainingDistance().ToString());
}

}  // namespace VORN::Engine::QVBridge
