#pragma once
// The snapshot form of the unit checkpoint records that the checkpoint systems take: records are
// read back from their packed form, hashed over their memory form, compared field by field and
// named with the level's catalogs. A record of another length falls back to the plain byte form.

#include <memory>

#include "Engine/Simulation/Replay/ReplayInputProxy.h"

namespace VORN::Engine::Simulation {

class SharedData;

class UnitSnapshotFormat final : public SnapshotFormat {
 public:
  // `sharedData` names unit types; null prints no names.
  explicit UnitSnapshotFormat(std::shared_ptr<const SharedData> sharedData = nullptr) : m_sharedData(std::move(sharedData)) {}

  std::int32_t Hash(const Bytes& record) const override;
  std::optional<std::string> Diff(const Bytes& recorded, const Bytes& current) const override;
  std::string Format(const Bytes& record) const override;
  std::string FormatDetail(const Bytes& record) const override;

 private:
  std::shared_ptr<const SharedData> m_sharedData;
};

}  // namespace VORN::Engine::Simulation
