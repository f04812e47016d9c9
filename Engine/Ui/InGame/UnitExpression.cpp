// Unit bindings: the tree of unit values over the status frame, its selectors and formatters.
#include "Engine/Ui/InGame/UnitExpression.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/BehaviorData.h"
#include "Engine/Data/Catalogs/WeaponData.h"
#include "Engine/Data/Expressions/ExpressionData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/EffectAddressing.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "Engine/Simulation/Evaluation/ExpressionContext.h"
#include "Engine/Ui/InGame/InGameUi.h"
#include "Engine/Ui/State/UiFrames.h"

namespace VORN::Engine::Ui {

namespace {

namespace Components = Simulation::Components;

// One weapon of the unit with its catalog record; the record is null for the empty element.
struct WeaponElement {
  // Null exactly when Element is the shared empty element, because SelectWeapon sets both
  // together. Getters use it to tell whether the unit carries the weapon.
  const Data::WeaponInfo* Info = nullptr;
  // Borrowed, never owned. SelectWeapon always sets it to a real or an empty element, so getters
  // that take their value from it need no null check.
  const Simulation::WeaponBufferElement* Element = nullptr;
};

// One passive behaviour of the unit with its catalog record; the record is null for the empty
// element.
struct BehaviorElement {
  const Data::BehaviorInfo* Info = nullptr;
  // Follows the same rule as the weapon's element: SelectBehavior falls back to a static empty
  // element instead of null.
  const Simulation::PassiveBehaviorBufferElement* Element = nullptr;
};

}  // namespace

// The anonymous namespace is closed around these lines so that they stand in Ui itself;
// WeaponElement and BehaviorElement must already be declared above. Those two structs go by the
// name of a pair, record first and buffer element second.
VORN_CONVERTER_TYPE_NAME(UnitStatusFrame, "UnitStatusFrame", "VORN.Engine.Ui.UnitStatusFrame");
VORN_CONVERTER_TYPE_NAME(Data::UnitInfo, "UnitInfo", "VORN.Engine.Data.UnitInfo");
VORN_CONVERTER_TYPE_NAME(Components::UnitHealthComponent, "UnitHealthComponent",
                         "VORN.Engine.Simulation.Components.UnitHealthComponent");
VORN_CONVERTER_TYPE_NAME(Components::UnitManaComponent, "UnitManaComponent", "VORN.Engine.Simulation.Components.UnitManaComponent");
VORN_CONVERTER_TYPE_NAME(Components::UnitShieldComponent, "UnitShieldComponent",
                         "VORN.Engine.Simulation.Components.UnitShieldComponent");
VORN_CONVERTER_TYPE_NAME(Simulation::AbilityBufferElement, "AbilityBufferElement", "VORN.Engine.Simulation.AbilityBufferElement");
VORN_CONVERTER_TYPE_NAME(WeaponElement, "(WeaponInfo, WeaponBufferElement)",
                         "(VORN.Engine.Data.WeaponInfo, VORN.Engine.Simulation.WeaponBufferElement)");
VORN_CONVERTER_TYPE_NAME(BehaviorElement, "(BehaviorInfo, PassiveBehaviorBufferElement)",
                         "(VORN.Engine.Data.BehaviorInfo, VORN.Engine.Simulation.PassiveBehaviorBufferElement)");

namespace {

using Common::FixedPointMath::FP;
using Frame = UnitStatusFrame;
using FrameNode = ExpressionConverter<Frame, Frame&>;

// A function-local static, so SelectAbility can hand out a reference that outlives the call when
// there is nothing to select.
const Simulation::AbilityBufferElement& EmptyAbility() {
  static const Simulation::AbilityBufferElement empty{};
  return empty;
}
const Simulation::WeaponBufferElement& EmptyWeapon() {
  static const Simulation::WeaponBufferElement empty{};
  return empty;
}
const Simulation::PassiveBehaviorBufferElement& EmptyBehavior() {
  static const Simulation::PassiveBehaviorBufferElement empty{};
  return empty;
}

// 0 when the maximum is 0, else the quotient in FP.
FP FractionOf(FP current, FP max) { return max == FP::Zero ? FP::Zero : current / max; }
// Divides before scaling, so the current value itself is never multiplied by 100: 50 of 200 gives
// 0.25, then 25. A maximum of 0 gives 0 rather than a division.
std::int32_t PercentageOf(FP current, FP max) { return max == FP::Zero ? 0 : (current / max * FP(100)).AsInt(); }

// v truncated toward zero into the 32-bit range; NaN gives 0.
std::int32_t TruncateToInt32(double value) {
  // Has to come first: NaN fails both range comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  // Out-of-range values saturate, since casting them would be undefined too: 3e9 becomes
  // 2147483647.
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// The first element of `buffer` whose id (read by `idOf`) is `id`; null when none.
template <class Element, class IdOf>
const Element* FirstWithId(const std::vector<Element>& buffer, std::int32_t id, IdOf idOf) {
  // A linear scan in buffer order, so the earliest of several elements with the same id wins. The
  // result points into the buffer and is good only until the buffer changes.
  for (const Element& element : buffer)
    if (idOf(element) == id) return &element;
  return nullptr;
}

// ---- Selectors (run on every read)

const Simulation::AbilityBufferElement& SelectAbility(Frame& frame, const std::string& name) {
  // A frame without catalogs reads as the empty ability, so a binding still gets a value to show.
  if (frame.SharedData == nullptr || frame.SharedData->AbilityData == nullptr) return EmptyAbility();
  const Data::AbilityData& catalog = *frame.SharedData->AbilityData;
  // Checked before the lookup because the record is dereferenced below without a null test.
  if (!catalog.Exists(name)) return EmptyAbility();
  const Data::AbilityInfo* record = catalog.GetAbility(name);
  // The name leads to the catalog record, and the record's id to the unit's own element.
  const auto* found =
      FirstWithId(frame.UnitAbilities(), record->Id, [](const Simulation::AbilityBufferElement& e) { return e.Id; });
  return found != nullptr ? *found : EmptyAbility();
}

// Returns the two pointers by value; the element they refer to is not copied.
WeaponElement SelectWeapon(Frame& frame, const std::string& name) {
  if (frame.SharedData == nullptr || frame.SharedData->WeaponData == nullptr) return {nullptr, &EmptyWeapon()};
  const Data::WeaponData& catalog = *frame.SharedData->WeaponData;
  if (!catalog.Exists(name)) return {nullptr, &EmptyWeapon()};
  const Data::WeaponInfo* record = catalog.GetWeaponInfo(name);
  const auto* found = FirstWithId(frame.UnitWeapons(), record->Id, [](const Simulation::WeaponBufferElement& e) { return e.Id; });
  // When the catalog knows the weapon but the unit does not carry it, the record is dropped as
  // well. Returning it with the empty element would break the rule that a non-null Info means a
  // real element.
  return found != nullptr ? WeaponElement{record, found} : WeaponElement{nullptr, &EmptyWeapon()};
}

BehaviorElement SelectBehavior(Frame& frame, const std::string& name) {
  if (frame.SharedData == nullptr || frame.SharedData->BehaviorData == nullptr) return {nullptr, &EmptyBehavior()};
  const Data::BehaviorData& catalog = *frame.SharedData->BehaviorData;
  if (!catalog.Exists(name)) return {nullptr, &EmptyBehavior()};
  const Data::BehaviorInfo* record = catalog.Get(name);
  // Matched on BehaviorId, where abilities and weapons are matched on Id.
  const auto* found = FirstWithId(frame.UnitBehaviors(), record->Id,
                                  [](const Simulation::PassiveBehaviorBufferElement& e) { return e.BehaviorId; });
  return found != nullptr ? BehaviorElement{record, found} : BehaviorElement{nullptr, &EmptyBehavior()};
}

// The named formula evaluated for the frame's unit, 0 when the level has no such formula or the
// unit is gone. The world's catalogs and queries are read as they are; random values come from
// the UI's own generator. The evaluator takes a mutable manager but only reads it.
FP SelectFormula(Frame& frame, const std::string& name) {
  if (frame.SharedData == nullptr || frame.SharedData->ExpressionData == nullptr || frame.EntityManager == nullptr) return FP::Zero;
  // Here an unknown name shows up as a null result, so no separate existence check precedes the
  // lookup.
  const Data::ExpressionInfo* item = frame.SharedData->ExpressionData->Find(name);
  if (item == nullptr || item->Proto == nullptr) return FP::Zero;
  const Entity unit = frame.UnitEntity;
  // Tested on every read, as the unit may be destroyed while a binding to it remains.
  if (unit.IsNull() || !frame.EntityManager->Exists(unit)) return FP::Zero;
  auto& manager = const_cast<Platform::Ecs::EntityManager&>(*frame.EntityManager);
  Simulation::EvaluationServices services = Simulation::EvaluationServices::Of(manager);
  // If the manager yields no expression catalog, the services are built from the frame's shared
  // data instead.
  if (services.Expressions == nullptr) services = Simulation::EvaluationServices::FromSharedData(*frame.SharedData, nullptr);
  // Must follow the fallback above, which replaces the whole services object and would discard
  // this generator.
  services.Random = &UnitExpression::PresentationRandom();
  // The same unit stands as caster, source and target, so a formula that refers to any of the
  // three reads this unit.
  Simulation::ExpressionContext context(Simulation::EffectCaster::OtherCasterWithoutEffectTree(unit, manager),
                                        Simulation::EffectSource::UnitEffectSource(unit, manager), Simulation::Target::FromEntity(unit),
                                        manager, nullptr, FP::Zero, services);
  return context.GetValue(*item->Proto).ToFP();
}

// ---- The tree

// Current, Max, Percentage, Fraction and Regeneration of one pool (health, mana or shield).
template <class Pool, class Current, class Max>
void AddPool(const std::shared_ptr<ExpressionConverter<Frame, const Pool&>>& pool, Current current, Max max,
             const NumberFormatter& formatter) {
  // The accessors are captured by copy because the nodes outlive this call. Only Current and Max
  // take the pool's formatter; the three values below are added without one.
  pool->Add([current](const Pool& p) { return current(p); }, "Current", formatter);
  pool->Add([max](const Pool& p) { return max(p); }, "Max", formatter);
  pool->Add([current, max](const Pool& p) { return PercentageOf(current(p), max(p)); }, "Percentage");
  pool->Add([current, max](const Pool& p) { return FractionOf(current(p), max(p)); }, "Fraction");
  pool->Add([](const Pool& p) { return p.Regeneration; }, "Regeneration");
}

void AddExpressions(FrameNode& root) {
  // Passes the frame through unchanged. The node exists only to consume the word "Expression", so
  // that the next piece of the path reaches the dynamic child as the formula's name.
  auto expressions = root.Add([](Frame& frame) -> Frame& { return frame; }, "Expression");
  expressions->AddDynamic([](Frame& frame, const std::string& name) { return SelectFormula(frame, name); });
}

void AddAbilities(FrameNode& root) {
  auto abilities = root.Add([](Frame& frame) -> Frame& { return frame; }, "Ability");
  // The explicit reference return type matters: without it the lambda would return a copy of the
  // whole element on every read.
  auto ability = abilities->AddDynamic(
      [](Frame& frame, const std::string& name) -> const Simulation::AbilityBufferElement& { return SelectAbility(frame, name); });
  using Ability = Simulation::AbilityBufferElement;
  ability->Add([](const Ability& e) { return e.CooldownRatio(); }, "CooldownRatio");
  // The modifier applied to a base of 1, which gives the speed relative to the unmodified one.
  ability->Add([](const Ability& e) { return e.AbilityModifiers.AbilitySpeedModifier.Apply(FP::One); }, "Speed");
  ability->Add([](const Ability& e) { return e.MaxCharge; }, "MaxCharge");
  ability->Add([](const Ability& e) { return e.CurrentCharge; }, "ChargeCount");
}

void AddWeapons(FrameNode& root) {
  auto weapons = root.Add([](Frame& frame) -> Frame& { return frame; }, "Weapon");
  auto weapon = weapons->AddDynamic([](Frame& frame, const std::string& name) { return SelectWeapon(frame, name); });
  // Reads 0 when the unit lacks the weapon or the record has no stats. A timer of 0.5 with a
  // period of 2 gives 0.25.
  weapon->Add(
      [](const WeaponElement& e) {
        // The FP quotient by a period of 0 is the type's own answer for a zero divisor.
        return e.Info == nullptr || !e.Info->Stats ? FP::Zero : e.Element->CooldownTimer / e.Info->Stats->Period;
      },
      "CooldownRatio");
  weapon->Add([](const WeaponElement& e) { return e.Element->WeaponModifiers.AttackSpeedModifier.Apply(FP::One); }, "Speed");
}

void AddBehaviors(FrameNode& root) {
  auto behaviors = root.Add([](Frame& frame) -> Frame& { return frame; }, "Behavior");
  auto behavior = behaviors->AddDynamic([](Frame& frame, const std::string& name) { return SelectBehavior(frame, name); });
  behavior->Add([](const BehaviorElement& e) { return e.Element->StackCount; }, "StackCount");
  behavior->Add(
      [](const BehaviorElement& e) {
        // Also 0 for a behaviour the catalog knows but the unit does not carry, since
        // SelectBehavior returns no record then.
        return e.Info == nullptr || e.Info->Proto == nullptr ? 0 : static_cast<std::int32_t>(e.Info->Proto->max_stack_count());
      },
      "MaxStackCount");
}

std::shared_ptr<FrameNode> CreateExpressionGetter() {
  auto root = FrameNode::MakeValue([](Frame& frame) -> Frame& { return frame; });

  // Yields a pointer that may be null, so each child below tests it and falls back to an empty
  // string.
  auto info = root->Add([](Frame& frame) { return frame.Info; }, "Info");
  info->Add([](const Data::UnitInfo* unit) { return unit != nullptr ? unit->Name : std::string(); }, "Name");
  info->Add([](const Data::UnitInfo* unit) { return unit != nullptr && unit->Proto != nullptr ? unit->Proto->ingame_icon() : std::string(); },
            "Icon");

  // Health has its own formatter so that a small remainder is not shown as 0; mana and shield use
  // plain rounding.
  const NumberFormatter health = [](double v) { return UnitExpression::FormatHealth(v); };
  const NumberFormatter whole = [](double v) { return UnitExpression::FormatWholeNumber(v); };
  AddPool(root->Add([](Frame& frame) -> const Components::UnitHealthComponent& { return frame.UnitHealth(); }, "Health"),
          [](const Components::UnitHealthComponent& p) { return p.CurHealth(); },
          [](const Components::UnitHealthComponent& p) { return p.MaxHealth; }, health);
  AddPool(root->Add([](Frame& frame) -> const Components::UnitManaComponent& { return frame.UnitMana(); }, "Mana"),
          [](const Components::UnitManaComponent& p) { return p.CurMana(); }, [](const Components::UnitManaComponent& p) { return p.MaxMana; },
          whole);
  AddPool(root->Add([](Frame& frame) -> const Components::UnitShieldComponent& { return frame.UnitShield(); }, "Shield"),
          [](const Components::UnitShieldComponent& p) { return p.CurShield(); },
          [](const Components::UnitShieldComponent& p) { return p.MaxShield; }, whole);
  root->Add([](Frame& frame) { return frame.UnitMovement().ModifiedMoveSpeed(); }, "MoveSpeed");

  AddExpressions(*root);
  AddAbilities(*root);
  AddWeapons(*root);
  AddBehaviors(*root);
  return root;
}

// Built on first use and kept for the process: bindings hold nodes of it.
const std::shared_ptr<FrameNode>& RootNode() {
  // Initialised once, even if several threads arrive together, as the language guarantees for
  // local statics.
  static const std::shared_ptr<FrameNode> root = CreateExpressionGetter();
  return root;
}

}  // namespace

// The one tree that Parse walks for every binding, so a node added through this reference becomes
// visible to later bindings too.
UnitExpression::Getter& UnitExpression::RootGetter() { return *RootNode(); }

Common::FixedPointMath::FRandom& UnitExpression::PresentationRandom() {
  // Starts from the fixed seed 0 and is shared by all formula reads, so each draw advances the
  // sequence for the next reader.
  static Common::FixedPointMath::FRandom random(0);
  return random;
}

std::string UnitExpression::FormatHealth(double value) {
  // Rounding alone would show 0.3 as "0", as if nothing were left. Exactly 0 still gives "0".
  if (value > 0.0 && value < 1.0) return "1";
  return FormatWholeNumber(value);
}

std::string UnitExpression::FormatWholeNumber(double value) { return std::to_string(TruncateToInt32(value + 0.5)); }

UnitExpression::UnitExpression(std::string variable, std::shared_ptr<const Getter> getter)
    : m_variable(std::move(variable)), m_getter(std::move(getter)) {}

std::shared_ptr<UnitExpression> UnitExpression::Parse(const std::string& text, const std::vector<std::string>& pieces) {
  // Guards the call to front() below, which is undefined on an empty list.
  if (pieces.empty()) throw std::runtime_error("a unit binding needs its variable name: \"" + text + "\"");
  std::shared_ptr<Getter> node = RootNode();
  // Starts at 1 because the first piece is the variable, not a node. The pieces Unit, Health,
  // Percentage go from the root to its Health child and then to Percentage; a lone variable name
  // leaves the root itself. The path is resolved once here, and reads only run the getter found.
  for (std::size_t i = 1; i < pieces.size(); ++i) node = node->Find(pieces[i]);
  return std::shared_ptr<UnitExpression>(new UnitExpression(pieces.front(), std::move(node)));
}

bool UnitExpression::GetValue(const InGameUi& ui, ScriptValue& value) const {
  // Looked up by name on every read, so the binding follows whichever frame the variable currently
  // stands for, or none.
  UnitStatusFrame* frame = ui.GetBindingFrame(m_variable);
  // The node's result type decides the kind of value, not the frame: without a frame a string
  // binding still gives an empty string and a numeric one 0.
  if (m_getter->GetResultType() == std::type_index(typeid(std::string))) {
    value = ScriptValue(frame != nullptr ? m_getter->GetString(*frame) : std::string());
  } else {
    // The multiplier affects numbers only: a fraction of 0.25 with a multiplier of 100 gives 25.
    value = ScriptValue(frame != nullptr ? m_getter->GetNumber(*frame) * static_cast<double>(m_multiplier) : 0.0);
  }
  // A missing frame is not reported as a failure; the caller receives the default set above.
  return true;
}

// Refers to the formatter held by the shared tree node, which m_getter keeps alive.
const NumberFormatter& UnitExpression::GetFormatter() const { return m_getter->GetFormatter(); }

}  // namespace VORN::Engine::Ui
