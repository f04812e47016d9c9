#pragma once
// The HUD's own short sounds (menus, wave calls, the rally point, the looping targeting sound),
// played by asset address. Apart from the level's sound manager, which plays music and the
// actors' sounds.
//
// The manager owns one audio source per address, made when the address's first load succeeds
// and kept for the manager's life. Loads run on the manager's own routine runner, which the hub
// pumps once per rendered frame (PumpRoutines), so no load outlives the manager. Loads still
// running are not recorded: two plays of an unloaded address start two loads, and both
// completions play the one source. An address that cannot be loaded plays nothing, silently,
// and is tried again at the next play. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "Engine/Presentation/Sound/AudioSource.h"
#include "platform/host/Mixer.h"
#include "platform/prefs/Preferences.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Ui::Hud {

// The addresses the HUD's controllers play.
struct HudSounds {
  static constexpr std::string_view RallyPointPlaced = "Assets/Bundles/Sound/UI/version2/in_game/rally_point_placed.wav";
  static constexpr std::string_view TowerSlotMenuOpen = "Assets/Bundles/Sound/UI/version2/in_game/towerslot_menu_open.wav";
  static constexpr std::string_view CallWaveV2 = "Assets/Bundles/Sound/UI/call_wave/call_wave_v2.wav";
  static constexpr std::string_view CallWaveV4 = "Assets/Bundles/Sound/UI/call_wave/call_wave_v4.wav";
  static constexpr std::string_view TargetingLooping = "Assets/Bundles/Sound/UI/version2/in_game/targeting_looping.wav";
};

class HudSoundManager {
 public:
  static constexpr std::string_view PlaySoundKey = "PlaySound";

  // `mixer` and `preferences` must outlive the manager.
  HudSoundManager(Platform::Host::Mixer& mixer, Platform::Preferences& preferences);
  ~HudSoundManager();
  HudSoundManager(const HudSoundManager&) = delete;
  HudSoundManager& operator=(const HudSoundManager&) = delete;

  // The player's sound switch: on while the preference "PlaySound" (default 1) is exactly 1.
  bool IsPlaySound() const;
  void SetPlaySound(bool on);

  // Plays the address's sound from its start with the loop flag `loop`, loading it first when it
  // has no source yet. Does nothing (no load either) while the switch is off.
  void PlaySound(std::string_view path, bool loop);
  // Stops the address's source when it has one (also while the switch is off).
  void StopSound(std::string_view path);
  // Starts loading the address's sound without playing it, unless it has a source already.
  void LoadSound(std::string_view path);

  // Per rendered frame: loads advance.
  void PumpRoutines() { m_routines.Pump(); }

  // The address's source; null before its first load ended.
  Presentation::AudioSource* Source(std::string_view path) const;

 private:
  Platform::Routine Load(std::string path, bool play, bool loop);
  Presentation::AudioSource& AddSource(const std::string& path, std::shared_ptr<Presentation::AudioClip> clip);

  Platform::Host::Mixer& m_mixer;
  Platform::Preferences& m_preferences;
  std::map<std::string, std::unique_ptr<Presentation::AudioSource>, std::less<>> m_sounds;
  Platform::RoutineRunner m_routines;  // last: its routines go first
};

}  // namespace VORN::Engine::Ui::Hud
