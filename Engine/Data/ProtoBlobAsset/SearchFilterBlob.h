/*
 * Defines the fixed-size records that search filter messages are converted into, together with the
 * static Build methods that fill them. The current filter stores numbered flags and two embedded
 * sort keys, while the earlier one stores plain yes/no values. Neither holds text or arrays, so a
 * filter can sit by value inside a larger record.
 */
#pragma once
// Blob layouts of the unit search filters, embedded in validator, ability and weapon records.
// Every layout begins with HasData; enums keep the definition's numbers.

#include <cstdint>
#include <type_traits>

#include "math/Utilities/Blittable/Bool.h"
#include "platform/ecs/Blob.h"
#include "vorn/engine/effect.pb.h"

namespace VORN::Engine::Data {
// A declaration is enough because the Build methods take it by reference only.
struct BlobSharedData;
}

namespace VORN::Engine::ProtoBlobAsset {

using Common::Bool;

struct SearchFilter {
  struct SearchFilterSort {
    bool HasData;
    std::int32_t Key;    // SearchFilter.FilterSortMethod
    std::int32_t Order;  // SearchFilter.FilterSortOrder

    static void Build(Platform::Ecs::BlobBuilder& builder, const Data::BlobSharedData& sharedData,
                      const vorn::engine::proto::SearchFilter::SearchFilterSort& proto, SearchFilterSort& blob,
                      std::int32_t id);
  };

  bool HasData;
  SearchFilterSort PrimarySortKeys;
  SearchFilterSort SecondarySortKeys;
  std::int32_t Player, Ally, Enemy, Neutral;  // SearchFilter.Flag
  std::int32_t Unit, Missile, Structure;
  std::int32_t Air, Ground, Stealth;
  std::int32_t Invulerable, Alive;

  static void Build(Platform::Ecs::BlobBuilder& builder, const Data::BlobSharedData& sharedData,
                    const vorn::engine::proto::SearchFilter& proto, SearchFilter& blob, std::int32_t id);
};

// Has Self, which the current filter lacks, but no sort keys, Stealth or Alive.
struct OldSearchFilter {
  bool HasData;
  Bool Self, Player, Ally, Enemy, Neutral;
  Bool Unit, Missile, Structure;
  Bool Air, Ground;
  Bool Invulerable;

  static void Build(Platform::Ecs::BlobBuilder& builder, const Data::BlobSharedData& sharedData,
                    const vorn::engine::proto::OldSearchFilter& proto, OldSearchFilter& blob, std::int32_t id);
};

// Lets the records be copied as raw bytes; adding a member such as std::string would stop
// compilation here.
static_assert(std::is_trivially_copyable_v<SearchFilter> && std::is_standard_layout_v<SearchFilter>);
static_assert(std::is_trivially_copyable_v<OldSearchFilter> && std::is_standard_layout_v<OldSearchFilter>);

}  // namespace VORN::Engine::ProtoBlobAsset
