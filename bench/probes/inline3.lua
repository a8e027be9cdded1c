local n = tonumber(arg[1])
local x, y, z = 0, 2, 3
for t = 0, n - 1 do x = t + y + z end
print(x)
