// The built-in HUD asset as the hub binds to it: the node tree has every child the code finds by
// a fixed path, every reference of the hub's fields resolves to a node of the right kind, every
// image names a sprite of the HUD's atlases, and the atlases match their textures and are in
// the asset catalogue.

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetCatalog.h"

namespace fs = std::filesystem;

namespace {

// The `file` and `texture` attributes read below are resolved against this folder, so they hold
// paths relative to it.
const fs::path HudFolder = fs::path(VORN_ASSETS_FOLDER) / "Hud";

// Root and References are pugixml handles into the tree that Document owns. They stay usable only
// while this Document lives and is not loaded again, so the struct is passed by reference and kept
// whole.
struct Hud {
  pugi::xml_document Document;
  pugi::xml_node Root;  // the canvas node; paths leave its own name out
  pugi::xml_node References;
};

// Loads Hud.xml; failures are reported through gtest and leave Root empty.
void LoadHud(Hud& hud) {
  const pugi::xml_parse_result parsed = hud.Document.load_file((HudFolder / "Hud.xml").c_str());
  // A fatal assertion returns from this function only, which is why it is void and fills a
  // reference. The caller has to check for the failure itself, as SetUp does.
  ASSERT_TRUE(parsed) << parsed.description() << " at offset " << parsed.offset;
  const pugi::xml_node wrapper = hud.Document.document_element();
  ASSERT_STREQ(wrapper.name(), "Hud");
  // The loop keeps the last canvas node it meets and counts them all; the count of exactly one
  // below is what makes the last one the only one.
  int nodes = 0;
  for (const pugi::xml_node child : wrapper.children("Node")) {
    hud.Root = child;
    ++nodes;
  }
  ASSERT_EQ(nodes, 1) << "the document holds one canvas node";
  hud.References = wrapper.child("References");
  ASSERT_TRUE(hud.References);
}

// The node at a slash path below `root`, one <Node name=...> per segment, or an empty node.
pugi::xml_node Find(pugi::xml_node root, std::string_view path) {
  // An empty path returns `root` itself. For "InGamePage/Top" the first pass looks up "InGamePage"
  // and leaves "Top"; the second finds no slash, takes the rest as the segment and empties the
  // path, which ends the loop.
  pugi::xml_node at = root;
  // A missing segment turns `at` into an empty node, which ends the walk at once, so callers can
  // test the result as a bool however deep the path broke off.
  while (!path.empty() && at) {
    const std::size_t slash = path.find('/');
    // The lookup takes a null-terminated string, and a slice of a string_view has no terminator of
    // its own, hence the copy.
    const std::string segment(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // This takes the first sibling with the name. The test on unique sibling names is what rules
    // out a second node hidden behind it.
    at = at.find_child_by_attribute("Node", "name", segment.c_str());
  }
  return at;
}

// A node without the attribute counts as active. Only the node's own flag is read, not its
// parents': "mana_info/text" is expected active although "mana_info" above it is not.
bool Active(pugi::xml_node node) { return node.attribute("active").as_bool(true); }

// The numbers are the sprite's `rect` in its order: x, y, width, height. Atlas is the name of the
// listing that first declared the sprite and is used to report duplicates.
struct AtlasSprite {
  std::string Atlas;
  int X = 0, Y = 0, Width = 0, Height = 0;
};

// Width and Height are what the listing declares, not what the picture has; a later test compares
// them with the header of the file at Texture.
struct AtlasListing {
  std::string Name;
  fs::path Texture;
  int Width = 0, Height = 0;
};

// Reads integers separated by white space and stops at the first thing that is not one. "4 4 x 4"
// gives two values and "1,2,3,4" gives one, so callers must check the count before indexing. An
// absent attribute arrives as an empty string and gives an empty list.
std::vector<int> Numbers(const char* text) {
  std::istringstream in(text);
  std::vector<int> values;
  int value = 0;
  while (in >> value) values.push_back(value);
  return values;
}

// Width and height from a PNG's header chunk, or {0, 0} when the file is not a PNG.
std::pair<std::uint32_t, std::uint32_t> PngSize(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // Twenty-four bytes reach exactly to the end of the height: 8 of signature, 4 of chunk length, 4
  // of chunk type at 12, then width at 16 and height at 20.
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  static constexpr unsigned char Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // A file that is missing or too short fails the byte count, so the zeroed rest of the buffer is
  // never taken for a size.
  if (in.gcount() != sizeof header || !std::equal(Signature, Signature + 8, header) ||
      std::string_view(reinterpret_cast<const char*>(header + 12), 4) != "IHDR")
    return {0, 0};
  // PNG stores numbers with the high byte first: the bytes 0, 0, 4, 0 make 4 << 8 = 1024. Each
  // byte is widened to an unsigned 32-bit value before shifting, so a high first byte cannot
  // overflow a signed int.
  const auto be32 = [&](int at) {
    return std::uint32_t(header[at]) << 24 | std::uint32_t(header[at + 1]) << 16 | std::uint32_t(header[at + 2]) << 8 |
           std::uint32_t(header[at + 3]);
  };
  return {be32(16), be32(20)};
}

// Reads every <Atlas> listing named in the references: the sprites by name (a name listed twice,
// in one atlas or across both, is a failure) and the listings themselves.
void ReadAtlases(const Hud& hud, std::map<std::string, AtlasSprite>& sprites, std::vector<AtlasListing>& listings) {
  for (const pugi::xml_node atlas : hud.References.children("Atlas")) {
    const fs::path file = HudFolder / atlas.attribute("file").as_string();
    // The document lives for one pass of the loop, so all that is kept from it is copied into
    // strings, paths and numbers.
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_file(file.c_str());
    ASSERT_TRUE(parsed) << file << ": " << parsed.description();
    const pugi::xml_node root = document.child("UiSpriteAtlas");
    ASSERT_TRUE(root) << file;
    AtlasListing listing{root.attribute("name").as_string(), HudFolder / root.attribute("texture").as_string(),
                         root.attribute("width").as_int(), root.attribute("height").as_int()};
    // An absent attribute reads as 0 and fails here too.
    EXPECT_GT(root.attribute("pixelsPerUnit").as_float(), 0.0f) << file;
    for (const pugi::xml_node sprite : root.children("Sprite")) {
      const std::string name = sprite.attribute("name").as_string();
      const std::vector<int> rect = Numbers(sprite.attribute("rect").as_string());
      const std::vector<int> border = Numbers(sprite.attribute("border").as_string());
      // These two size checks must be fatal and come first, since the checks below index all four
      // numbers of each list.
      ASSERT_EQ(rect.size(), 4u) << name;
      ASSERT_EQ(border.size(), 4u) << name;
      // A rect may touch the far edge but not cross it: in a texture 256 wide, x 192 with width 64
      // ends at 256 and passes, while width 65 fails.
      EXPECT_TRUE(rect[0] >= 0 && rect[1] >= 0 && rect[2] > 0 && rect[3] > 0 && rect[0] + rect[2] <= listing.Width &&
                  rect[1] + rect[3] <= listing.Height)
          << name << " lies outside its texture";
      // left + right within the width, bottom + top within the height
      EXPECT_TRUE(border[0] >= 0 && border[1] >= 0 && border[2] >= 0 && border[3] >= 0 &&
                  border[0] + border[2] <= rect[2] && border[1] + border[3] <= rect[3])
          << name << " has borders larger than the sprite";
      // For a name already present, emplace changes nothing and returns the earlier entry, so the
      // message can name both the atlas that had the sprite first and this one.
      const auto [at, added] = sprites.emplace(name, AtlasSprite{listing.Name, rect[0], rect[1], rect[2], rect[3]});
      EXPECT_TRUE(added) << "sprite " << name << " is listed in " << at->second.Atlas << " and " << listing.Name;
    }
    // The move has to wait until after the sprite loop, which still reads the listing's name and
    // size.
    listings.push_back(std::move(listing));
  }
}

// Calls visit(node, path) for the root and every node below it, parents first.
template <class Visit>
void ForEachNode(pugi::xml_node root, Visit visit) {
  // An explicit stack takes the place of recursion. The root's path is empty and each other path
  // is relative to it, the same form that Find takes.
  std::vector<std::pair<pugi::xml_node, std::string>> open{{root, ""}};
  while (!open.empty()) {
    // The entry is copied, not referenced: pop_back destroys the original, and the emplace_back
    // calls below may move the storage.
    const auto [node, path] = open.back();
    open.pop_back();
    visit(node, path);
    // Children are pushed in document order and taken from the back, so later siblings are visited
    // before earlier ones. Visitors can rely on parents coming first, but not on sibling order.
    for (const pugi::xml_node child : node.children("Node")) {
      const std::string name = child.attribute("name").as_string();
      open.emplace_back(child, path.empty() ? name : path + "/" + name);
    }
  }
}

// Every test gets freshly loaded data, as gtest builds a new fixture for each one.
class HudAsset : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters, because the atlases are found through the references loaded here. A fatal
    // failure in either step ends SetUp, and gtest then skips the test body.
    ASSERT_NO_FATAL_FAILURE(LoadHud(hud));
    ASSERT_NO_FATAL_FAILURE(ReadAtlases(hud, sprites, listings));
  }
  Hud hud;
  std::map<std::string, AtlasSprite> sprites;
  std::vector<AtlasListing> listings;
};

