/*
 * Each method tries to unpack the bytes as a unit record and works on its fields; where that
 * fails, it passes the same bytes to the base class method it overrides.
 */
#include "Engine/Simulation/Replay/UnitSnapshotFormat.h"

#include "Engine/Data/Shared/SharedData.h"
#include "Engine/Simulation/Flow/CheckPointSystem.h"

namespace VORN::Engine::Simulation {

namespace {

using Record = CheckPoints::UnitCheckPointRecord;

bool Read(const SnapshotFormat::Bytes& bytes, Record& record) { return Record::FromByteArray(bytes, record); }

}  // namespace

std::int32_t UnitSnapshotFormat::Hash(const Bytes& bytes) const {
  Record record;
  return Read(bytes, record) ? record.GetHashCode() : SnapshotFormat::Hash(bytes);
}

std::optional<std::string> UnitSnapshotFormat::Diff(const Bytes& recorded, const Bytes& current) const {
  Record a, b;
  // One unreadable side is enough to compare both as bytes, since a record can only be compared
  // with another record.
  if (!Read(recorded, a) || !Read(current, b)) return SnapshotFormat::Diff(recorded, current);
  std::string diff;
  // No value means that the field comparison reported no difference, so an empty text is not
  // needed as a signal.
  if (!CheckPoints::Diff(a, b, diff)) return std::nullopt;
  return diff;
}

std::string UnitSnapshotFormat::Format(const Bytes& bytes) const {
  Record record;
  if (!Read(bytes, record)) return SnapshotFormat::Format(bytes);
  return CheckPoints::Format(record, m_sharedData.get());
}

std::string UnitSnapshotFormat::FormatDetail(const Bytes& bytes) const {
  Record record;
  if (!Read(bytes, record)) return SnapshotFormat::FormatDetail(bytes);
  return CheckPoints::FormatDetail(record, m_sharedData.get());
}

}  // namespace VORN::Engine::Simulation
