#pragma once
// The data service's statics for the scripts, in the global table `DataService` (the scripts' own
// `DataManager` table holds that name): the visits of the data files, the conversion of their
// JSON forms, the data upgrades of engine messages and the readers of their map and list fields
// (Shell/Data/DataUpgrades.h).
//
//   local data = DataService.Decode("vorn.engine.proto.DataFile", bytes)  -- a message
//   DataService.ApplyAllDataUpgrades(data)                                -- changed in place
//   local routine = DataService.ApplyAllDataUpgradesInBackground(data)    -- a routine handle
//   local upgrade = DataService.GetFromDictionary(data.data_upgrades, "hp") -- nil when absent
//   for _, u in ipairs(DataService.ToList(upgrade.upgrades)) do
//     DataService.ApplyOneDataFieldUpgradeToMessage(upgrade.level, u, data)
//   end
//   DataService.Encode(data)                                             -- the bytes again
//   local visits = DataService.VisitDataFiles({Visit = function(self, file, key, getType)
//     return nil                                       -- or a routine handle, waited for
//   end})                                                                -- a routine handle
//   local kept = DataService.ConvertJsonToBytes()     -- the ".json" paths kept, in a list
//   DataService.OperateAsDouble(7, function(x) return x * 1.5 end)       -- 10, an integer
//
// VisitDataFiles visits the data service's 21 rows in their order on a hosted routine: each row
// calls visitor:Visit(file, key, descriptorGetter), where the getter returns the row's message
// type by its full name (as Decode takes it), and waits for the routine handle Visit returns
// (nothing takes one frame). A visit that raises, returns anything else or whose routine fails
// ends the visits: the handle's routine ends with that error, which names VisitDataFiles and the
// row, and QuarneManager's runner logs it. ConvertJsonToBytes converts the rows' JSON files under
// the current folder at once; its failure is a Lua error.
//
// OperateAsDouble(value, func) computes func in fixed point: a Lua integer (within 32 bits) takes
// the 32-bit integer's road and gives an integer (the floor), a Lua float takes the double's road
// and gives a float. func receives the fixed-point number as a Lua float of its value (exact below
// 2^21 in magnitude, the nearest double beyond) and returns a number, taken back by the
// double-to-fixed-point conversion (truncated at 2^-32, saturated as FP's conversion does).
//
// A message is a script value that holds its root message (the one Decode made) and the way
// from the root to itself by field, list position and map key; the way is followed again at
// every use, so values read before an upgrade stay valid after it. Indexing a message by a
// field's schema name gives the field: a number, integer, boolean or string for a scalar (an
// enumeration as its number), a message for a message field (an unset one reads as empty), a
// list for a repeated field and a dictionary for a map. Lists and dictionaries are read through
// ToList and GetFromDictionary; messages change only through the upgrade functions. While a
// background upgrade runs on a root, every use of it or of a value inside it is an error.
//
// The level's loading hooks (`ApplyUpgradeToHost(data)`, `ApplyUpgradeInPreload(data)`) receive
// the loaded DataFile as such a message on loan (GameController::DataFileLending): it is the
// level's own data, changed in place, for the length of the call (for the preload, of its
// routine); afterwards every use of it is an error. The end of a loan waits for a background pass
// still running on it.

struct lua_State;

namespace VORN::BrackMoor::Lua {

// Sets the global `DataService`; one of the service binders (BindServices.h).
void BindDataService(lua_State* L);

}  // namespace VORN::BrackMoor::Lua
