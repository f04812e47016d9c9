/*
 * Feeds JSON documents to SystemConfigurator and checks what reaches the static fields of
 * registered classes, what is logged and what is printed. A document gives a namespace and a list
 * of blocks; each block names a class, which is looked up under its full name in
 * ConfigurableClasses, and supplies values for its registered fields. A value that a field cannot
 * hold ends its own block, while later blocks still run. The target fields are static, so they
 * have to be set back to known values between uses.
 */
#include "math/Utilities/SystemConfigurator.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/log/Log.h"

namespace VORN::Engine::Common {

struct AnchorVector {
  FixedPointMath::FP x, y;
};
// Makes a two-component type usable as a fixed-point vector field: FromArray builds it from as
// many numbers as Count says. The specialization has to be visible before StaticField is used with
// the type.
template <>
struct FixedVectorTraits<AnchorVector> {
  static constexpr std::size_t Count = 2;
  // Conversion failures do not use this name: a refused array is reported below against
  // 'AnchorVector'.
  static constexpr std::string_view Name = "FVector2";
  static AnchorVector FromArray(const std::array<FixedPointMath::FP, 2>& v) { return {v[0], v[1]}; }
};

namespace {

using FixedPointMath::FP;
using Json = nlohmann::ordered_json;
using Platform::CapturingLogSink;
using Platform::LogLevel;

struct PathSettings {
  static inline std::int32_t MaxSteps;
  static inline std::uint8_t Mode;
  static inline float Scale;
  static inline FP Speed;
  static inline std::int64_t Budget;
  static inline AnchorVector Anchor;
  static inline Platform::Vector2 Offset;
  static inline std::string Label;
  static inline bool Enabled;
  static inline std::any Extra;

  // Gives most fields a value that the documents here do not supply, such as -1 or "unset", so a
  // field left alone can be told from one that was assigned.
  static void Reset() {
    MaxSteps = -1;
    Mode = 0;
    Scale = -1;
    Speed = FP(-1);
    Budget = -1;
    Anchor = {};
    Offset = {};
    Label = "unset";
    Enabled = false;
    Extra.reset();
  }
};

const std::string kClass = "VORN.Engine.Common.PathSettings";

class SystemConfiguratorTest : public ::testing::Test {
 protected:
  SystemConfiguratorTest() {
    PathSettings::Reset();
    // The order of this list is the order in which fields are handled. It decides which fields are
    // already stored when a value fails, and the order of the warnings about missing ones.
    m_registry.Register(kClass, {StaticField("MaxSteps", &PathSettings::MaxSteps), StaticField("Mode", &PathSettings::Mode),
                                 StaticField("Scale", &PathSettings::Scale), StaticField("Speed", &PathSettings::Speed),
                                 StaticField("Budget", &PathSettings::Budget), StaticField("Anchor", &PathSettings::Anchor),
                                 StaticField("Offset", &PathSettings::Offset), StaticField("Label", &PathSettings::Label),
                                 StaticField("Enabled", &PathSettings::Enabled), StaticField("Extra", &PathSettings::Extra)});
    // Reaches the same variable under another full name, so a test can show that the document's
    // namespace takes part in the lookup.
    m_registry.Register("Game.Tuning.PathSettings", {StaticField("MaxSteps", &PathSettings::MaxSteps)});
  }

  // Applies `json`; returns what went to standard output.
  std::string Apply(const char* json) {
    testing::internal::CaptureStdout();
    // Json::parse throws on text that is not JSON, so the documents passed in must be well formed;
    // the broken ones below are wrong only in their structure.
    SystemConfigurator(m_registry).ConfigAllSystems(Json::parse(json));
    return testing::internal::GetCapturedStdout();
  }

  std::string Missing(const char* field) const {
    return "Config File Error. Missing information in data file for field <" + std::string(field) + "> in <" + kClass + ">.";
  }

