#pragma once
// KeyboardInputSystem: the presentation-world system of the local-player group that gives a
// developer the keyboard over the simulation's clock and, through its Cheater, the cheats. It
// runs every rendered frame right after the local input system.
//
// Clock keys (unless the HUD's command text field has the keyboard): Page Up and Page Down
// scale the debug speed by 1.5 up and down, R resets it, P toggles the debug pause, N asks for
// one tick while paused (held with Shift, every frame), F5 saves the replay recorded so far and
// F6 writes the trigger profiling dump while profiling is on. The keys are tested in that order
// and several may act in one frame.
//
// Cheats (while Build::EnableCheat is on, whatever the text field): "=" or keypad "+" adds 1,000
// gold to the local player (100,000 with Shift), U, I and J start a random tower ability of
// player 1's structures (every such structure once with Shift), End queues defeat and Home
// victory. They change the simulation outside the recorded input, so they are refused in a
// multiplayer game, and every cheat that acts marks the replay the game records (Sources::MarkCheats).

#include <cstdint>
#include <functional>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Simulation/World/SlotPlaceholders.h"
#include "platform/ecs/Entity.h"
#include "platform/host/KeyCode.h"

namespace VORN::Platform::Host {
class InputState;
}
namespace VORN::Engine::Simulation {
class ActionSystem;
class EndGameSystem;
class InputSystem;
}  // namespace VORN::Engine::Simulation

namespace VORN::Engine::Host {

class KeyboardInputSystem : public Simulation::KeyboardInputSystem {
 public:
  // What the system reads besides the game's worlds; each may be unset.
  struct Sources {
    // The rendered frame's device input; null: no key is ever pressed.
    const Platform::Host::InputState* Keys = nullptr;
    // Whether the HUD's command text field has the keyboard; unset: it never has.
    std::function<bool()> CommandTextInputActive;
    // Whether trigger profiling is on (the scripts' debug flag); unset: it is off.
    std::function<bool()> TriggerProfiling;
    // Marks the replay the game records as changed by cheats; unset: nothing is marked.
    std::function<void()> MarkCheats;
  };

  // A candidate of a cheat's ability cast: a structure of player 1 and one of its abilities.
  struct CastCandidate {
    Platform::Ecs::Entity Entity;
    std::int32_t AbilityId = 0;
    std::uint32_t Order = 0;  // the random draw the candidates are sorted by
  };

  // The cheats' gold per press, and with Shift.
  static constexpr std::int32_t CheatGold = 1000;
  static constexpr std::int32_t CheatGoldBatch = 100000;

  // The name conditions of U, I and J.
  static bool IsMorphCheatAbility(std::string_view name);
  static bool IsEnhanceCheatAbility(std::string_view name);
  static bool IsSellCheatAbility(std::string_view name);

  KeyboardInputSystem() = default;
  explicit KeyboardInputSystem(Sources sources) : m_sources(std::move(sources)) {}

  // The cheats, then the clock keys.
  void OnPresentationUpdate() override;

  // How many cheats have acted in this game; the host skips its check that the presentation
  // leaves the simulation alone for a frame in which this changed.
  std::int64_t CheatsApplied() const noexcept { return m_cheater.Applied(); }

  // The cheats' ability casts: the candidates of `condition`, in the order the cast walks them,
  // with the draws of this system's random generator.
  std::vector<CastCandidate> CastCandidates(bool (*condition)(std::string_view)) { return m_cheater.Candidates(condition); }

 protected:
  void InitializeCrossReferences(Simulation::Bootstrap::GameWorld& world) override;
  void CleanupCrossReferences() override;

 private:
  class Cheater {
   public:
    void Initialize(KeyboardInputSystem& owner, Simulation::SharedDataSystem* sharedData, Simulation::ActionSystem* actions);
    void Clear();
    // One frame of cheats.
    void Update(Simulation::SharedDataSystem* sharedData, Simulation::EndGameSystem* endGame);
    void CastAbility(bool (*condition)(std::string_view), bool batch);
    std::vector<CastCandidate> Candidates(bool (*condition)(std::string_view));
    std::int64_t Applied() const noexcept { return m_applied; }

   private:
    bool Allowed(Simulation::SharedDataSystem* sharedData);
    void Acted(const char* what);

    KeyboardInputSystem* m_owner = nullptr;
    Simulation::SharedDataSystem* m_sharedDataSystem = nullptr;
    Simulation::ActionSystem* m_actionSystem = nullptr;
    std::mt19937 m_random{std::random_device{}()};
    std::int64_t m_applied = 0;
    bool m_refusalLogged = false;
  };

  bool Pressed(Platform::Host::KeyCode key) const;
  bool Held(Platform::Host::KeyCode key) const;
  bool ShiftHeld() const;
  void CheckKeyboardInput();

  Sources m_sources;
  Simulation::SharedDataSystem* m_sharedDataSystem = nullptr;
  Simulation::InputSystem* m_inputSystem = nullptr;
  Simulation::ActionSystem* m_actionSystem = nullptr;
  Simulation::EndGameSystem* m_endGameSystem = nullptr;
  Cheater m_cheater;
};

}  // namespace VORN::Engine::Host
