-- wrk script: coin syncs for random players, on keep-alive connections.
-- The players "bench-device-1" .. "bench-device-N" must exist (run.sh creates them).
local players = tonumber(os.getenv("ZORVANE_BENCH_PLAYERS") or "1000")
-- A fixed amount per sync, or random 1..500 when unset.
local fixed = tonumber(os.getenv("ZORVANE_BENCH_COINS") or "")
local threads = {}

function setup(thread)
  thread:set("id", #threads + 1)
  table.insert(threads, thread)
end

function init(args)
  -- Several wrk processes started in the same second (one per server) would
  -- otherwise all sync the same players in the same order.
  math.randomseed(os.time() + id * 7919 + tonumber(os.getenv("ZORVANE_BENCH_SEED") or "0") * 104729)
  non200 = 0
  answers = 0
end

function request()
  local player = math.random(1, players)
  local coins = fixed or math.random(1, 500)
  local body = "Email=bench-device-" .. player .. "&CoinA=" .. coins
  return wrk.format("POST", nil, {["Content-Type"] = "application/x-www-form-urlencoded"}, body)
end

function response(status, headers, body)
  answers = answers + 1
  if status ~= 200 then
    non200 = non200 + 1
  end
end

function done(summary, latency, requests)
  local bad, total = 0, 0
  for _, thread in ipairs(threads) do
    bad = bad + thread:get("non200")
    total = total + thread:get("answers")
  end
  io.write(string.format("RESULT requests_per_second=%.0f p50_ms=%.3f p99_ms=%.3f max_ms=%.3f answers=%d non200=%d socket_errors=%d\n",
    summary.requests / (summary.duration / 1e6), latency:percentile(50) / 1000, latency:percentile(99) / 1000,
    latency.max / 1000, total, bad,
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout))
end
