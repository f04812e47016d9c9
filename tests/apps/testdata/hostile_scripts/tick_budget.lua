-- Endless periodic triggers: the first of each tick runs into the tick's budget, the rest of
-- the tick's script calls are skipped (one line per tick says so), and the next tick starts
-- afresh. A trigger registered before them runs every tick.
local ticks = 0
VORN.TriggerAddTimerEventPeriodicIndefinite(function()
  ticks = ticks + 1
  VORN.LogEndGameNumberValue("counted ticks", ticks)
end, 0.0625)
for i = 1, 300 do
  VORN.TriggerAddTimerEventPeriodicIndefinite(function() while true do end end, 0.0625)
end
