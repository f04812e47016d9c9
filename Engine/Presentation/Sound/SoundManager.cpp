/*
 * Turns sound names into addresses, addresses into clips, and clips into playback on reusable
 * audio sources. Init has to register names before AsyncLoadAssets, which skips unknown ones and
 * hands out sound ids. Create turns a sound id into an instance id, which the other instance calls
 * take until Remove returns the source to the pool. Non-looping positional plays and named
 * one-shots share the per-clip counts that Update clears. Music keeps one looping source, whose
 * loads and fades advance as routines between frames.
 */
#include "Engine/Presentation/Sound/SoundManager.h"

#include <cmath>
#include <stdexcept>

#include "math/Utilities/VivideUtil.h"
#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

SoundManager::SoundManager(Platform::Host::Mixer& mixer, const Platform::Host::FrameTime& time,
                           Platform::Preferences& preferences)
    : m_mixer(mixer), m_time(time), m_preferences(preferences) {
  // Up to 64 different clips can be counted in a frame before the list has to reallocate.
  m_oneShotClipNumber.reserve(64);
}

SoundManager::~SoundManager() {
  m_routines.StopAll();  // before the sources they touch
}

std::map<std::string, std::shared_ptr<AudioClip>, std::less<>>& SoundManager::SoundCache() {
  static std::map<std::string, std::shared_ptr<AudioClip>, std::less<>> cache;
  return cache;
}

// A missing preference reads as 1, so sound starts switched on. Create tests for 0 instead: a
// stored 2 silences named one-shots but not positional instances.
bool SoundManager::PlaySoundOn() const { return m_preferences.GetInt(PlaySoundKey, 1) == 1; }
bool SoundManager::PlayMusicOn() const { return m_preferences.GetInt(PlayMusicKey, 1) == 1; }

// ---- Registry and loading ----

void SoundManager::Init(const std::vector<std::string>& soundNameList, const std::vector<std::string>& soundAddressList) {
  const std::size_t count = std::min(soundNameList.size(), soundAddressList.size());
  for (std::size_t i = 0; i < count; ++i) m_nameToAddressDictionary[soundNameList[i]] = soundAddressList[i];
}

// The names are taken by value because the routine may suspend after its caller's list is gone;
// `usedSoundClips` is a reference and must live until the routine ends. Cached clips get their ids
// before the batch is awaited: with A uncached and B cached on an empty manager, B becomes 0 and A
// becomes 1, whatever their order in `names`.
Platform::Routine SoundManager::AsyncLoadAssets(std::vector<std::string> names, SoundClipMap& usedSoundClips) {
  std::vector<std::pair<std::string, std::string>> queued;  // (name, address)
  for (const std::string& name : names) {
    const auto registered = m_nameToAddressDictionary.find(name);
    if (registered == m_nameToAddressDictionary.end()) continue;
    const std::string& address = registered->second;
    const auto cached = SoundCache().find(address);
    // A failed load of an earlier level is tried again rather than reused.
    if (cached != SoundCache().end() && cached->second) {
      // The id is the list's size before the push, so it must be taken first to equal the clip's
      // index.
      m_nameToAudioClipDictionary[name] = static_cast<std::int32_t>(m_audioClips.size());
      m_audioClips.push_back(cached->second);
      continue;
    }
    queued.emplace_back(name, address);
  }
  std::vector<std::string> addresses;
  addresses.reserve(queued.size());
  for (const auto& entry : queued) addresses.push_back(entry.second);
  std::vector<std::shared_ptr<AudioClip>> results;
  // Results are matched to `queued` by position alone, so the callback has to run once per
  // address, in order, with null for a failure. A skipped callback would shift later clips onto
  // the wrong names.
  co_await VivideUtil::LoadAssetsMaybeInEditMode<AudioClip>(
      addresses, [&results](std::shared_ptr<AudioClip> clip) { results.push_back(std::move(clip)); });
  for (std::size_t i = 0; i < queued.size(); ++i) {
    const auto& [name, address] = queued[i];
    std::shared_ptr<AudioClip> clip = i < results.size() ? results[i] : nullptr;
    m_nameToAudioClipDictionary[name] = static_cast<std::int32_t>(m_audioClips.size());
    // A failed clip still takes a slot, which keeps ids and indexes in step; Create answers -1 for
    // it.
    m_audioClips.push_back(clip);
    SoundCache()[address] = clip;
    usedSoundClips[address] = clip;
    if (!clip) Platform::Log::Error("Loading sound clip " + address + " returns null");
  }
}

