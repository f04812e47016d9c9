#pragma once
// Spawn waves (map `spawn_waves`, numbered in file order) and spawn groups (map
// `spawn_pattern_groups`, numbered in name order, then internal and script groups appended).
//
// Unlike the other catalogs these records carry run state (sub-wave countdowns and locks, groups
// added during play), so the level loads both catalogs anew for every start of a level.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Engine/Data/Catalogs/GameData.h"
#include "math/FP.h"
#include "math/FRandom.h"
#include "vorn/engine/spawn_pattern.pb.h"
#include "vorn/engine/spawn_wave.pb.h"

namespace VORN::Engine::Data {

class UnitSpawnPattern;
class Wave;

// A wave definition that cannot be expanded or a dynamic wave or group that cannot be built.
class SpawnDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a script asks of a dynamic wave (the scripting layer fills it from its own options).
struct DynamicWaveOptions {
  struct Group {
    std::string name;                                     // empty: no other group can wait for it
    std::optional<std::vector<std::string>> yield_group;  // the groups this one waits for
    std::string pattern;
    std::string route_name;
    std::int32_t count = 0;
    double initial_delay = 0;
    bool hide_wave_indicator = false;
    std::string group_pattern;  // empty: spawn `unit`
    std::string unit;
  };
  struct Behavior {
    std::string name;
    std::int32_t stack = 0;
  };
  double total_gold = 0, bonus_gold = 0, start_delay = 0, call_wave_countdown = 0;
  std::vector<Group> groups;
  std::optional<std::vector<Behavior>> behaviors;
};

// One unit of a script-registered group.
struct DynamicGroupUnit {
  std::string unit;
  double delay = 0;
  double offset = 0;
};

class SubWave {
 public:
  using FP = Common::FixedPointMath::FP;

  SubWave(std::string laneName, std::string name, std::int32_t id, Wave& parentWave, DataReference patternRef,
          DataReference waypointsRef, std::int32_t lifeCount, FP initialDelay, std::vector<std::int32_t> dependents,
          std::int32_t yieldGroupCount, bool hideWaveIndicator);

  // Resolves the references; `waveTotalHealth` is the hit points this sub-wave will spawn. An
  // unknown pattern name sets `invalidPattern` (after the pattern catalog's message).
  bool Validate(const CatalogSet& sharedData, FP& waveTotalHealth, bool& invalidPattern);
  // One tick of `dt` seconds: true when one group is to be spawned now.
  bool UpdateCooldown(FP dt, Common::FixedPointMath::FRandom& random);
  bool Alive() const { return LifeCount > 0; }
  // One of the sub-waves this one waits for has finished.
  void Signal() { --m_lockCount; }

  const std::vector<std::int32_t>& DependentsList() const { return m_dependents; }
  FP Cooldown() const { return m_cooldown; }
  std::int32_t LockCount() const { return m_lockCount; }

  std::string LaneName;
  std::string Name;
  std::int32_t Id;
  Wave* ParentWave;
  FP GroupInterval;
  const UnitSpawnPattern* Pattern = nullptr;
  DataReference PatternRef, GroupRef, UnitTypeRef, WaypointsRef;
  bool HideWaveIndicator;
  std::int32_t LifeCount;
  vorn::engine::proto::SpawnLane::Affinity Affinity = vorn::engine::proto::SpawnLane::NONE;

 private:
  FP m_cooldown;
  std::int32_t m_lockCount;
  std::vector<std::int32_t> m_dependents;
};

class Wave {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.Wave";
  using FP = Common::FixedPointMath::FP;

  struct InitialBehavior {
    std::int32_t BehaviorId = 0;
    std::int32_t StackCount = 0;
  };

  Wave(std::int32_t id, std::string name, const vorn::engine::proto::SpawnWave* proto);
  Wave(const Wave&) = delete;  // sub-waves point at their wave
  Wave& operator=(const Wave&) = delete;

  // Expands a definition; throws SpawnDataError for two sub-waves of one name.
  static std::unique_ptr<Wave> NewWave(std::int32_t id, const std::string& name,
                                       const vorn::engine::proto::SpawnWave& proto);
  // Builds and validates a dynamic wave; throws SpawnDataError when it cannot.
  static std::unique_ptr<Wave> NewWave(const CatalogSet& sharedData, std::int32_t id, const DynamicWaveOptions& options);

  bool Validate(const CatalogSet& sharedData);

  std::int32_t Id;
  std::string Name;
  FP TotalWaveGold, BonusGold, StartDelay, CallWaveCountdown;
  // By sub-wave id; ids run 0.. in lane order, so the map's order is insertion order.
  std::map<std::int32_t, SubWave> SubWaves;
  std::vector<InitialBehavior> InitialBehaviors;
  FP GoldPerHitPoint;
  const vorn::engine::proto::SpawnWave* Proto;  // null for dynamic waves
};

class SpawnData : public GameData<Wave> {
 public:
  // Throws SpawnDataError when a wave cannot be expanded.
  void Load(const vorn::engine::proto::DataFile& fileProto) override;
  bool Validate(const CatalogSet& sharedData) override;

  Wave* GetWave(std::string_view waveName) const { return Get(waveName); }
  Wave* GetWave(std::int32_t waveId) const { return Get(waveId); }
  std::vector<std::string> GetAllWaveNames() const;
  std::int32_t GetWaveAmount() const { return Count() - 1; }
};

struct SpawnGroupUnit {
  using FP = Common::FixedPointMath::FP;
  SpawnGroupUnit(DataReference unitRef, FP delay, FP offset)
      : Countdown(delay), UnitRef(std::move(unitRef)), Delay(delay), Offset(offset) {}

  FP Countdown;  // seconds left before this unit spawns
  DataReference UnitRef;
  FP Delay;   // seconds after the group's start
  FP Offset;  // sideways offset from the lane point
};

class SpawnGroupPattern {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.SpawnGroupPattern";
  using FP = Common::FixedPointMath::FP;

  SpawnGroupPattern(std::string name, std::int32_t id, std::vector<SpawnGroupUnit> units);
  // The internal group of one unit type.
  SpawnGroupPattern(const DataReference& unitRef, std::int32_t id);

  std::string Name;
  std::int32_t Id;
  std::vector<SpawnGroupUnit> Units;
  FP LongestDelay;
  const vorn::engine::proto::SpawnGroup* Proto = nullptr;  // null for internal and script groups
};

class SpawnGroupPatternData : public GameData<SpawnGroupPattern> {
 public:
  SpawnGroupPatternData();
  void Load(const vorn::engine::proto::DataFile& proto) override;
  bool Validate(const CatalogSet& sharedData) override;

  SpawnGroupPattern* GetGroup(std::string_view name) const;  // null without a message
  SpawnGroupPattern* GetGroup(std::int32_t id) const;        // null outside 0..Count-1
  // The named groups (loaded and script-registered) in id order.
  std::vector<SpawnGroupPattern*> GetAllPatterns() const;
  // Appends the internal group of a unit type; its id.
  std::int32_t Add(const DataReference& unitRef);
  // Registers a script group; throws SpawnDataError for a unit type the level lacks.
  void Add(const CatalogSet& sharedData, const std::string& name, const std::vector<DynamicGroupUnit>& units);
};

}  // namespace VORN::Engine::Data
