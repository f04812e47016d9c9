/*
 * Adapts direct state actions to the running combat systems: an immediate attack passes a cheap
 * gate, sets up one validator job, then offers that same job to TryWeaponAttack for each eligible
 * weapon.
 */
#include "Engine/Simulation/Combat/WorldDirectStateServices.h"

#include "Engine/Simulation/Combat/BehaviorSystem.h"
#include "Engine/Simulation/Combat/WeaponSystem.h"
#include "Engine/Simulation/Evaluation/BlobValidatorJob.h"
#include "Engine/Simulation/Evaluation/BlobWorldView.h"
#include "Engine/Simulation/Evaluation/EvaluationServices.h"
#include "Engine/Simulation/Evaluation/WorldView.h"

namespace VORN::Engine::Simulation {

Entity WorldDirectStateServices::Ship() { return m_behaviors != nullptr ? m_behaviors->ShipEntity() : Entity(); }

bool WorldDirectStateServices::AttackImmediately(Entity source, Entity target) {
  if (m_weapons == nullptr || !m_manager.Exists(source) || !m_manager.HasComponent<WeaponComponent>(source)) return false;
  // Must stay ahead of the job's creation: a refusal here leaves the shared random stream
  // untouched, and an extra draw would shift every later result taken from it.
  if (!m_manager.GetComponentData<WeaponComponent>(source).CanFire()) return false;
  const WorldView& view = WorldView::GetMutableCache(*m_weapons);
  const EvaluationServices& evaluation = EvaluationServices::Of(m_manager);
  const Data::BlobWorldView world(view, evaluation.BlobServices());
  // The source keeps a pointer to the local world, which must therefore outlive the loop using the
  // job.
  Data::BlobJobSource jobSource;
  jobSource.Data = m_level;
  jobSource.World = &world;
  jobSource.CurrentWaveId = evaluation.CurrentWaveId();
  jobSource.SpawnStatus = static_cast<std::int32_t>(evaluation.WaveStatus());
  jobSource.Random = &m_random;
  Data::ValidateValidatorJob job = Data::ValidateValidatorJob::Create(jobSource);
  const StartWeaponHandle startWeapon = m_weapons->GetStartWeaponHandle();
  if (!view.WeaponBufferData.HasBuffer(source)) return false;
  const std::int32_t count = view.WeaponBufferData[source].Length();
  for (std::int32_t i = 0; i < count; ++i) {
    const WeaponInfoBlob* info = WeaponSystem::GetWeaponInfo(m_level, view.WeaponBufferData[source][i].Id);
    // A weapon without a record is not skipped here; TryWeaponAttack gives its answer.
    if (info != nullptr && info->IndependentTargetAcquisition) continue;
    // With results NotReady, OutOfRange, Success for indices 0 to 2, index 3 is never tried.
    if (WeaponSystem::TryWeaponAttack(m_level, view, &job, startWeapon, source, target, i, false, false) == InitiateAttackResult::Success)
      return true;
  }
  return false;
}

}  // namespace VORN::Engine::Simulation
