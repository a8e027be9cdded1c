local n = tonumber(arg[1])
local s, x, y, z = 0.0, 0.5, 1.5, 0.25
for t = 0, n - 1 do s = x * y + z end
print(string.format("%.2f", s))
