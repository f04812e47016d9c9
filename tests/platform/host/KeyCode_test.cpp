#include "platform/host/KeyCode.h"

#include <gtest/gtest.h>

#include <google/protobuf/descriptor.h>

#include <string>

#include "vorn/engine/input_keys.pb.h"

namespace VORN::Platform::Host {
namespace {

// The level data's key mappings use the schema's numbers; the host must answer to the same.
TEST(KeyCodeTest, TheNumberingIsTheSchemasKeyCodeEnum) {
  const google::protobuf::EnumDescriptor* schema = vorn::engine::proto::KeyCode_descriptor();
  ASSERT_EQ(AllKeyCodes().size(), static_cast<std::size_t>(schema->value_count()));
  for (int i = 0; i < schema->value_count(); ++i) {
    const google::protobuf::EnumValueDescriptor* value = schema->value(i);
    const auto key = KeyCodeFromName(value->name());
    ASSERT_TRUE(key) << value->name();
    EXPECT_EQ(static_cast<int>(*key), value->number()) << value->name();
    EXPECT_TRUE(IsKeyCode(value->number()) || value->number() == 0) << value->name();
  }
  EXPECT_FALSE(KeyCodeFromName("space"));  // names compare exactly
  EXPECT_FALSE(IsKeyCode(KeyCodeLimit));
  EXPECT_EQ(MouseButtonKey(6), KeyCode::Mouse6);
}

}  // namespace
}  // namespace VORN::Platform::Host
