// Site operations as the actor catalog and the model controllers use them: the conversion of a
// positioning step from its data form, the random offsets drawn once per installation, the
// diagnostic text, and the linked lists that several lists of one model keep in one buffer.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "Engine/Presentation/Actors/SiteOperations.h"
#include "platform/ecs/EntityManager.h"
#include "platform/log/Log.h"
#include "proto/support/Json.h"

namespace VORN::Engine::Presentation {
namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FRandom;
using Common::FixedPointMath::FVector;

// Parses the JSON into a message and hands it to FromProto, so each test can state its input as
// data. A parse failure is recorded by EXPECT_TRUE but does not stop the test, and the conversion
// still runs on whatever the message then holds. The actor name shows up in the error text for a
// message without a type.
SiteOperation Convert(std::string_view json, std::string_view actorName = "Op") {
  ::vorn::engine::proto::SiteOperation proto;
  const Proto::JsonResult result = Proto::ParseJson(json, proto);
  EXPECT_TRUE(result.ok()) << result.message << " in " << json;
  return SiteOperation::FromProto(proto, actorName);
}

TEST(SiteOperation, FromProtoSetsTheFieldsOfEachTypeAndLeavesTheRestZero) {
  struct Case {
    const char* json;
    SiteOperation expected;
  };
  // Starts from a default SiteOperation, so a field that fill does not touch is compared with its
  // default value. This is how a field set by mistake for the wrong type gets noticed.
  const auto make = [](SiteOperationType type, auto fill) {
    SiteOperation op;
    op.Type = type;
    fill(op);
    return op;
  };
  // The same JSON key lands in different fields depending on the type: x, y and z of an offset go
  // to Offset, those of a rotate go to X, Y and Z, and the height of an absoluteHeight goes to Y.
  // The "rotation" message becomes the Orbit type, not Rotate.
  const Case cases[] = {
      {R"({"offset": {"x": 1, "y": 2.5, "z": -3, "xRange": 0.5, "yRange": 1, "zRange": 2, "orientation": "EVENT_ORIENTATION"}})",
       make(SiteOperationType::Offset,
            [](SiteOperation& op) {
              op.Orientation = ::vorn::engine::proto::SiteOperation::EVENT_ORIENTATION;
              op.Offset = FVector(FP(1), FP(2.5), FP(-3));
              op.Dx = FP(0.5), op.Dy = FP(1), op.Dz = FP(2);
            })},
      {R"({"rotate": {"x": 10, "y": 20, "z": 30, "dx": 1, "dy": 90, "dz": 3, "orientation": "MOVE_ORIENTATION"}})",
       make(SiteOperationType::Rotate,
            [](SiteOperation& op) {
              op.Orientation = ::vorn::engine::proto::SiteOperation::MOVE_ORIENTATION;
              op.X = FP(10), op.Y = FP(20), op.Z = FP(30);
              op.Dx = FP(1), op.Dy = FP(90), op.Dz = FP(3);
            })},
      {R"({"absoluteHeight": {"height": 4}})", make(SiteOperationType::AbsoluteHeight, [](SiteOperation& op) { op.Y = FP(4); })},
      {R"({"holdPosition": {}})", make(SiteOperationType::HoldPosition, [](SiteOperation&) {})},
      {R"({"absoluteOffset": {"x": 1, "y": 2, "z": 3, "xRange": 4, "yRange": 5, "zRange": 6}})",
       make(SiteOperationType::AbsoluteOffset,
            [](SiteOperation& op) {
              op.Offset = FVector(FP(1), FP(2), FP(3));
              op.Dx = FP(4), op.Dy = FP(5), op.Dz = FP(6);
            })},
      {R"({"absoluteX": {"x": 7, "xRange": 1}})",
       make(SiteOperationType::AbsoluteX, [](SiteOperation& op) { op.Offset.x = FP(7), op.Dx = FP(1); })},
      {R"({"absoluteY": {"y": 8, "yRange": 2}})",
       make(SiteOperationType::AbsoluteY, [](SiteOperation& op) { op.Offset.y = FP(8), op.Dy = FP(2); })},
      {R"({"absoluteZ": {"z": 9, "zRange": 3}})",
       make(SiteOperationType::AbsoluteZ, [](SiteOperation& op) { op.Offset.z = FP(9), op.Dz = FP(3); })},
      {R"({"rotation": {"radius": 2, "speed": 180}})",
       make(SiteOperationType::Orbit, [](SiteOperation& op) { op.OrbitRadius = FP(2), op.OrbitSpeed = FP(180); })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    // Created before Convert so that it captures what the conversion logs, and anew for each case
    // so that entries of one case cannot fail the next.
    Platform::CapturingLogSink log;
    const SiteOperation op = Convert(c.json);
    EXPECT_EQ(op.Type, c.expected.Type);
    EXPECT_EQ(op.Orientation, c.expected.Orientation);
    EXPECT_EQ(op.Offset, c.expected.Offset);
    EXPECT_EQ(op.X, c.expected.X);
    EXPECT_EQ(op.Y, c.expected.Y);
    EXPECT_EQ(op.Z, c.expected.Z);
    EXPECT_EQ(op.Dx, c.expected.Dx);
    EXPECT_EQ(op.Dy, c.expected.Dy);
    EXPECT_EQ(op.Dz, c.expected.Dz);
    EXPECT_EQ(op.OrbitRadius, c.expected.OrbitRadius);
    EXPECT_EQ(op.OrbitSpeed, c.expected.OrbitSpeed);
    // No case fills these last three fields, so they are compared with fixed values instead of
    // with the expected operation.
    EXPECT_EQ(op.MissileHeight, FP::Zero);
    EXPECT_FALSE(op.OnHold);
    EXPECT_EQ(op.InitialProgress, FP::Zero);
    EXPECT_TRUE(log.Entries().empty());
  }
}

TEST(SiteOperation, AMessageWithoutATypeIsTheIdentityWithAnError) {
  Platform::CapturingLogSink log;
  // An empty object parses without error, so the failure comes from the conversion alone.
  const SiteOperation op = Convert("{}", "Hover");
  EXPECT_EQ(op.Type, SiteOperationType::Identity);
  EXPECT_EQ(op.Offset, FVector());
  // Comparing the whole vector also checks that the error is logged exactly once.
  EXPECT_EQ(log.Messages(Platform::LogLevel::Error),
            (std::vector<std::string>{"Actor 'Hover' has an invalid site operation type 'None'"}));
}

TEST(SiteOperation, InitDrawsTheRandomOffsetOfEachAxisWithARangeOnce) {
  struct Case {
    const char* json;
    const char* axes;  // the axes that draw, in the order drawn
    FVector base;
  };
  const Case cases[] = {
      {R"({"offset": {"x": 1, "y": 2, "z": 3, "xRange": 2}})", "x", FVector(FP(1), FP(2), FP(3))},
      {R"({"absoluteOffset": {"xRange": 1, "zRange": 0.5}})", "xz", FVector()},
      {R"({"offset": {"xRange": 1, "yRange": 2, "zRange": 3}})", "xyz", FVector()},
      {R"({"absoluteY": {"y": 4, "yRange": 3}})", "y", FVector(FP::Zero, FP(4), FP::Zero)},
      {R"({"absoluteZ": {"zRange": 0.25}})", "z", FVector()},
      {R"({"offset": {"x": 1, "xRange": -2}})", "", FVector(FP(1), FP::Zero, FP::Zero)},
      // A rotation's dx, dy, dz are rates, not ranges.
      {R"({"rotate": {"dx": 5, "dy": 5, "dz": 5}})", "", FVector()},
      {R"({"rotation": {"radius": 1, "speed": 1}})", "", FVector()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    SiteOperation op = Convert(c.json);
    // Two generators with the same seed give the same sequence. One is used up by Init, the other
    // replays the draws the test expects.
    FRandom random(7);
    FRandom reference(7);
    FVector expected = c.base;
    // The order of the letters matters because each draw advances the generator. For "xz" the
    // first value must go to x and the second to z, with y taking none. An empty string skips the
    // loop and leaves the base as the expected offset.
    for (const char* axis = c.axes; *axis != 0; ++axis) {
      FP& value = *axis == 'x' ? expected.x : *axis == 'y' ? expected.y : expected.z;
      const FP range = *axis == 'x' ? op.Dx : *axis == 'y' ? op.Dy : op.Dz;
      value = value + reference.Next(FP::Zero, range);
    }
    op.Init(random);
    EXPECT_EQ(op.Offset, expected) << op.Offset.ToString() << " vs " << expected.ToString();
    // If Init had drawn once too often or too seldom, the two generators would be out of step
    // here.
    EXPECT_EQ(random.Next(), reference.Next());  // no further draw
  }
}

TEST(SiteOperation, AnOffsetRangeAddsAThousandthsMultipleWithinTheRange) {
  const SiteOperation proto = Convert(R"({"offset": {"x": 1, "xRange": 2}})");
  FRandom random(11);
  for (int i = 0; i < 200; ++i) {
    // Init adds to Offset in place, so each round needs a new copy; reusing one operation would
    // pile up the draws and leave the range. The generator is shared by all rounds, so they test
    // successive values.
    SiteOperation op = proto;
    op.Init(random);
    const FP added = op.Offset.x - FP(1);
    EXPECT_GE(added, FP::Zero);
    EXPECT_LE(added, FP(2));
    // Scaling by 1000, rounding and scaling back changes nothing only if the value was already a
    // whole number of thousandths: 0.537 becomes 537 and then 0.537 again.
    EXPECT_EQ(added, FP::Round(added * FP(1000)) / FP(1000)) << added.ToString();
  }
}

TEST(SiteOperation, ToStringShowsAnOffsetsVectorAndOtherwiseTheTypeName) {
  SiteOperation op = Convert(R"({"offset": {"x": 1, "y": 2, "z": 3}})");
  EXPECT_EQ(op.ToString(), "<offset: " + FVector(FP(1), FP(2), FP(3)).ToString() + ">");
  EXPECT_EQ(Convert(R"({"rotate": {}})").ToString(), "<Rotate>");
  EXPECT_EQ(Convert(R"({"holdPosition": {}})").ToString(), "<HoldPosition>");
  // This type fills Offset too, yet its text leaves the vector out.
  EXPECT_EQ(Convert(R"({"absoluteOffset": {"x": 1}})").ToString(), "<AbsoluteOffset>");
  // Only Type changes, and Offset still holds 1, 2, 3, so the text is shown to depend on the type
  // and not on the data.
  op.Type = SiteOperationType::Missile;
  EXPECT_EQ(op.ToString(), "<Missile>");
}

// --- The lists

struct ListFixture {
  ListFixture() : entity(manager.CreateEntity({Platform::Ecs::ComponentType::ReadWrite<SiteOperationBufferElement>()})) {}
  // All lists of a test share this one buffer. A list itself holds only the indexes of its first
  // and last element, so it must be used with the buffer it was filled from.
  Platform::Ecs::DynamicBuffer<SiteOperationBufferElement> Buffer() { return manager.GetBuffer<SiteOperationBufferElement>(entity); }

  // An element whose operation is an absolute height `tag`, so the order can be read back.
  static SiteOperationBufferElement Element(int tag) {
    SiteOperationBufferElement element;
    element.SiteOperation.Type = SiteOperationType::AbsoluteHeight;
    element.SiteOperation.Y = FP(tag);
    // A second value derived from the tag, 0.2 for tag 2, shows whether fields besides the
    // operation survive being added.
    element.Weight = FP(tag) / FP(10);
    return element;
  }
  // The tags in list order, following NextElement, with each back link checked.
  std::vector<int> Tags(const SiteOperationList& list) {
    auto buffer = Buffer();
    std::vector<int> tags;
    // Empty at the start, so the first element is required to have no back link.
    Common::BlittableNullable<std::int32_t> previous;
    for (auto i = list.FirstElement; i.HasValue(); i = buffer[i.Value].NextElement) {
      const SiteOperationBufferElement& e = buffer[i.Value];
      EXPECT_TRUE(e.HasValue);
      EXPECT_EQ(e.PreviousElement.HasValue(), previous.HasValue());
      if (previous.HasValue()) {
        EXPECT_EQ(e.PreviousElement.Value, previous.Value);
      }
      tags.push_back(static_cast<int>(e.SiteOperation.Y.AsFloat()));
      previous = i;
      // A wrong link could close a cycle, so the walk gives up after 65 tags instead of running
      // forever.
      if (tags.size() > 64) break;
    }
    // An empty list skips this check, so a test that empties a list has to look at LastElement
    // itself.
    if (previous.HasValue()) {
      EXPECT_EQ(list.LastElement.Value, previous.Value);
    }
    return tags;
  }
  void Add(SiteOperationList& list, int tag) {
    auto buffer = Buffer();
    list.AddLast(buffer, Element(tag), random);
  }
  int Count(const SiteOperationList& list) {
    auto buffer = Buffer();
    return list.Count(buffer);
  }

  // Must stay declared before entity: members are initialised in declaration order, and the
  // initialiser of entity calls the manager.
  Platform::Ecs::EntityManager manager;
  Platform::Ecs::Entity entity;
  // The fixed seed lets a test replay the draws with its own FRandom(0).
  FRandom random{0};
};

TEST(SiteOperationList, AddLastAndRemoveFirstKeepTheOrderAndTheLinks) {
  ListFixture f;
  SiteOperationList list;
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(f.Count(list), 0);
  for (int tag : {1, 2, 3}) f.Add(list, tag);
  EXPECT_EQ(f.Tags(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(f.Count(list), 3);
  // Slot 1 holds tag 2, as the slots were filled in order from 0.
  EXPECT_EQ(f.Buffer()[1].Weight, FP(2) / FP(10));  // the caller's fields are kept

  {
    auto buffer = f.Buffer();
    list.RemoveFirst(buffer);
  }
  EXPECT_EQ(f.Tags(list), (std::vector<int>{2, 3}));
  EXPECT_FALSE(f.Buffer()[0].HasValue);
  EXPECT_EQ(f.Buffer()[0].SiteOperation.Type, SiteOperationType::Identity);  // the freed slot is all zero
  // Removing the last remaining element has to clear both ends of the list, not just FirstElement.
  for (int i = 0; i < 2; ++i) {
    auto buffer = f.Buffer();
    list.RemoveFirst(buffer);
  }
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(list.LastElement.HasValue());
  EXPECT_EQ(f.Count(list), 0);
  EXPECT_EQ(f.Buffer().Length(), 3);  // slots are freed, never compacted

  // An empty list refills from the lowest free slot.
  f.Add(list, 4);
  // Slots 0, 1 and 2 are all free at this point.
  EXPECT_EQ(list.FirstElement.Value, 0);
  EXPECT_EQ(f.Tags(list), (std::vector<int>{4}));
}

TEST(SiteOperationList, ListsSharingABufferReuseEachOthersFreedSlots) {
  ListFixture f;
  SiteOperationList host, launch;
  // Adding in turns gives host the slots 0 and 2 and launch the slots 1 and 3, so the links of
  // each list have to step over the other's elements.
  f.Add(host, 1);
  f.Add(launch, 2);
  f.Add(host, 3);
  f.Add(launch, 4);
  EXPECT_EQ(f.Tags(host), (std::vector<int>{1, 3}));
  EXPECT_EQ(f.Tags(launch), (std::vector<int>{2, 4}));
  {
    auto buffer = f.Buffer();
    host.RemoveFirst(buffer);  // frees slot 0
  }
  f.Add(launch, 5);  // takes slot 0
  // The launch list now runs through slots 1, 3, 0: list order comes from the links and not from
  // the slot index.
  EXPECT_EQ(launch.LastElement.Value, 0);
  f.Add(host, 6);  // appended at the end
  // Slots 0 to 3 are taken again, so the buffer grows by slot 4.
  EXPECT_EQ(host.LastElement.Value, 4);
  EXPECT_EQ(f.Tags(host), (std::vector<int>{3, 6}));
  EXPECT_EQ(f.Tags(launch), (std::vector<int>{2, 4, 5}));
  // Five slots are in use, but the count covers only the elements linked into this list.
  EXPECT_EQ(f.Count(launch), 3);
}

TEST(SiteOperationList, AllocateTakesTheLowestFreeSlotAndDeallocateZeroesIt) {
  ListFixture f;
  auto buffer = f.Buffer();
  // Allocate returns the index of the slot it filled and needs no list, so tag 1 gets slot 0.
  for (int tag : {1, 2, 3}) EXPECT_EQ(SiteOperationList::Allocate(buffer, ListFixture::Element(tag)), tag - 1);
  EXPECT_TRUE(buffer[2].HasValue);
  // Slot 2 is freed before slot 1, yet the next Allocate returns 1: the lowest index wins, not the
  // slot freed first.
  SiteOperationList::Deallocate(buffer, 2);
  SiteOperationList::Deallocate(buffer, 1);
  EXPECT_FALSE(buffer[1].HasValue);
  EXPECT_EQ(buffer[1].Weight, FP::Zero);
  EXPECT_EQ(SiteOperationList::Allocate(buffer, ListFixture::Element(7)), 1);
  EXPECT_EQ(SiteOperationList::Allocate(buffer, ListFixture::Element(8)), 2);
  // With both gaps filled again, the element is appended and the length goes from 3 to 4.
  EXPECT_EQ(SiteOperationList::Allocate(buffer, ListFixture::Element(9)), 3);
  EXPECT_EQ(buffer.Length(), 4);
}

TEST(SiteOperationList, AddLastInitialisesTheOperationItAppends) {
  ListFixture f;
  SiteOperationList list;
  SiteOperationBufferElement element;
  element.SiteOperation = Convert(R"({"offset": {"x": 1, "xRange": 2}})");
  // Matches the fixture's generator, which has not drawn yet, so the first draw here equals the
  // one AddLast should make.
  FRandom reference(0);
  const FP expected = FP(1) + reference.Next(FP::Zero, FP(2));
  auto buffer = f.Buffer();
  list.AddLast(buffer, element, f.random);
  // A stored x of exactly 1 would mean the operation was never initialised, unless the draw itself
  // were zero.
  EXPECT_EQ(buffer[0].SiteOperation.Offset.x, expected);
}

}  // namespace
}  // namespace VORN::Engine::Presentation
