/*
 * Turns authored site operation messages into plain runtime values and keeps chains of them in a
 * slot buffer that several lists share. FromProto fills an operation without drawing anything
 * random. AddLast then receives its own copy of an element, lets Init fix that copy's random
 * parts, and links it behind the current tail. RemoveFirst unlinks from the head and frees the
 * slot for whichever list allocates next. Links are slot indices, so slots are blanked rather than
 * erased, and the order of slots says nothing about the order of a list.
 */
#include "Engine/Presentation/Actors/SiteOperations.h"

#include <string>

#include "platform/log/Log.h"

namespace VORN::Engine::Presentation {

namespace {

using Common::FixedPointMath::FP;
using Common::FixedPointMath::FRandom;
using Common::FixedPointMath::FVector;
using Proto = ::vorn::engine::proto::SiteOperation;
using Buffer = Platform::Ecs::DynamicBuffer<SiteOperationBufferElement>;

// Gives null for a value outside the enum, which ToString then prints as its number.
const char* TypeName(SiteOperationType type) {
  switch (type) {
    case SiteOperationType::Identity: return "Identity";
    case SiteOperationType::Offset: return "Offset";
    case SiteOperationType::Rotate: return "Rotate";
    case SiteOperationType::AbsoluteHeight: return "AbsoluteHeight";
    case SiteOperationType::AbsoluteOffset: return "AbsoluteOffset";
    case SiteOperationType::AbsoluteX: return "AbsoluteX";
    case SiteOperationType::AbsoluteY: return "AbsoluteY";
    case SiteOperationType::AbsoluteZ: return "AbsoluteZ";
    case SiteOperationType::Orbit: return "Orbit";
    case SiteOperationType::Missile: return "Missile";
    case SiteOperationType::HoldPosition: return "HoldPosition";
  }
  return nullptr;
}

// Adds a random amount from 0 up to `range` to `axis` when the range is above 0.
void AddRandom(FP& axis, FP range, FRandom& random) {
  // The range extends one way only: an axis of 2 with range 3 ends between 2 and 5. A zero or
  // negative range also skips the draw, leaving the random sequence where it was.
  if (range > FP::Zero) axis = axis + random.Next(FP::Zero, range);
}

}  // namespace

SiteOperation SiteOperation::FromProto(const Proto& proto, std::string_view actorName) {
  SiteOperation op;
  switch (proto.oneof_site_operation_type_case()) {
    case Proto::kOffset: {
      const Proto::Offset& m = proto.offset();
      op.Type = SiteOperationType::Offset;
      op.Orientation = m.orientation();
      op.Offset = FVector(FP(m.x()), FP(m.y()), FP(m.z()));
      op.Dx = FP(m.x_range());
      op.Dy = FP(m.y_range());
      op.Dz = FP(m.z_range());
      break;
    }
    case Proto::kRotate: {
      const Proto::Rotate& m = proto.rotate();
      op.Type = SiteOperationType::Rotate;
      op.Orientation = m.orientation();
      op.X = FP(m.x());
      op.Y = FP(m.y());
      op.Z = FP(m.z());
      // For a rotation these are rates, not random ranges: CalculatePosition adds elapsed progress
      // times the rate, so x = 10 with dx = 90 gives 190 after a progress of 2.
      op.Dx = FP(m.dx());
      op.Dy = FP(m.dy());
      op.Dz = FP(m.dz());
      break;
    }
    case Proto::kAbsoluteHeight:
      op.Type = SiteOperationType::AbsoluteHeight;
      // The height goes into Y, not Offset.y as for AbsoluteY, because CalculatePosition reads it
      // from there.
      op.Y = FP(proto.absolute_height().height());
      break;
    case Proto::kHoldPosition:
      op.Type = SiteOperationType::HoldPosition;
      break;
    case Proto::kAbsoluteOffset: {
      const Proto::AbsoluteOffset& m = proto.absolute_offset();
      op.Type = SiteOperationType::AbsoluteOffset;
      op.Offset = FVector(FP(m.x()), FP(m.y()), FP(m.z()));
      op.Dx = FP(m.x_range());
      op.Dy = FP(m.y_range());
      op.Dz = FP(m.z_range());
      break;
    }
    case Proto::kAbsoluteX:
      op.Type = SiteOperationType::AbsoluteX;
      op.Offset.x = FP(proto.absolute_x().x());
      op.Dx = FP(proto.absolute_x().x_range());
      break;
    case Proto::kAbsoluteY:
      op.Type = SiteOperationType::AbsoluteY;
      op.Offset.y = FP(proto.absolute_y().y());
      op.Dy = FP(proto.absolute_y().y_range());
      break;
    case Proto::kAbsoluteZ:
      op.Type = SiteOperationType::AbsoluteZ;
      op.Offset.z = FP(proto.absolute_z().z());
      op.Dz = FP(proto.absolute_z().z_range());
      break;
    case Proto::kOrbit:
      op.Type = SiteOperationType::Orbit;
      op.OrbitRadius = FP(proto.orbit().radius());
      // Degrees per unit of progress: at speed 90, a progress of 2 is half a turn, which puts the
      // model at the input x minus the radius.
      op.OrbitSpeed = FP(proto.orbit().speed());
      break;
    default: {
      // A message without a type (or of a type this build does not know) places nothing.
      const auto which = proto.oneof_site_operation_type_case();
      const std::string caseName = which == Proto::ONEOF_SITE_OPERATION_TYPE_NOT_SET ? "None" : std::to_string(static_cast<int>(which));
      Platform::Log::Error("Actor '" + std::string(actorName) + "' has an invalid site operation type '" + caseName + "'");
      break;
    }
  }
  // After the error above the type is still Identity, so the operation passes its input through
  // and the chain goes on.
  return op;
}

// Adds to Offset in place, so it must run once per copy; a second call would add a second random
// amount.
void SiteOperation::Init(FRandom& random) {
  switch (Type) {
    case SiteOperationType::Offset:
    case SiteOperationType::AbsoluteOffset:
      AddRandom(Offset.x, Dx, random);
      AddRandom(Offset.y, Dy, random);
      AddRandom(Offset.z, Dz, random);
      break;
    case SiteOperationType::AbsoluteX: AddRandom(Offset.x, Dx, random); break;
    case SiteOperationType::AbsoluteY: AddRandom(Offset.y, Dy, random); break;
    case SiteOperationType::AbsoluteZ: AddRandom(Offset.z, Dz, random); break;
    // Rotate must stay out of the cases above, since its Dx, Dy and Dz are rates.
    default: break;
  }
}

std::string SiteOperation::ToString() const {
  if (Type == SiteOperationType::Offset) return "<offset: " + Offset.ToString() + ">";
  const char* name = TypeName(Type);
  return "<" + (name ? std::string(name) : std::to_string(static_cast<std::int32_t>(Type))) + ">";
}

// Follows the links because the buffer's length also includes free slots and other lists'
// elements.
std::int32_t SiteOperationList::Count(Buffer& buffer) const {
  std::int32_t count = 0;
  // Bounded by the buffer's length, so a damaged link cannot loop for ever.
  for (Common::BlittableNullable<std::int32_t> i = FirstElement; i.HasValue() && count < buffer.Length(); i = buffer[i.Value].NextElement) {
    ++count;
  }
  return count;
}

std::int32_t SiteOperationList::Allocate(Buffer& buffer, const SiteOperationBufferElement& element) {
  SiteOperationBufferElement stored = element;
  // Without this mark the next Allocate would hand out the same slot again.
  stored.HasValue = true;
  for (std::int32_t i = 0; i < buffer.Length(); ++i) {
    if (!buffer[i].HasValue) {
      buffer.Set(i, stored);
      return i;
    }
  }
  return buffer.Add(stored);
}

// Blanking the slot also wipes its links, so read them first.
void SiteOperationList::Deallocate(Buffer& buffer, std::int32_t index) { buffer.Set(index, SiteOperationBufferElement{}); }

void SiteOperationList::AddLast(Buffer& buffer, SiteOperationBufferElement element, FRandom& random) {
  element.SiteOperation.Init(random);
  if (!IsEmpty()) {
    // Set before Allocate, which stores a copy of the element.
    element.PreviousElement = LastElement;
    const std::int32_t i = Allocate(buffer, element);
    // Looked up only after Allocate, since adding a slot may move the buffer. With a list 0, 2 and
    // slot 1 free, slot 2 now links to 1 and 1 becomes the tail.
    buffer.ElementAt(LastElement.Value).NextElement = i;
    LastElement = i;
  } else {
    const std::int32_t i = Allocate(buffer, element);
    FirstElement = i;
    LastElement = i;
  }
}

void SiteOperationList::RemoveFirst(Buffer& buffer) {
  if (IsEmpty()) return;  // callers check; nothing to drop
  const std::int32_t first = FirstElement.Value;
  if (LastElement.HasValue() && LastElement.Value == first) {
    Deallocate(buffer, first);
    FirstElement.Reset();
    LastElement.Reset();
    return;
  }
  const Common::BlittableNullable<std::int32_t> next = buffer[first].NextElement;
  // Update takes a previous link as a sign that older elements can be dropped, so the new head
  // must not keep one.
  if (next.HasValue()) buffer.ElementAt(next.Value).PreviousElement.Reset();
  Deallocate(buffer, first);
  FirstElement = next;
}

}  // namespace VORN::Engine::Presentation