  ConfigurableClasses m_registry;
  CapturingLogSink m_log;
};

TEST_F(SystemConfiguratorTest, AppliesEveryKindToTheRegisteredFieldsInOrder) {
  std::string printed = Apply(R"({"SystemList": [{"ClassName": "PathSettings", "Fields": {
      "MaxSteps": 64, "Mode": 7, "Scale": 1.5, "Speed": 0.25, "Budget": 3, "Anchor": [1, 2],
      "Offset": [0.5, 2], "Label": "fast", "Enabled": true, "Extra": 1}}]})");
  EXPECT_EQ(PathSettings::MaxSteps, 64);
  EXPECT_EQ(PathSettings::Mode, 7);
  EXPECT_EQ(PathSettings::Scale, 1.5f);
  // A quarter is a binary fraction, so the conversion from 0.25 is exact and the raw values can be
  // compared.
  EXPECT_EQ(PathSettings::Speed, FP::FromRaw(FP::ONE / 4));
  EXPECT_EQ(PathSettings::Budget, 3);  // a 32-bit whole number widens into a 64-bit field
  EXPECT_EQ(PathSettings::Anchor.y, FP(2));
  EXPECT_EQ(PathSettings::Offset, Platform::Vector2(0.5f, 2.0f));
  EXPECT_EQ(PathSettings::Label, "fast");
  EXPECT_TRUE(PathSettings::Enabled);
  // The field's type is std::any, which is no supported target, so the value is dropped with a
  // warning and the field stays empty.
  EXPECT_FALSE(PathSettings::Extra.has_value());
  // The missing namespace falls back to the configurator's own; the untyped field is refused.
  EXPECT_EQ(m_log.Messages(LogLevel::Error),
            std::vector<std::string>{"Config File Error. Namespace cannot be found. Using native default."});
  EXPECT_EQ(m_log.Messages(LogLevel::Warning),
            std::vector<std::string>{"Config Error. Unsupported type of field <Extra> in class <" + kClass + ">"});
  EXPECT_NE(printed.find("Namespace"), std::string::npos);
}

TEST_F(SystemConfiguratorTest, MissingFieldsWarnAndObjectsAndBadArraysStoreNothing) {
  Apply(R"({"Namespace": "VORN.Engine.Common", "SystemList": [{"ClassName": "PathSettings", "Fields": {
      "MaxSteps": {"nested": 1}, "Mode": 300, "Offset": [1, 2, 3, 4, 5], "Label": "x"}}]})");
  EXPECT_EQ(PathSettings::MaxSteps, -1);
  // 300 does not fit into eight bits and keeps only its low byte: 300 - 256 = 44. Nothing is
  // logged for it.
  EXPECT_EQ(PathSettings::Mode, 44);
  EXPECT_EQ(PathSettings::Offset, Platform::Vector2());
  // Label comes after Offset in the registration, so the rejected five-element array did not end
  // the block.
  EXPECT_EQ(PathSettings::Label, "x");
  EXPECT_EQ(m_log.Messages(LogLevel::Error),
            std::vector<std::string>{"Config File Error. Invalid array type with length <5> for field <Offset> in class <" +
                                     kClass + ">"});
  // The warnings follow registration order. Extra is reported as missing, not as unsupported,
  // because an absent value is noticed before the field's type matters. MaxSteps is present as an
  // object, so it gets no warning even though nothing is stored.
  EXPECT_EQ(m_log.Messages(LogLevel::Warning),
            (std::vector<std::string>{Missing("Scale"), Missing("Speed"), Missing("Budget"), Missing("Anchor"),
                                      Missing("Enabled"), Missing("Extra")}));
}

TEST_F(SystemConfiguratorTest, AValueAFieldCannotHoldEndsItsBlockOnly) {
  struct Case {
    const char* fields;
    const char* failure;  // part of the description on standard output
  };
  // JSON numbers keep their kind: a whole 1 is an int and is refused by an FP field, while 0.5 is
  // accepted; a float field takes the whole 2. An array becomes a vector by its length, so three
  // numbers do not fit the two-component Anchor and two do not fit a float.
  const Case cases[] = {
      {R"("MaxSteps": 5, "Mode": 1, "Scale": 2, "Speed": 1)", "'int' cannot be converted to type 'FP'"},
      {R"("MaxSteps": 5, "Mode": 1, "Scale": 2, "Speed": 0.5, "Budget": 1, "Anchor": [1, 2, 3])",
       "'Vector3' cannot be converted to type 'AnchorVector'"},
      {R"("MaxSteps": 5, "Mode": 1, "Scale": [1, 2])", "'Vector2' cannot be converted to type 'float'"},
      {R"("MaxSteps": 5, "Mode": 1, "Scale": null)", "null"},
      {R"("MaxSteps": 5, "Mode": 1, "Scale": "big")", "'string' cannot be converted to type 'float'"},
  };
  for (const Case& c : cases) {
    PathSettings::Reset();
    // A new sink for each case, so its error count starts at zero.
    CapturingLogSink log;
    // The failing block has index 0, and a second block that sets only Label follows it. MaxSteps
    // is absent there and so keeps the 5 from the first block.
    std::string json = std::string(R"({"SystemList": [{"ClassName": "PathSettings", "Fields": {)") + c.fields +
                       R"(}}, {"ClassName": "PathSettings", "Fields": {"Label": "second"}}]})";
    std::string printed = Apply(json.c_str());
    EXPECT_EQ(PathSettings::MaxSteps, 5) << c.fields;  // stored before the failure: kept
    EXPECT_EQ(PathSettings::Label, "second") << c.fields;  // the next block still applies
    std::vector<std::string> errors = log.Messages(LogLevel::Error);
    // The first error is the fallback for the missing namespace; the second is the skipped block.
    ASSERT_EQ(errors.size(), 2u) << c.fields;
    EXPECT_EQ(errors[1], "Config File Error. Corrupted block skipped. List index: 0");
    EXPECT_NE(printed.find(c.failure), std::string::npos) << printed;
  }
}

