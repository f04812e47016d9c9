-- The built-in trigger script: runs first in every level interpreter and leaves the globals the
-- engine fetches by name. Trigger callbacks run as resumable scripts (coroutines): VORN.Wait
-- suspends the running one, and the engine hands back the result table as the continuation.

GameModules = {}
VORN = VORN or {}

local create, resume, yield, status = coroutine.create, coroutine.resume, coroutine.yield, coroutine.status
local isyieldable, running = coroutine.isyieldable, coroutine.running
local select, type, error, tostring = select, type, error, tostring

-- Set only while the engine runs a resumable script, so that a wait outside one is an error
-- rather than a yield into some script's own coroutine.
local current = nil
local WAIT = {}

local profiling = enable_trigger_profiling == true
local calls, resumes, waits = 0, 0, 0

-- Suspends the running resumable script for `seconds` (game time unless `useRealTime`).
function VORN.Wait(seconds, useRealTime)
  if type(seconds) ~= "number" or seconds ~= seconds then
    error("VORN.Wait expects a number of seconds, got " .. tostring(seconds), 2)
  end
  local co = running()
  if co == nil or co ~= current or not isyieldable() then
    error("VORN.Wait called outside a trigger", 2)
  end
  if seconds < 0 then seconds = 0 end
  return yield(WAIT, seconds, useRealTime == true)
end

-- `previous` is the resumable script that was running when this one started (a trigger that
-- raised an event which ran other triggers), restored when this one stops.
local function finish(previous, co, ok, ...)
  current = previous
  if not ok then
    error((...), 0)
  end
  if status(co) == "dead" then
    return { done = true, count = select("#", ...) }
  end
  local marker, seconds, realTime = ...
  if marker ~= WAIT then
    -- A bare coroutine.yield from the trigger itself resumes in the next tick.
    seconds, realTime = 0, false
  end
  if profiling then waits = waits + 1 end
  return { done = false, wait = seconds, use_real_time = realTime, co = co }
end

function RunInCoroutine(f, ...)
  if profiling then calls = calls + 1 end
  local co = create(f)
  local previous = current
  current = co
  return finish(previous, co, resume(co, ...))
end

function ResumeCoroutine(continuation, ...)
  local co = type(continuation) == "table" and continuation.co or nil
  if co == nil then
    error("ResumeCoroutine: the continuation has already been resumed", 0)
  end
  continuation.co = nil
  if profiling then resumes = resumes + 1 end
  local previous = current
  current = co
  return finish(previous, co, resume(co, ...))
end

function SetupTriggerProfilingHook()
  profiling = true
end

function DumpTriggerProfiling()
  return string.format('{"calls":%d,"resumes":%d,"waits":%d}', calls, resumes, waits)
end

-- ---------------------------------------------------------------------------------------------
-- Data bindings. A script binds a table under a name; the UI watches paths into it
-- ("name.field.1.sub": the first part names the table, each further part indexes the value
-- reached so far, a part that reads as a whole number also as that number). After each action
-- drain the engine asks for the values: only the paths whose value changed since they were last
-- published are reported, through the three host setters, in path order.

local bindingVariables = {}
local watchedPaths = {}  -- sorted list of the watched paths
local published = {}     -- path -> last value reported (UNSET before the first report)
local UNSET, NIL = {}, {}
local setBindingNil, setBindingNumber, setBindingString
local tointeger, sort, concat = math.tointeger, table.sort, table.concat

function SetDataBindingCallbacks(setNil, setNumber, setString)
  setBindingNil, setBindingNumber, setBindingString = setNil, setNumber, setString
end

function RegisterDataBindingVariable(name, value)
  bindingVariables[name] = value
end

local pathParts = {}      -- path -> its parts, split once when the path is first watched

