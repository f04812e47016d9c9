/*
 * Reserves keys for delayed screenshots, counts their delays down and turns one screen capture
 * into a texture for each key that is due. Record puts a key in both Screenshots and m_waiting;
 * Update takes it out of m_waiting and asks for the capture, and OnCaptured later fills or deletes
 * the entry. Because the answer may come after a key or the whole capturer has gone, both are
 * looked up again at that point.
 */
#include "Engine/Host/SnapshotsCapturer.h"

#include <memory>

#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {

SnapshotsCapturer::~SnapshotsCapturer() {
  *m_alive = nullptr;
  // A renderer that was set must still exist here, because it destroys the remaining textures.
  for (const auto& [key, snapshot] : Screenshots) DestroyTexture(snapshot);
}

void SnapshotsCapturer::Start() {
  if (m_started) return;
  m_started = true;
  Platform::Preferences& preferences = m_preferences != nullptr ? *m_preferences : Platform::Preferences::Shared();
  // A preference that was never stored reads as 0, which makes every later Record return -1.
  MAX_SCREENSHOTS = preferences.GetInt(SpotLightPreference, 0) == 1 ? DefaultCapacity : 0;
}

std::int32_t SnapshotsCapturer::Record(float delay) {
  if (static_cast<std::int64_t>(Screenshots.size()) >= MAX_SCREENSHOTS) return -1;
  // The number advances only for an accepted request, so a refusal uses up no key.
  const std::int32_t key = m_indexCount++;
  Screenshots.emplace(key, std::nullopt);
  // A delay that is not a number or not positive is due at the end of this frame's pass.
  m_waiting.emplace(key, delay > 0.0f ? delay : 0.0f);
  return key;
}

bool SnapshotsCapturer::Delete(std::int32_t key) {
  auto found = Screenshots.find(key);
  if (found == Screenshots.end()) return false;
  DestroyTexture(found->second);
  Screenshots.erase(found);
  m_waiting.erase(key);
  return true;
}

std::vector<SnapshotsCapturer::Snapshot> SnapshotsCapturer::GetSnapshots() const {
  std::vector<Snapshot> taken;
  for (const auto& [key, snapshot] : Screenshots)
    if (snapshot) taken.push_back(*snapshot);
  return taken;
}

void SnapshotsCapturer::Update(float scaledDeltaTime) {
  // Without a capture operation the delays do not run down either.
  if (m_waiting.empty() || !Capture) return;
  // A negative or NaN step counts as zero; subtracting NaN would leave a key that never becomes
  // due.
  const float step = scaledDeltaTime > 0.0f ? scaledDeltaTime : 0.0f;
  std::vector<std::int32_t> due;
  // With steps of 0.02, a delay of 0.05 falls to 0.03, 0.01 and then -0.01, so it is due in the
  // third update.
  for (auto it = m_waiting.begin(); it != m_waiting.end();) {
    it->second -= step;
    if (it->second <= 0.0f) {
      due.push_back(it->first);
      it = m_waiting.erase(it);
    } else {
      ++it;
    }
  }
  // Due keys have already left m_waiting, so each is asked for once; until the answer comes, its
  // empty entry still counts against the capacity.
  if (due.empty()) return;
  // One capture serves every key due in this frame.
  Capture([alive = std::weak_ptr<SnapshotsCapturer*>(m_alive), due](const Platform::Host::Image& image) {
    const auto owner = alive.lock();
    if (owner && *owner != nullptr) (*owner)->OnCaptured(due, image);
  });
}

void SnapshotsCapturer::OnCaptured(const std::vector<std::int32_t>& keys, const Platform::Host::Image& image) {
  const bool paused = PauseMenuOpen && PauseMenuOpen();
  for (const std::int32_t key : keys) {
    auto found = Screenshots.find(key);
    if (found == Screenshots.end()) continue;  // deleted meanwhile: no picture
    const Platform::Host::ImageView view = Platform::Host::View(image);
    if (paused || Renderer == nullptr || !view.IsValid()) {
      // This erases the entry that found points to, so the loop must move on without using it.
      Delete(key);
      continue;
    }
    DestroyTexture(found->second);
    found->second = Snapshot{Renderer->CreateTexture(view, Platform::Host::TextureFilter::Bilinear), image.Width, image.Height};
  }
}

void SnapshotsCapturer::DestroyTexture(const std::optional<Snapshot>& snapshot) {
  // Texture id 0 stands for no texture and is not passed to the renderer.
  if (snapshot && snapshot->Texture != 0 && Renderer != nullptr) Renderer->DestroyTexture(snapshot->Texture);
}

}  // namespace VORN::Engine::QVBridge
