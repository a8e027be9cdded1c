local n = tonumber(arg[1])
local b = {}
for i = 0, 3 do b[i] = { x = 1.0, ax = 0.0, m = 0.5 } end
local i, dx, fi = 2, 0.25, 0.001
for t = 0, n - 1 do b[i].ax = b[i].ax + dx * fi end
print(b[i].ax)