TEST_F(HudAsset, HasEveryChildTheCodeFindsByPath) {
  struct Expected {
    const char* Path;
    bool Active;
  };
  // Each row pins two things, that the path exists and which state the node starts in, so a node
  // saved with the wrong visibility fails as a missing one does.
  const Expected paths[] = {
      {"InGamePage", true},
      {"InGamePage/Top", true},
      {"InGamePage/Top/btn_pause", true},
      {"InGamePage/Top/message_last_wave", false},
      {"InGamePage/Top/Gold/Icon", true},
      {"InGamePage/Top/Wave/Icon", true},
      {"InGamePage/Top/btn_speed/btn_on", false},
      {"InGamePage/TextCommandInput", false},
      {"InGamePage/SlowMotionEffect", false},
      {"WorldUi", true},
      {"WorldUi/InGameObjectsLayer", true},
      {"WorldUi/InGameObjectsLayer/ProgressDotBar", false},
      {"WorldUi/InGameObjectsLayer/TowerUpgradePip", false},
      {"WorldUi/InGameObjectsLayer/HealthBarWithMana", false},
      {"WorldUi/SpeechBubbleLayer/SpeechBubble", false},
      {"InGameUI/Root", true},
      {"InGameUI/RootTemplate", false},
      {"InGameUI/Template/Panel", true},
      {"InGameUI/Template/Text", true},
      {"InGameUI/Template/Image", true},
      {"InGameUI/Template/Button", true},
      {"InGamePage/JoystickPositionController/Joystick", true},
      {"InGamePage/JoystickPositionController/Joystick/Handle", true},
      {"InGamePage/JoystickButtons/btn_joystick_0/mask/Image", true},
      {"InGamePage/JoystickButtons/btn_joystick_3/mask/Image", true},
  };
  for (const Expected& expected : paths) {
    const pugi::xml_node node = Find(hud.Root, expected.Path);
    ASSERT_TRUE(node) << expected.Path << " is missing";
    EXPECT_EQ(Active(node), expected.Active) << expected.Path;
    EXPECT_TRUE(node.child("RectTransform")) << expected.Path << " has no rect transform";
  }
  // The script-built UI clones its pieces by kind: each template carries its component.
  EXPECT_TRUE(Find(hud.Root, "InGameUI/Template/Panel").child("Image"));
  EXPECT_TRUE(Find(hud.Root, "InGameUI/Template/Text").child("Text"));
  EXPECT_TRUE(Find(hud.Root, "InGameUI/Template/Image").child("Image"));
  EXPECT_TRUE(Find(hud.Root, "InGameUI/Template/Button").child("Button"));
}

