-- Keys of a saved table that become one JSON member: which value would survive followed the
-- interpreter's traversal order, which differed from run to run. Both are refused, in every run.
local function record(name, ...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = tostring(values[i]) end
  VORN.LogEndGameStringValue(name, table.concat(values, " ", 1, values.n))
end
VORN.TriggerAddTimerEventElapsed(function()
  local colliding = {}
  for i = 1, 64 do
    colliding[i + 0.5] = "number " .. i
    colliding[tostring(i + 0.5)] = "text " .. i
  end
  record("colliding keys", pcall(VORN.Save.Set, "colliding", colliding))
  record("integer and text", pcall(VORN.Save.Set, "mixed", { [3] = "number", ["3"] = "text", x = 1 }))
  record("distinct keys", pcall(VORN.Save.Set, "distinct", { [1.25] = "a", ["1.5"] = "b", [3] = "c" }))
  VORN.AddGold(1, #tostring(VORN.Save.Get("distinct") and "saved" or ""))
end, 0.25)
