local n = tonumber(arg[1])
local x, y, s = 0.75, 0.5, 0.0
for t = 0, n - 1 do s = s + x * y end
print(string.format("%.1f", s))