// On failure `id` is 0, which is also the first valid sound id, so callers must test the returned
// bool. True does not mean that the clip loaded, since failed loads are registered too.
bool SoundManager::GetSoundId(std::string_view name, std::int32_t& id) const {
  const auto it = m_nameToAudioClipDictionary.find(name);
  id = it != m_nameToAudioClipDictionary.end() ? it->second : 0;
  return it != m_nameToAudioClipDictionary.end();
}

// "a/b/hit" gives "hit", and text without a slash comes back whole. The result is a view into
// `address` and lives no longer than it does.
std::string_view SoundManager::ShortName(std::string_view address) {
  const std::size_t slash = address.rfind('/');
  return slash == std::string_view::npos ? address : address.substr(slash + 1);
}

std::string SoundManager::MaybeToSoundPath(std::string_view nameOrPath) const {
  const auto it = m_nameToAddressDictionary.find(nameOrPath);
  return it != m_nameToAddressDictionary.end() ? it->second : std::string(nameOrPath);
}

std::vector<std::string> SoundManager::ResolveSoundPath(const std::vector<std::string>& namesOrPaths) const {
  std::vector<std::string> result;
  for (const std::string& entry : namesOrPaths) {
    std::string path = MaybeToSoundPath(entry);
    // A name and its own address collapse into one entry, because the comparison is made after
    // mapping. The linear search is what preserves first-seen order.
    if (std::find(result.begin(), result.end(), path) == result.end()) result.push_back(std::move(path));
  }
  return result;
}

std::shared_ptr<AudioClip> SoundManager::TryGetUsedSoundClip(const SoundClipMap* usedSoundClips,
                                                             std::string_view nameOrPath) const {
  if (usedSoundClips) {
    // The map is keyed by address, so a name must be mapped first. A null clip left by a failed
    // load counts as not found.
    const auto it = usedSoundClips->find(MaybeToSoundPath(nameOrPath));
    if (it != usedSoundClips->end() && it->second) return it->second;
  }
  Platform::Log::Error("Cannot find sound \"" + std::string(nameOrPath) + "\". Did you add the sound name in settings?");
  return nullptr;
}

// ---- Positional sound instances ----

AudioSource& SoundManager::TakeSource(std::string_view clipName) {
  // Sources return at the back and leave from the front, so the one idle longest is reused first.
  if (!m_soundPool.empty()) {
    AudioSource* source = m_soundPool.front();  // keeps the name it was made with
    m_soundPool.pop_front();
    return *source;
  }
  // Each source is held through its own pointer, so the raw pointers in the pool and the instance
  // map stay valid when this vector grows.
  m_sources.push_back(std::make_unique<AudioSource>(m_mixer, "Sound_" + std::string(ShortName(clipName))));
  return *m_sources.back();
}

AudioSource* SoundManager::FindInstance(std::int32_t instanceId) const {
  const auto it = m_playingSources.find(instanceId);
  return it != m_playingSources.end() ? it->second : nullptr;
}

std::int32_t SoundManager::Create(std::int32_t soundId, float volume) {
  // Tested before the range check, so an id outside the list does not throw while sound is off.
  if (SuppressSound || m_preferences.GetInt(PlaySoundKey, 1) == 0) return -1;
  if (soundId < 0 || static_cast<std::size_t>(soundId) >= m_audioClips.size()) {
    throw std::out_of_range("Sound id " + std::to_string(soundId) + " is outside the " +
                            std::to_string(m_audioClips.size()) + " loaded sound clips");
  }
  const std::shared_ptr<AudioClip>& clip = m_audioClips[static_cast<std::size_t>(soundId)];
  if (!clip) return -1;
  AudioSource& source = TakeSource(clip->Name);
  source.SetClip(clip);
  SoundExtensions::SetVolume(source, volume);
  // The limiter may drop this play; the instance is still registered and gets its id.
  PlayOneShotByLimit(source, clip, volume);
  const std::int32_t id = ++m_lastInstanceId;
  m_playingSources[id] = &source;
  return id;
}

