-- Finalizers: no route gives a script's function to the collector to run (it would run with no
-- budget, at times no script controls, and while the interpreter closes).
local function record(name, ...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = tostring(values[i]) end
  VORN.LogEndGameStringValue(name, table.concat(values, " ", 1, values.n))
end

local function forever() local t = {} while true do t[#t + 1] = string.rep("x", 1 << 20) end end

record("own metatable", pcall(setmetatable, {}, {__gc = forever}))
-- A __gc added after setmetatable never makes the table finalizable.
local late = {}
setmetatable({}, late)
late.__gc = forever

VORN.OnMapStart(function()
  local tower = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 6, 18)
  record("handle metatable", pcall(function() getmetatable(tower).__gc = forever end))
  -- Every later handle is as finalizable as the first: not at all.
  for i = 1, 1000 do VORN.FindUnitAtPosition("ArrowTower", 6, 18) end
  collectgarbage()
  record("done", "yes")
end)
