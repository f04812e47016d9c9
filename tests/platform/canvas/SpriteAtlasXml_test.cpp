// The sprite atlas listing reader: sprites in listing order with their UVs over the listed size,
// borders and density; a fault of the listing named with its line; file names kept plain.
#include "platform/canvas/SpriteAtlasXml.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace VORN::Platform::Canvas {
namespace {

// Turns the outcome of a read into text, so a table row can compare the whole message, line prefix
// included. Only CanvasXmlError is caught; another exception type would escape and fail the test.
// A faulty listing that reads without complaint comes back as "no error", which no row expects, so
// it fails too.
std::string ErrorOf(const std::string& xml) {
  try {
    ReadSpriteAtlas(xml);
  } catch (const CanvasXmlError& e) {
    return e.what();
  }
  return "no error";
}

TEST(SpriteAtlasXml, ReadsTheSpritesInOrderWithUvsBordersAndDensity) {
  const SpriteAtlasListing atlas = ReadSpriteAtlas(
      "<?xml version=\"1.0\"?>\n"
      "<UiSpriteAtlas name=\"Game\" texture=\"Game.png\" width=\"8\" height=\"4\" pixelsPerUnit=\"50\">\n"
      "  <Sprite name=\"coin\" rect=\"2 0 4 2\"/>\n"
      "  <!-- a sliced panel -->\n"
      "  <Sprite name=\"panel\" rect=\"0 0 8 4\" border=\"1 2\t3 1\"/>\n"
      "</UiSpriteAtlas>");
  EXPECT_EQ(atlas.Name, "Game");
  EXPECT_EQ(atlas.Texture, "Game.png");
  EXPECT_EQ(atlas.Width, 8);
  EXPECT_EQ(atlas.Height, 4);
  EXPECT_EQ(atlas.PixelsPerUnit, 50.0f);
  EXPECT_EQ(atlas.Line, 2);
  ASSERT_EQ(atlas.Sprites.size(), 2u);
  const UiSprite& coin = atlas.Sprites[0];
  EXPECT_EQ(coin.Name, "coin");
  // The rect reads as x, y, width, height over the listed 8 x 4: U runs from 2/8 to (2+4)/8 and V
  // from 0/4 to (0+2)/4, with y not flipped. These fractions are exact in binary, which is why
  // plain equality is enough.
  EXPECT_EQ(coin.U0, 0.25f);
  EXPECT_EQ(coin.V0, 0.0f);
  EXPECT_EQ(coin.U1, 0.75f);
  EXPECT_EQ(coin.V1, 0.5f);
  EXPECT_EQ(coin.Width, 4.0f);
  EXPECT_EQ(coin.Height, 2.0f);
  EXPECT_EQ(coin.BorderLeft + coin.BorderBottom + coin.BorderRight + coin.BorderTop, 0.0f) << "no border given: none";
  EXPECT_EQ(coin.PixelsPerUnit, 50.0f);
  EXPECT_EQ(coin.Texture, 0u) << "the caller uploads the texture";
  const UiSprite& panel = atlas.Sprites[1];
  EXPECT_EQ(panel.Name, "panel");
  // Border numbers come in the order left, bottom, right, top. The tab between the 2 and the 3
  // separates them as well as a space does.
  EXPECT_EQ(panel.BorderLeft, 1.0f);
  EXPECT_EQ(panel.BorderBottom, 2.0f);
  EXPECT_EQ(panel.BorderRight, 3.0f);
  EXPECT_EQ(panel.BorderTop, 1.0f);
  // The panel ends exactly on the texture's right and top edges, 8/8 and 4/4, so touching the edge
  // counts as inside.
  EXPECT_EQ(panel.U1, 1.0f);
  EXPECT_EQ(panel.V1, 1.0f);

  // This listing also shows that an atlas with no sprites is accepted, and that a size of 1 is
  // enough.
  EXPECT_EQ(ReadSpriteAtlas(R"(<UiSpriteAtlas name="a" texture="a.png" width="1" height="1"/>)").PixelsPerUnit, 100.0f)
      << "100 pixels a unit when the listing says nothing";
}

TEST(SpriteAtlasXml, AFaultIsNamedWithItsLine) {
  const std::string head = "<UiSpriteAtlas name=\"Game\" texture=\"Game.png\" width=\"8\" height=\"4\">\n";
  const auto withSprite = [&head](const std::string& sprite) { return head + sprite + "\n</UiSpriteAtlas>"; };
  struct Case {
    const char* What;
    std::string Xml;
    std::string Error;
  };
  // Where a row breaks several rules, its expected text fixes which check speaks first. The
  // "colour" row also lacks a texture and a size, yet the unknown attribute is reported. A width
  // of 0 passes the 0 to 4096 number check and is then refused as below 1. By the numbers, 6 + 4 =
  // 10 runs past a width of 8, and borders of 2 + 3 = 5 exceed a sprite 4 wide.
  const std::vector<Case> cases = {
      {"not XML", "<UiSpriteAtlas name=\"a\"\n<", "line 2: Error parsing start element tag"},
      {"another root", "<Atlas/>", "line 1: the root element is not <UiSpriteAtlas>"},
      {"no element at all", "", "line 1: No document element found"},
      {"an unknown attribute", "<UiSpriteAtlas name=\"a\" colour=\"red\"/>", "line 1: unknown attribute \"colour\" of <UiSpriteAtlas>"},
      {"no texture", "<UiSpriteAtlas name=\"a\" width=\"8\" height=\"4\"/>",
       "line 1: <UiSpriteAtlas> needs the attribute \"texture\""},
      {"a texture outside the folder", "<UiSpriteAtlas name=\"a\" texture=\"../a.png\" width=\"8\" height=\"4\"/>",
       "line 1: the texture \"../a.png\" is not a plain file name"},
      {"a name too long", "<UiSpriteAtlas name=\"" + std::string(257, 'n') + "\" texture=\"a.png\" width=\"8\" height=\"4\"/>",
       "line 1: the attribute \"name\" is too long"},
      {"a texture of no width", "<UiSpriteAtlas name=\"a\" texture=\"a.png\" width=\"0\" height=\"4\"/>",
       "line 1: the attribute \"width\" is below 1"},
      {"a texture too large", "<UiSpriteAtlas name=\"a\" texture=\"a.png\" width=\"8\" height=\"4097\"/>",
       "line 1: the attribute \"height\" is not a list of numbers from 0 to 4096"},
      {"a density of 0", "<UiSpriteAtlas name=\"a\" texture=\"a.png\" width=\"8\" height=\"4\" pixelsPerUnit=\"0\"/>",
       "line 1: the attribute \"pixelsPerUnit\" is not a positive number"},
      {"a density that is no number", "<UiSpriteAtlas name=\"a\" texture=\"a.png\" width=\"8\" height=\"4\" pixelsPerUnit=\"1e999\"/>",
       "line 1: the attribute \"pixelsPerUnit\" is not a positive number"},
      {"an unknown element", withSprite("<Image name=\"coin\"/>"), "line 2: unknown element <Image>"},
      {"a sprite without a name", withSprite("<Sprite rect=\"0 0 1 1\"/>"), "line 2: <Sprite> needs the attribute \"name\""},
      {"a bad number", withSprite("<Sprite name=\"coin\" rect=\"2 0 4 x\"/>"),
       "line 2: the attribute \"rect\" is not a list of numbers from 0 to 4096"},
      {"a negative number", withSprite("<Sprite name=\"coin\" rect=\"-2 0 4 1\"/>"),
       "line 2: the attribute \"rect\" is not a list of numbers from 0 to 4096"},
      {"three numbers", withSprite("<Sprite name=\"coin\" rect=\"2 0 4\"/>"), "line 2: the attribute \"rect\" needs 4 numbers"},
      {"an empty sprite", withSprite("<Sprite name=\"coin\" rect=\"2 0 0 1\"/>"),
       "line 2: the sprite \"coin\" lies outside its texture"},
      {"a sprite past the texture's right edge", withSprite("<Sprite name=\"coin\" rect=\"6 0 4 2\"/>"),
       "line 2: the sprite \"coin\" lies outside its texture"},
      {"borders wider than the sprite", withSprite("<Sprite name=\"coin\" rect=\"0 0 4 2\" border=\"2 0 3 0\"/>"),
       "line 2: the sprite \"coin\" has borders larger than itself"},
      {"a name listed twice", withSprite("<Sprite name=\"coin\" rect=\"0 0 1 1\"/>\n<Sprite name=\"coin\" rect=\"1 0 1 1\"/>"),
       "line 3: the sprite \"coin\" is listed twice"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.Xml), c.Error) << c.What;

  // Huge counts: the sprite after the 4,096th is refused, without reading it.
  std::string many = head;
  for (std::size_t i = 0; i <= MaxAtlasSprites; ++i) many += "<Sprite name=\"s" + std::to_string(i) + "\" rect=\"0 0 1 1\"/>";
  many += "\n</UiSpriteAtlas>";
  EXPECT_EQ(ErrorOf(many), "line 2: too many sprites");
}

TEST(SpriteAtlasXml, PlainFileNames) {
  struct Case {
    const char* Name;
    bool Plain;
  };
  // Spaces and inner dots are fine; both kinds of slash, a colon and the two directory names are
  // not.
  for (const Case& c : {Case{"Hud.png", true}, Case{"a b.atlas.xml", true}, Case{"", false}, Case{".", false}, Case{"..", false},
                        Case{"art/Hud.png", false}, Case{"art\\Hud.png", false}, Case{"C:Hud.png", false}})
    EXPECT_EQ(IsPlainFileName(c.Name), c.Plain) << c.Name;
  // The length must be given: built from the literal alone, the view would stop at the NUL and
  // test just "a".
  EXPECT_FALSE(IsPlainFileName(std::string_view("a\0b", 3))) << "a NUL inside";
  EXPECT_TRUE(IsPlainFileName(std::string(256, 'n')));
  EXPECT_FALSE(IsPlainFileName(std::string(257, 'n')));
}

}  // namespace
}  // namespace VORN::Platform::Canvas
