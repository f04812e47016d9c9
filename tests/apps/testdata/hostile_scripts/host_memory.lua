-- What scripts hand to the host is bounded too, not only the interpreter's own memory: each
-- store refuses what would pass its bound with a clear error, and the game goes on. One repro
-- per trigger, each in a tick of its own (a loop that runs on is cut by its tick's budget).
local function record(name, ...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = tostring(values[i]) end
  VORN.LogEndGameStringValue(name, table.concat(values, " ", 1, values.n))
end
-- The last result of calling f with 1 to `count`.
local function repeated(count, f)
  local ok, message
  for i = 1, count do ok, message = pcall(f, i) end
  return ok, message
end
local at = 0
local function later(f)
  at = at + 0.25
  VORN.TriggerAddTimerEventElapsed(f, at)
end

local big = string.rep("x", 100 * 1024 * 1024)
later(function() record("save text", repeated(30, function(i) VORN.Save.Set("key" .. i, big) end)) end)
later(function()
  record("end-game text", repeated(30, function(i) VORN.LogEndGameStringValue("text " .. i, big) end))
  big = nil
end)
later(function()
  local name = string.rep("n", 1024 * 1024)
  record("require name", pcall(require, name))
  repeated(3000, function(i) require(name .. i) end)
end)
-- 80 MB of empty level-data records, built over some ticks, for the engine's own SetProtoGameData
-- (which level code does not reach).
local records = string.rep("\10\0", 4 * 1024 * 1024)
for _ = 1, 3 do later(function() records = records .. records end) end
later(function() records = records .. records:sub(1, 16 * 1024 * 1024) end)
later(function()
  record("level data", #records, pcall(SetProtoGameData, records))
  records = nil
end)
later(function()
  local shared = {}
  for i = 1, 27 do shared = {shared, shared} end
  record("save shared", pcall(VORN.Save.Set, "shared", shared))
end)
-- 2.5e7 timer registrations: the budget cuts each tick's loop, and the bound refuses the
-- registrations past it.
local registered, refusal = 0, nil
for _ = 1, 6 do
  later(function()
    for _ = 1, 2.5e7 do
      local ok, message = pcall(VORN.TriggerAddTimerEventElapsed, function() end, 1000)
      if ok then registered = registered + 1 elseif refusal == nil then refusal = message end
    end
  end)
end
later(function() record("timers", registered, refusal) end)
