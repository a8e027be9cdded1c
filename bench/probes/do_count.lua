local n = tonumber(arg[1])
local t = 0
repeat t = t + 1 until not (t < n)
print(t)
