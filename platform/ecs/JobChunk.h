#pragma once
// Chunk jobs: a job struct with `void Execute(ArchetypeChunk chunk, int chunkIndex,
// int firstEntityIndex)` run once per chunk of a query, in query order. Jobs run synchronously
// on the calling thread, so their results never depend on scheduling; Schedule runs a copy of
// the job (as a scheduled job would) and returns a complete handle.

#include <cstdint>

#include "platform/ecs/EntityQuery.h"
#include "platform/ecs/System.h"

namespace VORN::Platform::Ecs::JobChunk {

template <class Job>
void Run(Job& job, const EntityQuery& query) {
  std::int32_t firstEntityIndex = 0;
  std::int32_t chunkIndex = 0;
  for (const ArchetypeChunk& chunk : query.Chunks()) {
    const std::int32_t count = chunk.Count();
    job.Execute(chunk, chunkIndex++, firstEntityIndex);
    firstEntityIndex += count;
  }
}

template <class Job>
JobHandle Schedule(Job job, const EntityQuery& query, JobHandle dependsOn = {}) {
  dependsOn.Complete();
  Run(job, query);
  return {};
}

}  // namespace VORN::Platform::Ecs::JobChunk
