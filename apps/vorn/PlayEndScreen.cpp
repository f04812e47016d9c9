#include "PlayEndScreen.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "Engine/Ui/Hud/HudTranslations.h"
#include "platform/canvas/CanvasTree.h"
#include "platform/canvas/CanvasXml.h"

namespace VORN::App {

namespace {

namespace Canvas = Platform::Canvas;

constexpr std::string_view EndScreenName = "the end screen";

// Placed by anchors, so that the panel keeps its share of any screen.
constexpr const char* EndScreenXml = R"(<Node name="EndScreen" active="false">
  <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
  <Image color="#000000A0"/>
  <Node name="Panel">
    <RectTransform anchorMin="0.28 0.2" anchorMax="0.72 0.8" sizeDelta="0 0"/>
    <Image color="#243049F0"/>
    <Node name="Title">
      <RectTransform anchorMin="0 0.72" anchorMax="1 0.96" sizeDelta="-20 0"/>
      <Text fontSize="40" color="#FFFFFFFF" alignment="center" raycastTarget="false"></Text>
    </Node>
    <Node name="Details">
      <RectTransform anchorMin="0 0.3" anchorMax="1 0.72" sizeDelta="-30 0"/>
      <Text fontSize="20" color="#D8DEE9FF" alignment="center" wrap="true" raycastTarget="false"></Text>
    </Node>
    <Node name="PlayAgainButton">
      <RectTransform anchorMin="0.06 0.06" anchorMax="0.48 0.24" sizeDelta="0 0"/>
      <Image color="#3E8E5EFF"/>
      <Button/>
      <Node name="Label">
        <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
        <Text fontSize="22" color="#FFFFFFFF" alignment="center" raycastTarget="false">ui/result/play_again</Text>
      </Node>
    </Node>
    <Node name="QuitButton">
      <RectTransform anchorMin="0.52 0.06" anchorMax="0.94 0.24" sizeDelta="0 0"/>
      <Image color="#5C677DFF"/>
      <Button/>
      <Node name="Label">
        <RectTransform anchorMin="0 0" anchorMax="1 1" sizeDelta="0 0"/>
        <Text fontSize="22" color="#FFFFFFFF" alignment="center" raycastTarget="false">ui/result/quit</Text>
      </Node>
    </Node>
  </Node>
</Node>)";

// The title's colour tells the two results apart at a glance.
constexpr Platform::Host::Color VictoryColor{1.0f, 0.84f, 0.35f, 1.0f};
constexpr Platform::Host::Color DefeatColor{0.94f, 0.36f, 0.33f, 1.0f};

using Translations = Engine::Ui::Hud::HudTranslations;

// The text of a key with its one parameter, through the HUD's translation function; a key
// without a text shows as itself.
std::string Translated(const std::string& key, const char* parameter = nullptr, const std::string& value = {}) {
  if (parameter == nullptr) return Translations::GetTranslationResolvingReferences(key).value_or(key);
  const Translations::Parameters parameters{{parameter, value}};
  return Translations::GetTranslationResolvingReferences(key, &parameters).value_or(key);
}

// "3:05" for 185,000 ms; hours are minutes past 59 ("75:00"), as a level rarely runs that long.
std::string GameTimeText(std::int32_t milliseconds) {
  const std::int64_t seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64, seconds / 60, seconds % 60);
  return text;
}

}  // namespace

PlayEndScreen::PlayEndScreen(Canvas::Node& parent, std::function<void(const Engine::QVBridge::GameStats&)> playAgain,
                             std::function<void(const Engine::QVBridge::GameStats&)> quit)
    : m_root(&Canvas::ReadNodeTree(EndScreenXml, parent)), m_playAgain(std::move(playAgain)), m_quit(std::move(quit)) {
  // The store's overlays are built from XML text the same way: their part finder and button hook serve.
  m_title = &Canvas::NeedNode(*m_root, "Panel/Title", EndScreenName);
  m_details = &Canvas::NeedNode(*m_root, "Panel/Details", EndScreenName);
  Canvas::HookButton(*m_root, "Panel/PlayAgainButton", EndScreenName, [this] { Pressed(m_playAgain); });
  Canvas::HookButton(*m_root, "Panel/QuitButton", EndScreenName, [this] { Pressed(m_quit); });
  Translations::TranslateKeyTexts(*m_root);
}

PlayEndScreen::~PlayEndScreen() { m_root->OwnerCanvas().Destroy(*m_root); }

void PlayEndScreen::Show(bool victory, const Engine::QVBridge::GameStats& stats) {
  m_stats = stats;
  m_answered = false;
  m_title->TextComponent->Value = Translated(victory ? "ui/result/victory" : "ui/result/defeat");
  m_title->TextComponent->Style.Color = victory ? VictoryColor : DefeatColor;
  char ship[32];
  std::snprintf(ship, sizeof ship, "%.0f%%", static_cast<double>(stats.ShipHp));
  m_details->TextComponent->Value = Translated("ui/result/ship", "SHIP", ship) + "\n" +
                                    Translated("ui/result/time", "TIME", GameTimeText(stats.GameTime)) + "\n" +
                                    Translated("ui/result/wave", "WAVE", std::to_string(stats.Wave)) + "\n" +
                                    Translated("ui/result/gold_used", "GOLD", std::to_string(stats.GoldUsed)) + "\n" +
                                    Translated("ui/result/gold_left", "GOLD", std::to_string(stats.GoldLeft));
  m_root->SetActive(true);
}

bool PlayEndScreen::Shown() const noexcept { return m_root->ActiveSelf(); }

void PlayEndScreen::Pressed(const std::function<void(const Engine::QVBridge::GameStats&)>& action) {
  // The first press decides; a second one in the same frame (a double click) must not restart
  // the level twice or restart what Quit ends.
  if (m_answered || !Shown()) return;
  m_answered = true;
  if (action) action(m_stats);
}

}  // namespace VORN::App
