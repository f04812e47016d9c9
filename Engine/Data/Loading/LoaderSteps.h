#pragma once
// Helpers the loader's routines share.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Data/Loading/LoadingCodecs.h"
#include "Engine/Data/Loading/ModuleLocation.h"
#include "platform/routines/Routine.h"

namespace VORN::Engine::QVBridge::Detail {

// Runs `job` inline, or in the background as a thread-pool task polled once per frame. A
// failure of the job is raised from the routine as it was thrown, in either mode.
Platform::Routine RunStep(bool background, std::function<void()> job);

// Reads the disk file `relative` below the folder `root` whole: the one rule for every file a
// level, a package or a module brings (Platform::ReadWholeFileBelow: no symbolic link below
// `root` is followed, and the name cannot leave it). False when there is no file there; throws
// LevelLoadError, naming root + "/" + relative, when it exists but cannot be read, is a link, or is
// larger than `limit` bytes (a multiple of 1 MiB), before more than that is read.
bool ReadDiskFile(const std::string& root, std::string_view relative, std::string& bytes,
                  std::size_t limit = MaxLevelFileBytes);
// The error text of a file larger than `limit` bytes.
std::string TooLarge(const std::string& file, std::size_t limit);

// The field numbers of the catalogues (the map fields) of a data file, in field order.
const std::vector<int>& CatalogueNumbers();
// The definitions of one data file given its catalogues' counts (one per CatalogueNumbers()
// entry); throws LevelLoadError, beginning with `what` and naming the largest catalogue and the
// bound, when they are more than MaxDataFileDefinitions.
std::size_t CheckDataFileDefinitions(const std::string& what, const std::vector<std::size_t>& counts);
// Throws LevelLoadError, beginning with `what`, when a data file holds more than
// MaxDataFileMessages messages (`messages` is then past the bound).
void CheckDataFileMessages(const std::string& what, std::size_t messages);
// Reads the binary form of a data file into `data` (Proto::MergeKnownBinary: its unknown fields
// are passed over, never held), its definitions and messages counted and checked first
// (CheckDataFileDefinitions, CheckDataFileMessages), so that nothing of a file past a bound is
// built. False when the bytes are not a valid DataFile message; `held`: what it holds.
bool ReadDataFileBytes(std::string_view bytes, const std::string& what, DataFile& data, bool& noUnknownFields,
                       DataFileCounts& held);

}  // namespace VORN::Engine::QVBridge::Detail