// Every spell button of both bars has the parts the bars look up, the cooldown mask and the
// badges hidden; the ship mana gauge has its fills, number and effect.
TEST_F(HudAsset, SpellButtonsAndTheShipManaGaugeHaveTheirParts) {
  // These parts are expected under each button of both bars; the parts peculiar to one bar stand
  // in its Own list.
  const std::vector<std::pair<const char*, bool>> common = {
      {"mask_cd", false}, {"skill_ready", true}, {"text_charge", true}, {"mana_info", false},
      {"mana_info/text", true}, {"coin_info", false}, {"coin_info/text", true}, {"Afinity", false}};
  const struct {
    const char* Prefix;
    std::vector<std::pair<const char*, bool>> Own;
  } bars[] = {
      {"InGamePage/Bottom/ShipSpellMenu/btn_spell_", {{"image", true}, {"image/ready", false}, {"image/select", false}}},
      {"InGamePage/Bottom/AbilityJoystickMenu/btn_ability_",
       {{"image_slot/mask/image", true}, {"image_slot/mask/ready", false}, {"image_slot/select", false}}},
  };
  for (const auto& bar : bars) {
    // The index completes the prefix, so the first bar covers "btn_spell_0" to "btn_spell_3", and
    // a full path reads like "InGamePage/Bottom/ShipSpellMenu/btn_spell_0/mask_cd".
    for (int i = 0; i < 4; ++i) {
      const std::string button = bar.Prefix + std::to_string(i);
      for (const auto& parts : {bar.Own, common})
        for (const auto& [part, active] : parts) {
          const pugi::xml_node node = Find(hud.Root, button + "/" + part);
          ASSERT_TRUE(node) << button << "/" << part << " is missing";
          EXPECT_EQ(Active(node), active) << button << "/" << part;
        }
      // The loop above proves only that the nodes exist; these two checks ask for the component
      // inside them.
      EXPECT_TRUE(Find(hud.Root, button + "/mana_info/text").child("Text")) << button;
      EXPECT_TRUE(Find(hud.Root, button + "/mask_cd").child("Image")) << button;
    }
  }
  for (const auto& [part, active] : std::vector<std::pair<const char*, bool>>{
           {"fill", true}, {"fill_cost", true}, {"image/text", true}, {"message_wave_reward_mana", false},
           {"vfx_mana_increase", false}}) {
    const pugi::xml_node node = Find(hud.Root, std::string("InGamePage/Bottom/ShipMana/") + part);
    ASSERT_TRUE(node) << part << " is missing";
    EXPECT_EQ(Active(node), active) << part;
  }
}

