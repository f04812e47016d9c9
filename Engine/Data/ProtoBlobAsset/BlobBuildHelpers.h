#pragma once
// Shared steps of the layouts' Build functions: a nested record built only for a present
// sub-message, names turned into ids through a named list, and texts copied.

#include <google/protobuf/repeated_ptr_field.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Engine/Data/Blobs/BlobSharedData.h"
#include "platform/ecs/Blob.h"

namespace VORN::Engine::ProtoBlobAsset::Detail {

// Builds `blob` from `proto` when the sub-message is present; an absent one stays all zero.
template <class Layout, class Proto>
void BuildIf(Platform::Ecs::BlobBuilder& builder, const Data::BlobSharedData& sharedData, bool present, const Proto& proto,
             Layout& blob) {
  if (present) Layout::Build(builder, sharedData, proto, blob, 0);
}

// One element per message of a repeated field, in order; an empty field leaves the array empty.
template <class Layout, class Proto>
void BuildEach(Platform::Ecs::BlobBuilder& builder, const Data::BlobSharedData& sharedData,
               const google::protobuf::RepeatedPtrField<Proto>& list, Platform::Ecs::BlobArray<Layout>& array) {
  if (list.empty()) return;
  const std::span<Layout> elements = builder.Allocate(array, list.size());
  for (int i = 0; i < list.size(); ++i) Layout::Build(builder, sharedData, list.Get(i), elements[static_cast<size_t>(i)], 0);
}

// Each name to its id through the named list `list`.
inline void BuildIds(Platform::Ecs::BlobBuilder& builder, const Data::BlobSharedData& sharedData, Data::RecordList list,
                     const google::protobuf::RepeatedPtrField<std::string>& names, Platform::Ecs::BlobArray<std::int32_t>& array) {
  if (names.empty()) return;
  const std::span<std::int32_t> ids = builder.Allocate(array, names.size());
  for (int i = 0; i < names.size(); ++i) ids[static_cast<size_t>(i)] = sharedData.GetRecordId(list, names.Get(i));
}

inline void CopyText(Platform::Ecs::BlobBuilder& builder, const std::string& text, Platform::Ecs::BlobString& field) {
  if (!text.empty()) builder.AllocateString(field, std::string_view(text));
}

inline void CopyTexts(Platform::Ecs::BlobBuilder& builder, const google::protobuf::RepeatedPtrField<std::string>& texts,
                      Platform::Ecs::BlobArray<Platform::Ecs::BlobString>& array) {
  if (texts.empty()) return;
  const std::span<Platform::Ecs::BlobString> strings = builder.Allocate(array, texts.size());
  for (int i = 0; i < texts.size(); ++i) CopyText(builder, texts.Get(i), strings[static_cast<size_t>(i)]);
}

}  // namespace VORN::Engine::ProtoBlobAsset::Detail
