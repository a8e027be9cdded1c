local n = tonumber(arg[1])
local b = {}
for i = 0, 3 do b[i] = { x = 1.0 * i, y = 0.0, m = 0.5 } end
local i, j, dx = 1, 3, 0.0
for t = 0, n - 1 do dx = b[j].x - b[i].x end
print(dx)
