// Binary form of the terrain and entity-list schema, checked against protoc's reading of the
// schema file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/proto/LevelDataExamples.h"
#include "tests/proto/ProtocTesting.h"

namespace {

using namespace VORN::Test;
using namespace VORN::Test::LevelData;
// Path of the schema that protoc reads for the byte cases; the package is passed next to it, so a
// case gives only the short message name.
const char* const kFile = "vorn/engine/terrain.proto";

// The two examples are checked together, so a field is covered when either one sets it. A field
// added to the schema but set in neither shows up in the list, and the round trip below would not
// exercise it.
TEST(TerrainSchema, ExamplesSetEveryFieldOfTheFile) {
  const auto terrain = MakeTerrain();
  const auto entities = MakeGameEntityList();
  EXPECT_THAT(UnsetFields(pb::TerrainDataContainer::descriptor()->file(), {&terrain, &entities}),
              testing::IsEmpty());
}

TEST(TerrainSchema, ExamplesRoundTripThroughOurCodeAndProtoc) {
  const auto terrain = MakeTerrain();
  const auto entities = MakeGameEntityList();
  // The examples have different types, so the list needs its element type spelled out as the
  // common base pointer.
  for (const google::protobuf::Message* example :
       std::initializer_list<const google::protobuf::Message*>{&terrain, &entities}) {
    SCOPED_TRACE(example->GetTypeName());
    ExpectProtocRoundTripMapsByKey(*example);
  }
}

// Byte layouts that the readers and the tools rely on, each also as protoc writes it.
TEST(TerrainSchema, ByteLayouts) {

  // Each string starts with a space so that it can be appended directly to a hex tag. Doubles are
  // little-endian on the wire: 1.0 is 0x3ff0000000000000, so f0 3f comes last.
  const std::string zero = " 00 00 00 00 00 00 00 00";
  const std::string one = " 00 00 00 00 00 00 f0 3f";
  const std::string two = " 00 00 00 00 00 00 00 40";
  // A case holds the message name, protoc's text for it, a builder using our classes and the
  // expected hex. A tag is the field number times 8 plus the wire type: 09 is field 1 as a 64-bit
  // value, 22 is field 4 with a length.
  const ProtocBytesCase cases[] = {
      {"FVector3", "", [] { return pb::FVector3().SerializeAsString(); }, ""},
      {"FVector3", "X: 0",
       [] {
         pb::FVector3 v;
         v.set_x(0);
         return v.SerializeAsString();
       },
       "09" + zero},
      {"FMatrix", "M33: 1",
       [] {
         pb::FMatrix m;
         // Field 16 is the first whose tag takes two bytes: 16 * 8 + 1 = 129, which as a varint is
         // 81 01.
         m.set_m33(1);
         return m.SerializeAsString();
       },
       "81 01" + one},
      {"TerrainDataContainer", "", [] { return pb::TerrainDataContainer().SerializeAsString(); }, ""},
      {"TerrainDataContainer", "TileSetSetting {}",
       [] {
         pb::TerrainDataContainer t;
         t.mutable_tilesetsetting();
         return t.SerializeAsString();
       },
       "22 00"},
      {"NodeData", "EIndexList: [2, 5]",
       [] {
         pb::NodeData n;
         n.add_eindexlist(2);
         n.add_eindexlist(5);
         return n.SerializeAsString();
       },
       "22 02 02 05"},
      {"MaterialSetting", "LayerLockStatus: [true, false]",
       [] {
         pb::MaterialSetting m;
         m.add_layerlockstatus(true);
         m.add_layerlockstatus(false);
         return m.SerializeAsString();
       },
       "4a 02 01 00"},
      {"SerializableUnit", "Team: PLAYER",
       [] {
         pb::SerializableUnit u;
         u.set_team(pb::PLAYER);
         return u.SerializeAsString();
       },
       "20 00"},
      {"SerializableUnit", "Player: 0",
       [] {
         pb::SerializableUnit u;
         u.set_player(0);
         return u.SerializeAsString();
       },
       "28 00"},
      {"SerializableUnit", "Position: [1, 0, 2]",
       [] {
         pb::SerializableUnit u;
         // Packed doubles share one tag and one length: hex 18 is 24 bytes, three values of eight.
         for (double v : {1.0, 0.0, 2.0}) u.add_position(v);
         return u.SerializeAsString();
       },
       "12 18" + one + zero + two},
  };
  ExpectWrittenAsProtocWrites(kFile, "vorn.engine.proto", cases);
}

// A set component costs one tag byte and eight value bytes, so two, three and four components take
// 18, 27 and 36. In the matrix, fields 1 to 15 take 9 bytes each and field 16 takes 10: 135 + 10 =
// 145.
TEST(TerrainSchema, CompleteVectorsAndMatrixSizes) {
  const pb::FVector2 v2 = V2(1, 2);
  const pb::FVector3 v3 = V3(1, 2, 3);
  pb::FVector4 v4;
  v4.set_x(1);
  v4.set_y(2);
  v4.set_z(3);
  v4.set_w(4);
  // Held by value because matrixdata(0) refers into the temporary terrain, which is gone after
  // this statement.
  const pb::FMatrix m = MakeTerrain().propsdata().matrixdata(0);
  EXPECT_EQ(v2.SerializeAsString().size(), 18u);
  EXPECT_EQ(v3.SerializeAsString().size(), 27u);
  EXPECT_EQ(v4.SerializeAsString().size(), 36u);
  EXPECT_EQ(m.SerializeAsString().size(), 145u);
}

// Packed is how we write numbers and flags; the unpacked form must read the same.
TEST(TerrainSchema, RepeatedNumbersReadPackedAndUnpacked) {
  pb::NodeData node;
  // 20 is field 4 as a lone varint, repeated for each element; the packed form has the tag 22
  // once, followed by a length.
  ASSERT_TRUE(node.ParseFromString(FromHex("20 02 20 05")));
  EXPECT_THAT(node.eindexlist(), testing::ElementsAre(2, 5));
  pb::MaterialSetting material;
  ASSERT_TRUE(material.ParseFromString(FromHex("48 01 48 00")));
  EXPECT_THAT(material.layerlockstatus(), testing::ElementsAre(true, false));
  pb::SerializableUnit unit;
  // 11 is field 2 as a single 64-bit value, so each element brings its own tag.
  ASSERT_TRUE(unit.ParseFromString("\x11" + DoubleBytes(1) + "\x11" + DoubleBytes(0) + "\x11" + DoubleBytes(2)));
  EXPECT_THAT(unit.position(), testing::ElementsAre(1.0, 0.0, 2.0));
}

TEST(TerrainSchema, UnsetComponentsAreAbsentNotZero) {
  pb::FVector3 x0;
  ASSERT_TRUE(x0.ParseFromString(FromHex("09" " 00 00 00 00 00 00 00 00")));
  EXPECT_TRUE(x0.has_x());
  EXPECT_FALSE(x0.has_y());
  EXPECT_FALSE(x0.has_z());

  // An unset team reads as the enum's first value but is not present: the unit is the enemy's.
  pb::SerializableUnit unit;
  EXPECT_EQ(unit.team(), pb::PLAYER);
  EXPECT_FALSE(unit.has_team());
}

TEST(TerrainSchema, PartsAreWrittenInFieldOrder) {
  pb::TerrainDataContainer forward, backward;
  auto setAll = [](pb::TerrainDataContainer& t, bool reverse) {
    const auto* type = t.GetDescriptor();
    for (int k = 0; k < type->field_count(); ++k) {
      const int i = reverse ? type->field_count() - 1 - k : k;
      // Asking for the mutable child is enough to make it present, even when empty. The call is
      // valid only for singular message fields, so a scalar or repeated field added to the
      // container would break this loop.
      t.GetReflection()->MutableMessage(&t, type->field(i));
    }
  };
  setAll(forward, false);
  setAll(backward, true);
  const std::string bytes = backward.SerializeAsString();
  EXPECT_EQ(bytes, forward.SerializeAsString());
  // Each pair is a tag and a zero length. Tags rise by 8 from 0a (field 1) to 5a (field 11),
  // whichever order the parts were created in.
  EXPECT_EQ(ToHex(bytes), "0a 00 12 00 1a 00 22 00 2a 00 32 00 3a 00 42 00 4a 00 52 00 5a 00");
}

// Undeclared numbers, field 2 of MaterialSetting among them, survive and follow the declared
// fields.
TEST(TerrainSchema, UndeclaredFieldsSurviveAfterTheDeclaredOnes) {
  pb::MaterialSetting material;
  ASSERT_TRUE(material.ParseFromString(FromHex("12 01 78 0a 01 41")));  // 2: "x", TileMatPath "A"
  EXPECT_EQ(material.tilematpath(), "A");
  EXPECT_EQ(ToHex(material.SerializeAsString()), "0a 01 41 12 01 78");

  pb::FVector3 vector;
  // 21 is field 4 as a 64-bit value, which the vector does not declare. It arrives before X and is
  // written after it.
  ASSERT_TRUE(vector.ParseFromString("\x21" + DoubleBytes(4) + "\x09" + DoubleBytes(1)));  // 4: 4.0, X: 1
  EXPECT_EQ(vector.SerializeAsString(), "\x09" + DoubleBytes(1) + "\x21" + DoubleBytes(4));
}

// A message field met twice on the wire is merged: components of the second win.
TEST(TerrainSchema, RepeatedMessageFieldMerges) {
  // The outer 12 is field 2 with a length; the next 12 is that length, 18 bytes for two
  // components. The second message is 9 bytes with Z alone, so X must survive from the first.
  const std::string first = "\x12\x12\x09" + DoubleBytes(1) + "\x19" + DoubleBytes(5);   // center {X 1, Z 5}
  const std::string second = "\x12\x09\x19" + DoubleBytes(2);                            // center {Z 2}
  pb::UndoableRegion region;
  ASSERT_TRUE(region.ParseFromString(first + second));
  EXPECT_EQ(region.center().x(), 1);
  EXPECT_EQ(region.center().z(), 2);
  EXPECT_FALSE(region.center().has_y());
}

}  // namespace
