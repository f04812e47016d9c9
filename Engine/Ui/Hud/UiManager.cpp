#include "Engine/Ui/Hud/UiManager.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "Engine/Data/Catalogs/ActorData.h"
#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Host/Camera/CameraController.h"
#include "Engine/Host/VORNPlayer.h"
#include "Engine/Simulation/World/Bootstrap.h"
#include "Engine/Simulation/World/DebugToggle.h"
#include "Engine/Ui/Hud/BossStatus.h"
#include "Engine/Ui/Hud/CommandIndicators.h"
#include "Engine/Ui/Hud/FloatingNumbers.h"
#include "Engine/Ui/Hud/HeroStatus.h"
#include "Engine/Ui/Hud/HudSoundManager.h"
#include "Engine/Ui/Hud/MessageBoard.h"
#include "Engine/Ui/Hud/PauseMenu.h"
#include "Engine/Ui/Hud/InfoPanels.h"
#include "Engine/Ui/Hud/ShipSpellBar.h"
#include "Engine/Ui/Hud/TowerMenu.h"
#include "Engine/Ui/Hud/UpgradableAbilityUi.h"
#include "Engine/Ui/Hud/WaveIndicator.h"
#include "Engine/Ui/Hud/HudTranslations.h"
#include "Engine/Ui/Hud/UnitStatusBars.h"
#include "Engine/Ui/State/BuiltInUnitStatusPass.h"
#include "Engine/Ui/State/UiStateSystem.h"
#include "math/NumberText.h"
#include "math/Utilities/VivideUtil.h"
#include "platform/analytics/EventLogger.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/canvas/EventSystem.h"
#include "platform/log/Log.h"
#include "platform/prefs/Preferences.h"

namespace VORN::Engine::QVBridge {

using Platform::Canvas::Node;

namespace {

using Platform::Canvas::NodeHandle;

// On a portrait canvas, the room between the objective banner and the minimap below it.
constexpr float PortraitMiniMapGap = 8.0f;

// The first view of an id-ordered list of (frame id, view) whose id is not below `id`.
template <class Views>
auto FirstViewAtOrAfter(Views& views, std::int32_t id) {
  return std::lower_bound(views.begin(), views.end(), id,
                          [](const auto& entry, std::int32_t key) { return entry.first < key; });
}

// A canvas node as the animation presets move it. Children are found through the hub's
// elements, so each node has one element at one address for the hub's life.
class CanvasElement final : public AnimatedElement {
 public:
  CanvasElement(UiManager& hub, Platform::Canvas::Node& node) : m_hub(hub), m_node(node.Handle()) {}
  bool Is(const Platform::Canvas::Node& node) const noexcept { return m_node.Get() == &node; }

  Vector3 LocalScale() const override {
    const auto* node = m_node.Get();
    return node ? Vector3{node->Transform.LocalScale.x, node->Transform.LocalScale.y, 1.0f} : Vector3{1.0f, 1.0f, 1.0f};
  }
  void SetLocalScale(Vector3 scale) override {
    if (auto* node = m_node.Get()) node->Transform.LocalScale = {scale.x, scale.y};
  }
  Vector3 LocalPosition() const override {
    const auto* node = m_node.Get();
    if (!node) return {};
    const Platform::Vector2 at = node->LocalPosition();
    return {at.x, at.y, 0.0f};
  }
  void SetLocalPosition(Vector3 position) override {
    if (auto* node = m_node.Get()) node->SetLocalPosition({position.x, position.y});
  }
  bool IsActive() const override {
    const auto* node = m_node.Get();
    return node && node->ActiveSelf();
  }
  void SetActive(bool active) override {
    if (auto* node = m_node.Get()) node->SetActive(active);
  }
  AnimatedElement* FindChild(std::string_view name) override {
    auto* node = m_node.Get();
    if (!node) return nullptr;
    for (std::size_t i = 0; i < node->ChildCount(); ++i)
      if (node->Child(i).Name() == name) return &m_hub.Element(node->Child(i));
    return nullptr;
  }
  bool HasImage() const override { return m_node && m_node->ImageComponent.has_value(); }
  Color ImageColor() const override { return HasImage() ? m_node->ImageComponent->Color : Color{}; }
  void SetImageColor(Color color) override {
    if (HasImage()) m_node->ImageComponent->Color = color;
  }
  bool HasText() const override { return m_node && m_node->TextComponent.has_value(); }
  Color TextColor() const override { return HasText() ? m_node->TextComponent->Style.Color : Color{}; }
  void SetTextColor(Color color) override {
    if (HasText()) m_node->TextComponent->Style.Color = color;
  }
  bool HasCanvasGroup() const override { return m_node && m_node->Group.has_value(); }
  float GroupAlpha() const override { return HasCanvasGroup() ? m_node->Group->Alpha : 1.0f; }
  void SetGroupAlpha(float alpha) override {
    if (HasCanvasGroup()) m_node->Group->Alpha = alpha;
  }

