-- Work inside single instructions and calls that the instruction count alone does not see:
-- each loop below did seconds of work per instruction or host call, and each now runs into its
-- tick's budget within that tick. One per tick, each counting how far it got, which the next
-- tick records: the count is the same in every run and replay.
local progress = {}
local function loop(i, body)
  return function()
    progress[i] = 0
    while true do
      body()
      progress[i] = progress[i] + 1
    end
  end
end

local repros = {
  -- calls with 200,000 varargs, one instruction each (three frames of them stay under the
  -- interpreter's stack limit)
  function()
    local t = {}
    for i = 1, 200000 do t[i] = i end
    local function g(...) return select("#", ...) end
    local function spin(...)
      progress[1] = 0
      while true do
        g(...)
        progress[1] = progress[1] + 1
      end
    end
    spin(table.unpack(t))
  end,
  -- == of two long texts (8 MB here: the charge is by their length)
  function()
    local a, b = ("x"):rep(1 << 23), ("x"):rep(1 << 23)
    loop(2, function() return a == b end)()
  end,
  -- integer keys that all share one hash chain
  function()
    local t = {}
    progress[3] = 0
    for i = 1, 131072 do
      t[i * 131071] = true
      progress[3] = i
    end
    loop(3, function() return t[131071] end)()
  end,
  -- 1,998 chained __index tables
  function()
    local top = {}
    local t = top
    for _ = 1, 1998 do
      local n = {}
      setmetatable(t, { __index = n })
      t = n
    end
    loop(4, function() return top.missing end)()
  end,
  -- a 20 KB bracket set in a pattern
  function()
    local set = "[" .. ("a"):rep(20000) .. "b]"
    local s = ("b"):rep(1000)
    loop(5, function() return s:find(set .. "+c") end)()
  end,
  -- string.unpack reading a long text for its zero byte
  function()
    local s = ("x"):rep(1 << 20)
    loop(6, function() return pcall(string.unpack, "z", s) end)()
  end,
  -- VORN.Save.Set of 4,096 values
  function()
    local t = {}
    for i = 1, 4095 do t[i] = i end
    loop(7, function() VORN.Save.Set("values", t) end)()
  end,
  -- full collections over a weak-keyed chain: each value is the next key
  function()
    local weak = setmetatable({}, { __mode = "k" })
    local first = {}
    local key = first
    for _ = 1, 20000 do
      local nextKey = {}
      weak[key] = nextKey
      key = nextKey
    end
    loop(8, function() collectgarbage() end)()
  end,
}

for i, repro in ipairs(repros) do
  VORN.TriggerAddTimerEventElapsed(function()
    pcall(repro)  -- the budget's error is no error a pcall can catch: the call ends here
    VORN.LogEndGameStringValue("repro " .. i, "finished")
  end, i * 0.25)
  VORN.TriggerAddTimerEventElapsed(function()
    VORN.LogEndGameNumberValue("progress " .. i, progress[i] or -1)
  end, i * 0.25 + 0.125)
end
VORN.TriggerAddTimerEventElapsed(function() VORN.LogEndGameStringValue("after", "alive") end, (#repros + 1) * 0.25)
