-- The metatables of VORN, its tables and the handles: scripts can neither read nor change them,
-- so their C functions cannot be called on values of the script's choosing.
local function record(name, ...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = tostring(values[i]) end
  VORN.LogEndGameStringValue(name, table.concat(values, " ", 1, values.n))
end

record("VORN newindex", pcall(function() return getmetatable(VORN).__newindex("AAAAAAAABBBBBBBB", "zzz", 1) end))
record("VORN metatable", getmetatable(VORN))
record("Save metatable", pcall(setmetatable, VORN.Save, {}))
record("VORN set metatable", pcall(setmetatable, VORN, {}))

VORN.OnMapStart(function()
  local tower = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 6, 18)
  record("unit metatable", getmetatable(tower))
  record("unit set metatable", pcall(setmetatable, tower, {}))
  record("point metatable", getmetatable(VORN.GetUnitPosition2D(tower)))
  record("region metatable", getmetatable(VORN.CreateRegion(30, 30, 4, 4)))
  record("random metatable", getmetatable(VORN.NewRandomGenerator(1)))
  -- Handles still compare and print by their entity.
  record("handles", tostring(tower) == tostring(VORN.FindUnitAtPosition("ArrowTower", 6, 18)), tower == tower)
end)
