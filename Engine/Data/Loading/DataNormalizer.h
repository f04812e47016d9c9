// Brings one data file up to the current schema, in place.
//
// Every use of a deprecated field in the unit, weapon, behaviour, effect, validator, ability
// and actor definitions is reported in the engine log and, where the level allows, moved into
// its replacement field; last, the spawn waves are brought into their canonical shape (lists
// instead of the keyed forms, positional names: see SpawnWaveNormalizer.h). The loader runs it
// on each data file it parses from JSON, right after parsing, and before baking a level's JSON
// into binary data.
//
// Messages start "[DataIssue] " (a deprecated field met) or "[DataError] " (a deprecated field
// together with its replacement, for weapons and custom events), then the kind, the
// definition's name (its map key) and the rule's text.
#pragma once

#include <string>
#include <string_view>

#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

// How far the normalizer may change data.
enum class NormalizeLevel {
  NoUpdate = 0,                  // report only (the rules that always apply still do)
  Update = 1,                    // also move deprecated values into free replacement fields
  UpdateAndResolveConflict = 2,  // also drop a deprecated value whose replacement is set
};

// Where a message goes.
enum class LogLevel {
  NoLog = 0,       // nowhere
  InfoLog = 1,     // engine log, information
  WarningLog = 2,  // engine log, warning
  ErrorLog = 3,    // engine log, error
};

enum class NormalizeResult {
  NoDeprecatedFields = 0,
  DeprecatedFieldsUpdated = 1,   // a deprecated field was met
  DeprecatedFieldsConflict = 2,  // a deprecated field was met together with its replacement
};

class DataNormalizer {
 public:
  // Normalizes `file` in place. `updateLog` is the channel of the messages that report a
  // deprecated field, `conflictLog` that of conflicts. Definitions keep their map keys and
  // order; spawn waves are re-keyed by position.
  static NormalizeResult Normalize(vorn::engine::proto::DataFile& file, NormalizeLevel level, LogLevel updateLog,
                                   LogLevel conflictLog);

  // A normalizer over `file`, which must outlive it. The flags are never reset: a second run
  // reports what both runs met.
  DataNormalizer(vorn::engine::proto::DataFile& file, NormalizeLevel level, LogLevel updateLog, LogLevel conflictLog);
  NormalizeResult Normalize();

  // Writes `message` to the engine log at the channel's level; NoLog writes nothing.
  static void LogMessage(LogLevel log, std::string_view message);

  // The current filter for an earlier boolean one; `old` is not changed.
  static vorn::engine::proto::SearchFilter FixSearchFilter(const vorn::engine::proto::OldSearchFilter& old);
  // The current offset record for an earlier one; all three components set, `direction` dropped.
  static vorn::engine::proto::EffectOffset FixOffset(
      const vorn::engine::proto::EffectLaunchMissile::ImpactLocationOffset& offset);

 private:
  struct Texts;

  bool ShouldeUpdate() const;
  bool ShouldResolveConflict() const;
  void Mark() { m_updated = true; }
  void MarkConflict() { m_updated = m_conflicted = true; }
  void LogUpdate(const std::string& message) const { LogMessage(m_updateLog, message); }

  // The rule shapes (see the .cpp). Each takes the definition's name.
  template <class Clear, class Write>
  void Replace(const Texts& texts, const std::string& name, bool replacementPresent, Clear clearDeprecated,
               Write writeReplacement);
  template <class Clear>
  void Drop(std::string_view prefix, const std::string& name, std::string_view text, Clear clear);
  template <class Clear, class Write>
  void Overwrite(std::string_view prefix, const std::string& name, std::string_view text, Clear clear, Write write);

  void NormalizeFile();
  void NormalizeUnit(const std::string& name, vorn::engine::proto::Unit& unit);
  void NormalizeWeapon(const std::string& name, vorn::engine::proto::Weapon& weapon);
  void NormalizeBehavior(const std::string& name, vorn::engine::proto::Behavior& behavior);
  void NormalizeEffect(const std::string& name, vorn::engine::proto::Effect& effect);
  void NormalizeValidator(const std::string& name, vorn::engine::proto::Validator& validator);
  void NormalizeAbility(const std::string& name, vorn::engine::proto::Ability& ability);
  void NormalizeActor(const std::string& name, vorn::engine::proto::Actor& actor);
  void NormalizeUnitActor(const std::string& name, vorn::engine::proto::UnitActor& actor);
  void NormalizeModelActor(const std::string& name, vorn::engine::proto::ModelActor& actor);
  void NormalizeActionActor(const std::string& name, vorn::engine::proto::ActionActor& actor);
  void NormalizeActorEvent(const std::string& name, vorn::engine::proto::ActorEvent& event);
  void NormalizeHostSite(const std::string& name, vorn::engine::proto::HostSite& site);
  void NormalizeActorTerm(const std::string& name, vorn::engine::proto::ActorTerm& term);
  void NormalizeActorAction(const std::string& name, vorn::engine::proto::ActorAction& action);
  void NormalizeSendCustomEvent(const std::string& name, vorn::engine::proto::ActorAction::SendCustomEvent& event);
  void NormalizeOnCustomEvent(const std::string& name, vorn::engine::proto::ActorTerm::CustomEvent& event);
  void NormalizeAreaSearchEffect(const std::string& name, vorn::engine::proto::EffectAreaSearch& search);
  void NormalizeLaunchMissileEffect(const std::string& name, vorn::engine::proto::EffectLaunchMissile& launch);
  void NormalizePersistentEffect(const std::string& name, vorn::engine::proto::EffectPersistent& persistent);
  void NormalizeApplyTagEffect(const std::string& name, vorn::engine::proto::EffectApplyTag& applyTag);
  void NormalizeEnumerateUnitListEffect(const std::string& name, vorn::engine::proto::EffectEnumerateUnitList& list);
  void NormalizeUnitWithinRange(const std::string& name, vorn::engine::proto::Validator::UnitWithinRange& validator);
  void NormalizeNearbyUnitHealth(const std::string& name, vorn::engine::proto::Validator::NearbyUnitHealth& validator);

  vorn::engine::proto::DataFile& m_file;
  NormalizeLevel m_level;
  LogLevel m_updateLog;
  LogLevel m_conflictLog;
  bool m_updated = false;
  bool m_conflicted = false;
};

}  // namespace VORN::Engine::Data
