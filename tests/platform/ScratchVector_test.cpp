#include "platform/ecs/ScratchVector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

namespace VORN::Platform::Ecs {
namespace {

TEST(ScratchVectorTest, NestedUsesGetTheirOwnEmptyVectorsAndStorageIsKept) {
  const std::int32_t* firstStorage = nullptr;
  {
    ScratchVector<std::int32_t> outer;
    for (std::int32_t i = 0; i < 1000; ++i) outer->push_back(i);
    {
      ScratchVector<std::int32_t> inner;  // while the outer one is in use
      EXPECT_TRUE(inner->empty());
      inner->push_back(-1);
      EXPECT_NE(inner->data(), outer->data());
    }
    EXPECT_EQ(outer->size(), 1000u);  // the inner use left the outer list alone
    EXPECT_EQ((*outer)[999], 999);
    firstStorage = outer->data();
  }
  // The next use of the thread gets a vector back from the pool: empty, with room kept.
  ScratchVector<std::int32_t> again;
  EXPECT_TRUE(again->empty());
  ScratchVector<std::int32_t> second;
  EXPECT_TRUE(again->capacity() >= 1000 || second->capacity() >= 1000);
  EXPECT_TRUE(again->data() == firstStorage || second->data() == firstStorage);
}

TEST(ScratchVectorTest, ThreadsNeverShareAVector) {
  ScratchVector<std::int32_t> mine;
  mine->assign(64, 7);
  const std::int32_t* other = nullptr;
  std::thread worker([&] {
    ScratchVector<std::int32_t> theirs;
    theirs->assign(64, 8);
    other = theirs->data();
  });
  worker.join();
  EXPECT_NE(other, mine->data());
  EXPECT_EQ((*mine)[63], 7);
}

}  // namespace
}  // namespace VORN::Platform::Ecs
