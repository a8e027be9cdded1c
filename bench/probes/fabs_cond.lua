local n = tonumber(arg[1])
local abs = math.abs
local v, old, change, k = 2.5, 2.0, 1.0, 0
for t = 0, n - 1 do if abs(v - old) > change then k = k + 1 end end
print(k)