 private:
  UiManager& m_hub;
  NodeHandle m_node;
};

NodeHandle HandleOf(Platform::Canvas::Node* node) { return node != nullptr ? node->Handle() : NodeHandle(); }

std::array<std::string, 6> Prefixed(const char* prefix, const std::array<std::string, 6>& names) {
  std::array<std::string, 6> result;
  for (std::size_t i = 0; i < names.size(); ++i) result[i] = prefix + names[i];
  return result;
}

Platform::Vector3 ToFloat(const Common::FixedPointMath::FVector& v) { return {v.x.AsFloat(), v.y.AsFloat(), v.z.AsFloat()}; }

// The player debug panel's text: the gold, the clock, the ground point under the pointer, the
// wave and the actors under the pointer, one a line. Built only while the panel shows.
void ShowPlayerStatus(Platform::Canvas::Node& panel, const Ui::PlayerFrame& frame) {
  using Common::FixedPointMath::FormatSingle;
  Platform::Canvas::Text* label = panel.FirstTextInChildren(true);
  if (label == nullptr) return;
  std::string text = "Player gold: " + std::to_string(frame.PlayerGold) + ",\n ";
  text += "GameTime: " + FormatSingle(frame.GameTime, "0.0") + "\n";
  text += "TimeScale: " + FormatSingle(frame.TimeScale, "") + "\n";
  text += "Mouse position: " + frame.MousePosition.x.ToString("0.00") + ", " + frame.MousePosition.z.ToString("0.00") + "\n";
  text += "Wave: " + std::to_string(frame.CurrentWave) + "/" + std::to_string(frame.TotalWave) + "\n";
  if (frame.HitActors != nullptr)
    for (const Data::ActorInfo* actor : *frame.HitActors)
      if (actor != nullptr) text += actor->ActorName + "\n";
  if (label->Value != text) label->Value = std::move(text);
}

}  // namespace

const std::array<std::string, 6> UiManager::AffinityIconShortNames{"brown", "red", "blue", "green", "gold", "purple"};
const std::array<std::string, 6> UiManager::AffinityIconNames = Prefixed("icon_affinity_", AffinityIconShortNames);
const std::array<std::string, 6> UiManager::TowerSlotAffinityIconNames = Prefixed("icon_towerslot_affinity_", AffinityIconShortNames);
const std::array<std::string, 6> UiManager::TowerSlotPriceIconNames = Prefixed("icon_towerslot_price_", AffinityIconShortNames);

// ---- Set-up ----

UiManager::UiManager(const Setup& setup)
    : m_canvas(setup.Canvas),
      m_asset(setup.Asset),
      m_tweens(setup.Tweens),
      m_animations(*(setup.Tweens != nullptr ? setup.Tweens : throw std::invalid_argument("the HUD needs a tween engine"))),
      m_cameraController(setup.CameraRig),
      m_camera(setup.Camera),
      m_preferences(setup.Preferences != nullptr ? setup.Preferences : &Platform::Preferences::Shared()),
      m_uploadTexture(setup.UploadTexture),
      m_focusChange(std::make_shared<const FocusChain>()) {
  if (m_canvas == nullptr || m_asset == nullptr || m_asset->Root() == nullptr)
    throw std::invalid_argument("the HUD needs a canvas and a loaded HUD asset");
  HudAsset& asset = *m_asset;
  // The asset's texts that are translation keys show their translations, before any controller
  // copies a piece of it.
  Ui::Hud::HudTranslations::TranslateKeyTexts(*asset.Root());
  // 1. The animation presets run on the given tween engine (member above).
  // 2. The game camera from the camera rig.
  if (m_camera == nullptr && m_cameraController != nullptr) m_camera = m_cameraController->Camera();
  m_inGamePage = HandleOf(asset.Find("InGamePage"));
  m_worldUi = HandleOf(asset.Find("WorldUi"));
  // 3. The host of the script-built UI is switched on and made over its node, with the game
  // camera and the HUD's tweens. An asset that lacks a node the host needs leaves the hub
  // without one (logged); the level host then makes a standalone one.
  m_inGameUi = HandleOf(asset.Find("InGameUI"));
  if (m_inGameUi) {
    m_inGameUi->SetActive(true);
    try {
      m_inGameUiHost = std::make_unique<Ui::InGameUi>(*m_inGameUi.Get());
      m_inGameUiHost->SetUiManager(this, m_camera);
      m_inGameUiHost->SetTweens(m_tweens);
      m_inGameUiHost->SetInput(setup.Input);
      // The tooltip's background names the HUD's images; the lookup owns them, so the sprite is
      // handed out without ownership.
      m_inGameUiHost->SetImageLookup([this](const std::string& name) -> std::shared_ptr<const Platform::Canvas::UiSprite> {
        const Platform::Canvas::UiSprite* sprite = m_lookup.FindSprite(name);
        return sprite != nullptr ? std::shared_ptr<const Platform::Canvas::UiSprite>(std::shared_ptr<void>(), sprite)
                                 : nullptr;
      });
    } catch (const std::runtime_error& error) {
      Platform::Log::Error(std::string("The script-built UI is off: ") + error.what());
    }
  }
  m_playerStatusUi = HandleOf(asset.Reference("m_playerStatusUi"));
  m_waveText = HandleOf(asset.Reference("m_waveText"));
  m_goldText = HandleOf(asset.Reference("m_goldText"));
  m_questionButton = HandleOf(asset.Reference("m_questionButton"));
  m_pauseButton = HandleOf(asset.Reference("m_pauseButton"));
  m_speedButton = HandleOf(asset.Reference("m_speedButton"));
  m_waveRewardGold = HandleOf(asset.Reference("m_waveRewardGold"));
  m_waveRewardMana = HandleOf(asset.Reference("m_waveRewardMana"));
  m_screenMask = HandleOf(asset.Reference("m_screenMask"));
  m_debugToggle = HandleOf(asset.Reference("m_debugToggle"));
  m_dropDownMenu = HandleOf(asset.Reference("m_dropDownMenu"));
  m_inputField = HandleOf(asset.Reference("m_inputField"));

  // 4. The controllers, in this order: the HUD sound, the tower menu, the ship spell bar, the
  // joystick ability bar, the wave indicator, the move, failed and rally command indicators, the
  // position helper, the floating texts and the damage numbers. The pause and system menus,
  // the notification line, the objective banner, the message board and the talking head come
  // last (MakeMenus), once the sprites resolve; the card statistics with their own feature.
  if (setup.Mixer != nullptr) m_soundManager = std::make_unique<Ui::Hud::HudSoundManager>(*setup.Mixer, *m_preferences);
  m_towerMenuController = std::make_unique<TowerMenuController>(*this);
  m_shipSpellController = std::make_unique<ShipSpellController>(*this, 0);
  m_joystickAbilityController = std::make_unique<ShipSpellController>(*this, 1);
  m_waveIndicatorController = std::make_unique<WaveIndicatorController>(*this);
  m_commandMove = std::make_unique<CommandIndicator>(*this, asset.Reference("m_commandMoveTemplate"));
  m_commandFail = std::make_unique<CommandIndicator>(*this, asset.Reference("m_commandFailTemplate"));
  m_commandRally = std::make_unique<CommandIndicator>(*this, asset.Reference("m_commandRallyTemplate"));
  m_positionHelperController = std::make_unique<PositionHelperController>(*this);
  m_floatingTextController = std::make_unique<FloatingTextController>(*this);
  m_damageNumberController = std::make_unique<DamageNumberController>(*this);

  // 5. The pools, none with pieces made in advance; the gold pop-up ring of 15.
  m_unitLabelPool = MakePool(asset.Reference("m_unitLabel"));
  m_creepHealthBarPool = MakePool(asset.Reference("m_creepHealthBar"));
  m_troopHealthBarPool = MakePool(asset.Reference("m_troopHealthBar"));
  m_heroHealthBarPool = MakePool(asset.Reference("m_heroHealthBar"));
  m_shipHealthBarPool = MakePool(asset.Reference("m_shipHealthBar"));
  m_clickHelperPool = MakePool(asset.Reference("m_clickHelper"));
  m_speechBubblePool = MakePool(asset.Find("WorldUi/SpeechBubbleLayer/SpeechBubble"));
  if (Node* reward = asset.Reference("m_rewardMessageTemeplate")) {
    reward->SetActive(false);
    m_rewardMsgPool = std::make_unique<HudPiecePoolFixedSize>(*reward, RewardMessageCount);
  }
  m_towerUpgradePool = MakePool(asset.Find("WorldUi/InGameObjectsLayer/TowerUpgradePip"));
  m_dotManaPool = MakePool(asset.Find("WorldUi/InGameObjectsLayer/ProgressDotBar"));
  m_healthWithManaBarPool = MakePool(asset.Find("WorldUi/InGameObjectsLayer/HealthBarWithMana"));
  UnitStatusViews = MakeUnitStatusView;
  UpgradableAbilityViews = MakeUpgradableAbilityView;

  // 6. The hero, ship and boss status views.
  m_heroStatusUi = std::make_unique<HeroStatusUi>(*this);
  m_shipStatusUi = std::make_unique<ShipStatusUi>(*this);
  m_bossStatusUi = std::make_unique<BossStatusUi>(*this, 0);
  m_bigBossStatusUi = std::make_unique<BossStatusUi>(*this, 1);
  // 7. The screen mask starts hidden.
  if (m_screenMask) m_screenMask->SetActive(false);

  // 8. The camera's projection from the preference.
  if (m_cameraController != nullptr) m_cameraController->SetOrthographic(m_preferences->GetInt("PerspectiveCamera", 1) != 1);

  // 9. Developer mode: the level source's "IsDev" under our own developer switch only (level
  // content must never turn it on). The debug panel follows it; the text-command field comes
  // with the HUD input feature.
  const auto& source = VORNPlayer::OverridingLevelSource;
  m_isDev = source && IsDeveloperMode(*source);
  SetUpDeveloperPanel();  // the panel follows its node from the first pass on
  if (m_debugToggle) m_debugToggle->SetActive(m_isDev);
  // The player debug panel starts hidden and follows DebugToggle::ShowUnitInfo from the first
  // player frame on.
  if (m_playerStatusUi) m_playerStatusUi->SetActive(false);

  // 10. The snapshot recorder, the developer read-outs and the corner minimap (InfoPanels.cpp).
  SetUpInfoPanels();
  // 11. Screen fit.
  if (source && source->PortraitMode) {
    Platform::Canvas::CanvasScaler scaler = m_canvas->Scaler();
    scaler.Mode = Platform::Canvas::ScreenMatchMode::Expand;
    scaler.ReferenceResolution = Platform::Canvas::PortraitReference;
    m_canvas->SetScaler(scaler);
    // The portrait canvas is too narrow for the objective banner (or the boss bars in its place)
    // under the top bar's middle and the minimap in the top-right corner side by side: the
    // minimap moves down under the lower of the two.
    Node* banner = asset.Find("InGamePage/Top/Island");
    Node* top = asset.Find("InGamePage/Top");
    Node* bosses = asset.Find("InGamePage/Top/BossInfo");
    Node* miniMap = asset.Find("InGamePage/Top/MiniMap");
    if (miniMap != nullptr) {
      float below = 0.0f;  // from the canvas's top
      if (banner != nullptr && top != nullptr)
        below = top->Transform.SizeDelta.y - banner->Transform.AnchoredPosition.y + banner->Transform.SizeDelta.y;
      if (bosses != nullptr) below = std::max(below, bosses->Transform.SizeDelta.y - bosses->Transform.AnchoredPosition.y);
      miniMap->Transform.AnchoredPosition.y = std::min(miniMap->Transform.AnchoredPosition.y, -(below + PortraitMiniMapGap));
    }
  } else {
    const Platform::Vector2 screen = m_canvas->ScreenSize();
    if (screen.y > screen.x) {
      m_noPauseMenu = true;
      if (Node* pause = asset.Find("InGamePage/Top/btn_pause")) pause->SetActive(false);
      // The landscape layout on a portrait screen: the canvas grows to contain the landscape
      // reference, so the layout keeps the width it was made for. Matched to the screen's
      // height instead, the canvas would be a third of that width and its pieces would lie
      // over each other.
      Platform::Canvas::CanvasScaler scaler = m_canvas->Scaler();
      scaler.Mode = Platform::Canvas::ScreenMatchMode::Expand;
      scaler.ReferenceResolution = Platform::Canvas::LandscapeReference;
      m_canvas->SetScaler(scaler);
    }
  }
  // 12. The developer switch that hides the UI.
  if (VivideUtil::DebugToggles::DisableUI().Value() && asset.Root() != nullptr) asset.Root()->SetActive(false);

  m_lookup.SetHudSources(asset.SpriteSources());
  // The level's declared atlases load as listings for this hub's look-up.
  Ui::Hud::RegisterUiSpriteAtlasAssetType();
  // The pause menu, system menu, notification line, objective banner, message board and
  // talking head, once the HUD's sprites can be found.
  MakeMenus();
}

UiManager::~UiManager() {
  if (m_scriptingSystem != nullptr) m_scriptingSystem->SetImageFinder(nullptr);
  // The damage numbers and floating texts give their pieces back first.
  if (m_damageNumberController) m_damageNumberController->Release();
  if (m_floatingTextController) m_floatingTextController->Release();
  // The tweens move this hub's elements: they end here, before the elements go.
  for (const auto& [node, element] : m_elements) m_tweens->Kill(element.get());
}

std::unique_ptr<HudPiecePool> UiManager::MakePool(Node* prototype) {
  return prototype != nullptr ? std::make_unique<HudPiecePool>(*prototype, 0) : nullptr;
}

bool UiManager::SetupCanvasForPortraitMode(Platform::Canvas::Canvas& canvas, float width, float height) {
  const Platform::Vector2 screen = canvas.ScreenSize();
  if (!(screen.y > screen.x)) return false;
  Platform::Canvas::CanvasScaler scaler = canvas.Scaler();
  scaler.Mode = Platform::Canvas::ScreenMatchMode::MatchWidthOrHeight;
  scaler.MatchWeight = 1.0f;
  scaler.ReferenceResolution = {width, height};
  canvas.SetScaler(scaler);
  return true;
}

// ---- Binding ----

void UiManager::SetWorld(Simulation::Bootstrap::GameWorld* world) {
  // Views belong to the frames of one UI state system, whose instance ids a new one starts
  // again from 1: they go with the world they came from.
  if (world != m_gameWorld) {
    ++m_updateCounter;  // no view was seen in this "pass": every one goes
    DropStaleViews();
    m_towerMenuController->Unbind();
  }
  m_gameWorld = world;
  m_uiStateSystem = world != nullptr ? Ui::FindUiStateSystem(*world) : nullptr;
}

void UiManager::SetScriptingSystem(Scripting::ScriptingSystem* scripting) {
  if (m_scriptingSystem != nullptr && m_scriptingSystem != scripting) m_scriptingSystem->SetImageFinder(nullptr);
  m_scriptingSystem = scripting;
  // The scripts' sprite look-ups come to the hub.
  if (m_scriptingSystem != nullptr) m_scriptingSystem->SetImageFinder(this);
}

void UiManager::SetDataTranslationEntries(const vorn::engine::proto::DataFile* data) {
  if (data != nullptr) Ui::Hud::HudTranslations::SetDataTranslationEntries(*data);
}

void UiManager::SetLevelResources(const LevelResources& resources) {
  Ui::Hud::LevelAssetSources level;
  for (const auto& [name, sprite] : resources.LoadedSprites) {
    if (!sprite || !sprite->Texture) continue;
    const Texture2D& image = *sprite->Texture;
    Platform::Host::TextureId texture = 0;
    if (m_uploadTexture) {
      texture = m_uploadTexture(Platform::Host::ImageView{image.Width, image.Height, image.Pixels});
      if (texture == 0) Platform::Log::Warning("The level's image \"" + name + "\" could not be uploaded; the HUD draws it as its colour.");
    }
    if (auto converted = Ui::Hud::LevelUiSprite(name, *sprite, texture)) level.LoadedSprites.emplace(name, std::move(converted));
  }
  // The declared atlases, each with its texture read beside its listing in the catalogue the
  // level loaded from; one that cannot be read is logged and left out.
  const Platform::AssetCatalog& catalog = Platform::AssetCatalog::Current();
  for (const auto& [address, asset] : resources.UsedAtlases) {
    const auto* atlas = dynamic_cast<const Ui::Hud::UiSpriteAtlasAsset*>(asset.get());
    try {
      if (atlas == nullptr) throw std::runtime_error("it is not a sprite atlas");
      const std::string& wanted = address;  // a lambda may not capture a structured binding (clang 14)
      const auto entry = std::find_if(catalog.Entries().begin(), catalog.Entries().end(),
                                      [&wanted](const Platform::CatalogEntry& e) { return e.Address == wanted; });
      if (entry == catalog.Entries().end()) throw std::runtime_error("the asset catalogue does not list it");
      const Platform::Canvas::SpriteAtlasListing& listing = atlas->Listing;
      const std::shared_ptr<Texture2D> image = DecodeImage(ReadCatalogFileBeside(catalog, *entry, listing.Texture));
      if (image->Width != listing.Width || image->Height != listing.Height)
        throw std::runtime_error("its texture " + listing.Texture + " is not " + std::to_string(listing.Width) + " x " +
                                 std::to_string(listing.Height));
      Platform::Host::TextureId texture = 0;
      if (m_uploadTexture) texture = m_uploadTexture(Platform::Host::ImageView{image->Width, image->Height, image->Pixels});
      level.UsedAtlases.emplace(address, Ui::Hud::LevelSpriteAtlas(listing, texture));
    } catch (const std::exception& error) {
      Platform::Log::Error("The level's atlas \"" + address + "\" is left out: " + error.what());
    }
  }
  // Fonts by name, and their materials by key ("<font> Material", "<font> Outline").
  for (const auto& [name, font] : resources.UsedFontAssets)
    if (font) level.UsedFontAssets.emplace(name, std::make_shared<const Ui::Hud::FontAsset>(Ui::Hud::FontAsset{name, font->Name}));
  for (const auto& [key, material] : resources.UsedFontMaterials) {
    if (!material) continue;
    std::string font = key;
    for (const std::string_view suffix : {std::string_view(" Material"), std::string_view(" Outline")})
      if (font.ends_with(suffix)) font.resize(font.size() - suffix.size());
    level.UsedFontMaterials.emplace(key, std::make_shared<const Ui::Hud::FontMaterial>(Ui::Hud::FontMaterial{key, std::move(font)}));
  }
  m_lookup.SetLevelSources(std::move(level));
}

void UiManager::OnLevelLoaded() { ShowInGameUi(); }

void UiManager::SetUiXmls(std::int32_t, std::size_t) {
  // The level host hands the level's UI.xml documents and its player to the script-built UI's
  // host (InGameUiHost) before the scripts first run; nothing is left to do here.
}

void UiManager::ShowInGameUi() {
  if (const auto& source = VORNPlayer::OverridingLevelSource) {
    m_levelName = source->LevelName;
    m_level = source->Level;
  }
  // A hub that plays the level again shows the script-built UI that the last game's end faded out.
  if (Node* scriptUi = m_inGameUi.Get(); scriptUi != nullptr && scriptUi->Group) {
    m_tweens->Kill(&Element(*scriptUi));
    scriptUi->Group->Alpha = 1.0f;
    scriptUi->Group->BlocksRaycasts = true;
  }
  Node* inGamePage = m_inGamePage.Get();
  Node* worldUi = m_worldUi.Get();
  if (inGamePage == nullptr || worldUi == nullptr) return;
  const bool skip = m_cameraController != nullptr && m_cameraController->SkipIntroSequence;
  m_animations.ShowInGameUi(Element(*inGamePage), Element(*worldUi), InGameUiShowDuration, skip ? 0.0f : InGameUiShowDelay);
}

void UiManager::FoldInGameUi() {
  Node* inGamePage = m_inGamePage.Get();
  Node* worldUi = m_worldUi.Get();
  if (inGamePage != nullptr && worldUi != nullptr) m_animations.FoldInGameUi(Element(*inGamePage), Element(*worldUi));
}

// ---- Focus ----

std::int32_t UiManager::AddFocusChange(FocusHandler handler) {
  const std::int32_t id = ++m_lastFocusId;
  std::shared_ptr<const FocusChain> current = m_focusChange.load();
  for (;;) {
    auto next = std::make_shared<FocusChain>(*current);
    next->Handlers.emplace_back(id, handler);
    if (m_focusChange.compare_exchange_weak(current, std::shared_ptr<const FocusChain>(std::move(next)))) return id;
  }
}

void UiManager::RemoveFocusChange(std::int32_t id) {
  std::shared_ptr<const FocusChain> current = m_focusChange.load();
  for (;;) {
    auto next = std::make_shared<FocusChain>(*current);
    std::erase_if(next->Handlers, [id](const auto& entry) { return entry.first == id; });
    if (m_focusChange.compare_exchange_weak(current, std::shared_ptr<const FocusChain>(std::move(next)))) return;
  }
}

void UiManager::OnApplicationFocus(bool focus) {
  const std::shared_ptr<const FocusChain> chain = m_focusChange.load();
  for (const auto& [id, handler] : chain->Handlers) handler(focus);
}

// ---- Look-ups and helpers ----

const void* UiManager::FindImage(const std::string& name) { return m_lookup.FindImage(name); }

AnimatedElement& UiManager::Element(Node& node) {
  auto& slot = m_elements[&node];
  // A node destroyed and another made at the same address: the old element's tweens end and the
  // new node gets an element of its own.
  if (slot && !static_cast<CanvasElement&>(*slot).Is(node)) {
    m_tweens->Kill(slot.get());
    slot.reset();
  }
  if (!slot) slot = std::make_unique<CanvasElement>(*this, node);
  return *slot;
}

std::optional<Platform::Vector2> UiManager::WorldToScreen(Platform::Vector3 world) const {
  if (m_camera == nullptr) return std::nullopt;
  const Platform::Vector3 screen = m_camera->WorldToScreenPoint(world);
  if (!(screen.z > 0.0f) || !std::isfinite(screen.x) || !std::isfinite(screen.y)) return std::nullopt;
  return Platform::Vector2{screen.x, screen.y};
}

void UiManager::SetText(Node* node, std::string text) {
  if (node == nullptr) return;
  if (Platform::Canvas::Text* label = node->FirstTextInChildren(true)) label->Value = std::move(text);
}

const UnitStatusFrameUi* UiManager::UnitStatusView(std::int32_t instanceId) const {
  const auto found = FirstViewAtOrAfter(m_unitStatusFrames, instanceId);
  return found == m_unitStatusFrames.end() || found->first != instanceId ? nullptr : found->second.get();
}

const AbilityFrameUi* UiManager::AbilityView(std::int32_t instanceId) const {
  const auto found = m_abilityFrameUis.find(instanceId);
  return found == m_abilityFrameUis.end() ? nullptr : found->second.get();
}

// ---- Script-facing operations ----

void UiManager::ShowPositionHelper(Platform::Vector3 position) { m_positionHelperController->Show(position); }
void UiManager::HidePositionHelper() { m_positionHelperController->Hide(); }

void UiManager::ShowQuestionButton() {
  if (m_questionButton) m_questionButton->SetActive(true);
}

void UiManager::ShowSlowMotionEffect(bool show) {
  if (Node* effect = m_asset->Find("InGamePage/SlowMotionEffect")) effect->SetActive(show);
}

void UiManager::ShowScreenMask(Color color, float duration) {
  Node* mask = m_screenMask.Get();
  if (mask == nullptr) return;
  mask->SetActive(true);
  if (duration <= 0.0f) {
    if (mask->ImageComponent) mask->ImageComponent->Color = color;
  } else {
    m_animations.ShowScreenBackground(Element(*mask), color, duration);
  }
}

void UiManager::HideScreenMask() {
  if (m_screenMask) m_screenMask->SetActive(false);
}

void UiManager::SetShowSystemUi(bool show, std::int32_t part) {
  Node* target = nullptr;
  if (part == 0 && m_waveText) target = m_waveText->Parent();
  else if (part == 1 && m_goldText) target = m_goldText->Parent();
  else if (part == 2) target = m_speedButton.Get();
  if (target != nullptr) target->SetActive(show);
}

void UiManager::RegisterEntityForUiBinding(Platform::Ecs::Entity entity) {
  if (m_uiStateSystem == nullptr) return;
  Ui::UiCommand command;
  command.Type = Ui::UiCommandType::ShowUnitStatusUi;
  command.TypeId = UnitStatusTypeUiBinding;
  command.BindingEntity = entity;
  m_uiStateSystem->EnqueueUiCommand(std::move(command));
}

void UiManager::UnregisterEntityForUiBinding(Platform::Ecs::Entity entity) {
  if (m_uiStateSystem == nullptr) return;
  Ui::UiCommand command;
  command.Type = Ui::UiCommandType::HideUnitStatusUi;
  command.TypeId = UnitStatusTypeUiBinding;
  command.BindingEntity = entity;
  m_uiStateSystem->EnqueueUiCommand(std::move(command));
}

void UiManager::UpdateWaveStatusFrame(const Ui::WaveStatusFrame& frame) { m_waveIndicatorController->Update(frame); }

void UiManager::UpdateDropDownOptions(const std::vector<std::string>& options) {
  m_dropDownOptions = options;
  Node* menu = m_dropDownMenu.Get();
  if (menu == nullptr) return;
  menu->SetActive(true);
  if (!menu->DropdownComponent) {
    SetText(menu, options.empty() ? std::string() : options.front());
    return;
  }
  // The list keeps its selected index where the new options still have it.
  Platform::Canvas::Dropdown& dropdown = *menu->DropdownComponent;
  const int selected = dropdown.Value();
  dropdown.ClearOptions();
  for (const std::string& option : options) dropdown.AddOption(option);
  dropdown.SetValueWithoutNotify(selected);
  Platform::Canvas::ShowDropdownCaption(*menu);
}

void UiManager::UpdateInputField(const std::string& text) {
  Node* field = m_inputField.Get();
  if (field == nullptr) return;
  field->SetActive(true);
  if (field->InputComponent) {
    field->InputComponent->Value = text;
    Platform::Canvas::ShowInputFieldValue(*field->InputComponent);
  } else {
    SetText(field, text);
  }
}

// ---- The per-frame pass ----

void UiManager::LateUpdate() {
  // The HUD's sounds load in routines of their own, stepped once a rendered frame.
  if (m_soundManager) m_soundManager->PumpRoutines();
  // The developer panel follows its node and shows the debug HUD text, with or without a world.
  UpdateDeveloperPanel();
  // The script-built UI's own step (tooltip, inspector) runs with or without a world; the
  // inspector follows its developer switch from frame to frame.
  if (m_inGameUiHost) {
    m_inGameUiHost->SetCustomUiInspector(Ui::UiDebugToggle::CustomUiInspector);
    m_inGameUiHost->Update();
  }
  if (m_gameWorld == nullptr || m_scriptingSystem == nullptr || m_uiStateSystem == nullptr) return;
  ++m_updateCounter;
  m_unitStatusCursor = 0;
  if (m_inGameUiHost) m_inGameUiHost->PreUpdate();
  for (const auto& [instanceId, frame] : m_uiStateSystem->UiFrames()) {
    switch (frame->Type) {
      case Ui::UiFrameType::PlayerFrame:
        UpdateForPlayerFrame(static_cast<const Ui::PlayerFrame&>(*frame));
        break;
      case Ui::UiFrameType::AbilitiesFrame:
        UpdateForAbilitiesFrame(static_cast<Ui::AbilitiesFrame&>(*frame));
        break;
      case Ui::UiFrameType::UnitStatusFrame:
        UpdateForUnitStatusFrame(static_cast<Ui::UnitStatusFrame&>(*frame));
        break;
      case Ui::UiFrameType::WaveStatusFrame:
        m_waveIndicatorController->Update(static_cast<const Ui::WaveStatusFrame&>(*frame));
        break;
      case Ui::UiFrameType::CameraFocusFrame:
        UpdateCameraFocusFrame(static_cast<const Ui::CameraFocusFrame&>(*frame));
        break;
      default:
        break;
    }
  }
  // The fixed controllers' end-of-pass steps, then the per-pass updates.
  m_heroStatusUi->FinishUpdate();
  m_shipStatusUi->FinishUpdate();
  m_bossStatusUi->FinishUpdate();
  m_bigBossStatusUi->FinishUpdate();
  m_towerMenuController->FinishUpdate();
  m_shipSpellController->FinishUpdate();
  m_commandMove->Update();
  m_commandFail->Update();
  m_commandRally->Update();
  m_positionHelperController->Update();
  m_damageNumberController->Update();
  m_floatingTextController->Update();
  UpdateInfoPanels();

  // Views whose frame did not come this pass go now, each removed once.
  DropStaleViews();
  // The script-built UI after the views: bindings, layout, then scroll blocking.
  if (m_inGameUiHost) {
    m_inGameUiHost->UpdateBinding();
    m_inGameUiHost->UpdateLayout();
    m_inGameUiHost->UpdateBlockScrolling();
  }
  // The end of the game, the developer counter and restart switch; the messages; the developer
  // text command.
  UpdateEndOfGame();
  UpdateMenus();
  HandleUiMessages();
  UpdateCommandTextInput();
}

// Removes the views whose frame did not come this pass, in ascending id order (both containers
// are kept in id order): the pools hand removed pieces out again in that order. The predicate
// of a sequential erase_if runs once per element, front to back.
void UiManager::DropStaleViews() {
  const auto drop = [this](auto& views) {
    std::erase_if(views, [this](auto& entry) {
      if (entry.second->UpdateCounter() == m_updateCounter) return false;
      entry.second->Remove();
      return true;
    });
  };
  drop(m_unitStatusFrames);
  m_unitStatusCursor = 0;
  drop(m_abilityFrameUis);
}

void UiManager::UpdateForPlayerFrame(const Ui::PlayerFrame& frame) {
  if (Node* panel = m_playerStatusUi.Get()) {
    if (panel->ActiveSelf() != Simulation::DebugToggle::ShowUnitInfo) panel->SetActive(Simulation::DebugToggle::ShowUnitInfo);
    if (panel->ActiveInHierarchy()) ShowPlayerStatus(*panel, frame);
  }
  if (frame.PlayerGold == m_lastPlayerGold) return;
  if (m_lastPlayerGold < 0) {
    m_goldEarned += frame.PlayerGold;
  } else {
    const std::int64_t difference = static_cast<std::int64_t>(frame.PlayerGold) - m_lastPlayerGold;
    if (difference > 0) m_goldEarned += static_cast<std::int32_t>(difference);
    else m_goldUsed += static_cast<std::int32_t>(-difference);
  }
  m_lastPlayerGold = frame.PlayerGold;
  if (Node* gold = m_goldText.Get()) {
    SetText(gold, std::to_string(frame.PlayerGold));
    m_animations.CollectGold(Element(*gold));
  }
}

void UiManager::UpdateForAbilitiesFrame(Ui::AbilitiesFrame& frame) {
  switch (frame.TypeId) {
    case AbilityFrameTowerMenu:
      m_towerMenuController->Update(frame);
      return;
    case AbilityFrameShipSpell:
      m_shipSpellController->Update(frame);
      return;
    case AbilityFrameHero:
      m_heroStatusUi->Update(frame);
      return;
    case AbilityJoystickButtons:
      m_joystickAbilityController->Update(frame);
      return;
    default:
      break;
  }
  auto found = m_abilityFrameUis.find(frame.InstanceId);
  if (found == m_abilityFrameUis.end()) {
    if (frame.TypeId != AbilityFrameUpgradable || !UpgradableAbilityViews) return;
    std::unique_ptr<AbilityFrameUi> view = UpgradableAbilityViews(*this, frame);
    if (!view) return;
    found = m_abilityFrameUis.emplace(frame.InstanceId, std::move(view)).first;
  }
  found->second->Update(frame);
}

std::optional<UiManager::UnitStatusViewKind> UiManager::UnitStatusViewKindFor(const Ui::UnitStatusFrame& frame) {
  using Kind = UnitStatusViewKind;
  switch (frame.TypeId) {
    case UnitStatusTypeGeneral:
      switch (frame.Property) {
        case UnitStatusTypeGeneral: return frame.Unit.PlayerId != -1 ? Kind::TroopHealthBar : Kind::CreepHealthBar;
        case UnitStatusTypeShip: return Kind::ShipHealthBar;
        case UnitStatusTypeHero: return Kind::HeroHealthBar;
        case UnitStatusTypeHealthWithMana: return Kind::HealthWithManaBar;
        case UnitStatusTypeDotManaBar: return Kind::DotManaBar;
        case UnitStatusTypeDotHealthBar: return Kind::DotHealthBar;
        default: return std::nullopt;
      }
    case UnitStatusTypeSelected: return Kind::SelectedUnit;
    case UnitStatusTypeSpeechBubble: return Kind::SpeechBubble;
    case UnitStatusTypeDamageStats: return Kind::DamageStats;
    case UnitStatusTypeDotManaBar: return Kind::DotManaBar;
    case UnitStatusTypeDotHealthBar: return Kind::DotHealthBar;
    case UnitStatusTypeUnitLabel: return Kind::UnitLabel;
    default: return std::nullopt;
  }
}

void UiManager::UpdateForUnitStatusFrame(Ui::UnitStatusFrame& frame) {
  switch (frame.TypeId) {
    case UnitStatusTypeShip:
      m_shipStatusUi->Update(frame);
      return;
    case UnitStatusTypeHero:
      m_heroStatusUi->Update(frame);
      return;
    case UnitStatusTypeBoss:
      m_bossStatusUi->Update(frame);
      return;
    case UnitStatusTypeBossBig:
      m_bigBossStatusUi->Update(frame);
      return;
    default:
      break;
  }
  // The frames come in ascending id order: the view is at the cursor or past it. A frame out of
  // that order (a call from outside the pass) searches the whole list.
  const std::int32_t id = frame.InstanceId;
  auto& views = m_unitStatusFrames;
  std::size_t at = std::min(m_unitStatusCursor, views.size());
  if (at > 0 && views[at - 1].first >= id) {
    at = static_cast<std::size_t>(FirstViewAtOrAfter(views, id) - views.begin());
  } else {
    while (at < views.size() && views[at].first < id) ++at;
  }
  m_unitStatusCursor = at;
  if (at < views.size() && views[at].first == id) {
    ++m_unitStatusCursor;
    views[at].second->Update(frame);
    return;
  }
  std::unique_ptr<UnitStatusFrameUi> view;
  if (frame.TypeId == UnitStatusTypeClickHelper) {
    if (m_clickHelperPool == nullptr) return;
    view = std::make_unique<ClickHelper>(*this);
  } else if (frame.TypeId == UnitStatusTypeUiBinding) {
    // The frame serves the script-built UI's watched variables of its unit; when none is
    // watched the binding ends.
    if (!m_inGameUiHost || !m_inGameUiHost->UpdateUnitStatus(frame)) UnregisterEntityForUiBinding(frame.BoundEntity);
    return;
  } else if (UnitStatusViews) {
    if (const auto kind = UnitStatusViewKindFor(frame)) view = UnitStatusViews(*this, frame, *kind);
  }
  if (!view) return;
  views.emplace(views.begin() + static_cast<std::ptrdiff_t>(at), id, std::move(view));
  m_unitStatusCursor = at + 1;
  views[at].second->Update(frame);
}

void UiManager::UpdateCameraFocusFrame(const Ui::CameraFocusFrame& frame) {
  if (!frame.EntityValid || m_cameraController == nullptr) return;
  m_cameraController->SetCameraTarget(frame.Position, frame.Delay.AsFloat());
}

void UiManager::HandleUiMessages() {
  Ui::UiStateSystem& ui = *m_uiStateSystem;
  if (const auto* calls = ui.GetMessages<Ui::CallWaveMessage>()) {
    for (const Ui::CallWaveMessage& message : *calls) {
      if (message.AddedGold > 0)
        if (Node* text = m_waveRewardGold.Get()) {
          SetText(text, "+" + std::to_string(message.AddedGold));
          m_animations.GetBonus(Element(*text), WaveRewardGoldDelay);
        }
      if (message.AddedMane > 0)
        if (Node* text = m_waveRewardMana.Get()) {
          SetText(text, "+" + std::to_string(message.AddedMane));
          m_animations.GetBonus(Element(*text), 0.0f);
        }
    }
  }
  if (const auto* deaths = ui.GetMessages<Ui::UnitDeathMessage>())
    for (const Ui::UnitDeathMessage& message : *deaths) ShowGoldPopup(message.Position.Value, message.Bounty);
  if (const auto* golds = ui.GetMessages<Ui::AddGoldEffectMessage>())
    for (const Ui::AddGoldEffectMessage& message : *golds) ShowGoldPopup(message.Position.Value, message.GoldAmount);
  if (const auto* starts = ui.GetMessages<Ui::WaveStartMessage>()) {
    if (Platform::EventLogger::LogDevEvents) {
      for (const Ui::WaveStartMessage& message : *starts) {
        Platform::EventLogger::LogEvent("Wave Start", {{"Wave", std::int64_t{message.WaveId}},
                                                       {"Stage", m_level},
                                                       {"Ship_Hp", std::int64_t{m_shipStatusUi->ShipHpPercentage()}},
                                                       {"Type", std::string(message.StartByCallWave ? "Call_Wave" : "Auto_Start")}});
      }
    }
  }
  ui.ClearUiMessages();
}

void UiManager::ShowGoldPopup(const Common::FixedPointMath::FVector& position, Common::FixedPointMath::FP amount) {
  const std::int32_t gold = amount.AsInt();
  if (gold < 1 || m_rewardMsgPool == nullptr) return;
  const std::optional<Platform::Vector2> screen = WorldToScreen(ToFloat(position));
  Node* label = m_rewardMsgPool->GetOne();
  if (label == nullptr) return;
  if (screen) label->SetWorldPosition(*screen);
  SetText(label, "+" + std::to_string(gold));
  m_animations.PopupGold(Element(*label), m_goldRewardTextScale);
}

// ---- Views ----

template <class Frame>
void FrameUi<Frame>::Stamp() noexcept {
  m_updateCounter = Manager.UpdateCounter();
}
template class FrameUi<Ui::UnitStatusFrame>;
template class FrameUi<Ui::AbilitiesFrame>;

ClickHelper::ClickHelper(UiManager& manager) : UnitStatusFrameUi(manager) {
  Node& piece = manager.ClickHelperPool()->Allocate(nullptr);
  piece.SetActive(true);
  m_root = piece.Handle();
  manager.Animations().ShowHandHelper(manager.Element(piece));
}

void ClickHelper::Update(Ui::UnitStatusFrame& frame) {
  Stamp();
  Node* root = m_root.Get();
  if (root == nullptr) return;
  const Platform::Vector3 center = frame.Selection().Center;
  if (const auto screen = Manager.WorldToScreen(center)) root->SetWorldPosition(*screen);
}

void ClickHelper::Remove() {
  Node* root = m_root.Get();
  if (root == nullptr) return;
  Manager.Animations().HideHandHelper(Manager.Element(*root));
  Manager.ClickHelperPool()->Deallocate(*root);
  m_root = {};
}

PositionHelperController::PositionHelperController(UiManager& manager) : m_manager(manager) {
  if (Node* marker = manager.Asset().Reference("m_positionHelper")) {
    m_root = marker->Handle();
    marker->SetActive(false);
  }
}

void PositionHelperController::Show(Platform::Vector3 position) {
  m_show = true;
  m_position = position;
  if (Node* marker = m_root.Get()) m_manager.Animations().ShowHandHelper(m_manager.Element(*marker));
}

void PositionHelperController::Update() {
  if (!m_show) return;
  Node* marker = m_root.Get();
  if (marker == nullptr) return;
  if (const auto screen = m_manager.WorldToScreen(m_position)) marker->SetWorldPosition(*screen);
}

void PositionHelperController::Hide() {
  if (!m_show) return;
  m_show = false;
  if (Node* marker = m_root.Get()) m_manager.Animations().HideHandHelper(m_manager.Element(*marker));
}

}  // namespace VORN::Engine::QVBridge
