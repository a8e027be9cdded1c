local n = tonumber(arg[1])
local t = 0
while t < n do t = t + 1 end
print(t)
