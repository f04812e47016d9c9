// The host-site maps of unit and model actors (`UnitActor.host_sites`, `ModelActor.host_sites`):
// site name -> HostSite, kept in insertion order.
//
// The generated code holds each map as its list of entries in the order they were put, which
// is the order of iteration, of the binary form and of JSON. These helpers give the list map
// semantics: one entry per name, a put of a known name replaces its value in place, a new name
// goes to the end, a removal keeps the order of the rest. Lookups are linear; a reader that
// looks up many names builds its own index.
//
// The list may hold a name more than once when it was filled by hand or read by the stock
// parser; lookups then see the last entry's value (as a map read from the wire would), and a
// put or a removal leaves one entry, or none, for that name.
#pragma once

#include <string>
#include <string_view>

#include "vorn/engine/actor.pb.h"

namespace VORN::Engine::Data {

// ---- lookup ----

// The site named `name`, or null. An entry that carries no value reads as an empty HostSite
// (no kind: the holder's own position). The pointer stays valid until the map is changed.
const vorn::engine::proto::HostSite* FindHostSite(const vorn::engine::proto::UnitActor& actor, std::string_view name);
const vorn::engine::proto::HostSite* FindHostSite(const vorn::engine::proto::ModelActor& actor, std::string_view name);

bool HasHostSite(const vorn::engine::proto::UnitActor& actor, std::string_view name);
bool HasHostSite(const vorn::engine::proto::ModelActor& actor, std::string_view name);

// ---- change ----

// Puts `site` under `name`: replaces the value of a known name in its place, else appends.
// Returns the stored value.
vorn::engine::proto::HostSite& PutHostSite(vorn::engine::proto::UnitActor& actor, std::string_view name,
                                           vorn::engine::proto::HostSite site);
vorn::engine::proto::HostSite& PutHostSite(vorn::engine::proto::ModelActor& actor, std::string_view name,
                                           vorn::engine::proto::HostSite site);

// Removes the site named `name`; the other entries keep their order. False when there was none.
bool RemoveHostSite(vorn::engine::proto::UnitActor& actor, std::string_view name);
bool RemoveHostSite(vorn::engine::proto::ModelActor& actor, std::string_view name);

}  // namespace VORN::Engine::Data
