#pragma once
// SoundManager: every sound of a running level. Positional sound instances (driven by the model
// actors), one-shot sounds of actor actions and scripts through a per-frame limiter, and the
// level's music with a stack of suspended tracks and volume fades.
//
// The level host owns the manager for the life of its scene object. The manager owns its audio
// sources: sources of finished instances go back to a pool and are reused, never destroyed; the
// music source and the one-shot source live as long as the manager once made. Instance ids only
// grow (the first is 1). SoundCache, the clips by asset address, is shared by every level of the
// process and never cleared, so a clip loaded once is reused by later levels.
//
// Main thread only. The music and fade routines run on the manager's own runner (so none
// outlives it), which the host pumps once per rendered frame with PumpRoutines; a fade reads the
// frame time of the loop the manager was given. The loading routine is the host's to run.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stack>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Presentation/Sound/AudioSource.h"
#include "platform/host/FrameLoop.h"
#include "platform/prefs/Preferences.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::Presentation {

// The level's clips by sound name or path (the shared data's used sound clips).
using SoundClipMap = std::map<std::string, std::shared_ptr<AudioClip>, std::less<>>;

class SoundManager {
 public:
  static constexpr std::int32_t LoopClipId = 99;  // PlayClip's id for "loop the instance"
  static constexpr std::int32_t OneShotMaxPerFrame = 10;
  static constexpr float OneShotDecreaseRate = 0.8f;
  static constexpr float MusicVolumeNormal = 1.0f;
  static constexpr float MusicVolumeLower = 0.15f;
  static constexpr std::string_view PlaySoundKey = "PlaySound";
  static constexpr std::string_view PlayMusicKey = "PlayMusic";

  // `mixer`, `time` and `preferences` must outlive the manager.
  SoundManager(Platform::Host::Mixer& mixer, const Platform::Host::FrameTime& time, Platform::Preferences& preferences);
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  // When true, positional sound instances are not created.
  bool SuppressSound = false;

  // ---- Registry and loading ----
  // Maps each name to the address at the same position (up to the shorter list); a repeated
  // name takes the later address.
  void Init(const std::vector<std::string>& soundNameList, const std::vector<std::string>& soundAddressList);
  // Loads the clips of `names` in one batch: registered names only, cached clips reused; each
  // loaded clip (null for a failed load, which is logged) gets the next sound id and is stored in
  // `usedSoundClips` under its address and in SoundCache.
  Platform::Routine AsyncLoadAssets(std::vector<std::string> names, SoundClipMap& usedSoundClips);
  bool GetSoundId(std::string_view name, std::int32_t& id) const;
  static std::string_view ShortName(std::string_view address);
  std::string MaybeToSoundPath(std::string_view nameOrPath) const;
  // Each entry as MaybeToSoundPath maps it, duplicates dropped, in first-seen order.
  std::vector<std::string> ResolveSoundPath(const std::vector<std::string>& namesOrPaths) const;
  // The clip of a name or path in `usedSoundClips` (which may be absent); null, with the error
  // "Cannot find sound ...", when there is none.
  std::shared_ptr<AudioClip> TryGetUsedSoundClip(const SoundClipMap* usedSoundClips, std::string_view nameOrPath) const;

  // ---- Positional sound instances ----
  // -1 while suppressed, with "PlaySound" at 0, or for a missing clip; throws std::out_of_range
  // for an id outside the clip list.
  std::int32_t Create(std::int32_t soundId, float volume);
  bool IsPlaying(std::int32_t instanceId) const;
  void PlayClip(std::int32_t instanceId, std::int32_t clipId);
  void UpdateVolume(std::int32_t instanceId, float volume);
  void Stop(std::int32_t instanceId);
  void Remove(std::int32_t instanceId);

