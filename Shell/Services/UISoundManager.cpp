/*
 * Plays interface sounds from a map of sources keyed by path or clip name. A play by path restarts
 * a known source at once, or starts a routine that loads the clip, adds the source and then plays
 * it. A play with a clip in hand skips the loading and sets that clip on the source of the given
 * name.
 */
#include "Shell/Services/UISoundManager.h"

#include "Shell/Services/GameKernel.h"
#include "math/Utilities/VivideUtil.h"

namespace VORN::BrackMoor {

Platform::Routine UISoundManager::Initialize(ProgressCallback progressCallback) {
  return ReportLoaded(std::move(progressCallback));
}

bool UISoundManager::IsSoundAllowed() { return GameKernel::Instance() == nullptr || GameKernel::IsPlaySound(); }

AudioSource* UISoundManager::FindSource(const std::string& path) const {
  const auto found = m_sounds.find(path);
  return found != m_sounds.end() ? &found->second->Source : nullptr;
}

AudioSource* UISoundManager::AddSource(const std::string& path, std::shared_ptr<AudioClip> clip) {
  // Loads of one path can overlap, since the map is filled only after a load. The later one then
  // swaps its clip into the existing source instead of making a second child.
  if (AudioSource* existing = FindSource(path)) {
    existing->SetClip(std::move(clip));
    return existing;
  }
  if (s_mixer == nullptr) return nullptr;
  const Platform::SceneObjectId child = World().CreateObject(path, Object());
  UISoundSource& added = World().AddComponent<UISoundSource>(child, *s_mixer, path);
  added.Source.SetClip(std::move(clip));
  m_sounds.emplace(path, &added);
  return &added.Source;
}

Platform::Routine UISoundManager::LoadClip(std::string path, bool play) {
  std::shared_ptr<AudioClip> clip;
  co_await VivideUtil::LoadAsset<AudioClip>(path, [&clip](std::shared_ptr<AudioClip> loaded) { clip = std::move(loaded); });
  if (!clip) co_return;  // the loader has logged its own error
  AudioSource* source = AddSource(path, std::move(clip));
  if (play && source != nullptr) source->Play();
}

void UISoundManager::PlaySound(const std::string& path) {
  if (!IsSoundAllowed()) return;
  if (AudioSource* source = FindSource(path)) {
    source->Stop();
    source->Play();
    return;
  }
  StartRoutine(LoadClip(path, true));
}

void UISoundManager::LoadSound(const std::string& path) {
  if (FindSource(path) == nullptr) StartRoutine(LoadClip(path, false));
}

void UISoundManager::PlaySound(const std::string& name, std::shared_ptr<AudioClip> sound) {
  if (!IsSoundAllowed()) return;
  if (AudioSource* source = AddSource(name, std::move(sound))) {
    source->Stop();
    source->Play();
  }
}

void UISoundPlayer::Play() {
  UISoundManager* manager = UISoundManager::Instance();
  if (!UISoundManager::IsSoundAllowed() || manager == nullptr || !SoundClip) return;
  // The clip's own name is the key, so players whose clips share a name share one source and
  // restart each other.
  manager->PlaySound(SoundClip->Name, SoundClip);
}

}  // namespace VORN::BrackMoor
