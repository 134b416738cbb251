-- lua_load.lua FILE RUNS: loads the Lua chunk in FILE (compiles it to byte
-- code, never runs it) RUNS times and prints the shortest processor time of
-- one load, in seconds. The peer of a compile in bench/compile_kadl_bench.py.
local path, runs = arg[1], tonumber(arg[2] or "1")
local file = assert(io.open(path, "rb"))
local text = file:read("a")
file:close()

local best = math.huge
for _ = 1, runs do
  collectgarbage()
  local start = os.clock()
  local chunk, failure = load(text, "=" .. path, "t")
  local took = os.clock() - start
  if not chunk then error(failure) end
  if took < best then best = took end
end
print(string.format("%.9f", best))
