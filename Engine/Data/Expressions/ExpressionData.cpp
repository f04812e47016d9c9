/*
 * Feeds the expressions map to the base catalog, wraps each formula in a record, and mirrors the
 * formulas into a blob. BuildBlobData reads DataList, so it must run after the list is filled.
 */
#include "Engine/Data/Expressions/ExpressionData.h"

#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data {

void ExpressionData::BuildBlobData(const BlobSharedData& sharedData) {
  std::vector<const vorn::engine::proto::ValidatorExpressions::Expression*> source(DataList.size(), nullptr);
  for (size_t id = 1; id < DataList.size(); ++id) {
    // A null item leaves a null entry, so later formulas keep the index that equals their id.
    if (DataList[id] != nullptr) source[id] = DataList[id]->Proto;
  }
  m_blobData = BlobData<Layout>::Build(source, sharedData, &Layout::Build);
}

std::vector<NamedDefinition<vorn::engine::proto::ValidatorExpressions::Expression>> ExpressionData::GetProtoDictionary(
    const vorn::engine::proto::DataFile& proto) const {
  return MapDefinitions(proto.expressions());
}

std::shared_ptr<ExpressionInfo> ExpressionData::NewItem(std::int32_t id, const std::string& name,
                                                        const vorn::engine::proto::ValidatorExpressions::Expression& proto) const {
  return std::make_shared<ExpressionInfo>(id, name, proto);
}

}  // namespace VORN::Engine::Data
