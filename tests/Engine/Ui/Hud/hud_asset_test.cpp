// Loading the HUD asset: a small HUD read from memory binds its references, draws its sprites
// from the atlases with the uploaded texture, logs a reference to a missing node once and leaves
// it off; every fault names its file and line and leaves the canvas as it was. The sample's own
// HUD loads from the asset catalogue with the fields the hub binds.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Engine/Data/Loading/CustomMedia.h"
#include "Engine/Ui/Hud/HudAsset.h"
#include "platform/assets/AssetCatalog.h"
#include "platform/host/Image.h"
#include "platform/log/Log.h"

namespace VORN::Engine::QVBridge {
namespace {

using Platform::Canvas::Canvas;

// Every byte is 255, so the picture is opaque white; the tests care about its size, not its
// content. Four bytes a pixel, so 8 by 4 gives 128 bytes before encoding.
std::string Png(int width, int height) {
  Platform::Host::Image image;
  image.Width = width;
  image.Height = height;
  image.Pixels.assign(static_cast<std::size_t>(width * height * 4), 255);
  return Platform::Host::EncodePng(View(image));
}

const std::string SmallHud = R"(<Hud>
  <Node name="HudCanvas">
    <Node name="InGamePage">
      <Node name="Top">
        <Node name="Gold">
          <Image sprite="coin"/>
          <Node name="Text"><Text>0</Text></Node>
        </Node>
      </Node>
    </Node>
  </Node>
  <References>
    <Reference field="m_goldText" path="InGamePage/Top/Gold/Text"/>
    <Reference field="m_waveText" path="InGamePage/Top/Wave/Text"/>
    <Atlas field="m_inGameSpriteAtlas" file="Game.atlas.xml"/>
  </References>
</Hud>
)";

// The width and height must agree with the picture made for Game.png, 8 by 4; a fault case below
// breaks that agreement on purpose.
const std::string SmallAtlas = R"(<UiSpriteAtlas name="Game" texture="Game.png" width="8" height="4" pixelsPerUnit="100">
  <Sprite name="coin" rect="2 0 4 2" border="1 0 1 0"/>
</UiSpriteAtlas>
)";

struct Files {
  std::map<std::string, std::string, std::less<>> Texts{{"Hud.xml", SmallHud}, {"Game.atlas.xml", SmallAtlas}, {"Game.png", Png(8, 4)}};
  // The reader keeps a pointer to this object, so the Files must outlive the Read call that uses
  // it. A name not in the map makes at() throw std::out_of_range, which is not a HudAssetError.
  HudAsset::FileReader Reader() const {
    return [this](std::string_view name) { return Texts.at(std::string(name)); };
  }
};