bool SoundManager::IsPlaying(std::int32_t instanceId) const {
  const AudioSource* source = FindInstance(instanceId);
  return source && source->IsPlaying();
}

void SoundManager::PlayClip(std::int32_t instanceId, std::int32_t clipId) {
  AudioSource* source = FindInstance(instanceId);
  if (!source) return;
  if (source->IsPlaying()) source->Stop();
  // `clipId` only selects the mode: LoopClipId loops the instance, and any other value replays the
  // source's own clip once through the limiter.
  if (clipId == LoopClipId) {
    source->SetLoop(true);
    source->Play();
  } else {
    source->SetLoop(false);
    PlayOneShotByLimit(*source, source->Clip(), source->Volume());
  }
}

void SoundManager::UpdateVolume(std::int32_t instanceId, float volume) {
  if (AudioSource* source = FindInstance(instanceId)) SoundExtensions::SetVolume(*source, volume);
}

// The instance keeps its source and id, so PlayClip can start it again; Remove is what gives the
// source back.
void SoundManager::Stop(std::int32_t instanceId) {
  AudioSource* source = FindInstance(instanceId);
  if (!source || !source->IsPlaying()) return;
  source->Stop();
  source->SetLoop(false);
}

void SoundManager::Remove(std::int32_t instanceId) {
  AudioSource* source = FindInstance(instanceId);
  if (!source) return;
  source->Stop();
  // Create does not touch the loop flag, so it must be cleared before the source is reused.
  source->SetLoop(false);
  // Once the id is erased a second Remove finds nothing, which keeps the same source from entering
  // the pool twice.
  m_playingSources.erase(instanceId);
  m_soundPool.push_back(source);
}

// ---- One-shot sounds ----

void SoundManager::PlayOneShotByLimit(AudioSource& source, const std::shared_ptr<AudioClip>& clip, float volume) {
  // Counts belong to the clip, not the source, so several sources playing one clip share a limit.
  auto entry = std::find_if(m_oneShotClipNumber.begin(), m_oneShotClipNumber.end(),
                            [&clip](const auto& counted) { return counted.first == clip.get(); });
  if (entry == m_oneShotClipNumber.end()) {
    m_oneShotClipNumber.emplace_back(clip.get(), 0);
    entry = std::prev(m_oneShotClipNumber.end());
  }
  const std::int32_t n = entry->second;
  // `n` is the count before this play, so 0 to 10 pass and the twelfth call is dropped.
  if (n > OneShotMaxPerFrame) return;
  // The third play in a frame at volume 0.5 has n = 2 and sounds at 0.8 x 0.8 x 0.5 = 0.32, which
  // keeps stacked copies from growing too loud.
  const double scale = std::pow(static_cast<double>(OneShotDecreaseRate), n) * static_cast<double>(volume);
  source.PlayOneShot(clip, static_cast<float>(scale));
  entry->second = n + 1;
}

bool SoundManager::TryPlaySoundByNameOrPath(const SoundClipMap* usedSoundClips, std::string_view nameOrPath,
                                            float volume) {
  const std::shared_ptr<AudioClip> clip = TryGetUsedSoundClip(usedSoundClips, nameOrPath);
  if (!clip) return false;
  if (!m_oneShotSource) m_oneShotSource = std::make_unique<AudioSource>(m_mixer, "SoundManager");
  // A volume of zero or less plays at 1, so it cannot be used to mute.
  if (PlaySoundOn()) PlayOneShotByLimit(*m_oneShotSource, clip, volume > 0.0f ? volume : 1.0f);
  return true;
}

void SoundManager::StopAll() {
  // Routines go first, so that a pending load cannot start a track after the music has been
  // stopped.
  m_routines.StopAll();
  while (!m_playingSources.empty()) Remove(m_playingSources.begin()->first);
  if (m_musicSource) m_musicSource->Stop();
  m_musicStack = {};
  if (m_oneShotSource) m_oneShotSource->Stop();
  m_oneShotClipNumber.clear();
  m_playMusicCalled = false;
}

