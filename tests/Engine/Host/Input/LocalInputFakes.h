/*
 * Commands and presentation calls append formatted lines to a vector the test owns, so handing the
 * same vector to both fakes gives one ordered list of strings to compare. The world answers
 * queries from public maps and fields that a test edits between calls. Neither fake carries
 * anything out: after a logged select or move, the selection and the units stay as they were until
 * the test changes them. Both hold the vector by reference, so it must outlive them.
 */
#pragma once
// A tiny world for the local input system: an own tower, a barracks with its troop, an enemy
// creep and a hero, with picking and targeting results set by the test and every recorded
// command and presentation call written to one log in call order.

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Engine/Host/Input/LocalInputSeams.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Testing {

using Simulation::LocalInputWorld;
using Platform::Ecs::Entity;
using Common::FixedPointMath::FP;
using Common::FixedPointMath::FVector;

// %g drops trailing zeros and keeps six significant digits, so At(1, 0, 1) becomes "(1,0,1)".
// Points that differ beyond those digits give the same text.
inline std::string Text(FVector v) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%g,%g,%g)", v.x.AsDouble(), v.y.AsDouble(), v.z.AsDouble());
  return buffer;
}
// Just the index is printed, so entities that differ in their other field but share an index read
// the same in the log.
inline std::string Text(Entity e) { return std::to_string(e.Index); }
inline FVector At(double x, double y, double z) { return FVector(FP(x), FP(y), FP(z)); }

class RecordingCommands final : public Simulation::LocalInputCommands {
 public:
  explicit RecordingCommands(std::vector<std::string>& log) : m_log(log) {}
  void SelectUnit(Entity e) override { m_log.push_back("select " + Text(e)); }
  void DeselectUnit(Entity e) override { m_log.push_back("deselect " + Text(e)); }
  // The overloads differ in the log by one word: a unit target with index 4 gives "ability 51 from
  // 1 on 4", while a ground target gives "ability 50 from 1 at (2,0,3)".
  void StartAbility(std::int32_t id, Entity source, Entity target) override {
    m_log.push_back("ability " + std::to_string(id) + " from " + Text(source) + " on " + Text(target));
  }
  void StartAbility(std::int32_t id, Entity source, FVector location) override {
    m_log.push_back("ability " + std::to_string(id) + " from " + Text(source) + " at " + Text(location));
  }
  void MoveToLocation(Entity e, FVector position) override { m_log.push_back("move " + Text(e) + " to " + Text(position)); }
  void ActivateAbility(Entity e, std::int32_t id) override { m_log.push_back("activate " + Text(e) + " " + std::to_string(id)); }
  void DeactivateAbility(Entity e, std::int32_t id) override {
    m_log.push_back("deactivate " + Text(e) + " " + std::to_string(id));
  }
  void MouseButtonDown(std::int32_t b, Entity e, FVector p, std::int32_t player) override {
    m_log.push_back("mouseDown " + std::to_string(b) + " " + Text(e) + " " + Text(p) + " p" + std::to_string(player));
  }
  void MouseButtonUp(std::int32_t b, Entity e, FVector p, std::int32_t player) override {
    m_log.push_back("mouseUp " + std::to_string(b) + " " + Text(e) + " " + Text(p) + " p" + std::to_string(player));
  }
  void TouchDown(Entity e, FVector p, std::int32_t player) override {
    m_log.push_back("touchDown " + Text(e) + " " + Text(p) + " p" + std::to_string(player));
  }
  void TouchUp(Entity e, FVector p, std::int32_t player) override {
    m_log.push_back("touchUp " + Text(e) + " " + Text(p) + " p" + std::to_string(player));
  }
  // Swipe coordinates are logged as raw fixed-point integers instead of going through %g, so a
  // difference of one raw step already changes the line.
  void SwipeTouchDown(FP x, FP y, std::int32_t player) override {
    m_log.push_back("swipeDown " + std::to_string(x.RawValue()) + " " + std::to_string(y.RawValue()) + " p" +
                    std::to_string(player));
  }
  void SwipeTouchUp(FP x, FP y, std::int32_t player) override {
    m_log.push_back("swipeUp " + std::to_string(x.RawValue()) + " " + std::to_string(y.RawValue()) + " p" +
                    std::to_string(player));
  }

 private:
  std::vector<std::string>& m_log;
};

// The queries that look an entity up in Units answer false, null or an empty list when it is not
// there, so a test can remove a unit by erasing its entry.
class TinyWorld final : public LocalInputWorld {
 public:
  enum class Kind { Unit, Structure, Missile };
  struct UnitData {
    // The defaults describe a living, movable unit of player 1; the constructor states only what
    // departs from that.
    Kind Type = Kind::Unit;
    std::int32_t Player = 1;
    bool Alive = true;
    Entity Parent = Entity::Null();
    std::vector<AbilitySlot> AbilityList;
    bool CanMove = true;
  };

  static constexpr Entity Tower{1, 1};
  static constexpr Entity Barracks{2, 1};
  static constexpr Entity Troop{3, 1};
  static constexpr Entity Creep{4, 1};
  static constexpr Entity Hero{5, 1};
  static constexpr std::int32_t RallyAbility = 40;
  static constexpr std::int32_t Fireball = 50;  // a launched missile aimed at a location
  static constexpr std::int32_t Bolt = 51;      // damage: aimed at a unit