TEST(HudAsset, BindsReferencesAndSpritesAndLogsAMissingNodeOnce) {
  Platform::CapturingLogSink log;
  Files files;
  Canvas canvas;
  // Collects the size of each upload, so the test sees both how often the texture was uploaded and
  // that the decoded picture was the one handed over.
  std::vector<std::pair<int, int>> uploads;
  const auto asset = HudAsset::Read("Hud.xml", files.Reader(), canvas.Root(), [&uploads](const Platform::Host::ImageView& image) {
    uploads.emplace_back(image.Width, image.Height);
    // An arbitrary id that is easy to recognise when it turns up again in the sprite.
    return Platform::Host::TextureId{7};
  });
  ASSERT_NE(asset->Root(), nullptr);
  EXPECT_EQ(asset->Root()->Name(), "HudCanvas");
  EXPECT_EQ(asset->Root()->Parent(), &canvas.Root());
  EXPECT_EQ(uploads, (std::vector<std::pair<int, int>>{{8, 4}}));

  auto* gold = asset->Reference("m_goldText");
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->Path(), asset->Root()->Path() + "/InGamePage/Top/Gold/Text");
  ASSERT_TRUE(gold->TextComponent);
  // Paths given to Find start below the asset's root, so HudCanvas is not part of them.
  const auto& coin = asset->Find("InGamePage/Top/Gold")->ImageComponent->Sprite;
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(coin->Texture, 7u) << "the sprite draws from the uploaded texture";
  // The rect 2 0 4 2 is x, y, width and height in the 8 by 4 texture: U0 = 2 / 8, U1 = (2 + 4) / 8
  // and V1 = 2 / 4.
  EXPECT_FLOAT_EQ(coin->U0, 0.25f);
  EXPECT_FLOAT_EQ(coin->U1, 0.75f);
  EXPECT_FLOAT_EQ(coin->V1, 0.5f);
  EXPECT_FLOAT_EQ(coin->BorderLeft, 1.0f);
  // The atlas looked up by its field name and the one in the sprite sources must be the same
  // object, not two loads of one file.
  EXPECT_EQ(asset->Atlas("m_inGameSpriteAtlas"), asset->SpriteSources().InGameSpriteAtlas);

  // The wave text's node is not in the tree: logged once, at load, and read as none.
  EXPECT_EQ(asset->Reference("m_waveText"), nullptr);
  // Asked again on purpose: the single warning counted below must cover the load, both lookups and
  // the failed Find.
  EXPECT_EQ(asset->Reference("m_waveText"), nullptr);
  EXPECT_EQ(asset->Find("InGamePage/Top/Wave/Text"), nullptr);
  EXPECT_EQ(asset->MissingPaths(), std::vector<std::string>{"InGamePage/Top/Wave/Text"});
  EXPECT_EQ(log.Messages(Platform::LogLevel::Warning).size(), 1u);
  EXPECT_EQ(asset->ReferencePath("m_waveText"), "InGamePage/Top/Wave/Text");
}