  // ---- One-shot sounds ----
  // Plays `clip` once on `source` at 0.8^n x volume, n the clip's plays so far this frame; plays
  // beyond the eleventh of a clip in one frame are dropped.
  void PlayOneShotByLimit(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float volume);
  // True whenever the clip exists, also when sound is switched off.
  bool TryPlaySoundByNameOrPath(const SoundClipMap* usedSoundClips, std::string_view nameOrPath, float volume);

  // ---- Music ----
  bool PlayMusic(const SoundClipMap* usedSoundClips, std::string_view name, bool push);
  void PlayMusicByAudioClip(std::shared_ptr<AudioClip> clip, std::string_view name, bool push);
  bool StopMusic(bool pop);
  void Pause();
  void Resume();
  void SetMusicVolume(float value);
  void ResetMusicVolume() { SetMusicVolume(MusicVolumeNormal); }
  void FadeMusicVolumeTo(float target, float duration);
  void LowerMusicVolume() { FadeMusicVolumeTo(MusicVolumeLower, 1.0f); }
  void ResumeMusicVolume() { FadeMusicVolumeTo(MusicVolumeNormal, 1.0f); }
  bool IsPlayMusicCalled() const noexcept { return m_playMusicCalled; }

  // What a manager torn down with its level leaves: nothing sounds. Every positional instance
  // stops and its source goes back to the pool, the music and the one-shots stop, the suspended
  // tracks and the music loads and fades still going are dropped, and the manager counts as not
  // yet asked for music. The registry and the loaded clips stay, so sound ids a world still holds
  // stay valid.
  void StopAll();

  // Per rendered frame: the limiter's counts start again.
  void Update();
  // Per rendered frame, with the other routines: music loads and fades advance.
  void PumpRoutines() { m_routines.Pump(); }

  // ---- For the level host and tests ----
  AudioSource* MusicSource() noexcept { return m_musicSource; }
  AudioSource* OneShotSource() noexcept { return m_oneShotSource.get(); }
  std::size_t MusicStackSize() const noexcept { return m_musicStack.size(); }
  std::size_t PooledSources() const noexcept { return m_soundPool.size(); }
  const std::vector<std::shared_ptr<AudioClip>>& AudioClips() const noexcept { return m_audioClips; }

  // The clips by asset address, shared by the process.
  static std::map<std::string, std::shared_ptr<AudioClip>, std::less<>>& SoundCache();

 private:
  AudioSource& TakeSource(std::string_view clipName);
  AudioSource* FindInstance(std::int32_t instanceId) const;
  Platform::Routine PlayMusicInternal(std::string address, bool push);
  Platform::Routine FadeMusicVolume(float value, float duration);
  bool PlaySoundOn() const;  // "PlaySound" exactly 1
  bool PlayMusicOn() const;  // "PlayMusic" exactly 1

  Platform::Host::Mixer& m_mixer;
  const Platform::Host::FrameTime& m_time;
  Platform::Preferences& m_preferences;

  std::map<std::string, std::string, std::less<>> m_nameToAddressDictionary;
  std::vector<std::shared_ptr<AudioClip>> m_audioClips;  // index: sound id
  std::map<std::string, std::int32_t, std::less<>> m_nameToAudioClipDictionary;
  std::vector<std::unique_ptr<AudioSource>> m_sources;  // every source made, for ownership
  std::deque<AudioSource*> m_soundPool;
  std::int32_t m_lastInstanceId = 0;
  std::map<std::int32_t, AudioSource*> m_playingSources;
  AudioSource* m_musicSource = nullptr;
  std::stack<std::shared_ptr<AudioClip>, std::vector<std::shared_ptr<AudioClip>>> m_musicStack;
  bool m_playMusicCalled = false;
  std::unique_ptr<AudioSource> m_oneShotSource;
  // Plays of each clip through the limiter in this frame; a flat list that keeps its capacity.
  std::vector<std::pair<const AudioClip*, std::int32_t>> m_oneShotClipNumber;
  Platform::RoutineRunner m_routines;  // last: its routines go first
};

}  // namespace VORN::Engine::Presentation
