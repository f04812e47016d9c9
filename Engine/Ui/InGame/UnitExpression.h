#pragma once
// Unit bindings: a path that starts with the name a unit is bound under ("hero.Health.Current",
// "tower.Ability.Fireball.CooldownRatio") and is walked once, when parsed, through the typed
// tree of unit values built over the unit's status frame. Every rendered frame the end node reads
// the bound unit's status frame, which the host keeps while the name is watched.

#include <memory>
#include <string>
#include <vector>

#include "Engine/Ui/InGame/Expression.h"
#include "Engine/Ui/InGame/ExpressionConverter.h"
#include "math/FRandom.h"

namespace VORN::Engine::Ui {

class UnitStatusFrame;

class UnitExpression final : public Expression {
 public:
  // The binding `text`, already split at every "." (`pieces`, empty pieces kept): the first
  // piece names the unit variable, the rest is walked from the root of the unit tree. Raises the
  // tree's unknown-field error.
  static std::shared_ptr<UnitExpression> Parse(const std::string& text, const std::vector<std::string>& pieces);

  const std::string& Key() const override { return m_variable; }
  void SetMultiplier(float multiplier) override { m_multiplier = multiplier; }
  bool GetValue(const InGameUi& ui, ScriptValue& value) const override;
  const NumberFormatter& GetFormatter() const override;

  using Getter = ExpressionConverter<UnitStatusFrame>;
  // The root of the unit tree, built on the first call.
  static Getter& RootGetter();
  // The end node of the path.
  const Getter& GetGetter() const noexcept { return *m_getter; }
  // The generator formula bindings draw their random values from (seeded with 0 at start).
  static Common::FixedPointMath::FRandom& PresentationRandom();

  // The whole-number text of health values: 1 strictly between 0 and 1, otherwise v + 0.5
  // truncated toward zero (clamped to the 32-bit range).
  static std::string FormatHealth(double value);
  // v + 0.5 truncated toward zero (clamped to the 32-bit range): mana and shield values.
  static std::string FormatWholeNumber(double value);

 private:
  UnitExpression(std::string variable, std::shared_ptr<const Getter> getter);

  std::string m_variable;
  std::shared_ptr<const Getter> m_getter;
  float m_multiplier = 1.0f;
};

}  // namespace VORN::Engine::Ui