// Runs a table of broken inputs, each differing from the good set in one file, and checks the
// error's file and line, the canvas and the uploads after each.
TEST(HudAsset, AFaultNamesItsFileAndLineAndAddsNothing) {
  struct Case {
    const char* What;
    std::string File;     // the file changed
    std::string Text;     // its new text
    std::string Failing;  // the file the error names
    int Line;
  };
  const std::string brokenTree = [] {
    std::string text = SmallHud;
    text.replace(text.find("<Image sprite=\"coin\"/>"), 22, "<Image sprite=\"coin\" glow=\"1\"/>");
    return text;
  }();
  // Replaces the quoted name, 6 characters with its quotes, by one the atlas does not hold.
  const std::string unknownSprite = [] {
    std::string text = SmallHud;
    text.replace(text.find("\"coin\""), 6, "\"gem\"");
    return text;
  }();
  // The file changed and the file blamed can differ: a 4 by 4 Game.png decodes well, so the error
  // goes to the atlas that declares 8 by 4. The sprite at x 6 with width 4 ends at 10, past the
  // width of 8.
  const std::vector<Case> cases = {
      {"XML that does not parse", "Hud.xml", "<Hud>\n  <Node name=\"HudCanvas\">\n  </Nod>\n</Hud>\n", "Hud.xml", 3},
      {"not a HUD", "Hud.xml", "<Canvas/>", "Hud.xml", 1},
      {"an unknown element", "Hud.xml", "<Hud>\n<Node name=\"a\"/>\n\n<Extra/>\n</Hud>", "Hud.xml", 4},
      {"no tree", "Hud.xml", "<Hud>\n  <References/>\n</Hud>", "Hud.xml", 1},
      {"an unknown attribute inside the tree", "Hud.xml", brokenTree, "Hud.xml", 6},
      {"a sprite no atlas has", "Hud.xml", unknownSprite, "Hud.xml", 6},
      {"a reference without a path", "Hud.xml", "<Hud>\n<Node name=\"a\"/>\n<References>\n<Reference field=\"m_goldText\"/>\n</References>\n</Hud>", "Hud.xml", 4},
      {"an atlas outside the folder", "Hud.xml", "<Hud>\n<Node name=\"a\"/>\n<References>\n<Atlas field=\"m_baseSpriteAtlas\" file=\"../Game.atlas.xml\"/>\n</References>\n</Hud>", "Hud.xml", 4},
      {"a sprite outside its texture", "Game.atlas.xml", "<UiSpriteAtlas name=\"Game\" texture=\"Game.png\" width=\"8\" height=\"4\">\n<Sprite name=\"coin\" rect=\"6 0 4 2\"/>\n</UiSpriteAtlas>", "Game.atlas.xml", 2},
      {"a bad number", "Game.atlas.xml", "<UiSpriteAtlas name=\"Game\" texture=\"Game.png\" width=\"8\" height=\"4\">\n<Sprite name=\"coin\" rect=\"2 0 4 x\"/>\n</UiSpriteAtlas>", "Game.atlas.xml", 2},
      {"a texture of another size", "Game.png", Png(4, 4), "Game.atlas.xml", 1},
      {"a texture that does not decode", "Game.png", "not a picture", "Game.png", 1},
  };
  for (const Case& c : cases) {
    // New files and a new canvas for each case, so one fault cannot hide or cause another.
    Files files;
    files.Texts[c.File] = c.Text;
    Canvas canvas;
    bool uploaded = false;
    try {
      HudAsset::Read("Hud.xml", files.Reader(), canvas.Root(), [&uploaded](const Platform::Host::ImageView&) {
        uploaded = true;
        return Platform::Host::TextureId{1};
      });
      // Reached when Read returns without throwing. It does not end the test, so the remaining
      // cases still run.
      ADD_FAILURE() << c.What << ": loaded";
    } catch (const HudAssetError& error) {
      EXPECT_EQ(error.File(), c.Failing) << c.What << ": " << error.what();
      EXPECT_EQ(error.Line(), c.Line) << c.What << ": " << error.what();
      // Searching backwards from position 0 can match only at the start, so this tests a prefix
      // such as "Hud.xml:6: ".
      EXPECT_EQ(std::string(error.what()).rfind(c.Failing + ":" + std::to_string(c.Line) + ": ", 0), 0u) << error.what();
    }
    EXPECT_EQ(canvas.Root().ChildCount(), 0u) << c.What << ": nothing half-built";
    // Holds even where the atlas and its picture are good and the tree is at fault, so uploading
    // has to wait until the whole HUD has been checked.
    EXPECT_FALSE(uploaded) << c.What;
  }
}

TEST(HudAsset, TheSampleHudLoadsFromTheCatalogueWithEveryFieldTheHubBinds) {
  RegisterMediaAssetTypes();
  const auto catalog = Platform::AssetCatalog::FromFolder(VORN_ASSETS_DIR);
  Platform::CapturingLogSink log;
  Canvas canvas;
  const auto asset = HudAsset::Load(*catalog, canvas.Root());
  // The message after << is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(asset->MissingPaths().empty()) << asset->MissingPaths().front();
  // EXPECT inside the loop, not ASSERT, so one run reports each field that is missing.
  for (const char* field : {"m_goldText", "m_waveText", "m_pauseButton", "m_speedButton", "m_questionButton",
                            "m_rewardMessageTemeplate", "m_waveRewardGold", "m_waveRewardMana", "m_screenMask",
                            "m_clickHelper", "m_positionHelper"})
    EXPECT_NE(asset->Reference(field), nullptr) << field;
  for (const char* path : {"InGamePage", "WorldUi", "InGameUI", "InGamePage/Top/btn_pause"})
    EXPECT_NE(asset->Find(path), nullptr) << path;
  // Stops here if the atlas is absent, as the next line dereferences it.
  ASSERT_NE(asset->Atlas("m_inGameSpriteAtlas"), nullptr);
  EXPECT_NE(asset->Atlas("m_inGameSpriteAtlas")->GetSprite("coin"), nullptr);
  EXPECT_NE(asset->Atlas("m_baseSpriteAtlas"), nullptr);
}

}  // namespace
}  // namespace VORN::Engine::QVBridge