struct Orientation {
  static inline std::int32_t Turns;
  static inline FixedPointMath::FQuaternion Facing;
  static inline FixedPointMath::FVector4 Heading;
  static inline std::int32_t After;
};

TEST_F(SystemConfiguratorTest, FourNumbersAreAFixedPointVectorOnlyForAnFVector4Field) {
  // Facing is registered before Heading and After, so its failure keeps both of them from being
  // stored by the first block.
  m_registry.Register("VORN.Engine.Common.Orientation",
                      {StaticField("Turns", &Orientation::Turns), StaticField("Facing", &Orientation::Facing),
                       StaticField("Heading", &Orientation::Heading), StaticField("After", &Orientation::After)});
  // None of the documents contains a 9, so an overwritten quaternion could not pass for this one.
  const FixedPointMath::FQuaternion unchanged(FP(9), FP(9), FP(9), FP(9));
  Orientation::Turns = -1;
  Orientation::Facing = unchanged;
  Orientation::Heading = {};
  Orientation::After = -1;
  std::string printed = Apply(R"({"SystemList": [
      {"ClassName": "Orientation", "Fields": {"Turns": 3, "Facing": [0, 0, 0, 1], "Heading": [1, 2, 3, 4], "After": 5}},
      {"ClassName": "Orientation", "Fields": {"Heading": [1, 2, 3, 4]}}]})");
  EXPECT_EQ(Orientation::Turns, 3);           // stored before the failure
  EXPECT_EQ(Orientation::Facing, unchanged);  // a four-component float vector is no quaternion
  EXPECT_EQ(Orientation::Heading, FixedPointMath::FVector4(FP(1), FP(2), FP(3), FP(4)));  // from the second block
  EXPECT_EQ(Orientation::After, -1);  // the first block ended at the quaternion
  const std::vector<std::string> errors = m_log.Messages(LogLevel::Error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[1], "Config File Error. Corrupted block skipped. List index: 0");
  EXPECT_NE(printed.find("'Vector4' cannot be converted to type 'FQuaternion'"), std::string::npos) << printed;
}

TEST_F(SystemConfiguratorTest, OnlyRegisteredClassesAreReachedAndBrokenDocumentsStop) {
  // By list index: 0 names a class that is not registered, 1 has no class name, 2 is valid, 3 has
  // no fields and 4 is not an object. An unknown class gets a message of its own and does not
  // count as a corrupted block.
  std::string printed = Apply(R"({"Namespace": "Game.Tuning", "SystemList": [
      {"ClassName": "Secrets", "Fields": {"Key": 1}},
      {"Fields": {"MaxSteps": 1}},
      {"ClassName": "PathSettings", "Fields": {"MaxSteps": 12}},
      {"ClassName": "PathSettings"},
      7]})");
  // The valid block is applied even though it stands between broken ones, and it reaches MaxSteps
  // through the "Game.Tuning" registration.
  EXPECT_EQ(PathSettings::MaxSteps, 12);
  EXPECT_EQ(m_log.Messages(LogLevel::Error),
            (std::vector<std::string>{"Config Error. Class type of <Game.Tuning.Secrets> cannot be found.",
                                      "Config File Error. Corrupted block skipped. List index: 1",
                                      "Config File Error. Corrupted block skipped. List index: 3",
                                      "Config File Error. Corrupted block skipped. List index: 4"}));

  // The list is absent, then an object instead of an array, and last the document itself is an
  // array without any keys.
  for (const char* broken : {R"({"Namespace": "VORN.Engine.Common"})", R"({"SystemList": {}})", R"([1, 2])"}) {
    CapturingLogSink log;
    Apply(broken);
    std::vector<std::string> errors = log.Messages(LogLevel::Error);
    ASSERT_FALSE(errors.empty()) << broken;
    // Only the last error is compared, because a document without a namespace can log its fallback
    // message first.
    EXPECT_EQ(errors.back(), "Config File Error. SystemList cannot be found Using native default.") << broken;
  }
  // An empty list is a valid document: nothing is configured and nothing is logged at any level.
  CapturingLogSink log;
  Apply(R"({"Namespace": "VORN.Engine.Common", "SystemList": []})");
  EXPECT_TRUE(log.Entries().empty());
}

}  // namespace
}  // namespace VORN::Engine::Common
