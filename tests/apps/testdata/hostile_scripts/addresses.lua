-- No address reaches a script: the texts of tables, functions and coroutines, string.format's %s
-- and %p, and the traversal order of such keys follow their creation, the same in every run.
local function record(name, ...)
  local values = table.pack(...)
  for i = 1, values.n do values[i] = tostring(values[i]) end
  VORN.LogEndGameStringValue(name, table.concat(values, " ", 1, values.n))
end

local byText = {}
byText[tostring({})] = "table"
byText[tostring(print)] = "library function"
byText[tostring(function() end)] = "function"
byText[tostring(coroutine.create(print))] = "coroutine"
byText[string.format("%p", {})] = "pointer"
byText[string.format("%s|%10p|%-6p|%p", {}, print, 1, "text")] = "formats"
local texts = {}
for text, kind in pairs(byText) do texts[#texts + 1] = kind .. "=" .. text end
record("texts", table.concat(texts, " "))

local byFunction = {
  [print] = "print", [pairs] = "pairs", [string.rep] = "rep", [select(1, ipairs({}))] = "ipairs iterator",
  [utf8.codes("")] = "codes iterator", [VORN.GetGold] = "GetGold", [string.gmatch("", "")] = "gmatch iterator",
  [coroutine.wrap(print)] = "wrap", [coroutine.create(print)] = "coroutine", [{}] = "table",
}
local order = {}
for _, name in pairs(byFunction) do order[#order + 1] = name end
record("key order", table.concat(order, " "))

-- The game follows the order: gold by where the table key comes.
VORN.OnMapStart(function()
  for i, name in ipairs(order) do
    if name == "table" then VORN.AddGold(1, i) end
  end
  local first = next(byText)
  VORN.AddGold(1, #first)
end)
