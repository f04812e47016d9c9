/*
 * Copies the current and the earlier search filter messages field by field into fixed-size blob
 * records. SearchFilter::Build hands its two sort keys to SearchFilterSort::Build; the flags are
 * plain numbers and need neither the builder nor the shared data. HasData marks a record as built.
 */
#include "Engine/Data/ProtoBlobAsset/SearchFilterBlob.h"

namespace VORN::Engine::ProtoBlobAsset {

namespace pb = vorn::engine::proto;
using Platform::Ecs::BlobBuilder;

void SearchFilter::SearchFilterSort::Build(BlobBuilder&, const Data::BlobSharedData&, const pb::SearchFilter::SearchFilterSort& proto,
                                           SearchFilterSort& blob, std::int32_t) {
  blob.HasData = true;
  blob.Key = proto.key();
  blob.Order = proto.order();
}

void SearchFilter::Build(BlobBuilder& builder, const Data::BlobSharedData& sharedData, const pb::SearchFilter& proto,
                         SearchFilter& blob, std::int32_t) {
  blob.HasData = true;
  // A sort key that is absent from the message is not touched here, so its HasData keeps what the
  // blob memory held before the call.
  if (proto.has_primary_sort_keys()) SearchFilterSort::Build(builder, sharedData, proto.primary_sort_keys(), blob.PrimarySortKeys, 0);
  if (proto.has_secondary_sort_keys()) {
    SearchFilterSort::Build(builder, sharedData, proto.secondary_sort_keys(), blob.SecondarySortKeys, 0);
  }
  // An unset flag reads as the field's default, and the blob keeps no trace of its absence.
  // Merging a filter over a default one therefore has to happen on the messages, before this step.
  blob.Player = proto.player();
  blob.Ally = proto.ally();
  blob.Enemy = proto.enemy();
  blob.Neutral = proto.neutral();
  blob.Unit = proto.unit();
  blob.Missile = proto.missile();
  blob.Structure = proto.structure();
  blob.Air = proto.air();
  blob.Ground = proto.ground();
  blob.Stealth = proto.stealth();
  blob.Invulerable = proto.invulerable();
  blob.Alive = proto.alive();
}

void OldSearchFilter::Build(BlobBuilder&, const Data::BlobSharedData&, const pb::OldSearchFilter& proto, OldSearchFilter& blob,
                            std::int32_t) {
  blob.HasData = true;
  blob.Self = proto.self();
  blob.Player = proto.player();
  blob.Ally = proto.ally();
  blob.Enemy = proto.enemy();
  blob.Neutral = proto.neutral();
  blob.Unit = proto.unit();
  blob.Missile = proto.missile();
  blob.Structure = proto.structure();
  blob.Air = proto.air();
  blob.Ground = proto.ground();
  blob.Invulerable = proto.invulerable();
}

}  // namespace VORN::Engine::ProtoBlobAsset