function RegisterDataBindingPath(path)
  if published[path] ~= nil then return end
  local parts = {}
  for part in string.gmatch(path, "[^%.]+") do parts[#parts + 1] = part end
  pathParts[path] = parts
  published[path] = UNSET
  watchedPaths[#watchedPaths + 1] = path
  sort(watchedPaths)
end

function RemoveDataBindingPath(path)
  if published[path] == nil then return end
  published[path] = nil
  pathParts[path] = nil
  for i = 1, #watchedPaths do
    if watchedPaths[i] == path then
      table.remove(watchedPaths, i)
      break
    end
  end
end

-- Walks the parts split when the path was watched, so that a refresh with nothing new to
-- report allocates nothing.
local function ResolvePath(path)
  local parts = pathParts[path]
  local value = nil
  for i = 1, #parts do
    local part = parts[i]
    if i == 1 then
      value = bindingVariables[part]
    elseif type(value) ~= "table" then
      return nil
    else
      local key = part
      local number = tointeger(tonumber(part))
      if number ~= nil and rawget(value, number) ~= nil then key = number end
      value = value[key]
    end
  end
  return value
end

function UpdateDataBindingValues()
  for i = 1, #watchedPaths do
    local path = watchedPaths[i]
    local value = ResolvePath(path)
    local kind = type(value)
    if kind == "boolean" then value = tostring(value) kind = "string" end
    if kind ~= "number" and kind ~= "string" then value = NIL end
    if published[path] ~= value then
      published[path] = value
      if value == NIL then
        if setBindingNil then setBindingNil(path) end
      elseif kind == "number" then
        if setBindingNumber then setBindingNumber(path, value) end
      elseif setBindingString then
        setBindingString(path, value)
      end
    end
  end
end

-- ---------------------------------------------------------------------------------------------
-- UI states: one table per UI frame. Assigning a field a different value marks the state
-- modified; GetModifiedStates reports each modified state's root once, in the order the states
-- were first modified, and starts over.

local stateRoots = setmetatable({}, WeakKeysMetatable or { __mode = "k" })
local modifiedList, modifiedSet = {}, {}
local addModifiedState

function SetModifiedStateCallback(callback)
  addModifiedState = callback
end

local function MarkModified(state)
  if modifiedSet[state] then return end
  modifiedSet[state] = true
  modifiedList[#modifiedList + 1] = state
end

function NewState(root)
  local values = {}
  local state = setmetatable({}, {
    __index = values,
    __newindex = function(self, key, value)
      if values[key] ~= value then
        values[key] = value
        MarkModified(self)
      end
    end,
    __pairs = function() return next, values, nil end,
  })
  stateRoots[state] = root
  return state
end

function GetModifiedStates()
  -- With nothing modified the empty lists stay as they are: a steady tick makes no tables.
  if #modifiedList == 0 then return end
  local list = modifiedList
  modifiedList, modifiedSet = {}, {}
  if addModifiedState == nil then return end
  for i = 1, #list do
    addModifiedState(stateRoots[list[i]])
  end
end

-- The scope of a state's code: names read the state's fields first and the level's globals
-- after them, except what reaches outside the level (os, io, loading code, modules, the
-- collector, the debug library and _G itself, through which all of those would be reachable).
-- math is the level's with a random source of the UI's own: the level's seeded one stays the
-- simulation's. Code running in the tick draws from a generator seeded the same way in every
-- game; code running between ticks (a click's statements, a rendered frame's bindings) from one
-- seeded by the host.
local stateHidden = {
  os = true, io = true, load = true, loadfile = true, dofile = true, require = true, package = true,
  debug = true, collectgarbage = true, _G = true,
}

local function NewUiRandom(seed)
  local s = seed ~ 0x2545F4914F6CDD1D
  if s == 0 then s = 1 end
  local function random(m, n)
    s = s ~ (s << 13)
    s = s ~ (s >> 7)
    s = s ~ (s << 17)
    local r = (s >> 11) / 9007199254740992.0
    if m == nil then return r end
    m = math.tointeger(m) or error("bad argument #1 to 'random' (number has no integer representation)", 2)
    if n == nil then m, n = 1, m end
    n = math.tointeger(n) or error("bad argument #2 to 'random' (number has no integer representation)", 2)
    if m > n then error("bad argument to 'random' (interval is empty)", 2) end
    return m + math.floor(r * (n - m + 1.0))
  end
  local function randomseed(value)
    s = (math.tointeger(value) or 0) ~ 0x2545F4914F6CDD1D
    if s == 0 then s = 1 end
  end
  return random, randomseed
end

local tickRandom, tickRandomSeed = NewUiRandom(0x5D1CE)
local clickRandom, clickRandomSeed = NewUiRandom(0x7A11)
local betweenTicks = false

-- Whether the simulation's tick is running (the host's answer; outside it, a frame's binding
-- pass or a click draws from the click generator).
local inTick = function() return not betweenTicks end
local stateMath = setmetatable({
  random = function(...) return (inTick() and tickRandom or clickRandom)(...) end,
  randomseed = function(...) return (inTick() and tickRandomSeed or clickRandomSeed)(...) end,
}, { __index = math })

-- While a click's statements run between ticks, a VORN function that is not one of the UI's
-- own ends them with this marker: the statements then run again in the next tick as a
-- recorded input, so that what they change in the simulation is part of every replay.
local uiOnlyFunctions = {}
local deferMarker = setmetatable({}, { __tostring = function() return "statements deferred to the next tick" end })
local function Defer() error(deferMarker, 0) end
local deferringTable = setmetatable({}, { __index = function() return Defer end })
local stateVorn = setmetatable({}, {
  __index = function(_, key)
    local vorn = rawget(_G, "VORN")
    if vorn == nil then return nil end
    local value = vorn[key]
    if betweenTicks and not uiOnlyFunctions[key] then
      if type(value) == "function" then return Defer end
      if type(value) == "table" then return deferringTable end
    end
    return value
  end,
  __newindex = function(_, key, value) rawget(_G, "VORN")[key] = value end,
})

-- The text with which the interface refuses a simulation call of a click between ticks.
local deferredText

function SetStateSupport(uiOnly, clickSeed, refusal, tickRunning)
  for i = 1, #uiOnly do uiOnlyFunctions[uiOnly[i]] = true end
  clickRandomSeed(clickSeed)
  deferredText = refusal
  if tickRunning ~= nil then inTick = function() return not betweenTicks and tickRunning() end end
end

-- An expression ("health / maxHealth") or, when the text is no expression, statements
-- ("shown = count > 0"), compiled against the state; assignments write the state.
function CreateStateExpression(state, text)
  local globals = _G
  local env = setmetatable({}, {
    __index = function(_, key)
      local value = state[key]
      if value ~= nil then return value end
      if stateHidden[key] then return nil end
      if key == "math" then return stateMath end
      if key == "VORN" then return stateVorn end
      return globals[key]
    end,
    __newindex = function(_, key, value) state[key] = value end,
  })
  local chunk = load("return " .. text, "=expression", "t", env)
  if chunk == nil then
    local failure
    chunk, failure = load(text, "=statements", "t", env)
    if chunk == nil then error(failure, 2) end
  end
  return chunk
end

-- Runs compiled statements; between ticks, true when they called the simulation and were
-- stopped there (the host then records them for the next tick).
function RunStateStatements(chunk, outsideTick)
  if not outsideTick then
    chunk()
    return false
  end
  betweenTicks = true
  local ok, failure = pcall(chunk)
  betweenTicks = false
  if ok then return false end
  if failure == deferMarker then return true end
  if deferredText ~= nil and type(failure) == "string" and string.find(failure, deferredText, 1, true) then return true end
  error(failure, 0)
end

-- ---------------------------------------------------------------------------------------------
-- Conversions.

-- The host hands the items as a sequence table; scripts get a table of their own.
function ToLuaTable(items)
  return table.move(items, 1, #items, 1, {})
end

-- JSON text into Lua values: objects become tables with string keys, arrays sequences from 1,
-- null nil, whole numbers integers. Malformed text raises an error naming the position.
local byte, sub, find, char = string.byte, string.sub, string.find, utf8.char

local function JsonError(text, at, what)
  error(string.format("Invalid JSON at position %d: %s", at, what), 0)
end

local function SkipSpace(text, at)
  local _, last = find(text, "^[ \t\r\n]*", at)
  return last + 1
end

local escapes = { ['"'] = '"', ["\\"] = "\\", ["/"] = "/", b = "\b", f = "\f", n = "\n", r = "\r", t = "\t" }

local function ReadString(text, at)
  local parts = {}
  local i = at + 1
  while true do
    local stop = find(text, '["\\%c]', i)
    if stop == nil then JsonError(text, at, "unterminated string") end
    parts[#parts + 1] = sub(text, i, stop - 1)
    local c = sub(text, stop, stop)
    if c == '"' then return concat(parts), stop + 1 end
    if c ~= "\\" then JsonError(text, stop, "control character in string") end
    local e = sub(text, stop + 1, stop + 1)
    if e == "u" then
      local hex = sub(text, stop + 2, stop + 5)
      if not find(hex, "^%x%x%x%x$") then JsonError(text, stop, "bad \\u escape") end
      local code = tonumber(hex, 16)
      i = stop + 6
      if code >= 0xD800 and code <= 0xDBFF then
        local low = find(text, "^\\u[dD][c-fC-F]%x%x", i) and tonumber(sub(text, i + 2, i + 5), 16)
        if low then
          code = 0x10000 + (code - 0xD800) * 0x400 + (low - 0xDC00)
          i = i + 6
        else
          code = 0xFFFD
        end
      elseif code >= 0xDC00 and code <= 0xDFFF then
        code = 0xFFFD
      end
      parts[#parts + 1] = char(code)
    elseif escapes[e] then
      parts[#parts + 1] = escapes[e]
      i = stop + 2
    else
      JsonError(text, stop, "bad escape")
    end
  end
end

local ReadValue

local function ReadNumber(text, at)
  local _, last = find(text, "^-?%d+%.?%d*[eE]?[-+]?%d*", at)
  if last == nil then JsonError(text, at, "unexpected character") end
  local literal = sub(text, at, last)
  local number = tonumber(literal)
  if number == nil then JsonError(text, at, "bad number") end
  if find(literal, "^-?%d+$") then number = tointeger(number) or number end
  return number, last + 1
end

ReadValue = function(text, at)
  at = SkipSpace(text, at)
  local c = byte(text, at)
  if c == 123 then  -- {
    local object = {}
    at = SkipSpace(text, at + 1)
    if byte(text, at) == 125 then return object, at + 1 end
    while true do
      if byte(text, at) ~= 34 then JsonError(text, at, "expected a key") end
      local key
      key, at = ReadString(text, at)
      at = SkipSpace(text, at)
      if byte(text, at) ~= 58 then JsonError(text, at, "expected ':'") end
      object[key], at = ReadValue(text, at + 1)
      at = SkipSpace(text, at)
      local d = byte(text, at)
      if d == 125 then return object, at + 1 end
      if d ~= 44 then JsonError(text, at, "expected ',' or '}'") end
      at = SkipSpace(text, at + 1)
    end
  elseif c == 91 then  -- [
    local array, n = {}, 0
    at = SkipSpace(text, at + 1)
    if byte(text, at) == 93 then return array, at + 1 end
    while true do
      n = n + 1
      array[n], at = ReadValue(text, at)
      at = SkipSpace(text, at)
      local d = byte(text, at)
      if d == 93 then return array, at + 1 end
      if d ~= 44 then JsonError(text, at, "expected ',' or ']'") end
      at = at + 1
    end
  elseif c == 34 then
    return ReadString(text, at)
  elseif find(text, "^true", at) then
    return true, at + 4
  elseif find(text, "^false", at) then
    return false, at + 5
  elseif find(text, "^null", at) then
    return nil, at + 4
  elseif c == nil then
    JsonError(text, at, "unexpected end")
  end
  return ReadNumber(text, at)
end

function JsonToLuaTable(text)
  if type(text) ~= "string" then error("JsonToLuaTable expects a text", 2) end
  local value, at = ReadValue(text, 1)
  at = SkipSpace(text, at)
  if at <= #text then JsonError(text, at, "text after the value") end
  return value
end

-- The level data for scripts: the host turns the serialised DataFile into its JSON form (the
-- level files' own field names), which is read as above.
local decodeGameData
function SetGameDataDecoder(decoder)
  decodeGameData = decoder
  SetGameDataDecoder = nil
end

function SetProtoGameData(bytes)
  if decodeGameData == nil then error("No decoder for the level data", 2) end
  return JsonToLuaTable(decodeGameData(bytes))
end
