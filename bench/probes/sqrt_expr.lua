local n = tonumber(arg[1])
local sqrt = math.sqrt
local d2, inv = 2.5, 0.0
for t = 0, n - 1 do inv = 1.0 / (d2 * sqrt(d2)) end
print(inv)
