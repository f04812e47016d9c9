-- A script's error goes to the log on one line, control bytes escaped and cut at its length
-- bound; Lua numbers past any fixed-point value become fixed-point values saturating at its
-- limits, and infinities and NaN are no argument at all.
local function record(name, ...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = tostring(values[i]) end
  VORN.LogEndGameStringValue(name, table.concat(values, " ", 1, values.n))
end

VORN.OnMapStart(function()
  local tower = VORN.CreateUnit(VORN.GetPlayerTeamId(1), 1, "ArrowTower", 6, 18)
  VORN.SetMaxHealth(tower, 2 ^ 1000)
  record("max health after 2^1000", VORN.GetMaxHealth(tower) > 2e9)
  VORN.AddHealth(tower, 2 ^ 1000)
  record("health after 2^1000", VORN.GetHealth(tower) > 2e9)
  VORN.AddHealth(tower, -2 ^ 1000)
  record("health after -2^1000", VORN.GetHealth(tower) <= 0)
  record("health after +inf", pcall(VORN.SetMaxHealth, tower, math.huge))
  record("health after -inf", pcall(VORN.AddHealth, tower, -math.huge))
  record("health after nan", pcall(VORN.SetMaxHealth, tower, 0 / 0))
  record("gold after nan", pcall(VORN.AddGold, 1, 0 / 0))
  record("region at 2^1000", pcall(VORN.CreateRegion, 2 ^ 1000, -2 ^ 1000, 1, 1))
  record("region at inf", pcall(VORN.CreateRegion, math.huge, -math.huge, 1, 1))
  record("wait forever", pcall(VORN.TriggerAddTimerEventElapsed, function() record("fired", "too soon") end, 2 ^ 1000))
  record("wait inf", pcall(VORN.TriggerAddTimerEventElapsed, function() record("fired", "too soon") end, math.huge))
  error("line one\nError: forged line\27[31m\255" .. string.rep("y", 5000))
end)
