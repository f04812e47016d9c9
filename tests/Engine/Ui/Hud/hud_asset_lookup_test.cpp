#include "Engine/Ui/Hud/HudAssetLookup.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

#include "Engine/Data/Loading/CustomMedia.h"
#include "platform/localization/Localization.h"
#include "platform/log/Log.h"
#include "platform/prefs/PersistentData.h"

namespace VORN::Engine::Ui::Hud {
namespace {

using Platform::LogLevel;

// An atlas of sprites named `names`, each carrying `texture` so a test can tell where it came from.
std::shared_ptr<const SpriteAtlas> Atlas(std::string name, std::initializer_list<const char*> names, Platform::Host::TextureId texture) {
  auto atlas = std::make_shared<SpriteAtlas>();
  atlas->Name = std::move(name);
  for (const char* sprite : names) atlas->Sprites[sprite] = UiSprite{.Name = sprite, .Texture = texture};
  return atlas;
}

std::shared_ptr<const UiSprite> Sprite(const char* name, Platform::Host::TextureId texture) {
  return std::make_shared<const UiSprite>(UiSprite{.Name = name, .Texture = texture});
}

// Every source holds "icon"; source i gives it texture i + 1, in the search order.
struct Everywhere {
  HudSpriteSources hud;
  LevelAssetSources level;
  Everywhere() {
    hud.InGameSpriteAtlas = Atlas("InGame", {"icon"}, 1);
    hud.BaseSpriteAtlas = Atlas("Base", {"icon", "base_only"}, 2);
    hud.AdditionalSprites = {nullptr, Sprite("icon2", 30), Sprite("icon", 3)};
    level.UsedAtlases = {{"a", Atlas("LevelA", {"other"}, 40)}, {"b", Atlas("LevelB", {"icon"}, 4)}};
    level.LoadedSprites = {{"icon", Sprite("icon", 5)}};
    hud.AdditionalSpriteAtlases = {nullptr, Atlas("ExtraA", {"x"}, 60), Atlas("ExtraB", {"icon"}, 6)};
  }
};

TEST(HudAssetLookupTest, FindImageSearchesTheSourcesInOrderAndWarnsOfUndeclaredAtlases) {
  Platform::CapturingLogSink log;
  Everywhere all;
  // Take the sources away one by one, front first: the next in line answers.
  using Drop = void (*)(Everywhere&);
  const Drop drops[] = {
      [](Everywhere& e) { e.hud.InGameSpriteAtlas = nullptr; },
      [](Everywhere& e) { e.hud.BaseSpriteAtlas = Atlas("Base", {"base_only"}, 2); },
      [](Everywhere& e) { e.hud.AdditionalSprites.pop_back(); },
      [](Everywhere& e) { e.level.UsedAtlases.erase("b"); },
      [](Everywhere& e) { e.level.LoadedSprites.clear(); },
  };
  for (Platform::Host::TextureId expected = 1; expected <= 6; ++expected) {
    HudAssetLookup lookup(all.hud, all.level);
    const UiSprite* sprite = lookup.FindSprite("icon");
    ASSERT_NE(sprite, nullptr) << expected;
    EXPECT_EQ(sprite->Texture, expected);
    EXPECT_EQ(log.Messages(LogLevel::Warning).empty(), expected < 6);
    if (expected <= 5) drops[expected - 1](all);
  }
  EXPECT_EQ(log.Messages(LogLevel::Warning),
            std::vector<std::string>{"Used image \"icon\" in atlas \"ExtraB\" but the atlas is not declared in trigger settings. "
                                     "Please declare used atlases in trigger settings."});
  // The scripting runtime's entry gives the same sprite.
  HudAssetLookup lookup(all.hud, all.level);
  Scripting::ScriptingSystem::ImageFinder& finder = lookup;
  EXPECT_EQ(finder.FindImage("base_only"), lookup.FindSprite("base_only"));
}

TEST(HudAssetLookupTest, AMissingSpriteWarnsOnceAndEveryAnswerIsKeptForTheLookupsLife) {
  Platform::CapturingLogSink log;
  Everywhere all;
  HudAssetLookup lookup(all.hud, all.level);
  EXPECT_EQ(lookup.FindSprite(""), nullptr);
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(lookup.FindSprite("ghost"), nullptr);
  EXPECT_EQ(lookup.FindSprite("ghost"), nullptr);
  EXPECT_EQ(log.Messages(LogLevel::Warning),
            std::vector<std::string>{"Cannot find a sprite named \"ghost\". Have you included the atlas in trigger settings?"});
  // Sources handed over later do not change cached answers, found or not.
  const UiSprite* icon = lookup.FindSprite("icon");
  LevelAssetSources later;
  later.LoadedSprites = {{"ghost", Sprite("ghost", 9)}};
  lookup.SetLevelSources(later);
  lookup.SetHudSources({});
  EXPECT_EQ(lookup.FindSprite("ghost"), nullptr);
  EXPECT_EQ(lookup.FindSprite("icon"), icon);
  EXPECT_EQ(icon->Texture, 1u);  // still alive: the lookup keeps what it answered with
  EXPECT_EQ(log.Messages(LogLevel::Warning).size(), 1u);
}

TEST(HudAssetLookupTest, FontsOnlyForEnglishAndMaterialsByOutlineOrMaterialKey) {
  Platform::ScopedDataFolder folder;
  Platform::CapturingLogSink log;
  LevelAssetSources level;
  level.UsedFontAssets = {{"Title", std::make_shared<const FontAsset>(FontAsset{"Title", "DejaVuSans.ttf"})}};
  level.UsedFontMaterials = {{"Title Outline", std::make_shared<const FontMaterial>(FontMaterial{"Title Outline", "Title"})},
                             {"Title Material", std::make_shared<const FontMaterial>(FontMaterial{"Title Material", "Title"})}};
  HudAssetLookup lookup({}, level);

  Platform::LocalizationManager::SetCurrentLanguage("German");
  EXPECT_EQ(lookup.FindFont("Title"), nullptr);
  EXPECT_EQ(lookup.FindFont("Nothing"), nullptr);
  EXPECT_TRUE(log.Entries().empty());
  // Materials have no language condition.
  EXPECT_EQ(lookup.FindFontMaterial("Title", true)->Name, "Title Outline");
  EXPECT_EQ(lookup.FindFontMaterial("Title", false)->Name, "Title Material");
  EXPECT_EQ(lookup.FindFontMaterial("", true), nullptr);

  Platform::LocalizationManager::SetCurrentLanguage("English");
  const FontAsset* title = lookup.FindFont("Title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->File, "DejaVuSans.ttf");
  EXPECT_EQ(lookup.FindFont(""), nullptr);
  EXPECT_TRUE(log.Entries().empty());

  // What is not found is logged at every ask and not cached: it is found once it appears.
  EXPECT_EQ(lookup.FindFont("Body"), nullptr);
  EXPECT_EQ(lookup.FindFontMaterial("Body", true), nullptr);
  EXPECT_EQ(lookup.FindFont("Body"), nullptr);
  EXPECT_EQ(log.Messages(LogLevel::Error),
            (std::vector<std::string>{"Can not find font Body", "Can not find font Body Outline", "Can not find font Body"}));
  level.UsedFontAssets["Body"] = std::make_shared<const FontAsset>(FontAsset{"Body", "DejaVuSerif.ttf"});
  level.UsedFontAssets.erase("Title");
  lookup.SetLevelSources(level);
  EXPECT_EQ(lookup.FindFont("Body")->File, "DejaVuSerif.ttf");
  EXPECT_EQ(lookup.FindFont("Title"), title);  // found fonts stay cached
}

// A level's sprite as the canvas draws it: its rectangle of its texture as UVs, cut to the
// texture; what cannot be drawn (no texture, an empty, outside or not finite rectangle, a pixel
// density that is not positive) gives none.
TEST(LevelUiSprite, MapsTheRectangleOfItsTextureAndRefusesWhatCannotBeDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    QVBridge::SpriteRect rect;
    float pixelsPerUnit;
    bool drawn;
    float u0, v0, u1, v1, width, height;
  };
  for (const Case& c : {
           Case{"whole", {0, 0, 8, 4}, 100, true, 0, 0, 1, 1, 8, 4},
           Case{"part", {2, 1, 4, 2}, 50, true, 0.25f, 0.25f, 0.75f, 0.75f, 4, 2},
           Case{"past the edge", {6, 2, 10, 10}, 100, true, 0.75f, 0.5f, 1, 1, 2, 2},
           Case{"empty", {1, 1, 0, 2}, 100, false, 0, 0, 0, 0, 0, 0},
           Case{"outside", {9, 0, 4, 4}, 100, false, 0, 0, 0, 0, 0, 0},
           Case{"negative size", {4, 2, -2, -1}, 100, false, 0, 0, 0, 0, 0, 0},
           Case{"not finite", {nan, 0, 4, 4}, 100, false, 0, 0, 0, 0, 0, 0},
           Case{"no density", {0, 0, 8, 4}, 0, false, 0, 0, 0, 0, 0, 0},
       }) {
    QVBridge::Sprite sprite;
    sprite.Texture = std::make_shared<QVBridge::Texture2D>();
    sprite.Texture->Width = 8;
    sprite.Texture->Height = 4;
    sprite.Rect = c.rect;
    sprite.PixelsPerUnit = c.pixelsPerUnit;
    const std::shared_ptr<const UiSprite> ui = LevelUiSprite(c.name, sprite, 7);
    ASSERT_EQ(ui != nullptr, c.drawn) << c.name;
    if (!ui) continue;
    EXPECT_EQ(ui->Name, c.name);
    EXPECT_EQ(ui->Texture, 7u);
    EXPECT_EQ((std::array{ui->U0, ui->V0, ui->U1, ui->V1, ui->Width, ui->Height}),
              (std::array{c.u0, c.v0, c.u1, c.v1, c.width, c.height}))
        << c.name;
    EXPECT_EQ(ui->PixelsPerUnit, c.pixelsPerUnit);
  }
  QVBridge::Sprite untextured;
  untextured.Rect = {0, 0, 8, 4};
  EXPECT_EQ(LevelUiSprite("none", untextured, 7), nullptr);
}

}  // namespace
}  // namespace VORN::Engine::Ui::Hud
