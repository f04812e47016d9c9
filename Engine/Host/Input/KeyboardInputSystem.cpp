/*
 * Turns the key presses of a rendered frame into debug clock commands and developer cheats. The
 * presentation update runs the cheats first and the clock keys second, and both read the device
 * through the same small helpers, which answer false when there is no key source. The simulation
 * systems are looked up when the cross references are set and dropped on cleanup, so outside that
 * span the handlers find null and do nothing. Gold is written straight into the shared player
 * data, while ability casts, defeat and victory are queued on simulation systems. Casts draw from
 * a shuffled list of candidates collected from the structures' ability buffers.
 */
#include "Engine/Host/Input/KeyboardInputSystem.h"

#include <algorithm>
#include <set>

#include "Engine/Data/Catalogs/AbilityData.h"
#include "Engine/Data/Catalogs/PlayerData.h"
#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Actions/ActionSystem.h"
#include "Engine/Simulation/Combat/CombatComponents.h"
#include "Engine/Simulation/Components/Components.h"
#include "Engine/Simulation/Flow/EndGameSystem.h"
#include "Engine/Simulation/Input/InputSystem.h"
#include "Engine/Simulation/World/SharedDataSystem.h"
#include "platform/build/Build.h"
#include "platform/ecs/EntityManager.h"
#include "platform/ecs/World.h"
#include "platform/host/Input.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Host {

namespace {

namespace pb = ::vorn::engine::proto;
using Common::FixedPointMath::FP;
using Platform::Log;
using Platform::Ecs::Entity;
using Platform::Host::KeyCode;

// The player whose structures the ability cheats cast with, whatever the local player.
constexpr std::int32_t CheatPlayer = 1;

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

// The trailing space belongs to the prefix: "TowerMorph Ice" matches, "TowerMorphing" does not.
bool KeyboardInputSystem::IsMorphCheatAbility(std::string_view name) { return name.starts_with("TowerMorph "); }

bool KeyboardInputSystem::IsEnhanceCheatAbility(std::string_view name) {
  // "Tower Ice Enhance 2" passes. "Tower Ice Enhance" fails because a space must follow the word,
  // and "Max" anywhere in the name excludes it.
  return name.starts_with("Tower ") && Contains(name, " Enhance ") && !Contains(name, "Max");
}

bool KeyboardInputSystem::IsSellCheatAbility(std::string_view name) { return name == "GameSystem Sell"; }

// ---- Life cycle

void KeyboardInputSystem::InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) {
  m_sharedDataSystem = world.GetExistingSimulationSystem<Simulation::SharedDataSystem>();
  m_inputSystem = world.GetExistingSimulationSystem<Simulation::InputSystem>();
  m_actionSystem = world.GetExistingSimulationSystem<Simulation::ActionSystem>();
  m_endGameSystem = world.GetExistingSimulationSystem<Simulation::EndGameSystem>();
  // Last, because the Cheater copies the pointer values: initialized before the lookups it would
  // keep null.
  m_cheater.Initialize(*this, m_sharedDataSystem, m_actionSystem);
}

void KeyboardInputSystem::CleanupCrossReferences() {
  m_sharedDataSystem = nullptr;
  m_inputSystem = nullptr;
  m_actionSystem = nullptr;
  m_endGameSystem = nullptr;
  // The Cheater holds its own copies of the pointers and must drop them together with the system.
  m_cheater.Clear();
}

// ---- Keys

bool KeyboardInputSystem::Pressed(KeyCode key) const { return m_sources.Keys != nullptr && m_sources.Keys->GetKeyDown(key); }

bool KeyboardInputSystem::Held(KeyCode key) const { return m_sources.Keys != nullptr && m_sources.Keys->GetKey(key); }

bool KeyboardInputSystem::ShiftHeld() const { return Held(KeyCode::LeftShift) || Held(KeyCode::RightShift); }

void KeyboardInputSystem::OnPresentationUpdate() {
  m_cheater.Update(m_sharedDataSystem, m_endGameSystem);
  CheckKeyboardInput();
}

