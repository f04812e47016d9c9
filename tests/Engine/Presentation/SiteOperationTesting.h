// Helpers for the site operation tests: a list linked by hand in a model's buffer, without the
// list operations.
#pragma once

#include <initializer_list>

#include "Engine/Presentation/Actors/SiteOperations.h"

namespace VORN::Engine::Presentation::Testing {

struct ListElement {
  SiteOperation Operation;
  float Weight = 1.0f;
  bool Reset = false;
};

// Appends the elements to `buffer` as one list, in order, and returns the list.
inline SiteOperationList LinkByHand(Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>& buffer,
                                    std::initializer_list<ListElement> elements) {
  SiteOperationList list;
  for (const ListElement& e : elements) {
    SiteOperationBufferElement element;
    element.HasValue = true;
    element.Reset = e.Reset;
    element.Weight = Common::FixedPointMath::FP(e.Weight);
    element.SiteOperation = e.Operation;
    const std::int32_t index = buffer.Length();
    if (list.LastElement.HasValue()) {
      element.PreviousElement = list.LastElement.Value;
      buffer.ElementAt(list.LastElement.Value).NextElement = index;
    } else {
      list.FirstElement = index;
    }
    list.LastElement = index;
    buffer.Add(element);
  }
  return list;
}

}  // namespace VORN::Engine::Presentation::Testing
