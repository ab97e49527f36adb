-- What the peer programs share: frame timing, the figures they print, and the
-- folder of the program (for files beside it).
local M = {}

local getTime = love.timer.getTime

-- A list of `n` frame times, filled in place: no garbage while timing.
function M.newSamples(n)
    local s = {n = 0}
    for i = 1, n do s[i] = 0 end
    return s
end

-- Runs `frame()` `count` times, adding each one's seconds to `samples` when given.
function M.run(frame, count, samples)
    for _ = 1, count do
        local t0 = getTime()
        frame()
        local t = getTime() - t0
        if samples then
            local n = samples.n + 1
            samples[n] = t
            samples.n = n
        end
    end
end

-- Median and mean of the samples, in microseconds.
function M.figures(samples)
    local n = samples.n
    if n == 0 then return 0, 0 end
    local sorted, sum = {}, 0
    for i = 1, n do
        sorted[i] = samples[i]
        sum = sum + samples[i]
    end
    table.sort(sorted)
    return sorted[math.floor(n / 2) + 1] * 1e6, sum / n * 1e6
end

-- One figure line, read by the benchmark that started this program:
--   figure NAME median_us=M mean_us=A frames=N
function M.printFigure(name, samples)
    local median, mean = M.figures(samples)
    io.write(string.format("figure %s median_us=%.3f mean_us=%.3f frames=%d\n", name, median, mean, samples.n))
end

-- One checked value, for comparing the simulation with the game's:
--   check NAME=VALUE
function M.printCheck(name, value)
    if type(value) == "number" and value ~= math.floor(value) then
        io.write(string.format("check %s=%.3f\n", name, value))
    else
        io.write(string.format("check %s=%s\n", name, tostring(value)))
    end
end

-- The arguments given after the program's folder, as KEY=VALUE pairs.
function M.options()
    local out = {}
    for _, a in ipairs(love.arg.parseGameArguments(arg)) do
        local k, v = a:match("^([%w_]+)=(.*)$")
        if k then out[k] = v end
    end
    return out
end

-- Float (single precision) cells, for timers the game keeps in floats: the
-- same sums reach the same thresholds in the same frames.
local ffi = require("ffi")
function M.float(v)
    local f = ffi.new("float[1]")
    f[0] = v
    return f
end

-- Whole seconds rounded to nearest, halves away from zero, as a countdown
-- label shows them.
function M.whole(x)
    local w = x >= 0 and math.floor(x + 0.5) or -math.floor(-x + 0.5)
    return w == 0 and 0 or w  -- never "-0"
end

return M
