/*
 * Covers the screen with a countdown and reports how it ended. Play stores the callback and resets
 * the clock, Update takes off each frame's time, and the countdown's end, the skip button and the
 * automatic skip all go through End. The stored callback doubles as the showing flag, so it is set
 * exactly while an ad is up.
 */
#include "Shell/Store/RewardedAdOverlay.h"

#include <cmath>
#include <string>
#include <utility>

#include "Shell/Store/StoreOverlay.h"
#include "platform/canvas/CanvasXml.h"

namespace VORN::BrackMoor {

namespace {

namespace Canvas = Platform::Canvas;

constexpr std::string_view Overlay = "the ad overlay";

constexpr const char* OverlayXml = R"(<Node name="RewardedAd" active="false">
  <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
  <Image color="#101418FF"/>
  <Node name="Countdown">
    <RectTransform anchorMin="0 0.45" anchorMax="1 0.55" sizeDelta="0 0"/>
    <Text fontSize="40" color="#FFFFFFFF" alignment="center" raycastTarget="false"></Text>
  </Node>
  <Node name="SkipButton">
    <RectTransform anchorMin="1 1" anchorMax="1 1" anchoredPosition="-100 -60" sizeDelta="160 70"/>
    <Image color="#5C677DFF"/>
    <Button/>
    <Node name="Label">
      <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
      <Text fontSize="28" color="#FFFFFFFF" alignment="center" raycastTarget="false">Skip</Text>
    </Node>
  </Node>
</Node>)";

}  // namespace

// A length of zero, below zero or NaN falls back to the default, since each fails the test for
// more than 0.
RewardedAdOverlay::RewardedAdOverlay(Canvas::Node& parent, float seconds)
    : m_seconds(seconds > 0.0f ? seconds : DefaultSeconds), m_root(&Canvas::ReadNodeTree(OverlayXml, parent)) {
  m_countdown = &Platform::Canvas::NeedNode(*m_root, "Countdown", Overlay);
  m_skip = &Platform::Canvas::HookButton(*m_root, "SkipButton", Overlay, [this] { End(Platform::AdResult::Skipped); });
  m_skipLabel = &Platform::Canvas::NeedNode(*m_skip, "Label", Overlay);
}

void RewardedAdOverlay::Play(const std::string&, std::function<void(Platform::AdResult)> ended) {
  if (m_ended) End(Platform::AdResult::Skipped);
  // An empty callback is replaced by one that does nothing, because an empty m_ended would mean
  // that no ad is showing.
  m_ended = ended ? std::move(ended) : [](Platform::AdResult) {};
  m_left = m_seconds;
  m_elapsed = 0.0f;
  // The texts speak the language of the moment the ad starts.
  m_countdownText = StoreOverlay::Term(CountdownTerm, "Reward in {0}");
  StoreOverlay::SetText(*m_skipLabel, StoreOverlay::Term(SkipTerm, "Skip"));
  m_root->SetActive(true);
  StoreOverlay::KeepOnTop(*m_root);
  ShowCountdown();
}

std::function<void(const std::string&, std::function<void(Platform::AdResult)>)> RewardedAdOverlay::Player() {
  // The function may outlive the overlay; the weak pointer has then expired and the call is
  // dropped without a result.
  return [this, alive = std::weak_ptr<int>(m_alive)](const std::string& placement, std::function<void(Platform::AdResult)> ended) {
    if (!alive.expired()) Play(placement, std::move(ended));
  };
}

void RewardedAdOverlay::Update(float deltaTime) {
  if (!m_ended) return;
  StoreOverlay::KeepOnTop(*m_root);
  // A negative, infinite or NaN frame time counts as 0. A single NaN would otherwise stay in
  // m_left and the ad would not end by itself.
  const float step = std::isfinite(deltaTime) && deltaTime > 0.0f ? deltaTime : 0.0f;
  m_elapsed += step;
  m_left -= step;
  // The countdown's end wins a tie: with 5 s to run and a skip at 5, the frame that brings m_left
  // to 0 reports finished.
  if (SkipAfterSeconds && m_elapsed >= *SkipAfterSeconds && m_left > 0.0f) {
    End(Platform::AdResult::Skipped);
    return;
  }
  if (m_left <= 0.0f) {
    End(Platform::AdResult::Finished);
    return;
  }
  ShowCountdown();
}

const std::string& RewardedAdOverlay::CountdownText() const { return m_countdown->TextComponent->Value; }

void RewardedAdOverlay::ShowCountdown() {
  std::string text = m_countdownText;
  // With 4.2 s left this reads 5, and 1 stays up until the time has run out.
  const std::string seconds = std::to_string(static_cast<int>(std::ceil(m_left)));
  if (const std::size_t at = text.find("{0}"); at != std::string::npos) {
    text.replace(at, 3, seconds);
  } else {
    text += " " + seconds;
  }
  StoreOverlay::SetText(*m_countdown, std::move(text));
}

void RewardedAdOverlay::End(Platform::AdResult result) {
  if (!m_ended) return;
  std::function<void(Platform::AdResult)> ended = std::move(m_ended);
  // A moved-from function has no specified state, so it is emptied here. Doing this and hiding the
  // overlay before the call lets the callback start the next ad.
  m_ended = nullptr;
  m_root->SetActive(false);
  ended(result);
}

}  // namespace VORN::BrackMoor
