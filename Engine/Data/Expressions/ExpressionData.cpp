#include "Engine/Data/Expressions/ExpressionData.h"

namespace VORN::Engine::Data {

void ExpressionData::BuildBlobData(const BlobSharedData& sharedData) {
  std::vector<const vorn::engine::proto::ValidatorExpressions::Expression*> source(DataList.size(), nullptr);
  for (size_t id = 1; id < DataList.size(); ++id) {
    if (DataList[id] != nullptr) source[id] = DataList[id]->Proto;
  }
  m_blobData = BlobData<Layout>::Build(source, sharedData, &Layout::Build);
}

}  // namespace VORN::Engine::Data