void SoundManager::Update() {
  // Without this call each frame the counts would keep rising and a clip would fall silent after
  // eleven plays.
  if (!m_oneShotClipNumber.empty()) m_oneShotClipNumber.clear();
}

// ---- Music ----

bool SoundManager::PlayMusic(const SoundClipMap* usedSoundClips, std::string_view name, bool push) {
  const auto registered = m_nameToAddressDictionary.find(name);
  if (registered != m_nameToAddressDictionary.end()) {
    m_playMusicCalled = true;
    // The load finishes later, so true here means only that it was started; a failure is just
    // logged. An unregistered name takes the other path and needs a clip already in
    // `usedSoundClips`.
    m_routines.Start(PlayMusicInternal(registered->second, push));
    return true;
  }
  std::shared_ptr<AudioClip> clip = TryGetUsedSoundClip(usedSoundClips, name);
  if (!clip) return false;
  m_playMusicCalled = true;
  PlayMusicByAudioClip(std::move(clip), name, push);
  return true;
}

// `address` is a copy, so the suspended routine does not depend on the registry entry it came
// from.
Platform::Routine SoundManager::PlayMusicInternal(std::string address, bool push) {
  std::shared_ptr<AudioClip> clip;
  co_await VivideUtil::LoadAsset<AudioClip>(address, [&clip](std::shared_ptr<AudioClip> loaded) { clip = std::move(loaded); });
  // A failed load leaves the current track and the stack as they were.
  if (!clip) {
    Platform::Log::Error("Loading sound clip " + address + " returns null");
    co_return;
  }
  PlayMusicByAudioClip(std::move(clip), address, push);
}

void SoundManager::PlayMusicByAudioClip(std::shared_ptr<AudioClip> clip, std::string_view name, bool push) {
  if (!m_musicSource) {
    m_musicSource = &TakeSource(name);
    m_musicSource->SetLoop(true);
  }
  // The stack stores clips without a playback position. If A is set and B is played with `push`, A
  // is stacked and StopMusic(true) brings it back.
  if (m_musicSource->Clip() && push) m_musicStack.push(m_musicSource->Clip());
  m_musicSource->SetClip(std::move(clip));
  // With music off the clip is still set, so the choice of track is not lost.
  if (PlayMusicOn()) m_musicSource->Play();
}

bool SoundManager::StopMusic(bool pop) {
  if (!m_musicSource) return false;
  bool resumed = false;
  if (pop && !m_musicStack.empty()) {
    std::shared_ptr<AudioClip> clip = m_musicStack.top();
    m_musicStack.pop();
    m_musicSource->SetClip(std::move(clip));
    m_musicSource->Play();
    resumed = true;
  } else {
    m_musicSource->Stop();
  }
  // Runs after both branches: with music off a popped track is set but held paused, and the result
  // is still true.
  if (!PlayMusicOn()) m_musicSource->Pause();
  return resumed;
}

void SoundManager::Pause() {
  if (m_musicSource) m_musicSource->Pause();
}

void SoundManager::Resume() {
  if (m_musicSource) m_musicSource->Play();
}

void SoundManager::SetMusicVolume(float value) {
  // Before the first track there is no source, and the value is not remembered for later.
  if (m_musicSource) SoundExtensions::SetVolume(*m_musicSource, value);
}

void SoundManager::FadeMusicVolumeTo(float target, float duration) { m_routines.Start(FadeMusicVolume(target, duration)); }

Platform::Routine SoundManager::FadeMusicVolume(float value, float duration) {
  if (!m_musicSource) co_return;
  float t = 0.0f;
  const float start = m_musicSource->Volume();
  while (t < 1.0f) {
    // A fade of no duration (or less) arrives at once.
    t = duration > 0.0f ? t + m_time.DeltaTime * (m_time.TimeScale / duration) : 1.0f;
    const float clamped = std::clamp(t, 0.0f, 1.0f);
    // Halfway from 1.0 to 0.15 this gives 1.0 - 0.85 x 0.5 = 0.575. The last step assigns `value`
    // itself, so rounding cannot leave the fade just off its target.
    m_musicSource->SetVolume(clamped >= 1.0f ? value : start + (value - start) * clamped);
    co_await Platform::NextFrame{};
  }
}

}  // namespace VORN::Engine::Presentation
