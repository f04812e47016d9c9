/*
 * Drives the call-wave buttons, the wave counter and the last-wave banner from one wave status
 * frame per update. Before a wave starts, Update grows a list of cloned buttons to match the
 * frame's indicators, shows the new ones and places each at the spot PlaceIndicator finds for its
 * spawn point. Once the wave runs, it animates them away, moves the counter on and, on the final
 * wave, shows a banner. Buttons are kept and reused; m_showCount says how many from the front of
 * the list are showing. The hub's operations at the end just set flags that later updates read.
 */
#include "Engine/Ui/Hud/WaveIndicator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "Engine/Ui/Hud/HudNodeHelpers.h"
#include "Engine/Ui/Hud/HudSoundManager.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

namespace {

using Platform::Canvas::Node;
using Platform::Canvas::NodeHandle;
using Platform::Vector3;
using Simulation::SpawnStatus;
namespace pb = ::vorn::engine::proto;

constexpr float RadiansToDegrees = 57.29578f;
constexpr std::string_view LastWavePath = "InGamePage/Top/message_last_wave";
constexpr std::string_view BossWaveTemplatePath = "InGamePage/WaveBannerTemplates/message_boss_wave";
constexpr std::string_view BossWaveParentPath = "InGamePage/Top";

// A missing part gives an empty handle, so an asset without it simply goes without that detail.
NodeHandle HandleIn(Node& root, std::string_view path) {
  Node* node = root.Find(path);
  return node != nullptr ? node->Handle() : NodeHandle();
}

using HudNodes::SetShown;

// Depth is ignored, and the root is not taken because the results are compared with each other or
// with a squared limit.
float SquaredDistance(Vector3 a, Vector3 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Below the lower bound gives the lower bound, else above the upper bound the upper bound.
float ClampLowFirst(float v, float low, float high) {
  // Unlike std::clamp, this has a defined result when the bounds are reversed, as they are for a
  // band in a layer that is too small: v = 5 with low 10 and high 3 gives 10.
  if (v < low) return low;
  if (v > high) return high;
  return v;
}

}  // namespace

// ---- The buttons ----

void WaveIndicatorController::WaveButton::SetAffinity(Affinity affinity) {
  Node* group = AffinityGroup.Get();
  if (group == nullptr) return;
  // Values below FIRE hide the whole group, so the test depends on the numeric order of the enum.
  if (affinity < pb::SpawnLane::FIRE) {
    group->SetActive(false);
    return;
  }
  group->SetActive(true);
  SetShown(AffinityGreen, affinity == pb::SpawnLane::NATURE);
  SetShown(AffinityRed, affinity == pb::SpawnLane::FIRE);
  SetShown(AffinityGold, affinity == pb::SpawnLane::LIGHT);
  SetShown(AffinityBlue, affinity == pb::SpawnLane::WATER);
  SetShown(AffinityPurple, affinity == pb::SpawnLane::DARK);
}

WaveIndicatorController::WaveIndicatorController(UiManager& manager) : m_manager(manager) {
  HudAsset& asset = *manager.m_asset;
  if (Node* button = asset.Reference("m_waveButtonTemplate")) {
    button->SetActive(false);
    m_buttonTemplate = button->Handle();
  }
  if (Node* helper = asset.Reference("m_waveHelperTemplate")) {
    helper->SetActive(false);
    m_helperTemplate = helper->Handle();
  }
  // The parent of the hero node is kept because its width limits the bottom band in
  // AdjustWaveIndicator.
  if (Node* hero = asset.Reference("m_hero"); hero != nullptr && hero->Parent() != nullptr)
    m_heroGroup = hero->Parent()->Handle();
  m_manager.SetText(m_manager.m_waveText.Get(), "0/0");
}

WaveIndicatorController::~WaveIndicatorController() {
  // The clones call back into this controller when tapped: they go with it.
  for (WaveButton& button : m_waveButtons)
    for (const NodeHandle* handle : {&button.Root, &button.Helper})
      if (Node* node = handle->Get()) node->OwnerCanvas().Destroy(*node);
  for (const NodeHandle& banner : m_bossBanners)
    if (Node* node = banner.Get()) node->OwnerCanvas().Destroy(*node);
}

WaveIndicatorController::WaveButton& WaveIndicatorController::NewWaveButton() {
  Platform::Canvas::Canvas& canvas = m_manager.HudCanvas();
  // An entry is added even when there is no template to clone. That keeps list positions equal to
  // indicator positions and lets the growing loop in Update end.
  WaveButton& button = m_waveButtons.emplace_back();
  const std::size_t index = m_waveButtons.size() - 1;
  Node* source = m_buttonTemplate.Get();
  if (source == nullptr || source->Parent() == nullptr) return button;
  Node& root = canvas.Instantiate(*source, *source->Parent());
  button.Root = root.Handle();
  button.Parent = root.Parent()->Handle();
  button.FillRed = HandleIn(root, "fill_red");
  button.FillGreen = HandleIn(root, "fill_green");
  button.Pointer = HandleIn(root, "pointer");
  button.FlyingWave = HandleIn(root, "flying_wave");
  button.LeftWing = HandleIn(root, "flying_wave/flying_left");
  button.RightWing = HandleIn(root, "flying_wave/flying_right");
  button.AffinityGroup = HandleIn(root, "affinity");
  button.AffinityGreen = HandleIn(root, "affinity/green");
  button.AffinityRed = HandleIn(root, "affinity/red");
  button.AffinityGold = HandleIn(root, "affinity/gold");
  button.AffinityBlue = HandleIn(root, "affinity/blue");
  button.AffinityPurple = HandleIn(root, "affinity/purple");
  if (Node* helper = m_helperTemplate.Get(); helper != nullptr && helper->Parent() != nullptr)
    button.Helper = canvas.Instantiate(*helper, *helper->Parent()).Handle();
  if (root.ButtonComponent) {
    // Listeners that came with the template are dropped, so a tap runs OnCallWave alone. The
    // lambda keeps the index rather than a reference, which stays right as the list grows.
    root.ButtonComponent->RemoveAllListeners();
    root.ButtonComponent->AddListener([this, index] { OnCallWave(index); });
  }
  return button;
}

void WaveIndicatorController::OnCallWave(std::size_t index) {
  Node* root = m_waveButtons.at(index).Root.Get();
  if (root == nullptr || !root->ButtonComponent || !root->ButtonComponent->Interactable) return;
  // Blocks a second tap on this button during its hide animation; Update makes it tappable again
  // when it is next shown.
  root->ButtonComponent->Interactable = false;
  m_manager.StartSpawningWaves();
  // The early-call bonus pops up where the player tapped.
  if (Node* reward = m_manager.m_waveRewardGold.Get()) reward->SetWorldPosition(root->WorldPosition());
}

// ---- The per-update step ----

void WaveIndicatorController::UpdateWaveText() {
  // A total below 1 is left out: wave 3 reads "3", while wave 3 of 10 reads "3/10".
  m_manager.SetText(m_manager.m_waveText.Get(), m_lastWaveCount < 1 ? std::to_string(m_lastWaveNumber)
                                                                    : std::to_string(m_lastWaveNumber) + "/" +
                                                                          std::to_string(m_lastWaveCount));
}

void WaveIndicatorController::CountComingWave(const Ui::WaveStatusFrame& frame) {
  // Before a wave starts, the frame already names the coming wave, so the text shows one less.
  // CurrentWave 4 of 10 stores 3 and reads "3/10"; when the wave runs, Update sees 4 differ from 3
  // and writes "4/10".
  if (frame.CurrentWave == m_lastWaveNumber + 1 && frame.TotalWave == m_lastWaveCount) return;
  m_lastWaveNumber = frame.CurrentWave - 1;
  m_lastWaveCount = frame.TotalWave;
  UpdateWaveText();
}

void WaveIndicatorController::HideAtOnce() {
  for (std::size_t i = 0; i < m_showCount && i < m_waveButtons.size(); ++i) {
    WaveButton& button = m_waveButtons[i];
    for (const NodeHandle* handle : {&button.Root, &button.Helper}) {
      if (Node* node = handle->Get()) {
        // Running tweens are stopped first, so that none goes on changing a node that has just
        // been hidden.
        m_manager.Tweens().Kill(&m_manager.Element(*node));
        node->SetActive(false);
      }
    }
    button.ShowHelper = false;
  }
  // With the count at zero, the next pass that may show buttons starts again from the first one
  // and replays its show animation.
  m_showCount = 0;
}

void WaveIndicatorController::Update(const Ui::WaveStatusFrame& frame) {
  // Stands in for a null indicator list, so the code below can treat it as an empty one.
  static const std::vector<Simulation::SpawnSystem::WaveIndicator> none;
  const auto& indicators = frame.WaveIndicators != nullptr ? *frame.WaveIndicators : none;
  switch (frame.Status) {
    case SpawnStatus::NotStarted:
    case SpawnStatus::CountDown: {
      // Comes before the Show test, so the counter stays right even while the buttons are switched
      // off.
      CountComingWave(frame);
      if (!Show) {
        HideAtOnce();
        return;
      }
      while (m_waveButtons.size() < indicators.size()) NewWaveButton();
      // Just the buttons not yet showing are set up here, so the animation plays once per
      // appearance. Wings and affinity are also fixed at this point and are not refreshed while
      // the button stays up.
      for (; m_showCount < indicators.size(); ++m_showCount) {
        WaveButton& button = m_waveButtons[m_showCount];
        SetShown(button.FlyingWave, indicators[m_showCount].HasFlyer);
        button.SetAffinity(indicators[m_showCount].Affinity);
        if (Node* root = button.Root.Get()) {
          m_manager.Animations().ShowWaveIndicator(m_manager.Element(*root));
          if (root->ButtonComponent) root->ButtonComponent->Interactable = true;
        }
      }
      // Placement is repeated on each pass because the camera and the countdown move on.
      for (std::size_t j = 0; j < indicators.size(); ++j) Place(m_waveButtons[j], indicators[j], frame);
      return;
    }
    case SpawnStatus::Delay:
      CountComingWave(frame);
      HideAtOnce();
      return;
    default:
      break;
  }
  // Acting on a change alone also makes the banner call below run once per final wave instead of
  // on each update.
  if (frame.CurrentWave != m_lastWaveNumber || frame.TotalWave != m_lastWaveCount) {
    m_lastWaveNumber = frame.CurrentWave;
    m_lastWaveCount = frame.TotalWave;
    UpdateWaveText();
    // An open-ended or unknown count has no last wave.
    if (frame.TotalWave > 0 && frame.CurrentWave == frame.TotalWave) ShowLastWaveIndicator();
  }
  for (std::size_t i = 0; i < m_showCount && i < m_waveButtons.size(); ++i) {
    WaveButton& button = m_waveButtons[i];
    if (Node* root = button.Root.Get()) m_manager.Animations().HideWaveIndicator(m_manager.Element(*root));
    if (button.ShowHelper) {
      button.ShowHelper = false;
      if (Node* helper = button.Helper.Get()) m_manager.Animations().HideHandHelper(m_manager.Element(*helper));
    }
  }
  // The nodes are still animating out, but they no longer count as shown, so the next update does
  // not start the hide again.
  m_showCount = 0;
}

// ---- Placement ----

Vector3 WaveIndicatorController::AdjustWaveIndicator(float w, float h, Vector3 p, float heroGroupWidth) {
  struct Band {
    float Left, Right, Bottom, Top;
  };
  // The three areas of the layer where an icon may sit, with y growing upwards. On a layer 1080
  // high the middle one spans y from 226 to 918.
  const Band bands[] = {
      {401.0f, w - 148.0f - IndicatorOffset, h - 82.0f - IndicatorOffset, h - IndicatorOffset},  // top
      {IndicatorOffset, w - IndicatorOffset, 226.0f, h - 162.0f},                               // middle
      {451.0f, w - heroGroupWidth - IndicatorOffset, IndicatorOffset, 226.0f},                  // bottom
  };
  Vector3 clamped[3];
  float distance[3];
  for (int i = 0; i < 3; ++i) {
    const Band& band = bands[i];
    // The point is pulled to the nearest spot in each band; a point already inside a band comes
    // back unchanged, at distance 0.
    clamped[i] = {ClampLowFirst(p.x, band.Left, band.Right), ClampLowFirst(p.y, band.Bottom, band.Top), p.z};
    // A layer too small for a band has no room in it.
    const bool empty = !(band.Left <= band.Right) || !(band.Bottom <= band.Top);
    distance[i] = empty ? std::numeric_limits<float>::infinity() : SquaredDistance(p, clamped[i]);
  }
  const float dA = distance[0], dB = distance[1], dC = distance[2];
  int chosen;
  // Picks the smallest distance, and the later band on a tie. An empty band has an infinite
  // distance, so it can win only when all three are empty, and then the point is returned as it
  // came.
  if (dA < dB) chosen = dA < dC ? 0 : 2;
  else chosen = dB < dC ? 1 : 2;
  if (std::isinf(distance[chosen])) return p;
  return clamped[chosen];
}

WaveIndicatorController::Placement WaveIndicatorController::PlaceIndicator(float w, float h, Vector3 p, float heroGroupWidth) {
  const Vector3 q = AdjustWaveIndicator(w, h, p, heroGroupWidth);
  Vector3 d{p.x - q.x, p.y - q.y, 0.0f};
  const float length2 = d.x * d.x + d.y * d.y;
  Placement placement;
  // The spawn point is far enough from the nearest allowed spot, so the icon sits there and d
  // points from the icon to the spawn.
  if (length2 >= IndicatorOffset * IndicatorOffset) {
    placement.Position = q;
  } else if (length2 > 0.0f) {
    // Too close: the icon is moved back along the same line until it is exactly IndicatorOffset
    // from the spawn. If that offset were 50, a gap of (3, 4), length 5, would be scaled by 10 to
    // (30, 40).
    const float scale = IndicatorOffset / std::sqrt(length2);
    d = {d.x * scale, d.y * scale, 0.0f};
    placement.Position = {p.x - d.x, p.y - d.y, p.z};
  } else {
    // The spawn point is itself an allowed spot, so there is no direction to follow and the icon
    // goes straight above it. If that place is more than one unit outside the bands, the nearest
    // allowed spot is used instead.
    const Vector3 above{p.x, p.y + IndicatorOffset, p.z};
    const Vector3 allowed = AdjustWaveIndicator(w, h, above, heroGroupWidth);
    placement.Position = SquaredDistance(allowed, above) > 1.0f ? allowed : above;
    d = {p.x - placement.Position.x, p.y - placement.Position.y, 0.0f};
  }
  // The angle runs from the icon towards the spawn, 0 being right. An icon straight above its
  // spawn gets -90.
  placement.Angle = std::atan2(d.y, d.x) * RadiansToDegrees;
  return placement;
}

float WaveIndicatorController::HeroGroupWidth() const {
  const Node* group = m_heroGroup.Get();
  // Without the group the width is 0, and the bottom band reaches to the right margin.
  return group != nullptr ? group->LocalRect().Width : 0.0f;
}

void WaveIndicatorController::Place(WaveButton& button, const Simulation::SpawnSystem::WaveIndicator& indicator,
                                    const Ui::WaveStatusFrame& frame) {
  Node* root = button.Root.Get();
  Node* parent = button.Parent.Get();
  const Platform::Host::Camera* camera = m_manager.m_camera;
  if (root == nullptr || parent == nullptr || camera == nullptr) return;
  const Vector3 viewport =
      camera->WorldToViewportPoint({indicator.Position.x.AsFloat(), 0.0f, indicator.Position.y.AsFloat()});
  // A projection that is not finite leaves the button where it was, before the value can reach the
  // band arithmetic.
  if (!std::isfinite(viewport.x) || !std::isfinite(viewport.y)) return;
  const Platform::Canvas::Rect layer = parent->LocalRect();
  const float w = layer.Width, h = layer.Height;
  // Viewport coordinates are fractions of the screen: 0.5 on a layer 1920 wide becomes 960. Values
  // outside 0 to 1 are spawns off screen, which PlaceIndicator brings back to the edge.
  const Placement placement = PlaceIndicator(w, h, {viewport.x * w, viewport.y * h, viewport.z}, HeroGroupWidth());
  const float angle = placement.Angle;
  // The wing on the pointer's side is hidden. Angle 0 shows the left wing alone, 180 the right one
  // alone, and -90 shows both.
  SetShown(button.LeftWing, angle > -150.0f && angle < 130.0f);
  SetShown(button.RightWing, angle > 50.0f || angle < -30.0f);
  // The quarter turn makes -90, a spawn straight below, the pointer's unrotated pose.
  if (Node* pointer = button.Pointer.Get()) pointer->Transform.Rotation = angle + 90.0f;
  const Platform::Vector2 position{placement.Position.x, placement.Position.y};
  root->Transform.AnchoredPosition = position;
  Node* helper = button.Helper.Get();
  if (helper != nullptr) {
    helper->Transform.AnchoredPosition = position;
    // The hand faces into the screen: mirrored in the right third, back in the left third.
    if (button.ReverseHelper && position.x < w / 3.0f) {
      button.ReverseHelper = false;
      helper->Transform.LocalScale.x = std::abs(helper->Transform.LocalScale.x);
    } else if (!button.ReverseHelper && position.x > 2.0f * w / 3.0f) {
      // On a layer 1920 wide the hand turns beyond x = 1280 and turns back below 640. In between
      // it keeps its side, so small camera moves do not flip it to and fro.
      button.ReverseHelper = true;
      helper->Transform.LocalScale.x = -std::abs(helper->Transform.LocalScale.x);
    }
  }
  float green = 1.0f, red = 1.0f;
  if (frame.Status == SpawnStatus::CountDown && frame.TotalTime > 0.0f) {
    green = frame.RemainingTime / frame.TotalTime;
    // Red follows green but is capped at the share left after 4 seconds. For a 20 s countdown the
    // cap is 0.8: with 18 s left green is 0.9 and red 0.8, and with 10 s left both are 0.5.
    red = std::min(green, 1.0f - 4.0f / frame.TotalTime);
  }
  // Fill amounts run from 0 to 1: a countdown shorter than 4 s leaves no red part.
  if (Node* fill = button.FillGreen.Get(); fill != nullptr && fill->ImageComponent)
    fill->ImageComponent->FillAmount = std::clamp(green, 0.0f, 1.0f);
  if (Node* fill = button.FillRed.Get(); fill != nullptr && fill->ImageComponent)
    fill->ImageComponent->FillAmount = std::clamp(red, 0.0f, 1.0f);
  // The button's own flag holds what was last applied, so the hand changes on a difference alone.
  // Hiding the button clears the flag, and the hand returns with the next showing if it is still
  // wanted.
  if (button.ShowHelper != ShowHelper && helper != nullptr) {
    button.ShowHelper = ShowHelper;
    helper->SetActive(ShowHelper);
    if (ShowHelper) m_manager.Animations().ShowHandHelper(m_manager.Element(*helper));
    else m_manager.Animations().HideHandHelper(m_manager.Element(*helper));
  }
}

// ---- The last wave ----

void WaveIndicatorController::ShowLastWaveIndicator() {
  // The boss banner replaces the ordinary one, together with its sound; the two are not shown for
  // the same call.
  if (m_hasBoss) {
    ShowBossWave();
    return;
  }
  if (Node* banner = m_manager.m_asset->Find(LastWavePath))
    UiAnimations::ShowLastWave(m_manager.Tweens(), m_manager.Element(*banner));
  if (m_manager.m_soundManager) m_manager.m_soundManager->PlaySound(Ui::Hud::HudSounds::CallWaveV4, false);
}

void WaveIndicatorController::ShowBossWave() {
  // The banner's template comes with the HUD asset, so it is at hand without a load.
  Node* source = m_manager.m_asset->Find(BossWaveTemplatePath);
  Node* parent = m_manager.m_asset->Find(BossWaveParentPath);
  if (source == nullptr || parent == nullptr) return;
  Node& banner = m_manager.HudCanvas().Instantiate(*source, *parent);
  // Each call makes a new banner, and its handle is kept so that the destructor can destroy the
  // node if it still exists.
  m_bossBanners.push_back(banner.Handle());
  UiAnimations::ShowLastWaveBoss(m_manager.Tweens(), m_manager.Element(banner));
  if (m_manager.m_soundManager) m_manager.m_soundManager->PlaySound(Ui::Hud::HudSounds::CallWaveV2, false);
}

// ---- The hub's operations ----

void UiManager::SetHasBoss(bool hasBoss) { m_waveIndicatorController->SetHasBoss(hasBoss); }
// Takes effect in the next update that places buttons, where Place compares this flag with each
// button's own.
void UiManager::ShowWaveIndicatorHelper() { m_waveIndicatorController->ShowHelper = true; }
void UiManager::HideWaveIndicatorHelper() { m_waveIndicatorController->ShowHelper = false; }
void UiManager::ShowCallWaveIndicators() { m_waveIndicatorController->Show = true; }
// The buttons vanish without an animation in the next update before a wave; the counter goes on
// being updated.
void UiManager::HideCallWaveIndicators() { m_waveIndicatorController->Show = false; }

}  // namespace VORN::Engine::QVBridge