void KeyboardInputSystem::CheckKeyboardInput() {
  // The function is tested before it is called, since calling an empty std::function throws. The
  // cheats do not pass through this check.
  if (m_sources.CommandTextInputActive && m_sources.CommandTextInputActive()) return;
  if (m_inputSystem == nullptr) return;
  if (Pressed(KeyCode::PageUp)) m_inputSystem->DebugSpeedUp();
  if (Pressed(KeyCode::PageDown)) m_inputSystem->DebugSpeedDown();
  if (Pressed(KeyCode::R)) m_inputSystem->ResetDebugSpeed();
  if (Pressed(KeyCode::P)) m_inputSystem->DebugPause();
  // A fresh press gives one step; the second half repeats it for each frame N and Shift stay down.
  // Joined by "or", the first frame of a Shift press still steps once.
  if (Pressed(KeyCode::N) || (Held(KeyCode::N) && ShiftHeld())) m_inputSystem->DebugStep();
  if (Pressed(KeyCode::F5)) m_inputSystem->SaveReplay();
  // Evaluated left to right, so the profiling flag is asked for only in a frame where F6 was
  // pressed.
  if (Pressed(KeyCode::F6) && m_sources.TriggerProfiling && m_sources.TriggerProfiling() && m_actionSystem != nullptr)
    m_actionSystem->DumpTriggerProfiling(Platform::PersistentData::Folder());
}

// ---- Cheats

void KeyboardInputSystem::Cheater::Initialize(KeyboardInputSystem& owner, Simulation::SharedDataSystem* sharedData,
                                              Simulation::ActionSystem* actions) {
  m_owner = &owner;
  m_sharedDataSystem = sharedData;
  m_actionSystem = actions;
}

void KeyboardInputSystem::Cheater::Clear() {
  m_owner = nullptr;
  m_sharedDataSystem = nullptr;
  m_actionSystem = nullptr;
}

bool KeyboardInputSystem::Cheater::Allowed(Simulation::SharedDataSystem* sharedData) {
  // Refusing on null shared data is what lets Update dereference it without a test of its own.
  if (!Platform::Build::EnableCheat || sharedData == nullptr || sharedData->SharedData() == nullptr) return false;
  // A cheat would change one peer's simulation alone: the game would fall out of step.
  if (!sharedData->SharedData()->IsMultiplayer) return true;
  // The flag is not set back afterwards, so repeated cheat keys in a multiplayer game give a
  // single warning.
  if (!m_refusalLogged) Log::Warning("Cheats are refused in a multiplayer game.");
  m_refusalLogged = true;
  return false;
}

// Called after the action itself, once per cheat. The counter is what CheatsApplied reports to the
// host, so a new cheat has to end here too.
void KeyboardInputSystem::Cheater::Acted(const char* what) {
  ++m_applied;
  Log::Warning(std::string("Cheat: ") + what);
  if (m_owner != nullptr && m_owner->m_sources.MarkCheats) m_owner->m_sources.MarkCheats();
}

void KeyboardInputSystem::Cheater::Update(Simulation::SharedDataSystem* sharedData, Simulation::EndGameSystem* endGame) {
  if (m_owner == nullptr || !Platform::Build::EnableCheat) return;
  const KeyboardInputSystem& keys = *m_owner;
  const bool gold = keys.Pressed(KeyCode::Equals) || keys.Pressed(KeyCode::KeypadPlus);
  const bool morph = keys.Pressed(KeyCode::U), enhance = keys.Pressed(KeyCode::I), sell = keys.Pressed(KeyCode::J);
  const bool defeat = keys.Pressed(KeyCode::End), victory = keys.Pressed(KeyCode::Home);
  // Allowed comes after the key test, so a multiplayer game in which no cheat key is pressed logs
  // no refusal.
  if (!(gold || morph || enhance || sell || defeat || victory) || !Allowed(sharedData)) return;
  const bool batch = keys.ShiftHeld();

  if (gold && m_actionSystem != nullptr) {
    Simulation::SharedData& level = *sharedData->SharedData();
    const std::int32_t player = level.CurrentPlayerId;
    const FP amount(batch ? CheatGoldBatch : CheatGold);
    Data::PlayerInfo& info = level.PlayerData->GetPlayerInfo(player);
    // The player data takes the new total but the event carries the difference: with 500 gold, a
    // plain press stores 1500 and announces 1000.
    info.SetGold(info.Gold() + amount);
    m_actionSystem->EnqueueOnGoldChangedEvent(player, amount);
    Acted(batch ? "+100000 gold" : "+1000 gold");
  }
  if (morph) CastAbility(&IsMorphCheatAbility, batch);
  if (enhance) CastAbility(&IsEnhanceCheatAbility, batch);
  if (sell) CastAbility(&IsSellCheatAbility, batch);
  if (defeat && endGame != nullptr) {
    endGame->EnqueueDefeat();
    Acted("defeat");
  }
  if (victory && endGame != nullptr) {
    endGame->EnqueueVictory();
    Acted("victory");
  }
}

