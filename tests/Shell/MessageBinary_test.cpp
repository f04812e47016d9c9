// Reading card, ship-upgrade and save messages whose strings are not valid UTF-8: each
// ill-formed sequence becomes U+FFFD; everything else reads as the support layer reads it.
#include "Shell/MessageBinary.h"

#include <gtest/gtest.h>

#include <string>

#include "proto/support/Binary.h"
#include "tests/proto/SchemaTesting.h"
#include "vorn/brackmoor/card.pb.h"
#include "vorn/brackmoor/save.pb.h"
#include "vorn/brackmoor/ship_upgrade.pb.h"

namespace {

namespace pb = vorn::brackmoor::proto;
using VORN::BrackMoor::Proto::MergeBinary;
using VORN::BrackMoor::Proto::ParseBinary;
using VORN::Test::FromHex;
using VORN::Test::LengthField;

const std::string kFffd = "\xEF\xBF\xBD";

TEST(MessageBinary, IllFormedSequencesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::string raw;
    std::string read;
  };
  const Case cases[] = {
      {"ascii", "abc", "abc"},
      {"two-byte letter", "\xC3\xA9", "\xC3\xA9"},
      {"four-byte symbol", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"lone continuation byte", "a\x80z", "a" + kFffd + "z"},
      {"truncated at the end", "a\xE2\x82", "a" + kFffd},
      {"truncated before a letter", "\xE2\x82" "A", kFffd + "A"},
      {"overlong form", "\xC0\x80", kFffd + kFffd},
      {"surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"never a byte of UTF-8", "\xFF\xFE", kFffd + kFffd},
      {"valid around invalid", "\xC3\xA9\x80\xC3\xA9", "\xC3\xA9" + kFffd + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    pb::CardTag tag;
    ASSERT_TRUE(ParseBinary(LengthField(1, c.raw), tag)) << c.name;
    EXPECT_EQ(tag.tag_name(), c.read) << c.name;
  }
  // The layer alone refuses such bytes; this reader exists for them.
  pb::CardTag tag;
  EXPECT_FALSE(VORN::Proto::ParseBinary(LengthField(1, "\xFF"), tag));
}

TEST(MessageBinary, RepairsStringsAtEveryDepthAndLeavesTheRestAlone) {
  // A definition inside the catalogue, its hero card's pet units, a skill's name, and the
  // catalogue's unknown field 9 (bytes the schema does not describe stay as they are).
  const std::string hero = LengthField(1, "h\xFF") + LengthField(4, "p\x80");
  const std::string skill = LengthField(1, "s\xC0");
  const std::string definition = LengthField(1, "ok") + LengthField(5, skill) + LengthField(11, hero);
  const std::string catalogue = LengthField(1, definition) + LengthField(9, "\xFF\xFF");
  pb::CardDefinitions defs;
  ASSERT_TRUE(ParseBinary(catalogue, defs));
  ASSERT_EQ(defs.card_definitions_size(), 1);
  const pb::CardDefinition& d = defs.card_definitions(0);
  EXPECT_EQ(d.name(), "ok");
  EXPECT_EQ(d.card_skills(0).name(), "s" + kFffd);
  EXPECT_EQ(d.hero().subtitle(), "h" + kFffd);
  EXPECT_EQ(d.hero().pet_units(0), "p" + kFffd);
  const std::string written = VORN::Proto::ToBinary(defs);
  EXPECT_EQ(written.substr(written.size() - 4), LengthField(9, "\xFF\xFF"));

  // The name member of the boost choice, and a list of strings in the save.
  pb::CardBoost boost;
  ASSERT_TRUE(ParseBinary(LengthField(1, "\xE0\x80"), boost));
  EXPECT_EQ(boost.card_name(), kFffd + kFffd);
  pb::SaveFile save;
  ASSERT_TRUE(ParseBinary(LengthField(4, "a") + LengthField(4, "\xF5"), save));
  ASSERT_EQ(save.liked_comment_ids_size(), 2);
  EXPECT_EQ(save.liked_comment_ids(1), kFffd);
}

TEST(MessageBinary, ValidInputReadsAsTheLayerReadsIt) {
  const std::string bytes = LengthField(1, "Archer") + LengthField(11, LengthField(1, "\xC3\xA9")) + FromHex("98 06 00");
  pb::CardDefinition ours, layers;
  ASSERT_TRUE(ParseBinary(bytes, ours));
  ASSERT_TRUE(VORN::Proto::ParseBinary(bytes, layers));
  EXPECT_EQ(VORN::Proto::ToBinary(ours), VORN::Proto::ToBinary(layers));
  EXPECT_EQ(VORN::Proto::ToBinary(ours), bytes);
}

TEST(MessageBinary, MalformedInputStillFails) {
  const char* bad[] = {
      "\x0a\x05\x61",      // length beyond the input
      "\x0a",              // tag without a value
      "\x0e",              // wire type 6
      "\x0c",              // end of a group that never started
      "\x0b\x0a\x01\xFF",  // a group that never ends
  };
  for (const char* hex : bad) {
    pb::CardTag tag;
    tag.set_tag_icon("kept?");
    EXPECT_FALSE(ParseBinary(hex, tag)) << hex;
    EXPECT_FALSE(tag.has_tag_icon());
  }
  // Merging keeps what the message held, on success and on failure.
  pb::PlayerInfo player;
  player.set_name("Mira");
  ASSERT_TRUE(MergeBinary(LengthField(1, "\x80"), player));
  EXPECT_EQ(player.uuid(), kFffd);
  EXPECT_EQ(player.name(), "Mira");
  EXPECT_FALSE(MergeBinary(FromHex("1a 09 80"), player));
  EXPECT_EQ(player.name(), "Mira");
  EXPECT_EQ(player.uuid(), kFffd);
}

}  // namespace