TEST_F(HudAsset, SiblingNamesAreUniqueSoEveryPathNamesOneNode) {
  int nodes = 0;
  ForEachNode(hud.Root, [&](pugi::xml_node node, const std::string& path) {
    // The set is new for each parent, so the same name may recur in different branches, as "image"
    // does in each spell button.
    std::set<std::string> names;
    for (const pugi::xml_node child : node.children("Node")) {
      ++nodes;
      const std::string name = child.attribute("name").as_string();
      // Find splits at every slash, so a name containing one could never be reached by a path.
      EXPECT_FALSE(name.empty() || name.find('/') != std::string::npos) << "bad node name under " << path;
      EXPECT_TRUE(names.insert(name).second) << "two children named " << name << " under " << path;
    }
  });
  // Without a lower bound, a nearly empty tree would pass the checks above with nothing to check.
  EXPECT_GT(nodes, 50);
}

TEST_F(HudAsset, EveryHubFieldIsSetInOrderAndResolvesToItsKindOfNode) {
  // The kind decides the checks further down. Object needs only a node that exists, Template also
  // an inactive one, TextLabel a text, ButtonNode a button; List allows several entries, each with
  // a button, and Atlas names a file instead of a node.
  enum Kind { Object, Template, TextLabel, ButtonNode, Atlas, List };
  struct Field {
    const char* Name;
    Kind Is;
  };
  // The hub's asset-set fields in declaration order; the lists with no element here
  // (m_uiMenuButtonImages, m_additionalSpriteAtlases, m_additionalSprites) are empty.
  const Field fields[] = {
      {"m_joystickPositionController", Template}, {"m_joyStickButtons", List},
      {"m_playerStatusUi", Object},               {"m_selectedUnitStatusUi", Object},
      {"m_unitLabel", Template},                  {"m_creepHealthBar", Template},
      {"m_troopHealthBar", Template},             {"m_heroHealthBar", Template},
      {"m_shipHealthBar", Template},              {"m_bossInfo", Object},
      {"m_waveButtonTemplate", Template},         {"m_dropDownMenu", Object},
      {"m_inputField", Object},                   {"m_inGameSpriteAtlas", Atlas},
      {"m_baseSpriteAtlas", Atlas},               {"m_shipSpellButtons", List},
      {"m_shipSpellButtonsRight", List},          {"m_towerPopup", Object},
      {"m_shipMana", Object},                     {"m_waveText", TextLabel},
      {"m_goldText", TextLabel},                  {"m_questionButton", ButtonNode},
      {"m_pauseButton", ButtonNode},              {"m_speedButton", ButtonNode},
      {"m_pauseMenu", Object},                    {"m_hero", Object},
      {"m_messageText", TextLabel},               {"m_commandMoveTemplate", Template},
      {"m_commandFailTemplate", Template},        {"m_commandRallyTemplate", Template},
      {"m_waveRewardGold", TextLabel},            {"m_waveRewardMana", TextLabel},
      {"m_rewardMessageTemeplate", Template},     {"m_clickHelper", Template},
      {"m_waveHelperTemplate", Template},         {"m_messageBoard", Object},
      {"m_positionHelper", Object},               {"m_screenMask", Object},
      {"m_damageStatsTemplate", Template},        {"m_damageNumberTemplate", Template},
      {"m_floatingTextTemplate", Template},       {"m_cardStatisticsUi", Object},
      {"m_miniMapUi", Object},
      {"m_debugToggle", Object},
  };

  // The fields as the asset lists them, consecutive repeats (list elements) folded.
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::string>> targets;
  for (const pugi::xml_node entry : hud.References.children()) {
    const std::string_view element = entry.name();
    ASSERT_TRUE(element == "Reference" || element == "Atlas") << "unknown element " << element;
    const std::string field = entry.attribute("field").as_string();
    // Only neighbours are folded: entries A, A, B give A, B, while A, B, A stays as it is and
    // fails the comparison with the expected order.
    if (order.empty() || order.back() != field) order.push_back(field);
    targets[field].push_back(entry.attribute(element == "Atlas" ? "file" : "path").as_string());
  }
  std::vector<std::string> expectedOrder;
  for (const Field& field : fields) expectedOrder.emplace_back(field.Name);
  // This check is not fatal, so the fields that are present still get their targets checked below.
  EXPECT_EQ(order, expectedOrder) << "a field is missing, repeated apart or out of the hub's order";

  for (const Field& field : fields) {
    // Indexing the map adds an empty list for a field the asset lacks, which the next line skips.
    const std::vector<std::string>& paths = targets[field.Name];
    if (paths.empty()) continue;  // reported by the order check
    if (field.Is != List) {
      EXPECT_EQ(paths.size(), 1u) << field.Name << " holds one object";
    }
    for (const std::string& path : paths) {
      if (field.Is == Atlas) {
        EXPECT_TRUE(fs::is_regular_file(HudFolder / path)) << field.Name << ": " << path;
        continue;
      }
      const pugi::xml_node node = Find(hud.Root, path);
      ASSERT_TRUE(node) << field.Name << ": no node " << path;
      if (field.Is == TextLabel) {
        EXPECT_TRUE(node.child("Text")) << field.Name << ": " << path << " has no text";
      }
      if (field.Is == ButtonNode || field.Is == List) {
        EXPECT_TRUE(node.child("Button")) << field.Name << ": " << path << " has no button";
      }
      // Templates are copied by pools and controllers and never shown themselves.
      if (field.Is == Template) {
        EXPECT_FALSE(Active(node)) << field.Name << ": " << path << " is active";
      }
    }
  }
  // The notification text's parent is the notification panel, and the spell buttons' parent
  // is the ship spell menu: both are taken from the tree, so they must be real panels.
  EXPECT_TRUE(Find(hud.Root, targets["m_messageText"].at(0)).parent().child("Image"));
  // `at(0)` throws if the list has no entry, which gtest reports as a failure. A path that leads
  // nowhere gives an empty node, whose parent and child are empty as well, so the expectation
  // fails without a crash.
  EXPECT_TRUE(Find(hud.Root, targets["m_shipSpellButtons"].at(0)).parent().child("RectTransform"));
  // The joystick buttons take their icon from the child "mask/Image".
  for (const std::string& path : targets["m_joyStickButtons"])
    EXPECT_TRUE(Find(hud.Root, path + "/mask/Image").child("Image")) << path;
}