  explicit TinyWorld(std::vector<std::string>& log) : m_log(log) {
    Units[Tower].Type = Kind::Structure;
    Units[Barracks].Type = Kind::Structure;
    // Ability 7 and the rally ability differ here in the last flag alone, which gives the barracks
    // one ordinary and one rally slot.
    Units[Barracks].AbilityList = {{7, true, false}, {RallyAbility, true, true}};
    Units[Troop].Parent = Barracks;
    Units[Creep].Player = 2;
    // Unit is already the default type. What matters is that operator[] creates the entry: without
    // this line Exists(Hero) would be false.
    Units[Hero].Type = Kind::Unit;
    Effects[Fireball].mutable_launch_missile()->set_target_type(vorn::engine::proto::EffectTargetType::LOCATION);
    // Calling the mutable accessor marks the damage message as present, even though no field in it
    // is set.
    Effects[Bolt].mutable_damage();
  }

  std::map<Entity, UnitData> Units;
  std::vector<Entity> Selected;
  Simulation::PickingResults Pick;
  Simulation::TargetingResults Aim;
  std::map<std::int32_t, vorn::engine::proto::Effect> Effects;
  std::set<std::int32_t> PreserveMenu;
  bool DebugLog = false;

  bool Exists(Entity e) const override { return Units.count(e) != 0; }
  // The player is compared with a literal 1, the value CurrentPlayerId returns, so the two must
  // change together. With the constructor's data Creep is refused and the other four entities are
  // accepted.
  bool CanBeSelected(Entity e) const override {
    const auto found = Units.find(e);
    return found != Units.end() && found->second.Type != Kind::Missile && found->second.Player == 1 &&
           found->second.Alive;
  }
  // The kind alone decides. Owner, Alive and CanMove are not consulted, so the enemy creep counts
  // as touch-moveable and the tower does not.
  bool IsTouchMoveable(Entity e) const override {
    const auto found = Units.find(e);
    return found != Units.end() && found->second.Type == Kind::Unit;
  }
  // Looks in Selected without checking Units, so an entity that no longer exists still counts as
  // selected until the test takes it out of the list.
  bool IsSelected(Entity e) const override {
    for (const Entity s : Selected) {
      if (s == e) return true;
    }
    return false;
  }
  Entity Parent(Entity e) const override {
    const auto found = Units.find(e);
    return found == Units.end() ? Entity::Null() : found->second.Parent;
  }
  std::vector<AbilitySlot> Abilities(Entity e) const override {
    const auto found = Units.find(e);
    return found == Units.end() ? std::vector<AbilitySlot>{} : found->second.AbilityList;
  }
  // The flag starts as true whatever the kind, so Tower and Barracks also report that they can
  // move unless a test clears it.
  bool CanMove(Entity e) const override {
    const auto found = Units.find(e);
    return found != Units.end() && found->second.CanMove;
  }
  std::int32_t CurrentPlayerId() const override { return 1; }
  // The pointer leads into the Effects map. It survives the adding of other entries but not the
  // erasing of its own. Ids without an entry, such as 7 and RallyAbility, give null.
  const vorn::engine::proto::Effect* AbilityEffect(std::int32_t id) const override {
    const auto found = Effects.find(id);
    return found == Effects.end() ? nullptr : &found->second;
  }
  bool AbilityPreservesMenu(std::int32_t id) const override { return PreserveMenu.count(id) != 0; }
  // Hands out the live vector, so a caller holding the reference sees later edits to Selected;
  // changing the list while it is being iterated would invalidate the iterators.
  const std::vector<Entity>& SelectedEntities() const override { return Selected; }
  Simulation::PickingResults Picking() const override { return Pick; }
  Simulation::TargetingResults Targeting() const override { return Aim; }
  void UnitAbilityTargetingOn(Entity e, std::int32_t id) override {
    m_log.push_back("actor targetingOn " + Text(e) + " " + std::to_string(id));
  }
  void UnitAbilityTargetingOff(Entity e, std::int32_t id) override {
    m_log.push_back("actor targetingOff " + Text(e) + " " + std::to_string(id));
  }
  void PreAbilityCastTargeted(Entity target, std::int32_t id) override {
    m_log.push_back("actor preCast " + Text(target) + " " + std::to_string(id));
  }
  void ShowCommandMove(FVector p) override { m_log.push_back("hud move " + Text(p)); }
  void ShowCommandFail(FVector p) override { m_log.push_back("hud fail " + Text(p)); }
  void AddPanMoveForce(float x, float y, float z) override {
    char buffer[96];
    // Three significant digits keep float rounding noise out of the compared text: 0.12345 is
    // logged as 0.123.
    std::snprintf(buffer, sizeof buffer, "camera pan (%.3g,%.3g,%.3g)", x, y, z);
    m_log.push_back(buffer);
  }
  bool OutputDebugLog() const override { return DebugLog; }
  std::string AbilityName(std::int32_t id) const override {
    const auto found = Names.find(id);
    return found == Names.end() ? std::string() : found->second;
  }
  std::int32_t CurrentWaveId() const override { return 2; }
  std::string StageName() const override { return "levels/tiny"; }
  std::map<std::int32_t, std::string> Names;

 private:
  std::vector<std::string>& m_log;
};

}  // namespace VORN::Engine::Testing
