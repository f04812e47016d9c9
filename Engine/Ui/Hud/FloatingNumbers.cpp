/*
 * Shows short-lived texts pinned to world points. A Show call takes a pooled piece and a slot
 * through Begin, writes the text, shows it through Commit and starts an animation whose callback
 * is Finish. That order matters, because Finish ignores a slot that is not yet live. Slots sit in
 * one vector and are named by index, and freed indexes wait in a list for the next Begin. Between
 * those calls Update re-pins the live pieces and keeps their tweens in step with the presentation
 * clock, which the hub reads at the end of the code.
 */
#include "Engine/Ui/Hud/FloatingNumbers.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "Engine/Presentation/Interpolation/InterpolationSystem.h"
#include "Engine/Ui/Hud/CommandIndicators.h"
#include "Engine/Ui/Hud/HudSoundManager.h"
#include "Engine/Ui/Hud/UiManager.h"
#include "Engine/Ui/InGame/NumberFormat.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {

using Platform::Canvas::Node;

// ---- What the two kinds share ----

FloatingTextsBase::FloatingTextsBase(UiManager& manager, std::string_view templateField, std::string_view textChild)
    : m_manager(manager), m_textChild(textChild) {
  if (Node* prototype = manager.Asset().Reference(templateField)) m_pool = std::make_unique<HudPiecePool>(*prototype, 0);
}

FloatingTextsBase::~FloatingTextsBase() = default;

// The returned pointer is good only until the next Begin, since growing m_indicators can move its
// elements; callers keep the slot index for anything later. The slot comes back not live, so
// Update and Finish pass over it until Commit.
FloatingTextsBase::Indicator* FloatingTextsBase::Begin(Platform::Vector3 position) {
  if (!m_pool) return nullptr;
  Node* piece = nullptr;
  try {
    piece = &m_pool->Allocate();
  } catch (const std::logic_error& error) {
    Platform::Log::Error(std::string("A floating text cannot be shown: ") + error.what());
    return nullptr;
  }
  Node* text = piece->Find(m_textChild);
  if (text == nullptr || !text->TextComponent) {
    Platform::Log::Warning("A floating text template has no text child \"" + m_textChild + "\".");
    // The piece is already taken here, so it goes straight back; otherwise each failed call would
    // use up one more.
    m_pool->Deallocate(*piece);
    return nullptr;
  }
  std::size_t slot;
  // The slot freed last is reused first. With slots 0 to 2 made and slot 1 finished, the next text
  // gets 1; with nothing free it gets 3.
  if (!m_free.empty()) {
    slot = m_free.back();
    m_free.pop_back();
  } else {
    slot = m_indicators.size();
    m_indicators.emplace_back();
  }
  Indicator& indicator = m_indicators[slot];
  indicator.Position = position;
  indicator.Number = 0.0f;
  indicator.Pause = false;
  indicator.Live = false;
  indicator.Root = piece->Handle();
  indicator.Rect = piece;
  indicator.TextTransform = text;
  return &indicator;
}

void FloatingTextsBase::Commit(Indicator& indicator) {
  indicator.Live = true;
  ++m_liveCount;
  indicator.Rect->SetActive(true);
  Place(indicator);
}

void FloatingTextsBase::Finish(std::size_t slot) {
  // One slot can be finished twice, by its tween's callback and by Release. The second call stops
  // here, so the slot is not listed as free twice and the live count is not lowered twice.
  if (slot >= m_indicators.size() || !m_indicators[slot].Live) return;
  Indicator& indicator = m_indicators[slot];
  indicator.Live = false;
  --m_liveCount;
  if (Node* piece = indicator.Root.Get()) {
    piece->SetActive(false);
    if (m_pool) m_pool->Deallocate(*piece);
  }
  indicator.Root = {};
  indicator.Rect = nullptr;
  indicator.TextTransform = nullptr;
  m_free.push_back(slot);
}

void FloatingTextsBase::Place(Indicator& indicator) {
  if (indicator.Root.Get() == nullptr) return;
  if (const auto screen = m_manager.WorldToScreen(indicator.Position)) indicator.Rect->SetWorldPosition(*screen);
}

void FloatingTextsBase::Update() { Update(m_manager.PresentationAnimationTimeScale()); }

void FloatingTextsBase::Update(float animationTimeScale) {
  // NaN reads as running: a clock that says nothing does not freeze the texts.
  const bool paused = animationTimeScale <= 0.0f;
  for (Indicator& indicator : m_indicators) {
    if (!indicator.Live) continue;
    Place(indicator);
    // TogglePause flips the tween instead of setting a state, so it is called only when the wanted
    // state differs from the recorded one. Scales of 1, 0, 0, 1 give two calls, at the first 0 and
    // at the last 1.
    if (paused != indicator.Pause && indicator.Root.Get() != nullptr) {
      indicator.Pause = paused;
      m_manager.Tweens().TogglePause(&m_manager.Element(*indicator.TextTransform));
    }
  }
}

void FloatingTextsBase::Release() {
  // The callbacks free slots as the tweens stop, so the live slots are listed first. A text
  // whose tweens are already gone (its piece destroyed with the canvas) is freed here.
  std::vector<std::size_t> live;
  for (std::size_t slot = 0; slot < m_indicators.size(); ++slot)
    if (m_indicators[slot].Live) live.push_back(slot);
  for (const std::size_t slot : live) {
    Indicator& indicator = m_indicators[slot];
    if (indicator.Live && indicator.Root.Get() != nullptr) m_manager.Tweens().Kill(&m_manager.Element(*indicator.TextTransform));
    Finish(slot);
  }
}

