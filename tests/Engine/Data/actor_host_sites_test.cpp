#include "Engine/Data/ActorHostSites.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/proto/SchemaTesting.h"

namespace {

namespace pb = vorn::engine::proto;
using namespace VORN::Engine::Data;
using VORN::Test::MapKeys;

pb::HostSite Up(double up) {
  pb::HostSite site;
  site.mutable_offset()->set_up(up);
  return site;
}

template <typename Actor>
class HostSiteMap : public ::testing::Test {};
using ActorKinds = ::testing::Types<pb::UnitActor, pb::ModelActor>;
TYPED_TEST_SUITE(HostSiteMap, ActorKinds);

TYPED_TEST(HostSiteMap, PutKeepsInsertionOrderAndReplacesInPlace) {
  TypeParam actor;
  PutHostSite(actor, "head", Up(2));
  PutHostSite(actor, "muzzle", Up(1));
  PutHostSite(actor, "tail", Up(0.5));
  pb::HostSite forward;
  forward.mutable_offset()->set_forward(1);
  PutHostSite(actor, "head", forward);
  EXPECT_EQ(MapKeys(actor.host_sites()), (std::vector<std::string>{"head", "muzzle", "tail"}));
  // The value is replaced whole, not merged.
  ASSERT_NE(FindHostSite(actor, "head"), nullptr);
  EXPECT_FALSE(FindHostSite(actor, "head")->offset().has_up());
  EXPECT_EQ(FindHostSite(actor, "head")->offset().forward(), 1);
  EXPECT_EQ(actor.host_sites_size(), 3);
}

TYPED_TEST(HostSiteMap, LookupAndRemoval) {
  TypeParam actor;
  EXPECT_EQ(FindHostSite(actor, "head"), nullptr);
  PutHostSite(actor, "", Up(3));  // the empty name is a name like any other
  PutHostSite(actor, "head", Up(2));
  PutHostSite(actor, "tail", Up(1));
  EXPECT_TRUE(HasHostSite(actor, ""));
  EXPECT_FALSE(HasHostSite(actor, "Head"));  // names compare exactly
  EXPECT_TRUE(RemoveHostSite(actor, "head"));
  EXPECT_FALSE(RemoveHostSite(actor, "head"));
  EXPECT_EQ(MapKeys(actor.host_sites()), (std::vector<std::string>{"", "tail"}));
  EXPECT_EQ(FindHostSite(actor, "tail")->offset().up(), 1);
}

// An entry without a value is an empty site, never no site.
TYPED_TEST(HostSiteMap, EntryWithoutValueReadsAsEmptySite) {
  TypeParam actor;
  actor.add_host_sites()->set_key("bare");
  const pb::HostSite* site = FindHostSite(actor, "bare");
  ASSERT_NE(site, nullptr);
  EXPECT_EQ(site->oneof_host_site_type_case(), pb::HostSite::ONEOF_HOST_SITE_TYPE_NOT_SET);
}

// A list holding a name twice reads as the map read from the wire: the last value, at the first
// entry's place once it is put again.
TYPED_TEST(HostSiteMap, DuplicateNamesInTheList) {
  TypeParam actor;
  for (auto [key, up] : {std::pair{"a", 1.0}, std::pair{"b", 2.0}, std::pair{"a", 3.0}}) {
    auto* entry = actor.add_host_sites();
    entry->set_key(key);
    *entry->mutable_value() = Up(up);
  }
  EXPECT_EQ(FindHostSite(actor, "a")->offset().up(), 3);
  PutHostSite(actor, "a", Up(4));
  EXPECT_EQ(MapKeys(actor.host_sites()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(FindHostSite(actor, "a")->offset().up(), 4);

  auto* again = actor.add_host_sites();
  again->set_key("b");
  EXPECT_TRUE(RemoveHostSite(actor, "b"));
  EXPECT_EQ(MapKeys(actor.host_sites()), (std::vector<std::string>{"a"}));
}

}  // namespace
