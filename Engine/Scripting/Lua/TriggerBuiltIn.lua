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