std::vector<Node*> FloatingTextsBase::LiveTexts() const {
  std::vector<Node*> texts;
  for (const Indicator& indicator : m_indicators)
    if (indicator.Live) texts.push_back(indicator.TextTransform);
  return texts;
}

// ---- Damage numbers ----

DamageNumberController::DamageNumberController(UiManager& manager)
    : FloatingTextsBase(manager, "m_damageNumberTemplate", "Text") {}
DamageNumberController::~DamageNumberController() = default;

void DamageNumberController::Show(Platform::Vector3 position, float number, std::int32_t playerId) {
  Indicator* indicator = Begin(position);
  if (indicator == nullptr) return;
  indicator->Number = number;
  // Text and colour are written before Commit shows the piece, and the colour each time, since a
  // reused piece may still carry the other one.
  Platform::Canvas::Text& label = *indicator->TextTransform->TextComponent;
  FormatAmount(number, label.Value);
  label.Style.Color = playerId == 1 ? PlayerColor : OtherColor;
  Commit(*indicator);
  const std::size_t slot = SlotOf(*indicator);
  // The callback captures the slot index because the indicator itself may have moved by then. It
  // also captures this, so Release has to stop the tweens before the controller goes.
  m_manager.Animations().ShowDamageText(m_manager.Element(*indicator->TextTransform), [this, slot] { Finish(slot); });
}

// Counts in whole tenths and then splits off the last digit. 12.34 becomes 123 tenths and reads
// "-12.3". The first dash belongs to the format, so -3.25 becomes 33 tenths, adds its own sign and
// reads "--3.3".
void DamageNumberController::FormatAmount(float number, std::string& text) {
  text.assign("-");
  const double value = static_cast<double>(number);
  if (!std::isfinite(value)) {
    text.append(Ui::NumberFormat::FormatNumber(value, "F1"));
    return;
  }
  // A float times 10 is exact in a double (24 + 4 bits), and so is adding the half below 2^52;
  // below 2^-27 the sum may round, but never up to 1. So the tenths round away from zero on
  // the exact value, as the number format does.
  const double tenths = std::floor(std::fabs(value) * 10.0 + 0.5);
  if (tenths != 0.0 && value < 0.0) text.push_back('-');
  // The largest float is about 3.4e38, so its tenths take 40 digits and fit the buffer.
  char digits[64];
  const auto written = std::to_chars(digits, digits + sizeof digits, tenths, std::chars_format::fixed, 0);
  std::string_view whole(digits, static_cast<std::size_t>(written.ptr - digits));
  // Fewer than ten tenths leave a single digit, so the zero before the point is added: 0.3 gives
  // "3" and reads "-0.3".
  if (whole.size() < 2) {
    text.push_back('0');
  } else {
    text.append(whole.substr(0, whole.size() - 1));
  }
  text.push_back('.');
  text.push_back(whole.back());
}

// ---- Floating texts ----

FloatingTextController::FloatingTextController(UiManager& manager)
    : FloatingTextsBase(manager, "m_floatingTextTemplate", "text") {}
FloatingTextController::~FloatingTextController() = default;

void FloatingTextController::Show(Platform::Vector3 position, std::string_view content, double offsetRight, double offsetUp,
                                  double offsetFront, float stayDuration, std::int32_t animationType,
                                  float animationDuration) {
  // The offsets run along the world axes, whichever way the camera looks, and are added before the
  // point is projected.
  position.x += static_cast<float>(offsetRight);
  position.y += static_cast<float>(offsetUp);
  position.z += static_cast<float>(offsetFront);
  Indicator* indicator = Begin(position);
  if (indicator == nullptr) return;
  indicator->TextTransform->TextComponent->Value.assign(content);
  Commit(*indicator);
  const std::size_t slot = SlotOf(*indicator);
  m_manager.Animations().ShowFloatingText(m_manager.Element(*indicator->TextTransform), animationType, animationDuration,
                                          stayDuration, [this, slot] { Finish(slot); });
}

// ---- The hub's operations ----

void UiManager::ShowDamageNumber(Platform::Vector3 position, float number, std::int32_t playerId) {
  m_damageNumberController->Show(position, number, playerId);
}

void UiManager::ShowFloatingText(Platform::Vector3 position, std::string_view content, double offsetRight, double offsetUp,
                                 double offsetFront, float stayDuration, std::int32_t animationType,
                                 float animationDuration) {
  m_floatingTextController->Show(position, content, offsetRight, offsetUp, offsetFront, stayDuration, animationType,
                                 animationDuration);
}

void UiManager::ShowCommandMove(Platform::Vector3 position) { m_commandMove->Show(position); }
void UiManager::ShowCommandFail(Platform::Vector3 position) { m_commandFail->Show(position); }
void UiManager::ShowCommandRally(Platform::Vector3 position) {
  m_commandRally->Show(position);
  if (m_soundManager) m_soundManager->PlaySound(Ui::Hud::HudSounds::RallyPointPlaced, false);
}

float UiManager::PresentationAnimationTimeScale() const {
  const Presentation::InterpolationSystem* clock = m_uiStateSystem != nullptr ? m_uiStateSystem->Interpolation() : nullptr;
  return clock != nullptr ? clock->AnimationTimeScale() : 1.0f;
}

// Without a clock no time passes, so a countdown stepped by this value stands still, whereas the
// scale above falls back to 1 and lets animations run.
float UiManager::PresentationScaledDeltaTime() const {
  const Presentation::InterpolationSystem* clock = m_uiStateSystem != nullptr ? m_uiStateSystem->Interpolation() : nullptr;
  return clock != nullptr ? clock->ScaledDeltaTime() : 0.0f;
}

}  // namespace VORN::Engine::QVBridge
