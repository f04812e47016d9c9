#include "math/Utilities/TivarBridge.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "math/FP.h"

namespace VORN::Engine {
namespace {

using Common::FixedPointMath::FP;

struct PointQuery {
  FP m_position;
  bool m_result;
};
struct MoveAction {
  std::int32_t m_entity;
  bool m_result;
};
struct Unregistered {
  std::int32_t value;
};

TEST(TivarBridgeTest, KeysAreDenseInRegistrationOrderAndReRegistrationReplacesTheCallback) {
  const std::int32_t first = TivarBridge::RegisteredCount();
  auto query = TivarBridge::Register<PointQuery>([](PointQuery& q) { q.m_result = q.m_position > FP(1); });
  auto move = TivarBridge::Register<MoveAction>([](MoveAction& a) { a.m_result = a.m_entity == 3; });
  EXPECT_EQ(query.Key, first);
  EXPECT_EQ(move.Key, first + 1);

  PointQuery payload{FP(2), false};
  query.Call(payload);
  EXPECT_TRUE(payload.m_result);

  auto again = TivarBridge::Register<PointQuery>([](PointQuery& q) { q.m_position = FP(-5); });
  EXPECT_EQ(again.Key, query.Key);
  EXPECT_EQ(TivarBridge::RegisteredCount(), first + 2);
  query.Call(payload);
  EXPECT_EQ(payload.m_position, FP(-5));
}

TEST(TivarBridgeTest, BadKeysAreRefusedWithoutTouchingThePayload) {
  auto move = TivarBridge::Register<MoveAction>([](MoveAction& a) { a.m_result = true; });
  MoveAction action{3, false};

  TivarBridge::NativePayload outside{TivarBridge::RegisteredCount(), 0, &action};
  EXPECT_THROW(TivarBridge::TivarBridgeDefaultCallback(&outside), std::out_of_range);
  TivarBridge::NativePayload negative{-1, 0, &action};
  EXPECT_THROW(TivarBridge::TivarBridgeDefaultCallback(&negative), std::out_of_range);
  EXPECT_FALSE(action.m_result);

  // A handle of another payload type (or a default one) never reaches that type's callback.
  auto query = TivarBridge::Register<PointQuery>([](PointQuery&) {});
  TivarBridge::Handle<MoveAction> forged{query.Key};
  EXPECT_THROW(forged.Call(action), std::invalid_argument);
  Unregistered other{1};
  EXPECT_THROW(TivarBridge::Handle<Unregistered>{}.Call(other), std::invalid_argument);
  EXPECT_FALSE(action.m_result);
  move.Call(action);
  EXPECT_TRUE(action.m_result);
}

TEST(TivarBridgeTest, ACallbackFailureReachesTheCaller) {
  auto failing = TivarBridge::Register<Unregistered>([](Unregistered&) { throw std::runtime_error("no navmesh"); });
  Unregistered payload{0};
  EXPECT_THROW(failing.Call(payload), std::runtime_error);
}

}  // namespace
}  // namespace VORN::Engine