TEST_F(HudAsset, AtlasesMatchTheirTexturesAndHoldEverySpriteTheHudNames) {
  ASSERT_EQ(listings.size(), 2u);
  for (const AtlasListing& listing : listings) {
    // A texture that is missing or not a PNG comes back as 0 by 0 and shows up here as a size
    // mismatch.
    const auto [width, height] = PngSize(listing.Texture);
    EXPECT_EQ(width, std::uint32_t(listing.Width)) << listing.Texture;
    EXPECT_EQ(height, std::uint32_t(listing.Height)) << listing.Texture;
  }

  int images = 0;
  ForEachNode(hud.Root, [&](pugi::xml_node node, const std::string& path) {
    // This picks the <Image> components of the node. A child node that happens to be named "Image"
    // is a <Node> element and is reached by the walk itself.
    for (const pugi::xml_node image : node.children("Image")) {
      ++images;
      // An absent attribute reads as an empty name and is looked up like any other.
      const std::string sprite = image.attribute("sprite").as_string();
      EXPECT_TRUE(sprites.contains(sprite)) << "(root)/" << path << " shows the unknown sprite \"" << sprite << "\"";
    }
  });
  EXPECT_GT(images, 20);

  // The sprites the HUD code looks up by name.
  std::vector<std::string> named = {"btn_red", "btn_blue", "icon_ingame_towerslot_info", "white_square", "dot",
                                    "pointing_hand", "coin"};
  // Six affinities by three prefixes add 18 names, from "icon_affinity_brown" to
  // "icon_towerslot_price_purple", to the seven above.
  for (const char* affinity : {"brown", "red", "blue", "green", "gold", "purple"})
    for (const char* prefix : {"icon_affinity_", "icon_towerslot_affinity_", "icon_towerslot_price_"})
      named.push_back(std::string(prefix) + affinity);
  for (const std::string& name : named) EXPECT_TRUE(sprites.contains(name)) << name;
}

