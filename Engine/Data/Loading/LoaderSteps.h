#pragma once
// Helpers the loader's routines share.

#include <cstddef>
#include <functional>
#include <string>

#include "Engine/Data/Loading/LoadingCodecs.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::QVBridge::Detail {

// Runs `job` inline, or in the background as a thread-pool task polled once per frame. A
// failure of the job is raised from the routine as it was thrown, in either mode.
Platform::Routine RunStep(bool background, std::function<void()> job);

// Reads a disk file whole. False when there is no regular file at `path`; throws
// LevelLoadError when the file exists but cannot be read or is larger than `limit` bytes (a
// multiple of 1 MiB), before more than that is read.
bool ReadDiskFile(const std::string& path, std::string& bytes, std::size_t limit = MaxLevelFileBytes);
// The error text of a file larger than `limit` bytes.
std::string TooLarge(const std::string& file, std::size_t limit);

}  // namespace VORN::Engine::QVBridge::Detail
