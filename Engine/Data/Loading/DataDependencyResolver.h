// The module merge: the ordered modules of a level become the one data file it runs on.
//
// Modules come dependencies first, each before the modules that depend on it, the level last.
// Settings blocks combine module by module (later present fields replace, lists accumulate).
// Every definition name of the twenty-two maps is resolved across the modules: a later
// module's definition is layered over the fully resolved definition of the same name from the
// nearest earlier module that defines it, or, for the six kinds with a `parent` field, over
// the definition that field names (taken from the last module defining it). Nothing is
// removed: each name any module defines is in the result once, in order of first appearance.
//
// Ownership: the run takes the modules' data. Definitions and settings blocks move into the
// result without copying; only the merges with an explicit parent kind and of spawn waves copy
// their base, so a parent that several children inherit from is never changed by a child.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Engine/Data/Loading/DataFileVisitor.h"
#include "vorn/engine/data.pb.h"

namespace VORN::Engine::Data::Normalizer {

class DataDependencyResolver {
 public:
  struct ModuleData {
    std::string name;                     // the module's name as the loader lists it
    vorn::engine::proto::DataFile data;   // the module's own data as read
    // `data` is known to be as the readers leave it (map keys unique) with no unknown field
    // anywhere; false when not known.
    bool noUnknownFields = false;
  };

  struct Result {
    vorn::engine::proto::DataFile data;                 // every module merged
    vorn::engine::proto::DataFile settingsWithoutSelf;  // settings of all modules but the last
  };

  // Merges `modules` (dependencies first, the level last). Throws std::out_of_range when
  // `modules` is empty. Logs at error level a cycle of explicit parents ("Found circular
  // dependency: A@m => B@m => A@m." and "B@m's parent A is ignored due to circular
  // dependency."; the definition closing the cycle stays as written), and at warning level a
  // definition with an explicit parent whose nearest earlier definition has another parent
  // ("X@m has an explicit parent and also a dependency parent."). Two modules' waves of one
  // name whose lanes or sub-waves would share names after the merge have the merged wave's
  // lanes and sub-waves renamed by position, with a warning.
  static Result ResolveDependencies(std::vector<ModuleData> modules);

  // The merges are DataParentResolver's (MergeUnit ... MergeSpawnWave): the six kinds with
  // `parent` and spawn waves copy their base; the other kinds merge into the base itself.

  class Analyzer;
};

// One merge run over the modules.
class DataDependencyResolver::Analyzer {
 public:
  explicit Analyzer(std::vector<ModuleData> modules);
  Result Resolve();

  // Fills `units`, the result's (empty) map of one kind, from every module's map of that kind.
  // `parentFunc(definition)` gives the explicit parent's name (empty for none); `mergeFunc(base,
  // later, name, module)` makes `later` the merge of the resolved `base` and itself (it may
  // take `base`'s content: a base is merged into at most once); `moduleFunc(file)` is the map
  // of the kind in a module's file.
  template <class Entry, class ParentFunc, class MergeFunc, class ModuleFunc>
  void Resolve(DataMap<Entry>& units, ParentFunc parentFunc, MergeFunc mergeFunc, ModuleFunc moduleFunc);

  const std::vector<ModuleData>& Modules() const { return m_modules; }

 private:
  std::vector<ModuleData> m_modules;
};

}  // namespace VORN::Engine::Data::Normalizer
