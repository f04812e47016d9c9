/*
 * Shows a pooled marker at a ground point, grows it with a tween and gives it back to the pool
 * when its time runs out. Show fills or reuses the single entry of the playing list, Update counts
 * it down and places it again, and Hide empties the list. A tween is stopped before it is
 * restarted or its piece goes back, so no running animation follows a piece into the pool.
 */
#include "Engine/Ui/Hud/CommandIndicators.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "Animation/Tweening/TweenEngine.h"
#include "Engine/Ui/Hud/UiManager.h"

namespace VORN::Engine::QVBridge {

using Platform::Canvas::Node;

CommandIndicator::CommandIndicator(UiManager& manager, Node* prototype, float totalTime)
    : m_manager(manager), m_totalTime(totalTime > 0.0f && std::isfinite(totalTime) ? totalTime : DefaultTotalTime) {
  // Without a pool Show returns at once and the list stays empty, so the other methods can use the
  // pool unchecked.
  if (prototype != nullptr) m_pool = std::make_unique<HudPiecePool>(*prototype, 0);
}

CommandIndicator::~CommandIndicator() = default;

Node* CommandIndicator::Marker() const noexcept { return m_indicators.empty() ? nullptr : m_indicators.front().Root.Get(); }

void CommandIndicator::Show(Platform::Vector3 position) {
  if (!m_pool) return;
  // A marker whose piece went with its parent is forgotten; a new one takes its place.
  if (!m_indicators.empty() && m_indicators.front().Root.Get() == nullptr) m_indicators.erase(m_indicators.begin());
  if (m_indicators.empty()) {
    Node* piece = nullptr;
    try {
      piece = &m_pool->Allocate();
    } catch (const std::logic_error&) {
      return;  // the template is gone with the HUD's canvas
    }
    m_indicators.push_back({piece->Handle(), m_totalTime, position});
  } else {
    Indicator& playing = m_indicators.front();
    // Ends the earlier grow tween, which would otherwise write the scale alongside the new one.
    Stop(*playing.Root.Get());
    playing.RemainingTime = m_totalTime;
    playing.Position = position;
  }
  Indicator& indicator = m_indicators.front();
  Node& marker = *indicator.Root.Get();
  marker.SetActive(true);
  Place(indicator);
  Play(marker);
}

void CommandIndicator::Update() { Update(m_manager.PresentationScaledDeltaTime()); }

void CommandIndicator::Update(float scaledDeltaTime) {
  const float step = scaledDeltaTime > 0.0f && std::isfinite(scaledDeltaTime) ? scaledDeltaTime : 0.0f;
  // Compacts the list in place: the write index never passes the read index, so no unread entry is
  // overwritten.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < m_indicators.size(); ++i) {
    Indicator indicator = m_indicators[i];
    Node* marker = indicator.Root.Get();
    if (marker == nullptr) continue;  // destroyed with its parent: dropped
    indicator.RemainingTime -= step;
    // With 1.0 s and steps of 0.4 s the rest runs 0.6, 0.2, -0.2, so the third step ends it. A
    // looping marker restarts from the full time, and the overshoot is dropped.
    if (indicator.RemainingTime <= 0.0f) {
      Stop(*marker);
      if (m_loop) {
        indicator.RemainingTime = m_totalTime;
        Play(*marker);
      } else {
        marker->SetActive(false);
        m_pool->Deallocate(*marker);
        continue;
      }
    }
    // Repeated every pass because the screen point of a fixed ground point changes with the view.
    Place(indicator);
    m_indicators[kept++] = indicator;
  }
  m_indicators.resize(kept);
}

void CommandIndicator::Hide() {
  for (const Indicator& indicator : m_indicators) {
    if (Node* marker = indicator.Root.Get()) {
      Stop(*marker);
      marker->SetActive(false);
      m_pool->Deallocate(*marker);
    }
  }
  m_indicators.clear();
}

void CommandIndicator::Play(Node& marker) {
  AnimatedElement* element = &m_manager.Element(marker);
  element->SetLocalScale({0.0f, 0.0f, 1.0f});
  // The growth is capped at the lifetime, so a marker living 0.1 s grows in 0.1 s. The lambdas
  // keep a plain pointer, so the element must outlive the tween.
  m_manager.Tweens()
      .To<Platform::Vector3>(
          element, [element] { return element->LocalScale(); },
          [element](const Platform::Vector3& v) { element->SetLocalScale(v); }, Platform::Vector3{1.0f, 1.0f, 1.0f},
          std::min(PlayTime, m_totalTime))
      .SetEase(Animation::Tweening::Ease::OutBack);
}

void CommandIndicator::Stop(Node& marker) {
  AnimatedElement& element = m_manager.Element(marker);
  // Kill comes first, as a live tween would overwrite the full scale set next.
  m_manager.Tweens().Kill(&element);
  element.SetLocalScale({1.0f, 1.0f, 1.0f});
}

void CommandIndicator::Place(const Indicator& indicator) {
  Node* marker = indicator.Root.Get();
  if (marker == nullptr) return;
  if (const auto screen = m_manager.WorldToScreen(indicator.Position)) marker->SetWorldPosition(*screen);
}

}  // namespace VORN::Engine::QVBridge
