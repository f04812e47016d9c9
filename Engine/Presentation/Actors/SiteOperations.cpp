#include "Engine/Presentation/Actors/SiteOperations.h"

#include <stdexcept>

namespace VORN::Engine::Presentation {

namespace {
[[noreturn]] void NotYet(const char* what) { throw std::logic_error(std::string(what) + " is not built yet"); }
}  // namespace

SiteOperation SiteOperation::FromProto(const ::vorn::engine::proto::SiteOperation&, std::string_view) { NotYet("SiteOperation::FromProto"); }
void SiteOperation::Init(Common::FixedPointMath::FRandom&) { NotYet("SiteOperation::Init"); }
std::string SiteOperation::ToString() const { NotYet("SiteOperation::ToString"); }
std::int32_t SiteOperationList::Count(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>&) const { NotYet("SiteOperationList::Count"); }
std::int32_t SiteOperationList::Allocate(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>&, const SiteOperationBufferElement&) {
  NotYet("SiteOperationList::Allocate");
}
void SiteOperationList::Deallocate(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>&, std::int32_t) {
  NotYet("SiteOperationList::Deallocate");
}
void SiteOperationList::AddLast(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>&, SiteOperationBufferElement,
                                Common::FixedPointMath::FRandom&) {
  NotYet("SiteOperationList::AddLast");
}
void SiteOperationList::RemoveFirst(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>&) { NotYet("SiteOperationList::RemoveFirst"); }

}  // namespace VORN::Engine::Presentation
