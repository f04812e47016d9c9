#pragma once
// WaveIndicatorController: the wave counter of the top bar and the call-wave buttons. The hub
// hands it every wave status frame of a pass.
//
// The counter shows "{0}/{1}" (waves done or running, of the level's count) or "{0}" alone when
// the count is open-ended. While the next wave counts down (or the first waits to be called), one
// button per spawn lane is revealed from the hub's button template, kept at the screen edge nearest
// to where the lane's enemies appear, with a pointer towards that spot, wings for a flying wave,
// an affinity badge and the countdown's fill. A tap records the start of the waves for the current
// player and disables the button until its next reveal. When the last wave starts the last-wave
// banner plays, or the boss-wave banner in a level with a boss.
//
// Buttons are made on demand and reused from countdown to countdown; the list only grows.
// Ownership: the clones (buttons, helpers, boss banners) live in the HUD's canvas and go with the
// controller, so no tap reaches a controller that is gone. Main thread only.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Engine/Ui/State/UiFrames.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/types/Vector.h"

namespace VORN::Engine::QVBridge {

class UiManager;

class WaveIndicatorController {
 public:
  using NodeHandle = Platform::Canvas::NodeHandle;
  using Affinity = ::vorn::engine::proto::SpawnLane::Affinity;

  // Units between a button and the point it stands for, and the button layer's bands.
  static constexpr float IndicatorOffset = 80.0f;

  // The handles of one cloned button and its helper.
  struct WaveButton {
    NodeHandle Root, Parent;
    NodeHandle FillRed, FillGreen, Pointer;
    NodeHandle FlyingWave, LeftWing, RightWing;
    NodeHandle Helper;
    NodeHandle AffinityGroup, AffinityGreen, AffinityRed, AffinityGold, AffinityBlue, AffinityPurple;
    bool ShowHelper = false;     // the helper is shown
    bool ReverseHelper = false;  // the helper is mirrored

    // None and Physical hide the badge; the others show it with exactly one colour.
    void SetAffinity(Affinity affinity);
  };

  // Where a button goes for a point p of the button layer, and which way its pointer turns.
  struct Placement {
    Platform::Vector3 Position;
    float Angle = 0.0f;  // degrees, of the direction from the button to p
  };

  // Hides the hub's button and helper templates and writes "0/0".
  explicit WaveIndicatorController(UiManager& manager);
  ~WaveIndicatorController();
  WaveIndicatorController(const WaveIndicatorController&) = delete;
  WaveIndicatorController& operator=(const WaveIndicatorController&) = delete;

  void Update(const Ui::WaveStatusFrame& frame);

  void SetHasBoss(bool hasBoss) noexcept { m_hasBoss = hasBoss; }
  bool HasBoss() const noexcept { return m_hasBoss; }

  // The pointing-hand helper is wanted on the buttons.
  bool ShowHelper = false;
  // Call-wave buttons are allowed.
  bool Show = true;

  // The nearest point to p in the three bands of a layer of width w and height h that buttons
  // may take (the top band, the middle, the bottom band left of the hero group of width
  // heroGroupWidth); z is passed through. A band that the layer is too small to hold is left out;
  // with none left, p itself.
  static Platform::Vector3 AdjustWaveIndicator(float w, float h, Platform::Vector3 p, float heroGroupWidth);
  // The button's place for a point p of the layer: at the nearest allowed point when that is at
  // least IndicatorOffset away, else IndicatorOffset from p towards it; a point inside a band is
  // shown IndicatorOffset above (or at the allowed point nearest to that).
  static Placement PlaceIndicator(float w, float h, Platform::Vector3 p, float heroGroupWidth);

  const std::vector<WaveButton>& Buttons() const noexcept { return m_waveButtons; }
  // How many buttons, from the first, the current countdown has revealed.
  std::size_t ShowCount() const noexcept { return m_showCount; }
  // The banners shown so far by the last wave of a level with a boss.
  const std::vector<NodeHandle>& BossWaveBanners() const noexcept { return m_bossBanners; }

 private:
  WaveButton& NewWaveButton();
  void OnCallWave(std::size_t index);
  void UpdateWaveText();
  // Before a wave: the coming one; from its start: the current one (with the last-wave cue).
  void CountComingWave(const Ui::WaveStatusFrame& frame);
  void HideAtOnce();
  void Place(WaveButton& button, const Simulation::SpawnSystem::WaveIndicator& indicator, const Ui::WaveStatusFrame& frame);
  void ShowLastWaveIndicator();
  void ShowBossWave();
  float HeroGroupWidth() const;

  UiManager& m_manager;
  std::vector<WaveButton> m_waveButtons;
  std::size_t m_showCount = 0;
  std::int32_t m_lastWaveNumber = 0;
  std::int32_t m_lastWaveCount = 0;
  bool m_hasBoss = false;
  NodeHandle m_buttonTemplate, m_helperTemplate, m_heroGroup;
  std::vector<NodeHandle> m_bossBanners;
};

}  // namespace VORN::Engine::QVBridge
