-- wrk script: every request activates a machine no request before it named.
--   wrk ... -s activations.lua URL -- FINGERPRINTS CODES THREADS
-- FINGERPRINTS holds one sealed text a line, CODES one activation code a
-- line; THREADS is wrk's -t. Thread k takes lines k, k+THREADS, ... of the
-- fingerprints and the codes in turn, and stops once its lines are used, so
-- that a run is bounded in count as well as by wrk's -d.

local next_id = 0

function setup(thread)
  thread:set("id", next_id)
  next_id = next_id + 1
end

function init(args)
  local threads = tonumber(args[3])
  mine, codes = {}, {}
  local n = 0
  for line in io.lines(args[1]) do
    if n % threads == id then mine[#mine + 1] = line end
    n = n + 1
  end
  for line in io.lines(args[2]) do codes[#codes + 1] = line end
  taken = 0
end

function request()
  -- Past the end (the other connections' last requests in flight), the last
  -- machine again: a known machine, still a full activation.
  taken = taken + 1
  local i = math.min(taken, #mine)
  local body = '{"fingerprint":"' .. mine[i] .. '","code":"' .. codes[(i + id) % #codes + 1] .. '"}'
  return wrk.format("POST", "/api/v1/activations", { ["Content-Type"] = "application/json" }, body)
end

function response(status, headers, body)
  if taken >= #mine then wrk.thread:stop() end
end
