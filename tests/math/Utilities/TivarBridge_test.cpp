/*
 * Exercises a registry that gives each payload type an integer key and routes a call on a typed
 * handle to the callback stored for that type. Tests register lambdas and call through the
 * returned handle, or build a raw payload record and pass it to the default callback themselves.
 * Registrations are shared by the whole process and outlast the test that made them, so expected
 * keys are taken relative to the current count.
 */
#include "math/Utilities/TivarBridge.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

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
  // The two equalities on keys hold only while neither type has been registered earlier in this
  // process, since a known type keeps its old key.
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
  // The older handle carries only the key, so it reaches the new callback: the position goes from
  // 2 to -5.
  query.Call(payload);
  EXPECT_EQ(payload.m_position, FP(-5));
}

TEST(TivarBridgeTest, BadKeysAreRefusedWithoutTouchingThePayload) {
  auto move = TivarBridge::Register<MoveAction>([](MoveAction& a) { a.m_result = true; });
  MoveAction action{3, false};

  // Valid keys run from 0 to the count minus one, so the count itself is the first key past the
  // end.
  TivarBridge::NativePayload outside{TivarBridge::RegisteredCount(), 0, &action};
  EXPECT_THROW(TivarBridge::TivarBridgeDefaultCallback(&outside), std::out_of_range);
  TivarBridge::NativePayload negative{-1, 0, &action};
  EXPECT_THROW(TivarBridge::TivarBridgeDefaultCallback(&negative), std::out_of_range);
  EXPECT_FALSE(action.m_result);

  // A handle of another payload type (or a default one) never reaches that type's callback.
  auto query = TivarBridge::Register<PointQuery>([](PointQuery&) {});
  // This key is in range but belongs to PointQuery, so a range check alone would let a MoveAction
  // be read as the wrong type.
  TivarBridge::Handle<MoveAction> forged{query.Key};
  EXPECT_THROW(forged.Call(action), std::invalid_argument);
  Unregistered other{1};
  EXPECT_THROW(TivarBridge::Handle<Unregistered>{}.Call(other), std::invalid_argument);
  EXPECT_FALSE(action.m_result);
  // The genuine handle does set the result, which proves that the false above came from the
  // refusals.
  move.Call(action);
  EXPECT_TRUE(action.m_result);
}

// Counts the live copies of a callback's captured state.
int g_liveGuards = 0;
// Declaring the copy constructor suppresses the implicit move, so moving the lambda into storage
// also counts as a copy and every destructor call is matched.
struct Guard {
  Guard() { ++g_liveGuards; }
  Guard(const Guard&) { ++g_liveGuards; }
  ~Guard() { --g_liveGuards; }
};
struct SelfReplacing {
  int aliveAfterReRegistering;
  std::size_t capturedSize;
};
// Each N makes a distinct type, and so a new key.
template <int N>
struct Extra {
  int value;
};

template <int... N>
void RegisterExtras(std::integer_sequence<int, N...>) {
  (TivarBridge::Register<Extra<N>>([](Extra<N>&) {}), ...);
}

TEST(TivarBridgeTest, ACallbackThatReRegistersKeepsRunningOnItsOwnState) {
  // The running callback replaces itself, and registers enough new types to move the list.
  auto handle = TivarBridge::Register<SelfReplacing>(
      [guard = Guard{}, captured = std::string(64, 'x')](SelfReplacing& data) {
        TivarBridge::Register<SelfReplacing>([](SelfReplacing& next) { next.capturedSize = 1; });
        RegisterExtras(std::make_integer_sequence<int, 40>{});
        data.aliveAfterReRegistering = g_liveGuards;
        data.capturedSize = captured.size();
      });
  // Temporaries made while registering are gone by now; only the stored callback still holds a
  // guard.
  ASSERT_EQ(g_liveGuards, 1);
  SelfReplacing data{0, 0};
  handle.Call(data);
  EXPECT_EQ(data.aliveAfterReRegistering, 1);  // its captures were not destroyed under it
  EXPECT_EQ(data.capturedSize, 64u);
  EXPECT_EQ(g_liveGuards, 0);  // the replaced callback is released once it has returned
  handle.Call(data);
  EXPECT_EQ(data.capturedSize, 1u);  // the next call reaches the new callback
}

TEST(TivarBridgeTest, ACallbackFailureReachesTheCaller) {
  auto failing = TivarBridge::Register<Unregistered>([](Unregistered&) { throw std::runtime_error("no navmesh"); });
  Unregistered payload{0};
  EXPECT_THROW(failing.Call(payload), std::runtime_error);
}

}  // namespace
}  // namespace VORN::Engine