TEST_F(HudAsset, CatalogueListsTheAssetItsAtlasesAndTheirTextures) {
  const auto catalog = VORN::Platform::AssetCatalog::FromFolder(VORN_ASSETS_FOLDER);
  std::map<std::string, std::string> typeOfFile;
  // The map is keyed by the file's path relative to the assets folder, such as "Hud/Hud.xml".
  // Should two entries share a file, the later one's type stays.
  for (const VORN::Platform::CatalogEntry& entry : catalog->Entries()) typeOfFile[entry.File] = entry.Type;
  std::vector<std::pair<std::string, std::string>> expected = {{"Hud/Hud.xml", "HudAsset"}};
  for (const pugi::xml_node atlas : hud.References.children("Atlas"))
    expected.emplace_back("Hud/" + std::string(atlas.attribute("file").as_string()), "UiSpriteAtlas");
  // Only the file name of the texture is kept, so each texture is expected directly in the Hud
  // folder.
  for (const AtlasListing& listing : listings)
    expected.emplace_back("Hud/" + listing.Texture.filename().string(), "Texture2D");
  for (const auto& [file, type] : expected) {
    // The check is fatal because indexing the map below with an unknown file would add an empty
    // type and report a misleading mismatch.
    ASSERT_TRUE(typeOfFile.contains(file)) << file << " is not in the catalogue";
    EXPECT_EQ(typeOfFile[file], type) << file;
    EXPECT_TRUE(fs::is_regular_file(fs::path(VORN_ASSETS_FOLDER) / file)) << file;
  }
  // The whole file is readable through the catalogue by its address.
  EXPECT_NE(catalog->ReadFileNow("Assets/UI/Hud/Hud.xml").find("<Hud>"), std::string::npos);
}

}  // namespace
