-- The shared library "json": JSON text to Lua values and back, for level scripts
-- (local json = require "json").
--
-- json.decode(text): the built-in JsonToLuaTable (objects become tables with string keys,
-- arrays sequences from 1, null nil; malformed text raises an error naming the position).
-- json.encode(value): a table whose keys are exactly 1..n becomes an array, any other table an
-- object whose keys are written in sorted order, so equal tables always give equal text; nil
-- and numbers that are not finite become null. Functions, coroutines, keys other than texts
-- and numbers, texts that are not UTF-8, and nesting past 32 levels (or a table that holds
-- itself) raise an error.

local byte, format, gsub, concat, sort = string.byte, string.format, string.gsub, table.concat, table.sort
local mathtype, huge = math.type, math.huge

local decoder = JsonToLuaTable
local maxDepth = 32

local json = {}

function json.decode(text)
  if decoder == nil then error("json.decode: no JSON reader in this interpreter", 2) end
  return decoder(text)
end

local escapes = { ['"'] = '\\"', ["\\"] = "\\\\", ["\b"] = "\\b", ["\f"] = "\\f", ["\n"] = "\\n", ["\r"] = "\\r", ["\t"] = "\\t" }

local function EscapeChar(c)
  return escapes[c] or format("\\u%04x", byte(c))
end

local function Quote(text)
  if utf8.len(text) == nil then error("json.encode: a text is not valid UTF-8", 0) end
  return '"' .. gsub(text, '[%c"\\]', EscapeChar) .. '"'
end

local function Number(n)
  if mathtype(n) == "integer" then return format("%d", n) end
  if n ~= n or n == huge or n == -huge then return "null" end
  if n == math.floor(n) and n > -2^53 and n < 2^53 then return format("%d", n) end
  return format("%.17g", n)
end

local Write

local function WriteTable(t, out, depth)
  if depth > maxDepth then error("json.encode: the value nests too deeply (or holds itself)", 0) end
  local names, values = {}, {}
  local count, lowest, highest, onlyIntegers = 0, huge, -huge, true
  for k, v in next, t do
    local name
    if type(k) == "string" then
      name, onlyIntegers = k, false
    elseif mathtype(k) == "integer" then
      name = format("%d", k)
      if k < lowest then lowest = k end
      if k > highest then highest = k end
    elseif type(k) == "number" then
      name, onlyIntegers = format("%.17g", k), false
    else
      error("json.encode: table keys must be texts or numbers, not " .. type(k), 0)
    end
    -- A number key and a text key of the same text would collide: refused, not decided by chance.
    if values[name] ~= nil then error("json.encode: two keys share the text " .. name, 0) end
    count = count + 1
    names[count] = name
    values[name] = v
  end
  if onlyIntegers and count > 0 and lowest == 1 and highest == count then
    out[#out + 1] = "["
    for i = 1, count do
      if i > 1 then out[#out + 1] = "," end
      Write(t[i], out, depth + 1)
    end
    out[#out + 1] = "]"
    return
  end
  sort(names)
  out[#out + 1] = "{"
  for i, name in ipairs(names) do
    if i > 1 then out[#out + 1] = "," end
    out[#out + 1] = Quote(name)
    out[#out + 1] = ":"
    Write(values[name], out, depth + 1)
  end
  out[#out + 1] = "}"
end

Write = function(v, out, depth)
  local kind = type(v)
  if kind == "nil" then out[#out + 1] = "null"
  elseif kind == "boolean" then out[#out + 1] = v and "true" or "false"
  elseif kind == "number" then out[#out + 1] = Number(v)
  elseif kind == "string" then out[#out + 1] = Quote(v)
  elseif kind == "table" then WriteTable(v, out, depth)
  else error("json.encode: a " .. kind .. " value cannot be written as JSON", 0) end
end

function json.encode(value)
  local out = {}
  Write(value, out, 1)
  return concat(out)
end

return json
