#pragma once
// The named formulas of a level (map `expressions`), ids 1..n in culture order of the names, and
// their blob mirror for jobs. The records point into the merged DataFile, which must outlive the
// catalog; the catalog takes no part in the loader's validation step.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Blobs/BlobData.h"
#include "Engine/Data/Catalogs/GameData.h"
#include "Engine/Data/ProtoBlobAsset/ExpressionBlob.h"
#include "vorn/engine/expression.pb.h"

namespace VORN::Engine::Data {

class ExpressionInfo : public GameDataItemTemplate<vorn::engine::proto::ValidatorExpressions::Expression> {
 public:
  static constexpr std::string_view FullTypeName = "VORN.Engine.Data.ExpressionInfo";
  using GameDataItemTemplate::GameDataItemTemplate;
};

class ExpressionData
    : public GameDataTemplate<vorn::engine::proto::ValidatorExpressions::Expression, ExpressionInfo> {
 public:
  using Layout = ProtoBlobAsset::ValidatorExpressions::Expression;

  // Builds the blob mirror from the formulas in id order (entry 0 all zero). When building
  // raises, the exception propagates and the earlier blob stays.
  void BuildBlobData(const BlobSharedData& sharedData);
  // Null until BuildBlobData has run.
  const BlobData<Layout>* GetBlobData() const { return m_blobData.get(); }

 protected:
  std::vector<NamedDefinition<vorn::engine::proto::ValidatorExpressions::Expression>> GetProtoDictionary(
      const vorn::engine::proto::DataFile& proto) const override;
  std::shared_ptr<ExpressionInfo> NewItem(std::int32_t id, const std::string& name,
                                          const vorn::engine::proto::ValidatorExpressions::Expression& proto) const override;

 private:
  std::unique_ptr<BlobData<Layout>> m_blobData;
};

}  // namespace VORN::Engine::Data
