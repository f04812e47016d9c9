-- Library functions whose work the interpreter's instruction count does not see: each is
-- charged in proportion to what it does, so each of these runs into the budget within its tick
-- and the game goes on. One trigger per tick, so that each has a tick's budget of its own.
local repros = {
  function() return #string.rep("", 1 << 62) end,
  function() return #table.move({}, 1, 1 << 61, 1) end,
  function() return ("a"):rep(40):find(("a*"):rep(12) .. "b") end,
  function() return string.rep("a", 26):find(("a*"):rep(26) .. "b") end,
  function() local held = {} for i = 1, 200000 do held[i] = {} end while true do collectgarbage() end end,
  function() local source = "return " .. ("1+"):rep(2 * 1024 * 1024) .. "1" while true do load(source) end end,
  function() local t = {} for i = 1, 500000 do t["k" .. i] = i end while true do for _ in pairs(t) do break end end end,
  function() local t = {} for i = 1, 100000 do t[i] = "x" end while true do table.concat(t) end end,
  function() local t = {} for i = 1, 100000 do t[i] = i end while true do table.sort(t, function(a, b) return a > b end) end end,
  function() local s = ("x"):rep(1 << 20) while true do string.format(s) end end,
  function() local s = ("x"):rep(1 << 20) while true do s:gsub(".", "y") end end,
}

local stopped = 0
for i, repro in ipairs(repros) do
  VORN.TriggerAddTimerEventElapsed(function()
    pcall(repro)  -- the budget's error is no error a pcall can catch: the call ends here
    VORN.LogEndGameStringValue("repro " .. i, "finished")
  end, i * 0.25)
end
-- The game goes on after every one of them.
VORN.TriggerAddTimerEventElapsed(function() VORN.LogEndGameStringValue("after", "alive") end, (#repros + 1) * 0.25)