// Gives one entry per matching ability, so a structure with two matches appears twice. Missing
// systems or data give an empty list, which callers treat as nothing to cast.
std::vector<KeyboardInputSystem::CastCandidate> KeyboardInputSystem::Cheater::Candidates(bool (*condition)(std::string_view)) {
  std::vector<CastCandidate> candidates;
  if (m_actionSystem == nullptr || m_sharedDataSystem == nullptr || m_sharedDataSystem->SharedData() == nullptr ||
      m_owner == nullptr)
    return candidates;
  const Data::AbilityData* abilities = m_sharedDataSystem->SharedData()->AbilityData.get();
  if (abilities == nullptr) return candidates;
  Platform::Ecs::EntityManager& manager = m_actionSystem->EntityManager();
  for (const Entity e : m_actionSystem->GetUnitComponentGroup().ToEntityArray()) {
    const auto unit = manager.GetComponentData<Simulation::Components::UnitComponent>(e);
    if (unit.UnitType() != pb::UnitComponent_UnitType_STRUCTURE || unit.PlayerId != CheatPlayer) continue;
    if (!manager.HasBuffer<Simulation::AbilityBufferElement>(e)) continue;
    const auto buffer = manager.GetBuffer<Simulation::AbilityBufferElement>(e, true);
    for (std::int32_t i = 0; i < buffer.Length(); ++i) {
      const Simulation::AbilityBufferElement& element = buffer[i];
      if (!element.Enabled || element.Hide) continue;
      const Data::AbilityInfo* info = abilities->GetAbility(element.Id);
      // An id the catalog does not know gives null and is skipped before its name is read.
      if (info == nullptr || !condition(info->Name)) continue;
      candidates.push_back({e, element.Id, static_cast<std::uint32_t>(m_random())});
    }
  }
  // Sorting by the random draws shuffles the list; equal draws keep the order of collection. Draws
  // 7, 3, 7 for A, B, C give B, A, C.
  std::stable_sort(candidates.begin(), candidates.end(), [](const CastCandidate& a, const CastCandidate& b) { return a.Order < b.Order; });
  return candidates;
}

void KeyboardInputSystem::Cheater::CastAbility(bool (*condition)(std::string_view), bool batch) {
  const std::vector<CastCandidate> candidates = Candidates(condition);
  // Leaving here keeps the size minus one below from wrapping around, and leaves the press
  // uncounted. A list with entries also proves that the action system is not null.
  if (candidates.empty()) return;
  if (batch) {
    std::set<Entity> cast;
    for (const CastCandidate& candidate : candidates) {
      // The first entry of a structure in shuffled order wins. With (A, 5), (B, 5), (A, 9), A
      // starts 5, B starts 5 and the 9 is skipped.
      if (!cast.insert(candidate.Entity).second) continue;
      m_actionSystem->EnqueueStartAbility(candidate.AbilityId, candidate.Entity, candidate.Entity);
    }
  } else {
    // Both bounds are inclusive, hence the minus one: four candidates give an index from 0 to 3.
    std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1);
    const CastCandidate& candidate = candidates[pick(m_random)];
    m_actionSystem->EnqueueStartAbility(candidate.AbilityId, candidate.Entity, candidate.Entity);
  }
  // Counts as one cheat however many structures were cast with.
  Acted(batch ? "ability cast on every tower" : "ability cast on a tower");
}

}  // namespace VORN::Engine::Host
