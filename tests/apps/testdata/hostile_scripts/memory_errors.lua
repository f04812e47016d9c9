-- A level that holds all the memory it may, then calls a host function that builds its result
-- in C++ again and again: the memory error (or the budget's) comes after the host's objects are
-- gone, so nothing leaks and no destructor is skipped.
local held = {}
local piece = string.rep("x", 1024)
for _ = 1, 10 do piece = piece .. piece end  -- 1 MB
local full = false
while not full do
  full = not pcall(function() held[#held + 1] = piece .. #held end)
end
VORN.OnMapStart(function()
  for _ = 1, 3000 do pcall(VORN.FindUnitsByPlayerId, 1) end
end)
-- The game's scripts go on.
VORN.TriggerAddTimerEventElapsed(function()
  held = nil
  VORN.LogEndGameStringValue("after", "alive " .. #VORN.FindUnitsByPlayerId(1))
end, 1)
