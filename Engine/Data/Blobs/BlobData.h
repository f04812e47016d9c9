#pragma once
// The blob record of one catalog: an immutable block holding one plain record per catalog id, so
// that jobs read a definition by id in place, without any lookup by name.
//
// Ownership: a BlobData owns its block and releases it when disposed or destroyed; references
// handed out by BlobAssetReference share the block, so a job holding one cannot see it vanish.
// Items[0], the record of the reserved id 0, is all zero, as is every slot without a source item.

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "Engine/Data/Blobs/BlobSharedData.h"
#include "platform/ecs/Blob.h"

namespace VORN::Engine::Data {

template <class T>
class BlobData {
 public:
  struct Container {
    Platform::Ecs::BlobArray<T> Items;  // index = catalog id
  };
  using Reference = Platform::Ecs::BlobAssetReference<Container>;

  BlobData() = default;
  BlobData(const BlobData&) = delete;
  BlobData& operator=(const BlobData&) = delete;
  ~BlobData() { Dispose(); }

  // Builds the blob of `source` (index = catalog id, null where there is no item): each present
  // item is filled by `converter(builder, sharedData, item, record, id)` into its zeroed record.
  // An exception of a converter propagates and nothing is returned.
  template <class Source, class Converter>
  static std::unique_ptr<BlobData> Build(const std::vector<const Source*>& source, const BlobSharedData& sharedData,
                                         Converter&& converter) {
    if (source.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("BlobData: too many items");
    auto data = std::make_unique<BlobData>();
    Platform::Ecs::BlobBuilder builder(Platform::Ecs::BlobBuilder::DefaultChunkSize);
    Container& root = builder.ConstructRoot<Container>();
    const std::span<T> items = builder.Allocate(root.Items, static_cast<std::int32_t>(source.size()));
    for (std::size_t index = 0; index < source.size(); ++index) {
      if (source[index] != nullptr) {
        converter(builder, sharedData, *source[index], items[index], static_cast<std::int32_t>(index));
      }
    }
    data->m_container = builder.template ReleaseBlobAssetReference<Container>();
    return data;
  }

  // The blob; null before building and after disposal.
  const Reference& BlobAssetReference() const { return m_container; }
  // Releases the blob once; later calls do nothing.
  void Dispose() {
    if (m_disposed) return;
    m_container.Dispose();
    m_disposed = true;
  }
  bool IsDisposed() const { return m_disposed; }

 private:
  Reference m_container;
  bool m_disposed = false;
};

}  // namespace VORN::Engine::Data
